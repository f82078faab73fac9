#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptFieldTransfer.h"
#include "Runtime/Mono/ScriptTransferContext.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"

#include <string>
#include <vector>

namespace
{
// One array or list field being transferred.
struct ScriptArrayTransfer
{
    MonoArray* array = nullptr;
    // The object holding the array field: the script object, or the list.
    MonoObject* owner = nullptr;
    MonoClass* elementClass = nullptr;
    MonoClassField* field = nullptr;
    size_t count = 0;
    int elementSize = 0;
    // A list's element count, updated after a read.
    int32_t* countLocation = nullptr;
    const char* name = nullptr;
    const ScriptTransferContext* context = nullptr;
};

// The list's element count. The runtime lays out instance fields with references first, so the
// count is not always the word right after the item array: it is the list's 32-bit instance field
// declared right after the item array ("_size").
int32_t* ListCountLocation(MonoObject* list, MonoClass* listClass, MonoClassField* items)
{
    void* iterator = nullptr;
    bool afterItems = false;
    while (MonoClassField* field = mono_class_get_fields(listClass, &iterator))
    {
        if (field == items)
        {
            afterItems = true;
            continue;
        }
        if (afterItems && (mono_field_get_flags(field) & MONO_FIELD_ATTR_STATIC) == 0 && mono_type_get_type(mono_field_get_type(field)) == MONO_TYPE_I4)
            return reinterpret_cast<int32_t*>(reinterpret_cast<char*>(list) + mono_field_get_offset(field));
    }
    return nullptr;
}

// Finds or makes the list of a list field and substitutes its item array and count. False for a
// type that is neither a one-dimensional array nor the class library's List`1.
bool ResolveArrayField(MonoObject* owner, MonoClassField* field, ScriptArrayTransfer& result)
{
    MonoType* type = mono_field_get_type(field);
    const int code = mono_type_get_type(type);
    MonoClass* fieldClass = mono_class_from_mono_type(type);
    MonoClass* arrayClass = nullptr;
    if (code == MONO_TYPE_SZARRAY)
    {
        arrayClass = fieldClass;
        result.owner = owner;
        result.field = field;
        if (owner != nullptr)
            mono_field_get_value(owner, field, &result.array);
        result.count = GetScriptingArrayLength(result.array);
    }
    else
    {
        MonoClassField* items = GetListItemsField(code, fieldClass);
        if (items == nullptr || mono_type_get_type(mono_field_get_type(items)) != MONO_TYPE_SZARRAY)
            return false;
        arrayClass = mono_class_from_mono_type(mono_field_get_type(items));
        MonoObject* list = GetOrCreateFieldObject(owner, field, fieldClass);
        result.owner = list;
        result.field = items;
        if (list != nullptr)
        {
            mono_field_get_value(list, items, &result.array);
            result.countLocation = ListCountLocation(list, fieldClass, items);
            const int32_t listed = result.countLocation != nullptr ? *result.countLocation : 0;
            const size_t capacity = GetScriptingArrayLength(result.array);
            result.count = listed < 0 ? 0 : (size_t(listed) < capacity ? size_t(listed) : capacity);
        }
    }
    result.elementClass = mono_class_get_element_class(arrayClass);
    result.elementSize = mono_array_element_size(arrayClass);
    return result.elementClass != nullptr;
}

void StoreArray(ScriptArrayTransfer& a, MonoArray* array, size_t count)
{
    if (a.owner == nullptr)
        return;
    SetFieldObject(a.owner, a.field, reinterpret_cast<MonoObject*>(array));
    if (a.countLocation != nullptr)
        *a.countLocation = int32_t(count);
    a.array = array;
}

MonoArray* NewArray(MonoClass* elementClass, size_t count)
{
    return mono_array_new(mono_domain_get(), elementClass, count);
}

void WriteCount(StreamWriter& transfer, size_t count)
{
    transfer.GetCache().Write(SInt32(count));
}

template<class T>
void OpenVector(T& transfer, const ScriptArrayTransfer& a, TransferMetaFlags extraFlags)
{
    BeginNode(transfer, a.name, "vector", kScriptFieldMetaFlags | extraFlags);
    transfer.OpenArrayNode("Array", "Array", nullptr, kNoTransferMetaFlags);
}

void CloseVector(TypeTreeBuilder& transfer, bool align)
{
    transfer.CloseVariableSizeNode();
    if (align)
        transfer.Align();
    EndNode(transfer);
}

// ---- Plain values (families 1-3, 5-14 and enums): copied as raw records ----

template<class Record>
void PlainArray(TypeTreeBuilder& transfer, ScriptArrayTransfer& a, TransferMetaFlags extraFlags, bool align)
{
    OpenVector(transfer, a, extraFlags);
    Record record{};
    transfer.Transfer(record, "data");
    CloseVector(transfer, align);
}

template<class Record>
void PlainArray(StreamWriter& transfer, ScriptArrayTransfer& a, TransferMetaFlags, bool align)
{
    WriteCount(transfer, a.count);
    for (size_t i = 0; i < a.count; ++i)
    {
        Record record;
        memcpy(&record, mono_array_addr_with_size(a.array, a.elementSize, i), sizeof(Record));
        transfer.Transfer(record, "data");
    }
    if (align)
        transfer.Align();
}

template<class Record>
void PlainArray(StreamReader& transfer, ScriptArrayTransfer& a, TransferMetaFlags, bool align)
{
    const size_t count = transfer.ReadElementCount(sizeof(Record));
    std::vector<Record> records(count);
    // The matrix is stored row by row but kept column by column: element by element.
    if constexpr (std::is_same<Record, ScriptMatrix>::value)
    {
        for (Record& record : records)
            transfer.Transfer(record, "data");
    }
    else if (count != 0)
        transfer.ReadBytes(records.data(), count * sizeof(Record));
    if (align)
        transfer.Align();
    if (a.owner == nullptr)
        return;
    MonoArray* array = NewArray(a.elementClass, count);
    if (array == nullptr)
        return;
    // Plain values hold no references: a byte copy needs no write barrier.
    for (size_t i = 0; i < count; ++i)
        memcpy(mono_array_addr_with_size(array, a.elementSize, i), &records[i], sizeof(Record));
    StoreArray(a, array, count);
}

template<class Record>
void PlainArray(RemapPPtrTransfer&, ScriptArrayTransfer&, TransferMetaFlags, bool)
{
}

// ---- Strings ----

void StringArray(TypeTreeBuilder& transfer, ScriptArrayTransfer& a)
{
    OpenVector(transfer, a, 0);
    std::string text;
    transfer.Transfer(text, "data");
    CloseVector(transfer, false);
}

void StringArray(StreamWriter& transfer, ScriptArrayTransfer& a)
{
    WriteCount(transfer, a.count);
    for (size_t i = 0; i < a.count; ++i)
    {
        std::string text = ManagedStringToString(mono_array_get(a.array, MonoString*, i));
        transfer.Transfer(text, "data");
    }
}

void StringArray(StreamReader& transfer, ScriptArrayTransfer& a)
{
    const size_t count = transfer.ReadElementCount(sizeof(SInt32));
    std::vector<std::string> texts(count);
    for (std::string& text : texts)
        transfer.Transfer(text, "data");
    if (a.owner == nullptr)
        return;
    MonoArray* array = NewArray(a.elementClass, count);
    if (array == nullptr)
        return;
    for (size_t i = 0; i < count; ++i)
        mono_array_setref(array, i, reinterpret_cast<MonoObject*>(CreateManagedStringFromStdString(texts[i])));
    StoreArray(a, array, count);
}

void StringArray(RemapPPtrTransfer&, ScriptArrayTransfer&)
{
}

// ---- Object references ----

void ReferenceArray(TypeTreeBuilder& transfer, ScriptArrayTransfer& a)
{
    char typeName[kPPtrTypeNameBufferSize];
    MakePPtrTypeName(typeName, a.elementClass);
    OpenVector(transfer, a, 0);
    ScriptReference reference{0};
    transfer.TransferWithTypeString(reference, "data", typeName);
    CloseVector(transfer, false);
}

void ReferenceArray(StreamWriter& transfer, ScriptArrayTransfer& a)
{
    WriteCount(transfer, a.count);
    for (size_t i = 0; i < a.count; ++i)
    {
        ScriptReference reference{GetInstanceIDFromManagedObject(mono_array_get(a.array, MonoObject*, i))};
        transfer.Transfer(reference, "data");
    }
}

void ReferenceArray(StreamReader& transfer, ScriptArrayTransfer& a)
{
    const size_t count = transfer.ReadElementCount(2 * sizeof(SInt32));
    std::vector<ScriptReference> references(count);
    for (ScriptReference& reference : references)
        transfer.Transfer(reference, "data");
    if (a.owner == nullptr)
        return;
    MonoArray* array = NewArray(a.elementClass, count);
    if (array == nullptr)
        return;
    const bool loadingThread = (transfer.GetFlags() & TransferFlagLoadingThread) != 0;
    for (size_t i = 0; i < count; ++i)
        mono_array_setref(array, i, ReferenceToManaged(references[i].instanceID, a.elementClass, loadingThread));
    StoreArray(a, array, count);
}

void ReferenceArray(RemapPPtrTransfer& transfer, ScriptArrayTransfer& a)
{
    std::vector<SInt32> instanceIDs(a.count);
    for (size_t i = 0; i < a.count; ++i)
        instanceIDs[i] = GetInstanceIDFromManagedObject(mono_array_get(a.array, MonoObject*, i));
    transfer.PushMetaFlag(kScriptFieldMetaFlags);
    for (SInt32& instanceID : instanceIDs)
        transfer.VisitInstanceID(instanceID);
    transfer.PopMetaFlag();
    if (!transfer.IsWritingBack() || a.owner == nullptr)
        return;
    MonoArray* array = a.array;
    if (array == nullptr || GetScriptingArrayLength(array) != a.count)
    {
        array = NewArray(a.elementClass, a.count);
        if (array == nullptr)
            return;
    }
    for (size_t i = 0; i < a.count; ++i)
        mono_array_setref(array, i, ReferenceToManaged(instanceIDs[i], a.elementClass, false));
    StoreArray(a, array, a.count);
}

// ---- RectOffset and GUIStyle elements: managed objects over native records ----

// A null element is written as a default record.
template<class Record>
Record RecordOfElement(MonoArray* array, size_t index)
{
    const Record* native = static_cast<const Record*>(GetNativeRecord(mono_array_get(array, MonoObject*, index)));
    return native != nullptr ? *native : Record();
}

// The slot's element, made when missing; null when no object could be made.
MonoObject* ElementOrNew(MonoArray* array, size_t index, MonoClass* elementClass)
{
    MonoObject* element = mono_array_get(array, MonoObject*, index);
    if (element == nullptr)
    {
        element = CreateConstructedObject(elementClass);
        mono_array_setref(array, index, element);
    }
    return element;
}

template<class Record>
void StoreRecords(ScriptArrayTransfer& a, MonoArray* array, const std::vector<Record>& records)
{
    for (size_t i = 0; i < records.size(); ++i)
    {
        if (Record* native = static_cast<Record*>(GetNativeRecord(ElementOrNew(array, i, a.elementClass))))
            *native = records[i];
    }
    StoreArray(a, array, records.size());
}

template<class Record>
void RecordArray(TypeTreeBuilder& transfer, ScriptArrayTransfer& a, const char* typeName)
{
    OpenVector(transfer, a, 0);
    Record record;
    transfer.TransferWithTypeString(record, "data", typeName);
    CloseVector(transfer, false);
}

template<class Record>
void RecordArray(StreamWriter& transfer, ScriptArrayTransfer& a, const char* typeName)
{
    WriteCount(transfer, a.count);
    for (size_t i = 0; i < a.count; ++i)
    {
        Record record = RecordOfElement<Record>(a.array, i);
        transfer.TransferWithTypeString(record, "data", typeName);
    }
}

template<class Record>
void RecordArray(StreamReader& transfer, ScriptArrayTransfer& a, const char* typeName)
{
    const size_t count = transfer.ReadElementCount(sizeof(SInt32));
    std::vector<Record> records(count);
    for (Record& record : records)
        transfer.TransferWithTypeString(record, "data", typeName);
    if (a.owner == nullptr)
        return;
    if (MonoArray* array = NewArray(a.elementClass, count))
        StoreRecords(a, array, records);
}

template<class Record>
void RecordArray(RemapPPtrTransfer& transfer, ScriptArrayTransfer& a, const char* typeName)
{
    std::vector<Record> records(a.count);
    for (size_t i = 0; i < a.count; ++i)
    {
        records[i] = RecordOfElement<Record>(a.array, i);
        transfer.TransferWithTypeString(records[i], "data", typeName, kScriptFieldMetaFlags);
    }
    if (transfer.IsWritingBack() && a.owner != nullptr && a.array != nullptr)
        StoreRecords(a, a.array, records);
}

// ---- Serializable script classes (family 19): elements walked in place ----

ScriptTransferContext ElementContext(const ScriptArrayTransfer& a, MonoObject* element)
{
    return ScriptTransferContext{element, a.elementClass, HasSerializePrivateVariables(a.elementClass), a.context->manager, a.context->depth + 1};
}

void ClassArray(TypeTreeBuilder& transfer, ScriptArrayTransfer& a)
{
    BeginNode(transfer, a.name, mono_class_get_name(a.elementClass), kScriptFieldMetaFlags);
    transfer.OpenArrayNode("Array", "Array", nullptr, kNoTransferMetaFlags);
    BeginNode(transfer, "data", "Generic Mono", kNoTransferMetaFlags);
    ScriptTransferContext element = ElementContext(a, nullptr);
    TransferScriptFields(element, transfer);
    EndNode(transfer);
    transfer.CloseVariableSizeNode();
    EndNode(transfer);
}

template<class T>
void WalkElements(T& transfer, ScriptArrayTransfer& a, MonoArray* array, size_t count)
{
    for (size_t i = 0; i < count; ++i)
    {
        ScriptTransferContext element = ElementContext(a, ElementOrNew(array, i, a.elementClass));
        TransferScriptFields(element, transfer);
    }
}

void ClassArray(StreamWriter& transfer, ScriptArrayTransfer& a)
{
    WriteCount(transfer, a.count);
    WalkElements(transfer, a, a.array, a.count);
}

void ClassArray(StreamReader& transfer, ScriptArrayTransfer& a)
{
    const size_t count = transfer.ReadElementCount(1);
    if (a.owner == nullptr)
        return;
    MonoArray* array = a.array;
    const size_t length = GetScriptingArrayLength(array);
    const bool keep = array != nullptr && (a.countLocation == nullptr ? length == count : length >= count && a.count <= count);
    if (!keep)
    {
        array = NewArray(a.elementClass, count);
        if (array == nullptr)
            return;
    }
    StoreArray(a, array, count);
    WalkElements(transfer, a, array, count);
}

void ClassArray(RemapPPtrTransfer& transfer, ScriptArrayTransfer& a)
{
    if (a.array != nullptr)
        WalkElements(transfer, a, a.array, a.count);
}

bool IsClass(const ScriptTransferContext& context, MonoClass* klass, int slot)
{
    return klass == CommonClass(context, slot);
}
} // namespace

template<class T>
void TransferScriptArrayField(MonoObject* owner, MonoClassField* field, const ScriptTransferContext& context, T& transfer)
{
    ScriptArrayTransfer a;
    if (!ResolveArrayField(owner, field, a))
        return;
    a.name = mono_field_get_name(field);
    a.context = &context;
    // Without an array there is nothing to read from: such a field is an empty array.
    if (a.array == nullptr)
        a.count = 0;

    MonoClass* element = a.elementClass;
    int code = mono_type_get_type(mono_class_get_type(element));
    if (code == MONO_TYPE_VALUETYPE && mono_class_is_enum(element))
    {
        code = EnumStorageTypeCode(element);
        if (code == 0)
        {
            LogUnsupportedEnum(field);
            return;
        }
    }
    switch (code)
    {
        case MONO_TYPE_U1:
            PlainArray<UInt8>(transfer, a, 0, true);
            return;
        case MONO_TYPE_BOOLEAN:
            PlainArray<UInt8>(transfer, a, kScriptBoolArrayMetaFlags, true);
            return;
        case MONO_TYPE_I4:
            PlainArray<SInt32>(transfer, a, 0, false);
            return;
        case MONO_TYPE_R4:
            PlainArray<float>(transfer, a, 0, false);
            return;
        case MONO_TYPE_STRING:
            StringArray(transfer, a);
            return;
        case MONO_TYPE_VALUETYPE:
        {
            // Bounds are no array family.
            const ScriptValueKind kind = GetScriptValueKind(context, element);
            if (kind != kScriptValueBounds)
                VisitScriptValueRecord(kind, [&](auto record, TransferMetaFlags) { PlainArray<typename decltype(record)::type>(transfer, a, 0, false); });
            return;
        }
        case MONO_TYPE_CLASS:
            if (IsClass(context, element, kCommonRectOffset))
                RecordArray<RectOffset>(transfer, a, "RectOffset");
            else if (IsClass(context, element, kCommonGUIStyle))
                RecordArray<GUIStyle>(transfer, a, "GUIStyle");
            else if (ClassIDForScriptingClass(element) != -1)
                ReferenceArray(transfer, a);
            else if (context.depth <= kMaxScriptNestingDepth && IsSerializableScriptClass(context, element))
                ClassArray(transfer, a);
            return;
        default:
            return;
    }
}

template void TransferScriptArrayField<StreamWriter>(MonoObject*, MonoClassField*, const ScriptTransferContext&, StreamWriter&);
template void TransferScriptArrayField<StreamReader>(MonoObject*, MonoClassField*, const ScriptTransferContext&, StreamReader&);
template void TransferScriptArrayField<RemapPPtrTransfer>(MonoObject*, MonoClassField*, const ScriptTransferContext&, RemapPPtrTransfer&);
template void TransferScriptArrayField<TypeTreeBuilder>(MonoObject*, MonoClassField*, const ScriptTransferContext&, TypeTreeBuilder&);
