#pragma once
// The conversion of a procedural material's input descriptions into the scripts'
// ProceduralPropertyDescription records, for the procedural-material bindings. Main thread.

#include "Runtime/Mono/ScriptingTypes.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One choice of an enumeration input.
struct ProceduralEnumItem
{
    int value = 0;
    std::string text;
};

// What the conversion reads of one input.
struct ProceduralInputDescription
{
    std::string name;
    std::string label;
    std::string group;
    int type = 0;
    // Bit 4 (0x10): the value is clamped to [minimum, maximum].
    uint32_t flags = 0;
    float minimum = 0.0f;
    float maximum = 0.0f;
    float step = 0.0f;
    std::vector<ProceduralEnumItem> enumValues;
};

// A new record: the strings copied, the kind copied, isClamped from flag 0x10, the range and step
// copied, and the items' texts in order as a new string array (empty, never null, without items).
// Null while the engine API has no such class.
ScriptingObjectPtr CreateProceduralPropertyDescription(const ProceduralInputDescription& input);
// One record per input, in order, in a new array of the record class.
ScriptingArrayPtr CreateProceduralPropertyDescriptions(const std::vector<ProceduralInputDescription>& inputs);

// The managed record's fields after the object header, in the runtime's amd64 layout.
struct ManagedProceduralPropertyDescription
{
    ScriptingStringPtr name;
    ScriptingStringPtr label;
    ScriptingStringPtr group;
    int32_t type;
    unsigned char isClamped;
    float minimum;
    float maximum;
    float step;
    ScriptingArrayPtr enumItemTexts;
};
static_assert(offsetof(ManagedProceduralPropertyDescription, type) == 24 && offsetof(ManagedProceduralPropertyDescription, isClamped) == 28 &&
                  offsetof(ManagedProceduralPropertyDescription, minimum) == 32 && offsetof(ManagedProceduralPropertyDescription, enumItemTexts) == 48,
              "ProceduralPropertyDescription layout");
