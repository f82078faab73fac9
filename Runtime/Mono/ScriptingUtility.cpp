#include "Runtime/Mono/ScriptingUtility.h"

#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Utilities/UTF8.h"

#include <cstring>

const char* const kEngineNamespace = "IlvarEngine";

namespace
{
// Strings up to this many characters, all ASCII, skip the runtime's UTF-8 conversion.
const int kDirectCopyLimit = 256;

// Strict conversion: a text that is not well-formed UTF-8 (a stray Latin-1 byte, a cut-off
// sequence, an encoded surrogate) is refused whole.
bool ToUTF16(const char* bytes, size_t length, std::vector<uint16_t>& units)
{
    units.resize(length);
    const uint8_t* source = reinterpret_cast<const uint8_t*>(bytes);
    uint16_t* target = units.data();
    const UTFConversionResult result = ConvertUTF8toUTF16(&source, source + length, &target, target + length, kUTFStrictConversion);
    if (result != kUTFConversionOK)
        return false;
    units.resize(size_t(target - units.data()));
    return true;
}
// Managed text that the runtime's conversion refuses as UTF-8: a surrogate without its partner (a
// string cut between the two halves of a pair, or built from single units) becomes U+FFFD, as the
// managed encoders write it, and the rest of the text is kept instead of the whole text being lost.
// The text ends at its first NUL, as the runtime's conversion gives it.
std::string UTF16ToUTF8Lenient(const mono_unichar2* units, size_t count)
{
    std::string result;
    result.reserve(count);
    for (size_t i = 0; i < count && units[i] != 0; ++i)
    {
        uint32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
        {
            c = 0x10000 + ((c - 0xD800) << 10) + (uint32_t(units[i + 1]) - 0xDC00);
            ++i;
        }
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        if (c < 0x80)
            result += char(c);
        else if (c < 0x800)
        {
            result += char(0xC0 | (c >> 6));
            result += char(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            result += char(0xE0 | (c >> 12));
            result += char(0x80 | ((c >> 6) & 0x3F));
            result += char(0x80 | (c & 0x3F));
        }
        else
        {
            result += char(0xF0 | (c >> 18));
            result += char(0x80 | ((c >> 12) & 0x3F));
            result += char(0x80 | ((c >> 6) & 0x3F));
            result += char(0x80 | (c & 0x3F));
        }
    }
    return result;
}
} // namespace

ScriptingStringPtr CreateManagedString(const char* utf8)
{
    return CreateManagedString(utf8, utf8 != nullptr ? strlen(utf8) : 0);
}

ScriptingStringPtr CreateManagedString(const char* utf8, size_t length)
{
    std::vector<uint16_t> units;
    if (utf8 == nullptr || !ToUTF16(utf8, length, units))
        units.clear();
    return mono_string_new_utf16(mono_domain_get(), units.data(), int32_t(units.size()));
}

ScriptingStringPtr CreateManagedStringFromUTF16(const uint16_t* units, size_t count)
{
    return mono_string_new_utf16(mono_domain_get(), units, units != nullptr ? int32_t(count) : 0);
}

bool IsValidManagedStringText(const char* bytes, size_t length)
{
    std::vector<uint16_t> units;
    return ToUTF16(bytes, length, units);
}

std::string ManagedStringToString(ScriptingStringPtr text)
{
    if (text == nullptr)
        return std::string();
    const int length = mono_string_length(text);
    const mono_unichar2* chars = mono_string_chars(text);
    if (length <= kDirectCopyLimit)
    {
        bool ascii = true;
        for (int i = 0; i < length && ascii; ++i)
            ascii = chars[i] < 128;
        if (ascii)
        {
            std::string result(size_t(length), '\0');
            for (int i = 0; i < length; ++i)
                result[size_t(i)] = char(chars[i]);
            return result;
        }
    }
    char* utf8 = mono_string_to_utf8(text);
    if (utf8 == nullptr)
        return UTF16ToUTF8Lenient(chars, size_t(length));
    std::string result = utf8;
    mono_free(utf8);
    return result;
}

std::string ManagedStringArgToString(ScriptingStringPtr const* argument)
{
    return argument != nullptr ? ManagedStringToString(*argument) : std::string();
}

int ManagedStringArgLength(ScriptingStringPtr const* argument)
{
    return argument != nullptr && *argument != nullptr ? mono_string_length(*argument) : 0;
}

int ManagedStringToPropertyName(ScriptingStringPtr const* argument)
{
    if (argument == nullptr || *argument == nullptr)
        return -1;
    return FastPropertyName(ManagedStringToString(*argument).c_str()).index;
}

ScriptingArrayPtr StringVectorToManagedArray(const std::vector<std::string>& strings)
{
    MonoArray* array = mono_array_new(mono_domain_get(), mono_get_string_class(), strings.size());
    for (size_t i = 0; i < strings.size(); ++i)
        mono_array_setref(array, i, CreateManagedStringFromStdString(strings[i]));
    return array;
}

ScriptingArrayPtr CreateManagedArray(ScriptingClassPtr elementClass, size_t length)
{
    return mono_array_new(mono_domain_get(), elementClass, length);
}

ScriptingArrayPtr CreateManagedArray2D(ScriptingClassPtr elementClass, size_t length0, size_t length1)
{
    uintptr_t lengths[2] = {length0, length1};
    return mono_array_new_full(mono_domain_get(), mono_array_class_get(elementClass, 2), lengths, nullptr);
}

ScriptingArrayPtr CreateManagedArray3D(ScriptingClassPtr elementClass, size_t length0, size_t length1, size_t length2)
{
    uintptr_t lengths[3] = {length0, length1, length2};
    return mono_array_new_full(mono_domain_get(), mono_array_class_get(elementClass, 3), lengths, nullptr);
}

size_t GetScriptingArrayLength(ScriptingArrayPtr array)
{
    return array != nullptr ? mono_array_length(array) : 0;
}

const uint16_t* GetManagedStringUTF16(ScriptingStringPtr text, size_t& count)
{
    if (text == nullptr)
    {
        count = 0;
        return nullptr;
    }
    count = size_t(mono_string_length(text));
    return reinterpret_cast<const uint16_t*>(mono_string_chars(text));
}

size_t GetScriptingArrayByteSize(ScriptingArrayPtr array)
{
    if (array == nullptr)
        return 0;
    return size_t(mono_array_length(array)) * size_t(mono_array_element_size(mono_object_get_class(reinterpret_cast<MonoObject*>(array))));
}

size_t GetScriptingArrayLengthUnchecked(ScriptingArrayPtr array)
{
    return mono_array_length(array);
}

void SetScriptingArrayLengthInPlace(ScriptingArrayPtr array, size_t length)
{
    // The length word sits right before the elements (a one-dimensional array has no bounds).
    auto* word = reinterpret_cast<uintptr_t*>(mono_array_addr_with_size(array, 1, 0)) - 1;
    if (*word == uintptr_t(mono_array_length(array)))
        *word = uintptr_t(length);
}

void* GetScriptingArrayStart(ScriptingArrayPtr array, int elementSize)
{
    return mono_array_addr_with_size(array, elementSize, 0);
}

void SetScriptingArrayObject(ScriptingArrayPtr array, size_t index, ScriptingObjectPtr element)
{
    mono_array_setref(array, index, element);
}

ScriptingObjectPtr GetScriptingArrayObject(ScriptingArrayPtr array, size_t index)
{
    return mono_array_get(array, MonoObject*, index);
}

ScriptingArrayPtr CreateManagedByteArray(const void* bytes, size_t count)
{
    MonoArray* array = mono_array_new(mono_domain_get(), mono_get_byte_class(), count);
    if (count != 0)
        memcpy(mono_array_addr_with_size(array, 1, 0), bytes, count);
    return array;
}

bool IsBoxedTrue(ScriptingObjectPtr boxed)
{
    return boxed != nullptr && mono_object_get_class(boxed) == mono_get_boolean_class() &&
           *static_cast<MonoBoolean*>(mono_object_unbox(boxed)) != 0;
}

ScriptingObjectPtr BoxInt32(int32_t value)
{
    return mono_value_box(mono_domain_get(), mono_get_int32_class(), &value);
}

ScriptingObjectPtr BoxSingle(float value)
{
    return mono_value_box(mono_domain_get(), mono_get_single_class(), &value);
}

ScriptingClassPtr GetManagedObjectClass(ScriptingObjectPtr object)
{
    return object != nullptr ? mono_object_get_class(object) : nullptr;
}

int GetScriptingClassInstanceSize(ScriptingClassPtr klass)
{
    return klass != nullptr ? mono_class_instance_size(klass) : 0;
}

bool IsScriptingSubclassOf(ScriptingClassPtr klass, ScriptingClassPtr parent)
{
    return klass != nullptr && parent != nullptr && mono_class_is_subclass_of(klass, parent, 1);
}

bool ScriptingClassIsValueType(ScriptingClassPtr klass)
{
    return klass != nullptr && mono_class_is_valuetype(klass);
}

const char* GetScriptingClassName(ScriptingClassPtr klass)
{
    return klass != nullptr ? mono_class_get_name(klass) : "";
}

const char* GetScriptingClassNamespace(ScriptingClassPtr klass)
{
    return klass != nullptr ? mono_class_get_namespace(klass) : "";
}

ScriptingClassPtr GetScriptingParentClass(ScriptingClassPtr klass)
{
    return klass != nullptr ? mono_class_get_parent(klass) : nullptr;
}

ScriptingImagePtr GetScriptingClassImage(ScriptingClassPtr klass)
{
    return klass != nullptr ? mono_class_get_image(klass) : nullptr;
}

bool ScriptingClassDeclaresAttributeBelow(ScriptingClassPtr klass, ScriptingClassPtr base, ScriptingClassPtr attribute)
{
    if (klass == nullptr || base == nullptr || attribute == nullptr || klass == base || !mono_class_is_subclass_of(klass, base, 0))
        return false;
    for (MonoClass* current = klass; current != nullptr && current != base; current = mono_class_get_parent(current))
    {
        MonoCustomAttrInfo* attributes = mono_custom_attrs_from_class(current);
        if (attributes == nullptr)
            continue;
        const bool declared = mono_custom_attrs_has_attr(attributes, attribute) != 0;
        mono_custom_attrs_free(attributes);
        if (declared)
            return true;
    }
    return false;
}

ScriptingClassPtr GetClassForSystemType(ScriptingSystemTypePtr type)
{
    return type != nullptr ? mono_class_from_mono_type(mono_reflection_type_get_type(type)) : nullptr;
}

ScriptingSystemTypePtr GetSystemTypeForClass(ScriptingClassPtr klass)
{
    return klass != nullptr ? mono_type_get_object(mono_domain_get(), mono_class_get_type(klass)) : nullptr;
}

ScriptingClassPtr GetCorlibClass(const char* nameSpace, const char* className)
{
    return mono_class_from_name(mono_get_corlib(), nameSpace, className);
}

void StoreManagedReference(void* field, ScriptingObjectPtr value)
{
    mono_gc_wbarrier_generic_store(field, value);
}

ScriptingObjectPtr CreateManagedObject(ScriptingClassPtr klass)
{
    return klass != nullptr ? mono_object_new(mono_domain_get(), klass) : nullptr;
}

bool SetManagedInt32FieldByName(ScriptingObjectPtr object, const char* fieldName, int32_t value)
{
    MonoClassField* field = object != nullptr ? mono_class_get_field_from_name(mono_object_get_class(object), fieldName) : nullptr;
    if (field == nullptr)
        return false;
    mono_field_set_value(object, field, &value);
    return true;
}

bool SetManagedStringFieldByName(ScriptingObjectPtr object, const char* fieldName, const std::string& value)
{
    MonoClassField* field = object != nullptr ? mono_class_get_field_from_name(mono_object_get_class(object), fieldName) : nullptr;
    if (field == nullptr)
        return false;
    mono_field_set_value(object, field, CreateManagedStringFromStdString(value));
    return true;
}

void RunDefaultConstructor(ScriptingObjectPtr object, ScriptingObjectPtr* exception)
{
    if (exception != nullptr)
        *exception = nullptr;
    if (object == nullptr || !CheckScriptingThreadAttached())
        return;
    MonoClass* klass = mono_object_get_class(object);
    void* iterator = nullptr;
    while (MonoMethod* method = mono_class_get_methods(klass, &iterator))
    {
        if (strcmp(mono_method_get_name(method), ".ctor") != 0)
            continue;
        MonoMethodSignature* signature = mono_method_signature(method);
        if (signature == nullptr || mono_signature_get_param_count(signature) != 0)
            continue;
        MonoObject* raised = nullptr;
        {
            ManagedCodeScope scope;
            mono_runtime_invoke(method, object, nullptr, &raised);
        }
        if (exception != nullptr)
            *exception = raised;
        return;
    }
}

uint32_t CreatePinnedGCHandle(ScriptingObjectPtr object)
{
    return object != nullptr ? mono_gchandle_new(object, 1) : 0;
}

uint32_t CreateWeakGCHandle(ScriptingObjectPtr object)
{
    return object != nullptr ? mono_gchandle_new_weakref(object, 0) : 0;
}

void FreeGCHandle(uint32_t handle)
{
    if (handle != 0)
        mono_gchandle_free(handle);
}

ScriptingObjectPtr GetGCHandleTarget(uint32_t handle)
{
    return handle != 0 ? mono_gchandle_get_target(handle) : nullptr;
}

void CollectAllGarbage()
{
    // Through the class library: the runtime's own collect entry point expects the calling thread
    // to be in managed-code state, which an embedding thread is not.
    static MonoMethod* collect = nullptr;
    if (collect == nullptr)
        collect = mono_class_get_method_from_name(mono_class_from_name(mono_get_corlib(), "System", "GC"), "Collect", 0);
    MonoObject* exception = nullptr;
    if (collect != nullptr)
        mono_runtime_invoke(collect, nullptr, nullptr, &exception);
}
