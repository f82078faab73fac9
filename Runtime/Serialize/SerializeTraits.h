#pragma once
// How each C++ type is transferred and named in type trees. A class or struct serializes through its
// own members (see DECLARE_SERIALIZED_TYPE); primitives, strings and the standard containers are
// described here. Every transfer function (TypeTreeBuilder, StreamReader, StreamWriter,
// RemapPPtrTransfer) offers TransferBasicData, TransferString, TransferSTLStyleArray and
// TransferSTLStyleAssociative, which these traits call.

#include "Runtime/Serialize/SerializeTypes.h"

#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// A value type's serialization members: its type-tree name and its one transfer routine, which is
// defined in the header (value types are small) or instantiated where it is used.
#define DECLARE_SERIALIZED_TYPE(NAME)                  \
    static const char* GetTypeString() { return #NAME; } \
    template<class TransferFunction>                     \
    void Transfer(TransferFunction& transfer);

template<class T>
struct SerializeTraits
{
    static const char* GetTypeString() { return T::GetTypeString(); }
    template<class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer) { data.Transfer(transfer); }
    static constexpr bool kIsBasicType = false;
    // Fewest stream bytes one value can take; bounds the element counts a reader accepts.
    static constexpr size_t kMinimumSerializedSize = 1;
};

#define ILVAR_BASIC_SERIALIZE_TRAITS(TYPE, NAME)                                                    \
    template<>                                                                                      \
    struct SerializeTraits<TYPE>                                                                    \
    {                                                                                               \
        static const char* GetTypeString() { return NAME; }                                         \
        template<class TransferFunction>                                                            \
        static void Transfer(TYPE& data, TransferFunction& transfer) { transfer.TransferBasicData(data); } \
        static constexpr bool kIsBasicType = true;                                                  \
        static constexpr size_t kMinimumSerializedSize = sizeof(TYPE);                              \
    };

ILVAR_BASIC_SERIALIZE_TRAITS(float, "float")
ILVAR_BASIC_SERIALIZE_TRAITS(double, "double")
ILVAR_BASIC_SERIALIZE_TRAITS(int, "int")
ILVAR_BASIC_SERIALIZE_TRAITS(unsigned int, "unsigned int")
ILVAR_BASIC_SERIALIZE_TRAITS(SInt16, "SInt16")
ILVAR_BASIC_SERIALIZE_TRAITS(UInt16, "UInt16")
ILVAR_BASIC_SERIALIZE_TRAITS(SInt8, "SInt8")
ILVAR_BASIC_SERIALIZE_TRAITS(UInt8, "UInt8")
ILVAR_BASIC_SERIALIZE_TRAITS(char, "char")
ILVAR_BASIC_SERIALIZE_TRAITS(bool, "bool")
ILVAR_BASIC_SERIALIZE_TRAITS(SInt64, "SInt64")
ILVAR_BASIC_SERIALIZE_TRAITS(UInt64, "UInt64")
#undef ILVAR_BASIC_SERIALIZE_TRAITS

template<>
struct SerializeTraits<std::string>
{
    static const char* GetTypeString() { return "string"; }
    template<class TransferFunction>
    static void Transfer(std::string& data, TransferFunction& transfer) { transfer.TransferString(data); }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumSerializedSize = 4;
};

template<class T>
struct SerializeTraits<std::vector<T>>
{
    static_assert(!std::is_same<T, bool>::value, "std::vector<bool> has no element storage to transfer");
    static const char* GetTypeString() { return "vector"; }
    template<class TransferFunction>
    static void Transfer(std::vector<T>& data, TransferFunction& transfer) { transfer.TransferSTLStyleArray(data); }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumSerializedSize = 4;
};

template<class T>
struct SerializeTraits<std::set<T>>
{
    typedef T value_type;
    static const char* GetTypeString() { return "set"; }
    template<class TransferFunction>
    static void Transfer(std::set<T>& data, TransferFunction& transfer) { transfer.template TransferSTLStyleAssociative<T>(data); }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumSerializedSize = 4;
};

template<class K, class V>
struct SerializeTraits<std::map<K, V>>
{
    static const char* GetTypeString() { return "map"; }
    template<class TransferFunction>
    static void Transfer(std::map<K, V>& data, TransferFunction& transfer)
    {
        transfer.template TransferSTLStyleAssociative<std::pair<K, V>>(data);
    }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumSerializedSize = 4;
};

// Stored like a map; entries with the same key stay in the order they were inserted.
template<class K, class V>
struct SerializeTraits<std::multimap<K, V>>
{
    static const char* GetTypeString() { return "map"; }
    template<class TransferFunction>
    static void Transfer(std::multimap<K, V>& data, TransferFunction& transfer)
    {
        transfer.template TransferSTLStyleAssociative<std::pair<K, V>>(data);
    }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumSerializedSize = 4;
};

template<class A, class B>
struct SerializeTraits<std::pair<A, B>>
{
    static const char* GetTypeString() { return "pair"; }
    template<class TransferFunction>
    static void Transfer(std::pair<A, B>& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.first, "first");
        transfer.Transfer(data.second, "second");
    }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumSerializedSize = SerializeTraits<A>::kMinimumSerializedSize + SerializeTraits<B>::kMinimumSerializedSize;
};
