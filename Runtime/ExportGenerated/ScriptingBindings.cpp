#include "Runtime/ExportGenerated/ScriptingBindings.h"

#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/TextAsset.h"

namespace
{
template<class Function>
const void* Entry(Function* function)
{
    return reinterpret_cast<const void*>(function);
}

ScriptingStringPtr TextAsset_Get_Custom_PropText(ScriptingObjectPtr self)
{
    return CreateManagedStringFromStdString(ScriptingObjectToReference<TextAsset>(self).GetScriptText());
}

ScriptingArrayPtr TextAsset_Get_Custom_PropBytes(ScriptingObjectPtr self)
{
    const std::string& bytes = ScriptingObjectToReference<TextAsset>(self).GetScriptText();
    return CreateManagedByteArray(bytes.data(), bytes.size());
}

// Managed bool results leave as one byte.
unsigned char Object_CUSTOM_CompareBaseObjectsInternal(ScriptingObjectPtr lhs, ScriptingObjectPtr rhs)
{
    return CompareBaseObjects(lhs, rhs) ? 1 : 0;
}

const InternalCall kTextAssetBindings[] = {
    {"IlvarEngine.TextAsset::get_text", Entry(&TextAsset_Get_Custom_PropText)},
    {"IlvarEngine.TextAsset::get_bytes", Entry(&TextAsset_Get_Custom_PropBytes)},
};

const InternalCall kObjectBindings[] = {
    {"IlvarEngine.Object::CompareBaseObjectsInternal", Entry(&Object_CUSTOM_CompareBaseObjectsInternal)},
};
} // namespace

InternalCallTable GetTextAssetBindings()
{
    return InternalCallTable(kTextAssetBindings);
}

InternalCallTable GetObjectBindings()
{
    return InternalCallTable(kObjectBindings);
}
