// Loading a ~100 MB serialized file of many small objects through the persistent manager (read on
// the loading-thread path, then registered and completed), against reading the same bytes from
// disk and copying them once: load_ratio is the cost of loading over moving bytes (goal: 5 at
// most). Unloading the objects is timed on its own, against making their blocks on the engine's
// heap: unload_ratio (goal: 2 at most). The fastest of the repetitions counts for each.
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializedFileWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <ctime>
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

double RawReadAndCopy(const Fixture& fixture)
{
    const double start = ThreadSeconds();
    std::vector<UInt8> read(fixture.fileSize);
    File file;
    file.Open(fixture.path, kReadPermission);
    file.Read(0, read.data(), read.size());
    file.Close();
    std::vector<UInt8> copy(fixture.fileSize);
    std::memcpy(copy.data(), read.data(), fixture.fileSize);
    benchmark::DoNotOptimize(copy.data());
    return ThreadSeconds() - start;
}

// The blocks one loaded object holds: the object, its name's characters and its samples, made
// and freed through the engine's heap as loading and unloading do.
double AllocateLikeObjects(const Fixture& fixture, std::vector<void*>& blocks)
{
    const size_t sizes[] = {sizeof(BenchAsset), 16, 8 * sizeof(float)};
    blocks.resize(size_t(fixture.objectCount) * 3);
    const double start = ThreadSeconds();
    for (size_t i = 0; i < blocks.size(); ++i)
        blocks[i] = ::operator new(sizes[i % 3]);
    return ThreadSeconds() - start;
}

// Load, then unload, each timed on its own; the allocation floor is the cost of making the
// loaded objects' blocks alone.
void LoadAndUnload(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    double raw = 1e30, load = 1e30, unload = 1e30, allocate = 1e30;
    for (auto _ : state)
    {
        raw = std::min(raw, RawReadAndCopy(fixture));

        std::vector<void*> blocks;
        allocate = std::min(allocate, AllocateLikeObjects(fixture, blocks));
        for (void* block : blocks)
            ::operator delete(block);

        double start = ThreadSeconds();
        {
            PathNamePersistentManager manager(2);
            manager.LoadFileCompletelyThreaded(fixture.path, nullptr, nullptr, -1, true, nullptr);
            manager.IntegrateAllThreadedObjects();
        }
        const double loaded = ThreadSeconds() - start;
        load = std::min(load, loaded);

        std::vector<Object*> objects;
        Object::FindAllDerivedObjects(ClassID(BenchAsset), &objects, false);
        if (int(objects.size()) != fixture.objectCount)
            state.SkipWithError("not every object was loaded");
        start = ThreadSeconds();
        for (Object* object : objects)
            DestroySingleObject(object);
        unload = std::min(unload, ThreadSeconds() - start);
        state.SetIterationTime(loaded);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture.fileSize));
    state.counters["objects"] = double(fixture.objectCount);
    state.counters["raw_read_copy_ms"] = raw * 1e3;
    state.counters["load_ms"] = load * 1e3;
    state.counters["unload_ms"] = unload * 1e3;
    state.counters["allocation_ms"] = allocate * 1e3;
    state.counters["load_ratio"] = load / raw;
    state.counters["unload_ratio"] = unload / allocate;
}
} // namespace

BENCHMARK(LoadAndUnload)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
