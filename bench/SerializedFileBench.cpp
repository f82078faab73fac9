// Loading a ~100 MB serialized file of many small objects through the persistent manager (read on
// the loading-thread path, then registered and completed), against reading the same bytes from
// disk and copying them once: the ratio of the two times is the cost of loading over moving bytes.
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializedFileWriter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <benchmark/benchmark.h>

#include <cstring>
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

void BM_RawReadAndCopy(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    for (auto _ : state)
    {
        std::vector<UInt8> read(fixture.fileSize);
        File file;
        file.Open(fixture.path, kReadPermission);
        file.Read(0, read.data(), read.size());
        file.Close();
        std::vector<UInt8> copy(fixture.fileSize);
        std::memcpy(copy.data(), read.data(), fixture.fileSize);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture.fileSize));
}

void BM_LoadFileThroughPersistentManager(benchmark::State& state)
{
    Fixture& fixture = GetFixture();
    for (auto _ : state)
    {
        PathNamePersistentManager manager(2);
        manager.LoadFileCompletelyThreaded(fixture.path, nullptr, nullptr, -1, true, nullptr);
        manager.IntegrateAllThreadedObjects();

        state.PauseTiming();
        std::vector<Object*> objects;
        Object::FindAllDerivedObjects(ClassID(BenchAsset), &objects, false);
        if (int(objects.size()) != fixture.objectCount)
            state.SkipWithError("not every object was loaded");
        for (Object* object : objects)
            DestroySingleObject(object);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture.fileSize));
    state.counters["objects"] = double(fixture.objectCount);
}
} // namespace

BENCHMARK(BM_RawReadAndCopy)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_LoadFileThroughPersistentManager)->Unit(benchmark::kMillisecond)->Iterations(3);
