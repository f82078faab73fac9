/*
 * Builds managed property description records from native copies of a material's inputs. The array
 * function creates one record per input through the single-record function, and both ask the same
 * helper for the record class, returning null when it is not available. Fields are written
 * straight into the managed object's memory, so the native struct must match the managed layout.
 */
#include "Runtime/ExportGenerated/ProceduralPropertyConversion.h"

#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"

namespace
{
namespace ProceduralPropertyConversion
{
// Set: the value stays within [minimum, maximum].
const uint32_t kInputClamped = 0x10;

// Tolerates a scripting manager that does not exist yet, which counts the same as a missing class.
ScriptingClassPtr DescriptionClass()
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    return manager != nullptr ? manager->GetCommonClass(kCommonProceduralPropertyDescription) : nullptr;
}
} // namespace ProceduralPropertyConversion
} // namespace

ScriptingObjectPtr CreateProceduralPropertyDescription(const ProceduralInputDescription& input)
{
    ScriptingClassPtr klass = ProceduralPropertyConversion::DescriptionClass();
    ScriptingObjectPtr record = klass != nullptr ? CreateManagedObject(klass) : nullptr;
    if (record == nullptr)
        return nullptr;
    // The struct describes the fields only, so the object header is skipped first.
    ManagedProceduralPropertyDescription& fields =
        *reinterpret_cast<ManagedProceduralPropertyDescription*>(reinterpret_cast<char*>(record) + kManagedObjectHeaderSize);
    // References go through the store helper so that the collector learns of them; the plain
    // numbers below can be assigned directly.
    StoreManagedReference(&fields.name, reinterpret_cast<ScriptingObjectPtr>(CreateManagedStringFromStdString(input.name)));
    StoreManagedReference(&fields.label, reinterpret_cast<ScriptingObjectPtr>(CreateManagedStringFromStdString(input.label)));
    StoreManagedReference(&fields.group, reinterpret_cast<ScriptingObjectPtr>(CreateManagedStringFromStdString(input.group)));
    fields.type = input.type;
    // Flags 0x12 give 1 and flags 0x0F give 0.
    fields.isClamped = (input.flags & ProceduralPropertyConversion::kInputClamped) != 0 ? 1 : 0;
    fields.minimum = input.minimum;
    fields.maximum = input.maximum;
    fields.step = input.step;
    std::vector<std::string> texts;
    texts.reserve(input.enumValues.size());
    for (const ProceduralEnumItem& item : input.enumValues)
        texts.push_back(item.text);
    // Only the texts are handed on, so a script sees each item's position but not its value.
    StoreManagedReference(&fields.enumItemTexts, reinterpret_cast<ScriptingObjectPtr>(StringVectorToManagedArray(texts)));
    return record;
}

ScriptingArrayPtr CreateProceduralPropertyDescriptions(const std::vector<ProceduralInputDescription>& inputs)
{
    ScriptingClassPtr klass = ProceduralPropertyConversion::DescriptionClass();
    if (klass == nullptr)
        return nullptr;
    ScriptingArrayPtr array = CreateManagedArray(klass, inputs.size());
    for (size_t i = 0; i < inputs.size(); ++i)
        SetScriptingArrayObject(array, i, CreateProceduralPropertyDescription(inputs[i]));
    return array;
}
