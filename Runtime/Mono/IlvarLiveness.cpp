#include "Runtime/Mono/IlvarLiveness.h"

#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoRuntime.h"

#include <mono/metadata/profiler.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

namespace
{
// A managed object starts with the runtime's two-word header; field offsets of value types count
// it too, though a value embedded in an object or array has no header of its own.
const int32_t kObjectHeaderSize = int32_t(sizeof(MonoObject));
// Array elements scanned before the walk turns to what they reached (bounds the work stack).
const size_t kArrayElementsPerStep = 64;
// The smallest capacity of the work stack; the reached list starts four times larger.
const int kMinimumHint = 1000;

// ---- An open-addressing table keyed by pointers (the visited set, the class layouts) ----

template<class Value>
class PointerTable
{
public:
    explicit PointerTable(size_t expected = 16)
    {
        size_t buckets = 32;
        while (buckets < expected * 2)
            buckets *= 2;
        m_Keys.assign(buckets, 0);
        m_Values.resize(buckets);
    }

    // The value's slot; inserted (value-initialised) when absent, with *inserted set.
    Value& FindOrInsert(const void* key, bool* inserted)
    {
        if ((m_Count + 1) * 2 > m_Keys.size())
            Grow();
        size_t index = Slot(uintptr_t(key));
        *inserted = m_Keys[index] == 0;
        if (*inserted)
        {
            m_Keys[index] = uintptr_t(key);
            m_Values[index] = Value();
            ++m_Count;
        }
        return m_Values[index];
    }

    size_t Size() const { return m_Count; }

private:
    static size_t Hash(uintptr_t key)
    {
        // Objects are at least 8-aligned: drop those bits, then mix.
        uint64_t h = uint64_t(key >> 3) * 0x9E3779B97F4A7C15ull;
        return size_t(h ^ (h >> 29));
    }

    // The key's bucket or the empty one where it belongs.
    size_t Slot(uintptr_t key) const
    {
        const size_t mask = m_Keys.size() - 1;
        size_t index = Hash(key) & mask;
        while (m_Keys[index] != 0 && m_Keys[index] != key)
            index = (index + 1) & mask;
        return index;
    }

    void Grow()
    {
        std::vector<uintptr_t> keys(m_Keys.size() * 2, 0);
        std::vector<Value> values(keys.size());
        keys.swap(m_Keys);
        values.swap(m_Values);
        for (size_t i = 0; i < keys.size(); ++i)
        {
            if (keys[i] == 0)
                continue;
            const size_t index = Slot(keys[i]);
            m_Keys[index] = keys[i];
            m_Values[index] = std::move(values[i]);
        }
    }

    std::vector<uintptr_t> m_Keys;
    std::vector<Value> m_Values;
    size_t m_Count = 0;
};

// ---- The visited set: one bit per 8 bytes of the address space, in 1 MiB regions made on demand ----

// Objects are 8-aligned and never move while the walk runs, so a bit per granule of address space
// names each object once; objects allocated together share regions and cache lines, unlike the
// buckets of a hash set.
class VisitedBits
{
public:
    // True when the bit was clear (the object is new to the walk).
    bool Insert(const void* object)
    {
        const uintptr_t address = uintptr_t(object);
        const uintptr_t base = address >> kRegionShift;
        if (base != m_LastBase || m_Last == nullptr)
        {
            bool inserted = false;
            Region*& region = m_Regions.FindOrInsert(reinterpret_cast<const void*>(base << kRegionShift), &inserted);
            if (inserted)
            {
                m_Storage.emplace_back(new Region());
                region = m_Storage.back().get();
            }
            m_Last = region;
            m_LastBase = base;
        }
        const size_t granule = (address & kRegionMask) >> kGranuleShift;
        uint64_t& word = m_Last->bits[granule >> 6];
        const uint64_t bit = uint64_t(1) << (granule & 63);
        if ((word & bit) != 0)
            return false;
        word |= bit;
        return true;
    }

private:
    static const int kRegionShift = 20;
    static const uintptr_t kRegionMask = (uintptr_t(1) << kRegionShift) - 1;
    static const int kGranuleShift = 3;

    struct Region
    {
        uint64_t bits[(size_t(1) << (kRegionShift - kGranuleShift)) / 64] = {};
    };

    PointerTable<Region*> m_Regions{64};
    std::vector<std::unique_ptr<Region>> m_Storage;
    uintptr_t m_LastBase = 0;
    Region* m_Last = nullptr;
};

// ---- What the instances of a class hold ----

struct ClassLayout
{
    MonoClass* klass = nullptr;
    bool isArray = false;
    // Some instance (or value) of the class can hold a reference.
    bool holdsReferences = false;
    // Arrays: elements are references, or values of `element` that hold references.
    bool elementIsReference = false;
    ClassLayout* element = nullptr;
    int32_t elementSize = 0;
    // Byte offsets of the reference words of an instance: from the object's start for reference
    // types, from the value's data for value types. The class's own fields and its parents'.
    std::vector<int32_t> referenceOffsets;
    // The filter the answer below is for.
    MonoClass* filterFor = nullptr;
    bool matchesFilter = false;
};

// One static field that can hold references: a reference, or a value of `value` (size bytes).
struct StaticField
{
    MonoClassField* field;
    ClassLayout* value;
    uint32_t size;
};

struct StaticLayout
{
    MonoVTable* vtable;
    std::vector<StaticField> fields;
};

// Process-wide: classes and their vtables live as long as the runtime.
struct LayoutCache
{
    PointerTable<std::unique_ptr<ClassLayout>> classes{1024};
    // The same layouts by the vtable objects start with (one per class in the one domain).
    PointerTable<ClassLayout*> vtables{1024};
    // The recorded vtables examined so far, and those of them with static fields to read.
    size_t examinedVTables = 0;
    std::vector<StaticLayout> statics;
};

LayoutCache& Layouts()
{
    static LayoutCache* cache = new LayoutCache();
    return *cache;
}

struct VTableRecorder
{
    std::mutex mutex;
    std::vector<MonoVTable*> vtables;
    MonoProfilerHandle profiler = nullptr;
};

VTableRecorder& Recorder()
{
    static VTableRecorder* recorder = new VTableRecorder();
    return *recorder;
}

// Called by the runtime on whatever thread makes the vtable, with its loader lock held.
void OnVTableLoaded(MonoProfiler*, MonoVTable* vtable)
{
    VTableRecorder& recorder = Recorder();
    std::lock_guard<std::mutex> lock(recorder.mutex);
    recorder.vtables.push_back(vtable);
}

ClassLayout* LayoutOf(MonoClass* klass);

// The value-type class of a field type that holds references, else null; *isReference for a type
// whose values are references.
MonoClass* ClassifyFieldType(MonoType* type, bool* isReference)
{
    *isReference = false;
    switch (mono_type_get_type(type))
    {
        case MONO_TYPE_CLASS:
        case MONO_TYPE_OBJECT:
        case MONO_TYPE_SZARRAY:
        case MONO_TYPE_ARRAY:
            *isReference = true;
            return nullptr;
        case MONO_TYPE_GENERICINST:
        case MONO_TYPE_VALUETYPE:
        {
            MonoClass* fieldClass = mono_class_from_mono_type(type);
            if (fieldClass == nullptr)
                return nullptr;
            if (!mono_class_is_valuetype(fieldClass))
            {
                *isReference = true;
                return nullptr;
            }
            if (mono_class_is_enum(fieldClass))
                return nullptr;
            return LayoutOf(fieldClass)->holdsReferences ? fieldClass : nullptr;
        }
        default:
            // Strings and primitives hold none; pointers and generic parameters are not followed.
            return nullptr;
    }
}

void ComputeLayout(ClassLayout& layout)
{
    MonoClass* klass = layout.klass;
    if (mono_class_get_rank(klass) > 0)
    {
        layout.isArray = true;
        MonoClass* element = mono_class_get_element_class(klass);
        layout.elementSize = mono_array_element_size(klass);
        if (!mono_class_is_valuetype(element))
        {
            layout.elementIsReference = true;
            layout.holdsReferences = true;
        }
        else if (!mono_class_is_enum(element))
        {
            ClassLayout* elementLayout = LayoutOf(element);
            if (elementLayout->holdsReferences)
            {
                layout.element = elementLayout;
                layout.holdsReferences = true;
            }
        }
        return;
    }

    const bool valueType = mono_class_is_valuetype(klass);
    const int32_t base = valueType ? kObjectHeaderSize : 0;
    // A value type's parents (ValueType, Enum) have no instance fields.
    for (MonoClass* current = klass; current != nullptr; current = valueType ? nullptr : mono_class_get_parent(current))
    {
        void* iterator = nullptr;
        while (MonoClassField* field = mono_class_get_fields(current, &iterator))
        {
            if ((mono_field_get_flags(field) & MONO_FIELD_ATTR_STATIC) != 0)
                continue;
            bool isReference = false;
            MonoClass* valueClass = ClassifyFieldType(mono_field_get_type(field), &isReference);
            const int32_t offset = int32_t(mono_field_get_offset(field)) - base;
            if (isReference)
                layout.referenceOffsets.push_back(offset);
            else if (valueClass != nullptr)
            {
                for (int32_t inner : LayoutOf(valueClass)->referenceOffsets)
                    layout.referenceOffsets.push_back(offset + inner);
            }
        }
    }
    layout.holdsReferences = !layout.referenceOffsets.empty();
}

ClassLayout* LayoutOf(MonoClass* klass)
{
    bool inserted = false;
    std::unique_ptr<ClassLayout>& slot = Layouts().classes.FindOrInsert(klass, &inserted);
    if (!inserted)
        return slot.get();
    // Computing may add layouts (the table may grow and move this slot): fill a local first.
    std::unique_ptr<ClassLayout> layout(new ClassLayout());
    layout->klass = klass;
    ClassLayout* result = layout.get();
    ComputeLayout(*layout);
    Layouts().classes.FindOrInsert(klass, &inserted) = std::move(layout);
    return result;
}

// The last layouts found by vtable, direct-mapped: a walk meets few classes, most of them often.
struct RecentLayout
{
    MonoVTable* vtable = nullptr;
    ClassLayout* layout = nullptr;
};
const size_t kRecentLayouts = 256;
RecentLayout gRecentLayouts[kRecentLayouts];

// An object's layout by the vtable pointer of its header (the runtime's public object record).
inline ClassLayout* LayoutOfObject(MonoObject* object)
{
    MonoVTable* vtable = object->vtable;
    RecentLayout& recent = gRecentLayouts[(uintptr_t(vtable) >> 4) & (kRecentLayouts - 1)];
    if (recent.vtable == vtable)
        return recent.layout;
    bool inserted = false;
    ClassLayout*& slot = Layouts().vtables.FindOrInsert(vtable, &inserted);
    if (!inserted)
    {
        recent.vtable = vtable;
        recent.layout = slot;
        return slot;
    }
    ClassLayout* layout = LayoutOf(mono_vtable_class(vtable));
    Layouts().vtables.FindOrInsert(vtable, &inserted) = layout;
    recent.vtable = vtable;
    recent.layout = layout;
    return layout;
}

// The static fields worth reading of a recorded vtable's class.
void ExamineNewVTables()
{
    std::vector<MonoVTable*> vtables;
    LayoutCache& cache = Layouts();
    {
        VTableRecorder& recorder = Recorder();
        std::lock_guard<std::mutex> lock(recorder.mutex);
        vtables.assign(recorder.vtables.begin() + long(cache.examinedVTables), recorder.vtables.end());
        cache.examinedVTables = recorder.vtables.size();
    }
    MonoImage* corlib = mono_get_corlib();
    for (MonoVTable* vtable : vtables)
    {
        MonoClass* klass = mono_vtable_class(vtable);
        if (klass == nullptr || mono_class_get_image(klass) == corlib)
            continue;
        StaticLayout statics{vtable, {}};
        void* iterator = nullptr;
        while (MonoClassField* field = mono_class_get_fields(klass, &iterator))
        {
            const uint32_t flags = mono_field_get_flags(field);
            if ((flags & MONO_FIELD_ATTR_STATIC) == 0 || (flags & MONO_FIELD_ATTR_LITERAL) != 0)
                continue;
            // Thread and context statics live outside the vtable's storage.
            if (int32_t(mono_field_get_offset(field)) == -1)
                continue;
            bool isReference = false;
            MonoClass* valueClass = ClassifyFieldType(mono_field_get_type(field), &isReference);
            if (isReference)
                statics.fields.push_back({field, nullptr, uint32_t(sizeof(MonoObject*))});
            else if (valueClass != nullptr)
                statics.fields.push_back({field, LayoutOf(valueClass), uint32_t(mono_class_value_size(valueClass, nullptr))});
        }
        if (!statics.fields.empty())
            cache.statics.push_back(std::move(statics));
    }
}

struct WorkItem
{
    MonoObject* object;
    ClassLayout* layout;
    // Arrays: the first element still to scan.
    size_t next;
};

struct ReachedObject
{
    MonoObject* object;
    bool matches;
};
} // namespace

struct LivenessState
{
    MonoClass* filter = nullptr;
    LivenessReportFunction* report = nullptr;
    void* userData = nullptr;
    // Every object this walk reached, in reached order, with the filter's answer; the managed array
    // holds them alive.
    std::vector<ReachedObject> reached;
    MonoArray* keptAlive = nullptr;
    MonoObject** keptAliveData = nullptr;
    uint32_t keptAliveHandle = 0;
    size_t keptAliveCapacity = 0;
    size_t startIndex = 0;
    VisitedBits visited;
    std::vector<WorkItem> stack;
    std::vector<unsigned char> staticValue;
};

namespace
{
bool MatchesFilter(const LivenessState& state, ClassLayout& layout)
{
    if (state.filter == nullptr)
        return true;
    if (layout.filterFor != state.filter)
    {
        layout.filterFor = state.filter;
        layout.matchesFilter = mono_class_is_subclass_of(layout.klass, state.filter, 0) != 0;
    }
    return layout.matchesFilter;
}

// The kept-alive array's elements. The collector of this runtime build keeps no remembered set (its
// write barrier is the plain store), so the walk stores into them directly rather than through the
// barrier's call, which would cost more than the walk's own work per object.
MonoObject** KeptAliveData(MonoArray* array)
{
    return reinterpret_cast<MonoObject**>(mono_array_addr_with_size(array, sizeof(MonoObject*), 0));
}

// A new kept-alive array of the capacity holding what was reached; the previous one is released.
void ResizeKeptAlive(LivenessState& state, size_t capacity)
{
    MonoArray* array = mono_array_new(mono_domain_get(), mono_get_object_class(), capacity);
    MonoObject** data = KeptAliveData(array);
    for (size_t i = 0; i < state.reached.size(); ++i)
        data[i] = state.reached[i].object;
    const uint32_t handle = mono_gchandle_new(reinterpret_cast<MonoObject*>(array), 0);
    if (state.keptAliveHandle != 0)
        mono_gchandle_free(state.keptAliveHandle);
    state.keptAlive = array;
    state.keptAliveData = data;
    state.keptAliveHandle = handle;
    state.keptAliveCapacity = capacity;
}

void Record(LivenessState& state, MonoObject* object, bool matches)
{
    if (state.reached.size() == state.keptAliveCapacity)
        ResizeKeptAlive(state, state.keptAliveCapacity * 2);
    state.keptAliveData[state.reached.size()] = object;
    state.reached.push_back({object, matches});
}

void Add(LivenessState& state, MonoObject* object)
{
    if (object == nullptr)
        return;
    ClassLayout* layout = LayoutOfObject(object);
    const bool matches = MatchesFilter(state, *layout);
    if (!layout->holdsReferences && !matches)
        return;
    if (!state.visited.Insert(object))
        return;
    Record(state, object, matches);
    if (layout->holdsReferences)
        state.stack.push_back({object, layout, 0});
}

MonoObject* ReadReference(const unsigned char* address)
{
    MonoObject* value;
    memcpy(&value, address, sizeof(value));
    return value;
}

void ScanReferences(LivenessState& state, const unsigned char* base, const ClassLayout& layout)
{
    for (int32_t offset : layout.referenceOffsets)
        Add(state, ReadReference(base + offset));
}

void Scan(LivenessState& state, const WorkItem& item)
{
    const ClassLayout& layout = *item.layout;
    if (!layout.isArray)
    {
        ScanReferences(state, reinterpret_cast<const unsigned char*>(item.object), layout);
        return;
    }
    MonoArray* array = reinterpret_cast<MonoArray*>(item.object);
    const size_t length = mono_array_length(array);
    const size_t end = std::min(length, item.next + kArrayElementsPerStep);
    // The rest of the array waits below what these elements reach.
    if (end < length)
        state.stack.push_back({item.object, item.layout, end});
    const unsigned char* data = reinterpret_cast<const unsigned char*>(mono_array_addr_with_size(array, layout.elementSize, 0));
    for (size_t i = item.next; i < end; ++i)
    {
        const unsigned char* element = data + i * size_t(layout.elementSize);
        if (layout.elementIsReference)
            Add(state, ReadReference(element));
        else
            ScanReferences(state, element, *layout.element);
    }
}

void Drain(LivenessState& state)
{
    while (!state.stack.empty())
    {
        const WorkItem item = state.stack.back();
        state.stack.pop_back();
        Scan(state, item);
    }
}

void Report(LivenessState& state)
{
    ScriptingObjectPtr batch[kLivenessReportBatch];
    int count = 0;
    for (size_t i = state.startIndex; i < state.reached.size(); ++i)
    {
        if (!state.reached[i].matches)
            continue;
        batch[count++] = state.reached[i].object;
        if (count == kLivenessReportBatch)
        {
            state.report(batch, count, state.userData);
            count = 0;
        }
    }
    if (count > 0)
        state.report(batch, count, state.userData);
}
} // namespace

void InstallLivenessVTableRecorder()
{
    VTableRecorder& recorder = Recorder();
    if (recorder.profiler != nullptr)
        return;
    recorder.profiler = mono_profiler_create(nullptr);
    mono_profiler_set_vtable_loaded_callback(recorder.profiler, &OnVTableLoaded);
}

LivenessState* LivenessCalculationBegin(ScriptingClassPtr filter, int hint, LivenessReportFunction* report, void* userData)
{
    const size_t capacity = size_t(std::max(hint, kMinimumHint));
    CloseManagedCodeGate();
    LivenessState* state = new LivenessState();
    state->filter = filter;
    state->report = report;
    state->userData = userData;
    state->reached.reserve(capacity * 4);
    state->stack.reserve(capacity);
    ResizeKeptAlive(*state, capacity * 4);
    return state;
}

void LivenessCalculationFromStatics(LivenessState* state)
{
    state->startIndex = state->reached.size();
    state->stack.clear();
    ExamineNewVTables();
    for (const StaticLayout& statics : Layouts().statics)
    {
        for (const StaticField& field : statics.fields)
        {
            if (field.value == nullptr)
            {
                MonoObject* reference = nullptr;
                mono_field_static_get_value(statics.vtable, field.field, &reference);
                Add(*state, reference);
                continue;
            }
            state->staticValue.assign(field.size, 0);
            mono_field_static_get_value(statics.vtable, field.field, state->staticValue.data());
            ScanReferences(*state, state->staticValue.data(), *field.value);
        }
        Drain(*state);
    }
    Report(*state);
}

void LivenessCalculationFromRoot(ScriptingObjectPtr root, LivenessState* state)
{
    state->startIndex = state->reached.size();
    state->stack.clear();
    if (root != nullptr)
    {
        ClassLayout* layout = LayoutOfObject(root);
        if (layout->holdsReferences)
            state->stack.push_back({root, layout, 0});
        Drain(*state);
    }
    Report(*state);
}

void LivenessCalculationEnd(LivenessState* state)
{
    if (state == nullptr)
        return;
    if (state->keptAliveHandle != 0)
        mono_gchandle_free(state->keptAliveHandle);
    delete state;
    OpenManagedCodeGate();
}

int GetLivenessReachedCount(const LivenessState* state)
{
    return state != nullptr ? int(state->reached.size()) : 0;
}
