/*
 * Gives scripts the content of a text asset in two forms, as a managed string and as a byte array,
 * both built from the same stored native string.
 */
#include "Runtime/ExportGenerated/ScriptingBindings.h"

#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/TextAsset.h"

namespace
{
namespace ScriptingBindings
{
template<auto Function>
const void* Entry()
{
    return InternalCallEntry<Function>();
}

ScriptingStringPtr TextAsset_Get_Custom_PropText(ScriptingObjectPtr self)
{
    return CreateManagedStringFromStdString(ScriptingObjectToReference<TextAsset>(self).GetScriptText());
}

ScriptingArrayPtr TextAsset_Get_Custom_PropBytes(ScriptingObjectPtr self)
{
    // Bound by reference, so the stored text is not copied before the managed array is made. The
    // size comes from the string, so zero bytes inside the data do not cut it short.
    const std::string& bytes = ScriptingObjectToReference<TextAsset>(self).GetScriptText();
    return CreateManagedByteArray(bytes.data(), bytes.size());
}

const InternalCall kTextAssetBindings[] = {
    {"IlvarEngine.TextAsset::get_text", Entry<&TextAsset_Get_Custom_PropText>()},
    {"IlvarEngine.TextAsset::get_bytes", Entry<&TextAsset_Get_Custom_PropBytes>()},
};
} // namespace ScriptingBindings
} // namespace

InternalCallTable GetTextAssetBindings()
{
    return InternalCallTable(ScriptingBindings::kTextAssetBindings);
}
