/*
 * Walks the fields of a managed script object by its class metadata and passes them to a transfer
 * object. TransferInstance builds the context, TransferScriptFields takes the base classes and
 * then the class's own fields, and TransferField picks the handler by the field's type; a nested
 * class starts the same walk one level deeper. Which fields are visited depends on metadata and
 * depth, not on their values, so a read meets the sequence that a write of the same class
 * produced.
 */
#include "Runtime/Mono/ScriptFieldTransfer.h"

#include "Runtime/Math/Gradient.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptTransferContext.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstdio>
#include <string>

namespace
{
// Field attribute bits that exclude a field: static, init-only, not serialized.
const UInt32 kExcludedFieldBits = MONO_FIELD_ATTR_STATIC | MONO_FIELD_ATTR_INIT_ONLY | MONO_FIELD_ATTR_NOT_SERIALIZED;

// Static, init-only and not-serialized fields are out whatever attributes they carry. A private,
// internal or protected field needs either the class-wide attribute, held in serializePrivate, or
// the serialize attribute on the field itself; a public one needs neither.
bool IsSelected(const ScriptTransferContext& context, MonoClassField* field)
{
    const UInt32 flags = mono_field_get_flags(field);
    if ((flags & kExcludedFieldBits) != 0)
        return false;
    switch (flags & MONO_FIELD_ATTR_FIELD_ACCESS_MASK)
    {
        case MONO_FIELD_ATTR_PRIVATE:
        case MONO_FIELD_ATTR_ASSEMBLY:
        case MONO_FIELD_ATTR_FAMILY:
        case MONO_FIELD_ATTR_FAM_OR_ASSEM:
            return context.serializePrivate || FieldHasAttribute(context.klass, field, CommonClass(context, kCommonSerializeField));
        default:
            return true;
    }
}

// The runtime's field offset counts from the start of the object, header included, so it is added
// to the object pointer directly. Without an owner the address is null.
void* FieldAddress(MonoObject* object, MonoClassField* field)
{
    return object != nullptr ? reinterpret_cast<char*>(object) + mono_field_get_offset(field) : nullptr;
}

MonoObject* GetFieldObject(MonoObject* owner, MonoClassField* field)
{
    MonoObject* value = nullptr;
    if (owner != nullptr)
        mono_field_get_value(owner, field, &value);
    return value;
}

// Strings go through a native copy: the managed text is converted before the transfer and, on a
// read, a new managed string is stored afterwards. A type tree does not need the text, so the
// conversion is skipped for it.
template<class T>
void TransferStringField(T& transfer, MonoObject* owner, MonoClassField* field, const char* name)
{
    std::string text;
    if (owner != nullptr && !kIsTypeTree<T>)
        text = ManagedStringToString(reinterpret_cast<MonoString*>(GetFieldObject(owner, field)));
    transfer.Transfer(text, name, kScriptFieldMetaFlags);
    if (transfer.IsReading() && owner != nullptr)
        SetFieldObject(owner, field, reinterpret_cast<MonoObject*>(CreateManagedStringFromStdString(text)));
}

// An engine object field is transferred as an instance ID under a type name such as PPtr<$Camera>.
// Only a transfer that stores into managed objects turns the ID back into a wrapper.
template<class T>
void TransferReferenceField(T& transfer, const ScriptTransferContext& context, MonoClassField* field, MonoClass* fieldClass, const char* name)
{
    char typeName[kPPtrTypeNameBufferSize];
    MakePPtrTypeName(typeName, fieldClass);
    MonoObject* owner = context.object;
    // A destroyed object is written with the instance ID it still holds.
    ScriptReference reference{GetInstanceIDFromManagedObject(GetFieldObject(owner, field))};
    transfer.TransferWithTypeString(reference, name, typeName, kScriptFieldMetaFlags);
    if (owner != nullptr && StoresIntoManaged(transfer))
        SetFieldObject(owner, field, ReferenceToManaged(reference.instanceID, fieldClass, (transfer.GetFlags() & TransferFlagLoadingThread) != 0));
}

// A field backed by a native record (curve, gradient, offsets, style), made when the field is null.
template<class Record, class T>
void TransferNativeRecordField(T& transfer, const ScriptTransferContext& context, MonoClassField* field, MonoClass* fieldClass, const char* name,
                               const char* typeName)
{
    // A null field is filled with a new object on a write too, so the script holds a real record
    // afterwards. Without an owner, or when no object could be made, the scratch record is
    // transferred instead and the layout stays the same.
    Record* record = static_cast<Record*>(GetNativeRecord(GetOrCreateFieldObject(context.object, field, fieldClass)));
    Record scratch;
    transfer.TransferWithTypeString(record != nullptr ? *record : scratch, name, typeName, kScriptFieldMetaFlags);
}

// A known engine struct is transferred as its native record and an enum as its underlying integer;
// any other struct is passed over without output.
template<class T>
void TransferValueTypeField(T& transfer, const ScriptTransferContext& context, MonoClassField* field, MonoClass* fieldClass, const char* name)
{
    void* address = FieldAddress(context.object, field);
    if (const ScriptValueKind kind = GetScriptValueKind(context, fieldClass); kind != kScriptValueNone)
    {
        VisitScriptValueRecord(kind, [&](auto record, TransferMetaFlags flags) {
            TransferRawValue<typename decltype(record)::type>(transfer, address, name, kScriptFieldMetaFlags | flags);
        });
    }
    else if (mono_class_is_enum(fieldClass))
    {
        switch (EnumStorageTypeCode(fieldClass))
        {
            case MONO_TYPE_U1:
                TransferRawValue<UInt8>(transfer, address, name, kScriptFieldMetaFlags);
                transfer.Align();
                break;
            case MONO_TYPE_I4:
                TransferRawValue<SInt32>(transfer, address, name, kScriptFieldMetaFlags);
                break;
            default:
                LogUnsupportedEnum(field);
                break;
        }
    }
}

// Answers false when the walk of the class ends here (the depth limit).
template<class T>
bool TransferClassField(T& transfer, const ScriptTransferContext& context, MonoClassField* field, MonoClass* fieldClass, const char* name)
{
    // The order of the tests matters. Delegates are dropped, engine object types become
    // references, and the native-backed classes are matched exactly, all before the depth test, so
    // these fields are still handled at the deepest level.
    if (mono_class_is_subclass_of(fieldClass, CommonClass(context, kCommonSystemMulticastDelegate), 0))
        return true;
    if (ClassIDForScriptingClass(fieldClass) != -1)
    {
        TransferReferenceField(transfer, context, field, fieldClass, name);
        return true;
    }
    if (fieldClass == CommonClass(context, kCommonAnimationCurve))
    {
        TransferNativeRecordField<AnimationCurve>(transfer, context, field, fieldClass, name, "AnimationCurve");
        return true;
    }
    if (fieldClass == CommonClass(context, kCommonGradient))
    {
        TransferNativeRecordField<Gradient>(transfer, context, field, fieldClass, name, "GradientNEW");
        return true;
    }
    if (fieldClass == CommonClass(context, kCommonRectOffset))
    {
        TransferNativeRecordField<RectOffset>(transfer, context, field, fieldClass, name, "RectOffset");
        return true;
    }
    if (fieldClass == CommonClass(context, kCommonGUIStyle))
    {
        TransferNativeRecordField<GUIStyle>(transfer, context, field, fieldClass, name, "GUIStyle");
        return true;
    }
    // A class does not contain itself directly.
    if (fieldClass == context.klass)
        return true;
    // Bounds classes that contain each other, which the self test above does not catch: a Node
    // holding a Link holding a Node would otherwise recurse without end. False stops the walk of
    // this class, so its later fields are left out as well, in writes and reads alike; the
    // containing class ignores the result and goes on.
    if (context.depth > kMaxScriptNestingDepth)
        return false;
    if (!IsSerializableScriptClass(context, fieldClass))
        return true;

    // An existing nested object is read into, not replaced, so its unserialized fields keep their
    // values. A null field is filled first and is therefore written as a default-constructed
    // object. Without an owner a temporary object is used and stored nowhere.
    MonoObject* nested = context.object != nullptr ? GetOrCreateFieldObject(context.object, field, fieldClass) : CreateConstructedObject(fieldClass);
    ScriptTransferContext inner{nested, fieldClass, HasSerializePrivateVariables(fieldClass), context.manager, context.depth + 1};
    BeginNode(transfer, name, mono_class_get_name(fieldClass), kScriptFieldMetaFlags);
    TransferScriptFields(inner, transfer);
    EndNode(transfer);
    return true;
}

// The one-byte types are followed by Align, so that the next field starts at an aligned position.
// Types without a case, such as long, short or char, produce no output and the walk continues;
// only a class field can answer false.
template<class T>
bool TransferField(T& transfer, const ScriptTransferContext& context, MonoClassField* field)
{
    const char* name = mono_field_get_name(field);
    MonoType* type = mono_field_get_type(field);
    void* address = FieldAddress(context.object, field);
    switch (mono_type_get_type(type))
    {
        case MONO_TYPE_BOOLEAN:
            TransferRawValue<UInt8>(transfer, address, name, kScriptBoolMetaFlags);
            transfer.Align();
            return true;
        case MONO_TYPE_U1:
            TransferRawValue<UInt8>(transfer, address, name, kScriptFieldMetaFlags);
            transfer.Align();
            return true;
        case MONO_TYPE_I4:
            TransferRawValue<SInt32>(transfer, address, name, kScriptFieldMetaFlags);
            return true;
        case MONO_TYPE_R4:
            TransferRawValue<float>(transfer, address, name, kScriptFieldMetaFlags);
            return true;
        case MONO_TYPE_R8:
            TransferRawValue<double>(transfer, address, name, kScriptFieldMetaFlags);
            return true;
        case MONO_TYPE_STRING:
            TransferStringField(transfer, context.object, field, name);
            return true;
        case MONO_TYPE_VALUETYPE:
            TransferValueTypeField(transfer, context, field, mono_class_from_mono_type(type), name);
            return true;
        case MONO_TYPE_CLASS:
            return TransferClassField(transfer, context, field, mono_class_from_mono_type(type), name);
        case MONO_TYPE_SZARRAY:
        case MONO_TYPE_GENERICINST:
            TransferScriptArrayField(context.object, field, context, transfer);
            return true;
        default:
            return true;
    }
}

// Starts the walk at depth 0. If the instance, its class or the manager is missing, nothing at all
// is transferred.
template<class T>
void TransferInstance(T& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass)
{
    const ScriptingManager* manager = GetScriptingManagerPtr();
    if (instance == nullptr || klass == nullptr || manager == nullptr)
        return;
    ScriptTransferContext context{instance, klass, HasSerializePrivateVariables(klass), manager, 0};
    TransferScriptFields(context, transfer);
}
} // namespace

// Base classes come first, each with its own context, because the field enumeration covers only
// the declaring class and the private-field attribute is asked per class. The recursion stops
// below MonoBehaviour or ScriptableObject, or at a class without a parent, and leaves the depth
// unchanged. For Boss deriving from Enemy deriving from MonoBehaviour, the fields of Enemy are
// transferred, then those of Boss.
template<class T>
bool TransferScriptFields(ScriptTransferContext& context, T& transfer)
{
    MonoClass* parent = mono_class_get_parent(context.klass);
    if (parent != nullptr && parent != CommonClass(context, kCommonMonoBehaviour) && parent != CommonClass(context, kCommonScriptableObject))
    {
        ScriptTransferContext base{context.object, parent, HasSerializePrivateVariables(parent), context.manager, context.depth};
        TransferScriptFields(base, transfer);
    }

    void* iterator = nullptr;
    while (MonoClassField* field = mono_class_get_fields(context.klass, &iterator))
    {
        if (!IsSelected(context, field))
            continue;
        if (!TransferField(transfer, context, field))
            return false;
    }

    // A style's managed side recomputes what it derives from its fields.
    if (StoresIntoManaged(transfer) && context.object != nullptr && context.klass == CommonClass(context, kCommonGUIStyle))
    {
        // A missing Apply is skipped quietly; an exception from it is logged and the walk still
        // counts as complete.
        if (MonoMethod* apply = mono_class_get_method_from_name(context.klass, "Apply", 0))
        {
            MonoObject* exception = nullptr;
            {
                ManagedCodeScope scope;
                mono_runtime_invoke(apply, context.object, nullptr, &exception);
            }
            if (exception != nullptr)
                LogManagedException(exception, 0, "");
        }
    }
    return true;
}

// The template's body is only in this file, so other files can link only against the transfer
// types named here; a new kind needs its own line.
template bool TransferScriptFields<StreamWriter>(ScriptTransferContext&, StreamWriter&);
template bool TransferScriptFields<StreamReader>(ScriptTransferContext&, StreamReader&);
template bool TransferScriptFields<RemapPPtrTransfer>(ScriptTransferContext&, RemapPPtrTransfer&);
template bool TransferScriptFields<TypeTreeBuilder>(ScriptTransferContext&, TypeTreeBuilder&);

void TransferScriptInstance(StreamWriter& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass)
{
    TransferInstance(transfer, instance, klass);
}

void TransferScriptInstance(StreamReader& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass)
{
    TransferInstance(transfer, instance, klass);
}

void TransferScriptInstance(RemapPPtrTransfer& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass)
{
    TransferInstance(transfer, instance, klass);
}

void TransferScriptInstance(TypeTreeBuilder& transfer, ScriptingObjectPtr instance, ScriptingClassPtr klass)
{
    TransferInstance(transfer, instance, klass);
}

// ---- Helpers ----

bool HasSerializePrivateVariables(ScriptingClassPtr klass)
{
    const ScriptingManager* manager = GetScriptingManagerPtr();
    MonoClass* attribute = manager != nullptr ? manager->GetCommonClass(kCommonSerializePrivateVariables) : nullptr;
    if (klass == nullptr || attribute == nullptr)
        return false;
    // The runtime allocates this list, and gives null when the class has no attributes; it must be
    // freed after the query.
    MonoCustomAttrInfo* attributes = mono_custom_attrs_from_class(klass);
    if (attributes == nullptr)
        return false;
    const bool has = mono_custom_attrs_has_attr(attributes, attribute) != 0;
    mono_custom_attrs_free(attributes);
    return has;
}

bool FieldHasAttribute(ScriptingClassPtr klass, ScriptingFieldPtr field, ScriptingClassPtr attributeClass)
{
    if (klass == nullptr || field == nullptr || attributeClass == nullptr)
        return false;
    MonoCustomAttrInfo* attributes = mono_custom_attrs_from_field(klass, field);
    if (attributes == nullptr)
        return false;
    const bool has = mono_custom_attrs_has_attr(attributes, attributeClass) != 0;
    mono_custom_attrs_free(attributes);
    return has;
}

void MakePPtrTypeName(char (&buffer)[kPPtrTypeNameBufferSize], ScriptingClassPtr klass)
{
    // The fixed parts take 7 characters and the terminator 1, which leaves 120 for the name. With
    // a name of 121, snprintf stops at 127 characters without the closing bracket; the last
    // character is then overwritten by it, so 120 characters of the name remain.
    snprintf(buffer, sizeof(buffer), "PPtr<$%s>", klass != nullptr ? mono_class_get_name(klass) : "");
    // A cut name still ends the type name.
    const size_t length = strlen(buffer);
    if (length == sizeof(buffer) - 1 && buffer[length - 1] != '>')
        buffer[length - 1] = '>';
}

MonoClass* CommonClass(const ScriptTransferContext& context, int slot)
{
    return context.manager->GetCommonClass(slot);
}

// Compares class pointers. The table keeps slots and asks the manager for the class each time, so
// it holds no class pointer that could go out of date.
ScriptValueKind GetScriptValueKind(const ScriptTransferContext& context, MonoClass* klass)
{
    static const struct
    {
        int slot;
        ScriptValueKind kind;
    } kKinds[] = {
        {kCommonVector2, kScriptValueVector2},       {kCommonVector3, kScriptValueVector3}, {kCommonVector4, kScriptValueVector4},
        {kCommonQuaternion, kScriptValueQuaternion}, {kCommonRect, kScriptValueRect},       {kCommonMatrix4x4, kScriptValueMatrix},
        {kCommonBounds, kScriptValueBounds},         {kCommonColor, kScriptValueColor},     {kCommonColor32, kScriptValueColor32},
        {kCommonLayerMask, kScriptValueLayerMask},
    };
    for (const auto& entry : kKinds)
    {
        if (klass == CommonClass(context, entry.slot))
            return entry.kind;
    }
    return kScriptValueNone;
}

// An object whose constructor threw is still returned, after the exception is logged; null means
// that no object could be created.
MonoObject* CreateConstructedObject(MonoClass* klass)
{
    MonoObject* object = CreateManagedObject(klass);
    if (object == nullptr)
        return nullptr;
    MonoObject* exception = nullptr;
    RunDefaultConstructor(object, &exception);
    if (exception != nullptr)
        LogManagedException(exception, 0, "");
    return object;
}

MonoObject* GetOrCreateFieldObject(MonoObject* owner, MonoClassField* field, MonoClass* klass)
{
    if (owner == nullptr)
        return nullptr;
    if (MonoObject* value = GetFieldObject(owner, field))
        return value;
    MonoObject* created = CreateConstructedObject(klass);
    if (created != nullptr)
        SetFieldObject(owner, field, created);
    return created;
}

// The class must carry the Serializable flag and come from one of the manager's assemblies. The
// core library is ruled out separately, because many of its own classes carry the flag too.
bool IsSerializableScriptClass(const ScriptTransferContext& context, MonoClass* klass)
{
    if (klass == nullptr || (mono_class_get_flags(klass) & MONO_TYPE_ATTR_SERIALIZABLE) == 0)
        return false;
    MonoImage* image = mono_class_get_image(klass);
    if (image == mono_get_corlib())
        return false;
    const MonoManager* manager = static_cast<const MonoManager*>(context.manager);
    for (size_t i = 0; i < manager->GetAssemblyNames().size(); ++i)
    {
        if (manager->GetAssemblyImage(int(i)) == image)
            return true;
    }
    return false;
}

// Reads the pointer that directly follows the object header, so the managed class must keep its
// native pointer as its first field.
void* GetNativeRecord(MonoObject* managed)
{
    void* record = nullptr;
    if (managed != nullptr)
        memcpy(&record, reinterpret_cast<char*>(managed) + kManagedObjectHeaderSize, sizeof(record));
    return record;
}

void SetFieldObject(MonoObject* owner, MonoClassField* field, MonoObject* value)
{
    // The runtime's field store applies the collector's write barrier.
    mono_field_set_value(owner, field, value);
}

// Instance ID 0 is the null reference. A wrapper whose class is neither fieldClass nor derived
// from it also gives null, so a field retyped after its data was written does not receive an
// object of the wrong type.
MonoObject* ReferenceToManaged(SInt32 instanceID, MonoClass* fieldClass, bool loadingThread)
{
    if (instanceID == 0)
        return nullptr;
    MonoObject* wrapper = InstanceIDToManagedWrapper(instanceID, loadingThread);
    if (wrapper == nullptr || fieldClass == nullptr || !mono_class_is_subclass_of(mono_object_get_class(wrapper), fieldClass, 0))
        return nullptr;
    return wrapper;
}

void LogUnsupportedEnum(MonoClassField* field)
{
    ErrorString(Format("Unsupported enum type: %s", mono_field_get_name(field)));
}

// An enum stored as byte gives the U1 code and one stored as int the I4 code; long or short
// storage gives 0, which TransferValueTypeField logs as unsupported and leaves out of the data.
int EnumStorageTypeCode(MonoClass* enumClass)
{
    MonoType* underlying = mono_class_enum_basetype(enumClass);
    const int code = underlying != nullptr ? mono_type_get_type(underlying) : 0;
    return code == MONO_TYPE_U1 || code == MONO_TYPE_I4 ? code : 0;
}
