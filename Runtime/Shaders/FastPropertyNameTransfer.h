#pragma once
// The serialized form of a property name: a "FastPropertyName" node with one "name" string (the
// name text); reading interns the text. Include where a class routine transfers property names.

#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Shaders/FastPropertyName.h"

#include <string>

template<>
struct SerializeTraits<FastPropertyName>
{
    static const char* GetTypeString() { return "FastPropertyName"; }
    template<class TransferFunction>
    static void Transfer(FastPropertyName& data, TransferFunction& transfer)
    {
        std::string name;
        if (!transfer.IsReading())
            name = data.GetName();
        transfer.Transfer(name, "name");
        if (transfer.IsReading())
            data.Init(name.c_str());
    }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumSerializedSize = 4;
};
