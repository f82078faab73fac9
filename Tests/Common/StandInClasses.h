#pragma once
// Stand-ins of engine classes for tests, under their own class IDs and names: enough for the
// registry, the component rules and the managed wrappers (which class derives from which, which
// is abstract), with none of the class's behaviour.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/Object.h"

#include <span>
#include <utility>

template<int kClassID, class Base>
class StandIn : public Base
{
public:
    StandIn(MemLabelIdentifier label, ObjectCreationMode mode) : Base(label, mode) {}
    int QueryClassID() const override { return kClassID; }
};

// A behaviour that joins no update list.
class StandInBehaviour : public Behaviour
{
public:
    StandInBehaviour(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    void EnterUpdateList() override {}
    void LeaveUpdateList() override {}
};

// A null factory makes the class abstract.
struct StandInClass
{
    int classID;
    int baseClassID;
    const char* name;
    Object::FactoryFunction* factory;
};

// Registers one entry once; a base among the entries goes first (register callbacks run in
// ascending class ID, which is not base-first).
inline void RegisterStandInAt(std::span<const StandInClass> table, size_t index)
{
    const StandInClass& entry = table[index];
    if (Object::ClassIDToRTTI(entry.classID) != nullptr)
        return;
    for (size_t base = 0; base < table.size(); ++base)
    {
        if (table[base].classID == entry.baseClassID)
            RegisterStandInAt(table, base);
    }
    Object::RegisterClass(entry.classID, entry.baseClassID, entry.name, 64, entry.factory, entry.factory == nullptr);
}

template<const auto& kTable, size_t kIndex>
void RegisterStandInEntry()
{
    RegisterStandInAt(kTable, kIndex);
}

template<const auto& kTable, size_t... kIndices>
void RegisterStandInsOf(std::index_sequence<kIndices...>)
{
    (RegisterInitializeClassCallbacks(kTable[kIndices].classID, &RegisterStandInEntry<kTable, kIndices>, nullptr, nullptr, nullptr), ...);
}

// Hands the table's classes to the class registry (call from a class-registration hook). The table
// is an array of static storage duration.
template<const auto& kTable>
void RegisterStandIns()
{
    RegisterStandInsOf<kTable>(std::make_index_sequence<std::size(kTable)>());
}
