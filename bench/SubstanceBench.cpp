// 16 procedural materials of four 512 x 512 outputs regenerated through the substance system
// (worker thread, queues, uploads to the headless device) against the kit computing the same
// outputs alone, as a ratio.
#include "Platform/Procedural/ProceduralKit.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Substance/ProceduralMaterial.h"
#include "Runtime/Substance/ProceduralTexture.h"
#include "Runtime/Substance/SubstanceArchive.h"
#include "Runtime/Substance/SubstanceModule.h"
#include "Runtime/Substance/SubstanceSystem.h"
#include "bench/BenchRatio.h"
#include "bench/HeadlessGfxDevice.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{
// Builds one small package in memory and times its regeneration along two routes. BM_KitAlone
// links the package once, opens one kit handle per material and drives the handles in turn from
// the calling thread. BM_ThroughTheSystem wraps the same package in an archive, sixteen materials
// and their textures, then pumps the substance system until it is idle. Both raise the random seed
// once per iteration, so the kit never gets the same seed twice in a run and cannot answer from
// unchanged inputs. main divides the two times, so the amount above 1 is what the system adds.
constexpr int kMaterials = 16;
constexpr uint32_t kTint = 10, kSeed = 11;

prockit::Package FourOutputs()
{
    using namespace prockit;
    Package p;
    PackageInput tint;
    tint.uid = kTint;
    // The types 3 and 4 given to the two inputs reappear as internalType in BM_ThroughTheSystem,
    // so a change here has to be made there too.
    tint.type = 3;
    p.inputs.push_back(tint);
    PackageInput seed;
    seed.uid = kSeed;
    seed.type = 4;
    p.inputs.push_back(seed);
    const uint8_t generators[4] = {kGeneratorSolid, kGeneratorGradient, kGeneratorNoise, kGeneratorChannel};
    for (uint32_t i = 0; i < 4; ++i)
    {
        PackageOutput o;
        o.uid = 100 + i;
        o.width = 512;
        o.height = 512;
        o.generator = generators[i];
        o.colorInputUID = i == 0 ? kTint : 0;
        // The field holds an input's uid for one generator and an output's for another: output 102
        // (noise) refers to the seed, 11, and output 103 (channel) to output 102. The first two
        // outputs leave it at 0.
        o.referenceUID = i == 2 ? kSeed : i == 3 ? 102 : 0;
        o.alteringInputs = {kTint, kSeed};
        p.outputs.push_back(o);
    }
    return p;
}

void BM_KitAlone(benchmark::State& state)
{
    using namespace prockit;
    const std::vector<uint8_t> package = WritePackage(FourOutputs(), false);
    LinkerContext* linkerContext = nullptr;
    LinkerHandle* linker = nullptr;
    substanceLinkerContextInit(&linkerContext, kLinkerContextVersion, kLinkerContextValue);
    substanceLinkerHandleInit(&linker, linkerContext);
    substanceLinkerHandlePushAssemblyMemory(linker, package.data(), package.size());
    substanceLinkerHandleSelectOutputs(linker, 2, 0);
    std::vector<uint32_t> uids;
    for (uint32_t i = 0; i < 4; ++i)
    {
        ShuffleDescriptor d{};
        // The alpha-first order the system registers for uncompressed outputs.
        const int order[4] = {3, 0, 1, 2};
        // Channel k of the new output is read from channel order[k] of package output 100 + i: k =
        // 0 takes channel 3, and k = 1, 2, 3 take 0, 1, 2.
        for (int k = 0; k < 4; ++k)
            d.channels[k] = ShuffleChannel{100 + i, order[k], 0.0f, 0.0f};
        uint32_t uid = 0;
        substanceLinkerHandleCreateOutputEx(linker, &uid, kFormatRGBA8, 0, 2, &d);
        substanceLinkerHandleSelectOutputs(linker, 1, 100 + i);
        // The created output has a uid of its own, and it is this one, not 100 + i, that the timed
        // loop pushes and fetches.
        uids.push_back(uid);
    }
    const void* data = nullptr;
    size_t size = 0;
    substanceLinkerHandleLink(linker, &data, &size);
    // size counts bytes, so it is rounded up to whole 32-bit words: 10 bytes need (10 + 3) / 4 = 3
    // words. The handles share this copy, which outlives them because they are released before the
    // function returns.
    std::vector<uint32_t> linked((size + 3) / 4);
    std::memcpy(linked.data(), data, size);
    Context* context = nullptr;
    substanceContextInit(&context, nullptr, kContextVersion, 0);
    std::vector<Handle*> handles(kMaterials);
    for (Handle*& h : handles)
        substanceHandleInit(&h, context, linked.data(), size, nullptr);
    int32_t seed = 0;
    for (auto _ : state)
    {
        ++seed;
        for (Handle* h : handles)
        {
            // The 1 and the 4 match the seed's position in the package's input list and its type,
            // so reordering the inputs in FourOutputs would break this call.
            substanceHandlePushSetInput(h, 0, 1, 4, &seed, 0);
            substanceHandlePushOutputs(h, kPushOutputs, uids.data(), 4, 0);
            substanceHandleStart(h, 0);
            for (uint32_t uid : uids)
            {
                TextureData out{};
                // On a result of 0 the pixels belong to this loop. Each is at least 512 * 512 * 4
                // = 1,048,576 bytes, so skipping the free would soon exhaust memory.
                if (substanceHandleGetOutputs(h, kOutputsByUID, uid, 1, &out) == 0)
                    free(out.pixels);
            }
        }
    }
    for (Handle* h : handles)
        substanceHandleRelease(h);
    substanceContextRelease(context);
    substanceLinkerHandleRelease(linker);
    substanceLinkerContextRelease(linkerContext);
}

void BM_ThroughTheSystem(benchmark::State& state)
{
    // The library enters this function several times per run, but the static initialiser runs once
    // per process. A failed start is remembered as well, so later entries skip at once.
    static const bool ready = [] {
        if (!StartHeadlessGfxDevice())
            return false;
        AddModuleClassRegistration(&RegisterSubstanceClasses);
        RegisterAllClasses();
        InitializeAllClasses();
        CreateSubstanceSystem();
        return true;
    }();
    if (!ready)
    {
        state.SkipWithError("no OpenGL ES 2.0 context");
        return;
    }
    SubstanceSystem& system = *GetSubstanceSystem();
    SubstanceArchive* archive = static_cast<SubstanceArchive*>(Object::CreateByClassID(ClassID(SubstanceArchive)));
    archive->GetPackageData() = prockit::WritePackage(FourOutputs(), false);
    std::vector<ProceduralMaterial*> materials;
    std::vector<Object*> objects{archive};
    for (int m = 0; m < kMaterials; ++m)
    {
        ProceduralMaterial* material = static_cast<ProceduralMaterial*>(Object::CreateByClassID(ClassID(ProceduralMaterial)));
        material->SetPackage(archive);
        SubstanceInput tint;
        tint.name = "tint";
        tint.internalType = 3;
        tint.internalIdentifier = kTint;
        tint.alteredTexturesUID = {100, 101, 102, 103};
        // Copying tint also carries over the list of altered textures, so a new seed affects the
        // four outputs too.
        SubstanceInput seed = tint;
        seed.name = "$randomseed";
        seed.internalType = 4;
        seed.internalIdentifier = kSeed;
        material->GetInputs() = {tint, seed};
        for (uint32_t i = 0; i < 4; ++i)
        {
            ProceduralTexture* texture = static_cast<ProceduralTexture*>(Object::CreateByClassID(ClassID(ProceduralTexture)));
            texture->Reset();
            texture->SetPackageUID(100 + i);
            texture->SetFormat(1);
            material->GetTextureReferences().push_back(PPtr<ProceduralTexture>(texture));
            // Inserting at index 1 keeps the order archive, textures, materials however many
            // rounds have run. The reverse walk at the end thus destroys the materials first, then
            // the textures they refer to, and the archive they share last.
            objects.insert(objects.begin() + 1, texture);
        }
        material->ResolveDependencies(false);
        system.RegisterMaterial(material);
        materials.push_back(material);
        objects.push_back(material);
    }
    auto generate = [&] {
        while (!system.IsIdle())
        {
            // The sleep follows every Update, even the one that finishes the work, so a round
            // includes at least one sleep.
            system.Update(0);
            Thread::Sleep(0.0002);
        }
    };
    for (ProceduralMaterial* m : materials)
        m->RebuildTextures();
    // One untimed generation keeps first-time work out of the measured rounds.
    generate();
    float seed = 0;
    for (auto _ : state)
    {
        ++seed;
        for (ProceduralMaterial* m : materials)
        {
            m->SetProceduralFloat("$randomseed", seed);
            m->RebuildTextures();
        }
        generate();
    }
    for (auto it = objects.rbegin(); it != objects.rend(); ++it)
        DestroySingleObject(*it);
}

// Wall-clock time is needed because the system works on another thread, whose share the default
// CPU time of the calling thread would miss.
BENCHMARK(BM_KitAlone)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_ThroughTheSystem)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5)->ComputeStatistics("min", Fastest);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double system = reporter.Time("BM_ThroughTheSystem");
    const double kit = reporter.Time("BM_KitAlone");
    if (kit > 0)
        printf("%d materials of four 512 x 512 outputs, system / kit alone time ratio: %.3f\n", kMaterials, system / kit);
    DestroySubstanceSystem();
    return 0;
}
