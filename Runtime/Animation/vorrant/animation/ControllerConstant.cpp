/*
 * Checks a controller constant and returns the path of the first field that breaks a rule, or an
 * empty string. State machines come before the layers that index into them, and the value table
 * comes before the default values, whose sizes it fixes. A separate after-load pass refreshes the
 * resolved pointers of layers and state machines and runs each machine's own pass.
 */
#include "Runtime/Animation/vorrant/animation/ControllerConstant.h"

namespace vorrant
{
namespace animation
{
namespace
{
std::string Index(const char* name, UInt32 index)
{
    return std::string(name) + "[" + std::to_string(index) + "]";
}

template<class T>
bool Missing(const BlobArray<T>& array)
{
    // An empty array may have a null pointer; only a count without data is a fault.
    return array.m_Count != 0 && array.Get() == nullptr;
}
} // namespace

std::string CheckControllerConstant(const ControllerConstant& constant)
{
    if (Missing(constant.m_StateMachineArray))
        return "m_StateMachineArray";
    const UInt32 machineCount = constant.m_StateMachineArray.m_Count;
    for (UInt32 i = 0; i < machineCount; ++i)
    {
        std::string fault = statemachine::CheckStateMachine(constant.m_StateMachineArray[i].Get(), Index("m_StateMachineArray", i));
        if (!fault.empty())
            return fault;
    }
    if (Missing(constant.m_HumanLayerArray))
        return "m_HumanLayerArray";
    for (UInt32 i = 0; i < constant.m_HumanLayerArray.m_Count; ++i)
    {
        const std::string at = Index("m_HumanLayerArray", i);
        const HumanLayerConstant* layer = constant.m_HumanLayerArray[i].Get();
        if (layer == nullptr)
            return at;
        // With two machines, 0 and 1 pass; with none, no layer can pass.
        if (layer->m_StateMachineIndex >= machineCount)
            return at + ".m_StateMachineIndex";
        const statemachine::StateMachineConstant* machine = constant.m_StateMachineArray[layer->m_StateMachineIndex].Get();
        // The machine is dereferenced without a test, so this relies on the loop above having
        // rejected a null one.
        if (layer->m_StateMachineMotionSetIndex >= machine->m_MotionSetCount)
            return at + ".m_StateMachineMotionSetIndex";
        const skeleton::SkeletonMask* mask = layer->m_SkeletonMask.Get();
        if (mask == nullptr || Missing(mask->m_Data))
            return at + ".m_SkeletonMask";
    }

    UInt32 counts[4];
    // The counts come back in the order vector, float, int, bool, and are read only once this
    // check has passed.
    std::string fault = CheckValueArrayConstant(constant.m_Values.Get(), "m_Values", counts);
    if (!fault.empty())
        return fault;
    const ValueArray* defaults = constant.m_DefaultValues.Get();
    // The defaults record is required even when the value table is empty.
    if (defaults == nullptr)
        return "m_DefaultValues";
    // The defaults hold exactly the constant's values of each type.
    if (defaults->m_VectorCount != counts[0] || (counts[0] != 0 && defaults->m_VectorValues.Get() == nullptr))
        return "m_DefaultValues.m_VectorValues";
    if (defaults->m_FloatCount != counts[1] || (counts[1] != 0 && defaults->m_FloatValues.Get() == nullptr))
        return "m_DefaultValues.m_FloatValues";
    if (defaults->m_IntCount != counts[2] || (counts[2] != 0 && defaults->m_IntValues.Get() == nullptr))
        return "m_DefaultValues.m_IntValues";
    if (defaults->m_BoolCount != counts[3] || (counts[3] != 0 && defaults->m_BoolValues.Get() == nullptr))
        return "m_DefaultValues.m_BoolValues";
    return std::string();
}

void ControllerConstantAfterLoad(ControllerConstant& constant)
{
    for (UInt32 i = 0; i < constant.m_HumanLayerArray.m_Count; ++i)
    {
        // The array's own pointer is refreshed before an element is reached through it, and the
        // element before its target is used.
        constant.m_HumanLayerArray.m_Data.RefreshResolved();
        constant.m_HumanLayerArray[i].RefreshResolved();
    }
    for (UInt32 i = 0; i < constant.m_StateMachineArray.m_Count; ++i)
    {
        constant.m_StateMachineArray.m_Data.RefreshResolved();
        constant.m_StateMachineArray[i].RefreshResolved();
        // A null machine is passed over here.
        if (statemachine::StateMachineConstant* machine = constant.m_StateMachineArray[i].Get())
            statemachine::StateMachineConstantAfterLoad(*machine);
    }
}
} // namespace animation
} // namespace vorrant
