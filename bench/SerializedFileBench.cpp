// Loading a ~100 MB serialized file of many small objects through the persistent manager (read on
// the loading-thread path, then registered and completed), against a bare program's reading the
// same bytes from disk and copying them once, in buffers of the system heap: load_ratio is the
// cost of loading over moving bytes (goal: 5 at most). produce_ratio is the part of it that making,
// registering and completing the same objects takes with no file at all, and load_produce_ratio the
// load over that making (goal: 2 at most). The load prints its phases: read (the loading thread's
// reading and making), integrate (registering and checking the objects) and awake (completing them). Unloading the objects
// (destroying them by ID, as unused assets are) is timed on its own, against making their blocks
// on the engine's heap under the labels loading uses: unload_ratio (goal: 2 at most). The process
// is set up as the player's is (system heap reserve, the memory manager's allocators). The fastest
// of the repetitions counts for each.
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Allocator/SystemHeap.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/CompleteLoadQueue.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializedFileWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace
{
enum BenchClassIDs
{
    CLASS_BenchAsset = 1011,
};

class BenchAsset : public Object
{
    REGISTER_DERIVED_CLASS(BenchAsset, Object)
    DECLARE_OBJECT_SERIALIZE()
public:
    BenchAsset(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}

    std::string m_Name;
    SInt32 m_Value = 0;
    std::vector<float> m_Samples;
};

template<class TransferFunction>
void BenchAsset::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_Value, "m_Value");
    transfer.Transfer(m_Samples, "m_Samples");
}

IMPLEMENT_CLASS(BenchAsset)
IMPLEMENT_OBJECT_SERIALIZE(BenchAsset)

const size_t kTargetFileSize = 100u << 20;

struct Fixture
{
    std::string folder;
    std::string path;
    size_t fileSize = 0;
    int objectCount = 0;

    Fixture()
    {
        // As the player's process: the system heap's reserve, then the allocators set up.
        ReserveSystemHeap(size_t(96) << 20, size_t(48) << 20);
        GetMemoryManager().ThreadInitialize();
        RegisterClass_BenchAsset();
        InitializeAllClasses();
        char name[] = "/tmp/ilvar_bench_XXXXXX";
        folder = mkdtemp(name);
        path = AppendPathName(folder, "level0");

        // Each object is a name, a value and 8 samples: 60 bytes, 64 with padding to 8.
        SerializedFileWriter writer;
        std::vector<BenchAsset*> assets;
        const int count = int(kTargetFileSize / 64);
        for (int i = 0; i < count; ++i)
        {
            BenchAsset* asset = static_cast<BenchAsset*>(Object::CreateByClassID(ClassID(BenchAsset)));
            asset->m_Name = "object_" + std::to_string(1000000 + i);
            asset->m_Value = i;
            asset->m_Samples.assign(8, float(i));
            writer.AddObject(i + 1, *asset);
            assets.push_back(asset);
        }
        std::vector<UInt8> bytes;
        writer.WriteToMemory(bytes);
        for (BenchAsset* asset : assets)
            DestroySingleObject(asset);
        WriteBytesToFile(bytes.data(), bytes.size(), path);
        fileSize = bytes.size();
        objectCount = count;

    }
    ~Fixture() { DeleteFileOrDirectory(folder); }
};

Fixture& GetFixture()
{
    static Fixture fixture;
    return fixture;
}

// Seconds of processor time of this thread.
double ThreadSeconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

size_t ReadWhole(const std::string& path, UInt8* into, size_t size)
{
    FILE* file = fopen(path.c_str(), "rb");
    const size_t got = file != nullptr ? fread(into, 1, size, file) : 0;
    if (file != nullptr)
        fclose(file);
    return got;
}

// A bare program's read and copy with the C library's file calls, into buffers of the system heap
// that have been read into and copied to before: the cost of moving the bytes alone. (On a virtual
// machine the first touch of a page, by the program or by the kernel reading into it, costs many
// times the copy, and not all of it in time the thread's clock sees.)
double RawReadAndCopy(const Fixture& fixture)
{
    UInt8* read = static_cast<UInt8*>(malloc(fixture.fileSize));
    UInt8* copy = static_cast<UInt8*>(malloc(fixture.fileSize));
    double seconds = 1e30;
    if (read != nullptr && copy != nullptr)
    {
        std::memcpy(copy, read, ReadWhole(fixture.path, read, fixture.fileSize));
        ReadWhole(fixture.path, copy, fixture.fileSize);
        const double start = ThreadSeconds();
        std::memcpy(copy, read, ReadWhole(fixture.path, read, fixture.fileSize));
        benchmark::DoNotOptimize(copy);
        seconds = ThreadSeconds() - start;
    }
    free(copy);
    free(read);
    return seconds;
}

// The blocks one loaded object holds, made through the engine's heap under the labels loading
// uses: the object itself and its samples (its name fits in the string).
double AllocateLikeObjects(const Fixture& fixture, std::vector<void*>& blocks)
{
    blocks.resize(size_t(fixture.objectCount) * 2);
    const double start = ThreadSeconds();
    for (size_t i = 0; i < blocks.size(); i += 2)
    {
        blocks[i] = ILVAR_MALLOC_ALIGNED(kMemBaseObject, sizeof(BenchAsset), alignof(BenchAsset));
        blocks[i + 1] = ::operator new(8 * sizeof(float));
    }
    return ThreadSeconds() - start;
}

// What every load of these objects does whatever its reader: each object made on the loading
// thread under its instance ID and given its samples, then the lot registered in one batch and
// completed. No file, stream or loading table is involved: produce_ratio is the part of the load
// ratio that the object model and its heap take alone.
double ProduceLikeLoading(const Fixture& fixture, std::vector<Object*>& objects)
{
    objects.resize(size_t(fixture.objectCount));
    std::vector<int> classIDs(objects.size(), ClassID(BenchAsset));
    std::vector<SInt32> instanceIDs(objects.size());
    std::unique_ptr<bool[]> registered(new bool[objects.size()]);
    const double start = ThreadSeconds();
    for (size_t i = 0; i < objects.size(); ++i)
    {
        instanceIDs[i] = SInt32(2 * i + 2);
        BenchAsset* asset = static_cast<BenchAsset*>(
            Object::CreateByClassID(ClassID(BenchAsset), instanceIDs[i], kMemBaseObject, kCreateObjectFromNonMainThread));
        asset->m_Samples.assign(8, 0.0f);
        objects[i] = asset;
    }
    LockObjectCreation();
    Object::ReserveInstanceIDsNoLock(objects.size());
    Object::RegisterLoadedObjectsNoLock(objects.data(), objects.size(), classIDs.data(), registered.get(), instanceIDs.data());
    UnlockObjectCreation();
    for (Object* object : objects)
        object->CompleteLoad(3);
    const double seconds = ThreadSeconds() - start;
    // An object left out of the table would not be destroyed with the others.
    for (size_t i = 0; i < objects.size(); ++i)
        if (!registered[i])
            return -1.0;
    return seconds;
}

void FreeLikeObjects(std::vector<void*>& blocks)
{
    for (size_t i = 0; i < blocks.size(); i += 2)
    {
        ILVAR_FREE(kMemBaseObject, blocks[i]);
        ::operator delete(blocks[i + 1]);
    }
}

// Load, then unload, each timed on its own; the allocation floor is the cost of making the
// loaded objects' blocks alone.
void LoadAndUnload(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    double raw = 1e30, read = 1e30, integrate = 1e30, awake = 1e30, load = 1e30, unload = 1e30, allocate = 1e30, produce = 1e30;
    for (auto _ : state)
    {
        raw = std::min(raw, RawReadAndCopy(fixture));

        std::vector<void*> blocks;
        allocate = std::min(allocate, AllocateLikeObjects(fixture, blocks));
        FreeLikeObjects(blocks);

        std::vector<Object*> produced;
        const double producedSeconds = ProduceLikeLoading(fixture, produced);
        if (producedSeconds < 0.0)
        {
            state.SkipWithError("a produced object was not registered");
            return;
        }
        produce = std::min(produce, producedSeconds);
        std::vector<SInt32> producedIDs;
        for (Object* object : produced)
            producedIDs.push_back(object->GetInstanceID());
        DestroyObjectsByID(producedIDs.data(), int(producedIDs.size()));

        double start = ThreadSeconds();
        {
            PathNamePersistentManager manager(2);
            manager.LoadFileCompletelyThreaded(fixture.path, nullptr, nullptr, -1, true, nullptr);
            const double readEnd = ThreadSeconds();
            // IntegrateAllThreadedObjects in its two phases: registered and checked, then awoken.
            CompleteLoadQueue queue;
            manager.MoveThreadedObjectsToQueue(queue);
            queue.RegisterAll();
            const double integrateEnd = ThreadSeconds();
            queue.SortAndRunAll(3);
            read = std::min(read, readEnd - start);
            integrate = std::min(integrate, integrateEnd - readEnd);
            awake = std::min(awake, ThreadSeconds() - integrateEnd);
        }
        const double loaded = ThreadSeconds() - start;
        load = std::min(load, loaded);

        // Unloaded as unused assets are: listed in a walk over the instance-ID table, then
        // destroyed by ID in one pass.
        std::vector<SInt32> instanceIDs;
        Object::FindAllDerivedObjectIDs(ClassID(BenchAsset), &instanceIDs, false);
        if (int(instanceIDs.size()) != fixture.objectCount)
            state.SkipWithError("not every object was loaded");
        start = ThreadSeconds();
        DestroyObjectsByID(instanceIDs.data(), int(instanceIDs.size()));
        unload = std::min(unload, ThreadSeconds() - start);
        if (Object::FindAllDerivedObjectIDs(ClassID(BenchAsset), nullptr, false) != 0)
            state.SkipWithError("not every object was unloaded");
        state.SetIterationTime(loaded);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture.fileSize));
    state.counters["objects"] = double(fixture.objectCount);
    state.counters["raw_read_copy_ms"] = raw * 1e3;
    state.counters["load_ms"] = load * 1e3;
    state.counters["read_ms"] = read * 1e3;
    state.counters["integrate_ms"] = integrate * 1e3;
    state.counters["awake_ms"] = awake * 1e3;
    state.counters["unload_ms"] = unload * 1e3;
    state.counters["allocation_ms"] = allocate * 1e3;
    state.counters["produce_ms"] = produce * 1e3;
    state.counters["produce_ratio"] = produce / raw;
    state.counters["load_ratio"] = load / raw;
    state.counters["load_produce_ratio"] = load / produce;
    state.counters["unload_ratio"] = unload / allocate;
}
} // namespace

BENCHMARK(LoadAndUnload)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
