// Procedural materials through the real system, kit and device: queueing, linking, computation,
// uploads, inputs, the disk cache and presets.
#include "Platform/Procedural/ProceduralKit.h"
#include "Runtime/Graphics/DecompressPVRTC.h"
#include "Runtime/Misc/CachingManager.h"
#include "Runtime/Substance/ProceduralMaterial.h"
#include "Runtime/Substance/ProceduralTexture.h"
#include "Runtime/Substance/SubstanceArchive.h"
#include "Runtime/Substance/SubstanceModule.h"
#include "Runtime/Substance/SubstanceSystem.h"
#include "Platform/Folders/HostFolders.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/TexEnv.h"
#include "Tests/Common/ObjectStreamBytes.h"
#include "Tests/Textures/TextureTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sched.h>

using namespace prockit;

namespace
{
// The uids link package, material and disk: an input's internalIdentifier must equal its package
// uid, and an output's uid also names its cache file, as in 100.cache.
constexpr uint32_t kColorInput = 10, kSeedInput = 11, kSolid = 100, kGradient = 101;

// Builds the smallest package that separates the two kinds of output: the solid takes its colour
// from an input, while the gradient depends on none, so a tint change can alter only the first.
std::vector<uint8_t> TestPackage()
{
    Package p;
    PackageInput color;
    color.uid = kColorInput;
    color.type = 3;
    // Values are stored as raw bits. Channels 0 and 3 at 1.0 with the rest left at zero give
    // opaque red as the default colour.
    color.value[0] = FloatToBits(1.0f);
    color.value[3] = FloatToBits(1.0f);
    p.inputs.push_back(color);
    PackageInput seed;
    seed.uid = kSeedInput;
    seed.type = 4;
    p.inputs.push_back(seed);
    PackageOutput solid;
    solid.uid = kSolid;
    solid.width = 8;
    solid.height = 8;
    solid.colorInputUID = kColorInput;
    // The dependency is stated twice, here and in the material's alteredTexturesUID, and the two
    // have to agree.
    solid.alteringInputs = {kColorInput};
    p.outputs.push_back(solid);
    PackageOutput gradient;
    gradient.uid = kGradient;
    gradient.width = 16;
    gradient.height = 8;
    gradient.generator = kGeneratorGradient;
    gradient.colorA = 0xFF000000u;
    gradient.colorB = 0xFFFFFFFFu;
    p.outputs.push_back(gradient);
    return WritePackage(p, false);
}

// Gives each test a fresh system, a temporary host folder and one archive. Tests then choose how
// jobs run: Generate() lets the worker do them, while StopWorkerForTests() followed by
// ProcessNextJob() runs them on the test's own thread, so queue and result counts can be checked
// exactly.
class SubstanceTest : public TextureDrawTest
{
protected:
    void SetUp() override
    {
        // SetUp runs for every test, but the registration must be added once per process, hence
        // the static initializer.
        static const bool registered = [] {
            AddModuleClassRegistration(&RegisterSubstanceClasses);
            return true;
        }();
        (void)registered;
        TextureDrawTest::SetUp();
        // When the base class skips, nothing below has been created; TearDown makes the same check
        // before undoing it.
        if (IsSkipped())
            return;
        // mkdtemp writes the final name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char folder[] = "/tmp/ilvar_substance_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        root = folder;
        SetHostFolderRoot(root);
        CreateSubstanceSystem();
        archive = static_cast<SubstanceArchive*>(Object::CreateByClassID(ClassID(SubstanceArchive)));
        archive->SetName("Bricks");
        archive->GetPackageData() = TestPackage();
        // The archive takes index 0 of the list and must stay there. Textures are inserted at
        // index 1 and materials appended, and teardown relies on that order.
        made.push_back(archive);
    }

    void TearDown() override
    {
        if (!IsSkipped())
        {
            // Materials first: they leave the system; then the system goes.
            for (auto it = made.rbegin(); it != made.rend(); ++it)
                DestroySingleObject(*it);
            made.clear();
            DestroySubstanceSystem();
            CleanupCachingManager();
            SetHostFolderRoot(std::string());
            // The folder goes only after the caching manager is cleaned up and the host root no
            // longer points at it.
            DeleteFileOrDirectory(root);
        }
        TextureDrawTest::TearDown();
    }

    SubstanceSystem& System() { return *GetSubstanceSystem(); }

    // Creates a texture for one package output and adds it to the material's references. The order
    // of calls matters: the first output added is GetResolvedTextures()[0] in the tests.
    ProceduralTexture* NewOutput(ProceduralMaterial* material, uint32_t packageUID, int format, const char* name)
    {
        ProceduralTexture* texture = static_cast<ProceduralTexture*>(Object::CreateByClassID(ClassID(ProceduralTexture)));
        texture->Reset();
        texture->SetPackageUID(packageUID);
        texture->SetFormat(format);
        texture->SetName(name);
        material->GetTextureReferences().push_back(PPtr<ProceduralTexture>(texture));
        // Inserted just behind the archive, so the reverse walk in TearDown reaches the texture
        // after every material. This needs the archive to be in the list already.
        made.insert(made.begin() + 1, texture);
        return texture;
    }

    // A material of the package with a colour input, a seed, an enumeration and two outputs:
    // an uncompressed solid and a compressed gradient. Linked and registered; not yet queued.
    ProceduralMaterial* NewMaterial(int loadingBehavior = 1, uint32_t flags = kProceduralReadable)
    {
        ProceduralMaterial* material = static_cast<ProceduralMaterial*>(Object::CreateByClassID(ClassID(ProceduralMaterial)));
        material->SetName("Wall");
        // Recorded before anything else is set, so the material is cleaned up even if a later step
        // in the test fails.
        made.push_back(material);
        material->SetPackage(archive);
        material->SetFlags(flags);
        material->SetLoadingBehavior(loadingBehavior);
        SubstanceInput color;
        color.name = "tint";
        color.internalType = 3;
        color.internalIdentifier = kColorInput;
        color.value.scalar[0] = 1.0f;
        color.value.scalar[3] = 1.0f;
        // Names the textures a change of this input must recompute. The gradient is left out
        // because nothing feeds it.
        color.alteredTexturesUID = {kSolid};
        SubstanceInput seed;
        seed.name = "$randomseed";
        seed.internalType = 4;
        seed.internalIdentifier = kSeedInput;
        // The positions are used directly by tests: the tint is input 0 and the seed is input 1.
        material->GetInputs() = {color, seed};
        NewOutput(material, kSolid, 1, "Wall_solid");
        NewOutput(material, kGradient, 0, "Wall_gradient");
        // Resolving needs the package, inputs and outputs in place, so it follows all of them;
        // registration with the system comes last.
        material->ResolveDependencies(false);
        System().RegisterMaterial(material);
        return material;
    }

    // Runs frames until the system is idle.
    void Generate()
    {
        // Idle alone is not enough, since computed results may still wait to be applied. The limit
        // of 5000 frames, each with a sleep of about a millisecond, turns a stuck job into a
        // failed test instead of a hang.
        for (int frame = 0; frame < 5000 && !(System().IsIdle() && System().GetResultJobCount() == 0); ++frame)
        {
            System().Update(0);
            Thread::Sleep(0.001);
        }
        // One more update after the loop lets the system settle once no work is left.
        System().Update(0);
        // A fatal assertion returns only from this helper. The calling test carries on, so its own
        // checks still run afterwards.
        ASSERT_TRUE(System().IsIdle());
    }

    // Reads the whole top level at the size last uploaded. It returns a value, so it cannot use a
    // fatal assertion; a refused read is reported and the vector keeps its initial pixels.
    std::vector<ColorRGBA32> Pixels(ProceduralTexture* texture)
    {
        std::vector<ColorRGBA32> pixels(size_t(texture->GetDataWidth()) * texture->GetDataHeight());
        EXPECT_TRUE(texture->GetPixels32(0, 0, texture->GetDataWidth(), texture->GetDataHeight(), pixels.data()));
        return pixels;
    }

    std::string root;
    // Also listed in made, which is what destroys it; this pointer only gives the tests quick
    // access.
    SubstanceArchive* archive = nullptr;
};

// The material is never queued here, so it stays unlinked and every value is stored at once. That
// allows each result to be read back on the next line.
TEST_F(SubstanceTest, InputValuesAreNormalizedByKindAndRange)
{
    ProceduralMaterial* material = NewMaterial();
    SubstanceInput integer;
    integer.name = "bricks";
    integer.internalType = 4;
    // Copied before the limits are set, so "bricks" stays unbounded while "rows" keeps the same
    // integer type and gains the range 0 to 10.
    SubstanceInput clamped = integer;
    clamped.name = "rows";
    clamped.flags |= kSubstanceInputClamped;
    clamped.minimum = 0;
    clamped.maximum = 10;
    SubstanceInput choice;
    choice.name = "pattern";
    choice.type = 7;
    choice.internalType = 4;
    // The item values have gaps on purpose, which keeps an item's index apart from its value:
    // index 2 holds value 5.
    choice.enumValues = {{1, "one"}, {2, "two"}, {5, "five"}};
    material->GetInputs().insert(material->GetInputs().end(), {integer, clamped, choice});
    // Integers come out as if 0.5 were added and the fraction cut toward zero: 2.6 becomes 3.1 and
    // then 3, while -1.7 becomes -1.2 and then -1. The clamped input stops at its ends, 11.2 at 10
    // and -3 at 0. For the enumeration 4 is no item's value, so the first item's value 1 is
    // stored.
    const struct
    {
        const char* name;
        float given, stored;
    } cases[] = {
        {"bricks", 2.6f, 3.0f}, {"bricks", -1.7f, -1.0f}, {"rows", 11.2f, 10.0f}, {"rows", -3.0f, 0.0f},
        {"pattern", 4.0f, 1.0f}, {"pattern", 5.0f, 5.0f},
    };
    for (const auto& c : cases)
    {
        SubstanceValueData value;
        value.scalar[0] = c.given;
        material->SetInputValue(c.name, value);
        EXPECT_EQ(material->GetProceduralFloat(c.name), c.stored) << c.name << " " << c.given;
    }
    // The float setter takes an item's value and the enum calls take its index. The unknown value
    // 4 falls back to the first item, which reads as index 0.
    material->SetProceduralFloat("pattern", 4.0f);
    EXPECT_EQ(material->GetProceduralEnum("pattern"), 0);
    material->SetProceduralEnum("pattern", 3); // past the last item
    EXPECT_EQ(material->GetProceduralEnum("pattern"), 0);
    material->SetProceduralEnum("pattern", 2);
    EXPECT_EQ(material->GetProceduralFloat("pattern"), 5.0f);
    // Unknown names do not fail: the enum getter answers -1, which no item can have as its index,
    // and the vector getter answers zero.
    EXPECT_EQ(material->GetProceduralEnum("missing"), -1);
    EXPECT_EQ(material->GetProceduralVector("missing").x, 0.0f);
}

// Follows a colour from the input to the device twice, once set before the first link and once
// after it, because the two take different routes into the computation.
TEST_F(SubstanceTest, GeneratedOutputsReachTheDeviceWithTheirColours)
{
    ProceduralMaterial* material = NewMaterial();
    // The order is that of the NewOutput calls in NewMaterial: solid first, gradient second.
    ProceduralTexture* solid = material->GetResolvedTextures()[0];
    ProceduralTexture* gradient = material->GetResolvedTextures()[1];
    material->SetProceduralColor("tint", ColorRGBAf(0, 1, 0, 1)); // not linked yet: stored at once
    material->RebuildTextures();
    Generate();
    // Checked first and fatally, since a broken material would make all the later pixel checks
    // fail without showing the cause.
    ASSERT_FALSE(material->IsBroken());
    EXPECT_TRUE(solid->HasBeenGenerated());
    EXPECT_TRUE(gradient->HasBeenGenerated());
    EXPECT_EQ(solid->GetDataWidth(), 8);
    // An 8 × 8 image halves through 8, 4, 2 and 1, which makes four levels.
    EXPECT_EQ(solid->GetUploadedMipCount(), 4);
    const std::vector<ColorRGBA32> pixels = Pixels(solid);
    EXPECT_EQ(pixels[0].r, 0);
    EXPECT_EQ(pixels[0].g, 255);
    EXPECT_EQ(pixels[0].a, 255);
    // The compressed output is on the device, not kept for reading.
    EXPECT_EQ(gradient->GetUploadedFormat(), 33);
    // The read has to be refused before anything is written, as the destination is null.
    EXPECT_FALSE(gradient->GetPixels32(0, 0, 1, 1, nullptr));

    // A change queued with a rebuild reaches the next computation.
    material->SetProceduralColor("tint", ColorRGBAf(0, 0, 1, 1));
    // The material is linked by now, so the colour waits in a deferred job until this call moves
    // it into the queue.
    material->RebuildTextures();
    Generate();
    EXPECT_EQ(Pixels(solid)[0].b, 255);
    EXPECT_EQ(Pixels(solid)[0].g, 0);
}

// With the worker stopped, each queue transition happens on a known line, so the counts can be
// exact instead of timing-dependent.
TEST_F(SubstanceTest, QueueKeepsOneJobPerMaterialAndIdleFramesDoNotWakeTheWorker)
{
    ProceduralMaterial* material = NewMaterial();
    System().StopWorkerForTests();
    // The counter is compared with an earlier reading and not with zero, because fixture or
    // start-up activity may already have raised it.
    const int wakes = System().GetWakeCount();
    System().Update(0);
    System().Update(0);
    EXPECT_EQ(System().GetWakeCount(), wakes);

    material->RebuildTextures(); // not linked: pending
    System().ProcessNextJob();   // links, then computes the job the link queued
    ASSERT_NE(material->GetKitHandle(), nullptr);
    System().Update(0); // applies the results
    const int afterWork = System().GetWakeCount();
    System().Update(0);
    EXPECT_EQ(System().GetWakeCount(), afterWork);

    material->RebuildTextures();
    material->RebuildTextures();
    // The second request joins the job already waiting for the material instead of adding another,
    // so a script that rebuilds repeatedly costs one computation.
    EXPECT_EQ(System().GetQueuedJobCount(), 1u);
    // No job stays queued after an update with argument 1, even with the worker stopped. The
    // deferred-job checks below depend on starting from this empty queue.
    System().Update(1);
    EXPECT_EQ(System().GetQueuedJobCount(), 0u);

    // A change without a rebuild waits in a deferred job; a rebuild moves it, with its value.
    material->SetProceduralColor("tint", ColorRGBAf(1, 0, 1, 1));
    EXPECT_EQ(System().GetDeferredJobCount(), 1u);
    material->RebuildTextures();
    EXPECT_EQ(System().GetDeferredJobCount(), 0u);
    EXPECT_EQ(System().GetQueuedJobCount(), 1u);
    // Two steps are needed before pixels can be read: this one computes, and the update after it
    // uploads the result on the device's thread.
    System().ProcessNextJob();
    System().Update(0);
    EXPECT_EQ(material->GetProceduralColor("tint").b, 1.0f);
    EXPECT_EQ(Pixels(material->GetResolvedTextures()[0])[0].b, 255);

    // A change with no rebuild by the next frame is kept (stored into the material) and feeds
    // the next computation.
    material->SetProceduralColor("tint", ColorRGBAf(1, 1, 0, 1));
    System().Update(0);
    // The update at the frame's end empties the deferred list by storing the value, so an input
    // that changes without a rebuild does not pile up jobs.
    EXPECT_EQ(System().GetDeferredJobCount(), 0u);
    EXPECT_EQ(material->GetProceduralColor("tint").g, 1.0f);
    material->RebuildTextures();
    System().ProcessNextJob();
    System().Update(0);
    // The colour went from magenta to yellow, so green must rise and blue must fall. Checking both
    // shows that the stored value replaced the earlier one.
    EXPECT_EQ(Pixels(material->GetResolvedTextures()[0])[0].g, 255);
    EXPECT_EQ(Pixels(material->GetResolvedTextures()[0])[0].b, 0);
}

// One update applies at most 40 results, which bounds the upload work of a frame: 45 leave 5 for
// the second frame.
TEST_F(SubstanceTest, FortyFiveResultsApplyOverTwoFrames)
{
    // Stopped before anything is queued, so all 45 materials are waiting when the first link pass
    // looks for a batch.
    System().StopWorkerForTests();
    std::vector<ProceduralMaterial*> materials;
    for (int i = 0; i < 45; ++i)
        materials.push_back(NewMaterial());
    for (ProceduralMaterial* m : materials)
        m->RebuildTextures();
    // There are more calls than jobs. Calls that find the queue empty add nothing, which is why
    // exactly 45 results are expected afterwards.
    for (int i = 0; i < 60; ++i)
        System().ProcessNextJob();
    ASSERT_EQ(System().GetResultJobCount(), 45u);
    System().Update(0);
    EXPECT_EQ(System().GetResultJobCount(), 5u);
    System().Update(0);
    EXPECT_EQ(System().GetResultJobCount(), 0u);
    // One pass links at most 20: three passes, so three handles for 45 materials.
    std::set<prockit::Handle*> handles;
    for (ProceduralMaterial* m : materials)
        handles.insert(m->GetKitHandle());
    // The batches are 20, 20 and 5, and the materials of one batch share a kit handle.
    EXPECT_EQ(handles.size(), 3u);
    // The first material belongs to a full batch, so its shared data counts 20 users.
    EXPECT_EQ(materials[0]->GetSubstanceData()->referenceCount, 20);
}

// Reads the kit's resource record directly, because the budget and the core choice are visible
// there and not in the material.
TEST_F(SubstanceTest, MemoryBudgetFollowsUsageAndCacheSize)
{
    ProceduralMaterial* material = NewMaterial();
    System().StopWorkerForTests();
    material->RebuildTextures();
    System().ProcessNextJob();
    ASSERT_NE(material->GetKitHandle(), nullptr);
    uint8_t record[prockit::kResourceRecordSize];
    // Every call fetches the record again, so the checks on record bytes that follow describe the
    // state at the latest budget() call. The budget is copied out of the byte array with memcpy,
    // as offset 68 of it is not a uint32_t object.
    auto budget = [&] {
        prockit::GetResourceRecord(material->GetKitHandle(), record);
        uint32_t b;
        std::memcpy(&b, record + 68, 4);
        return b;
    };
    // After its job the material went back to its cache size: 4 keeps 1 byte.
    EXPECT_EQ(material->GetCacheSize(), 4);
    EXPECT_EQ(budget(), 1u);
    // While the second argument is true the small cache size is set aside and the material gets
    // 134217728 bytes, that is 128 MiB; with false the cache size decides.
    System().SetMemoryBudget(material, true, false);
    EXPECT_EQ(budget(), 134217728u);
    // Bytes 4 to 35 hold one entry per core. In this record 9 marks a core in use and 1 a core
    // left alone.
    EXPECT_EQ(record[4], 9);
    for (int i = 1; i < 32; ++i)
        ASSERT_EQ(record[4 + i], 1) << i; // usage 1: core 0 only
    // The usage is changed before SetMemoryBudget, and budget() then rereads the record, so the
    // core entries checked below belong to the new usage.
    System().SetProcessorUsage(3);
    System().SetMemoryBudget(material, false, false);
    EXPECT_EQ(budget(), 1u);
    EXPECT_EQ(record[4 + 31], 9); // usage 3: every core
    // Outside the core entries, everything ahead of the budget must remain zero, so a value
    // written at a wrong offset shows up here.
    for (int i = 0; i < 68; ++i)
        EXPECT_TRUE((i >= 4 && i <= 35) || record[i] == 0) << i;
    // A larger cache size number does not mean more memory: size 4 kept a single byte, while size
    // 0 keeps the full 128 MiB.
    material->SetCacheSize(0);
    EXPECT_EQ(material->GetCacheSize(), 0);
    System().SetMemoryBudget(material, false, false);
    EXPECT_EQ(budget(), 134217728u);
    // Raising the level multiplies the budget by four, from 134217728 to 536870912 bytes.
    System().SetMemoryBudget(material, true, true); // raise: level 1 → 2
    EXPECT_EQ(budget(), 536870912u);
}

// Calls the packing step directly on a batch of three, so linking can be checked without computing
// anything.
TEST_F(SubstanceTest, MaterialsOfOnePackageShareOneLinkAndAMissingInputBreaksOnlyItsMaterial)
{
    ProceduralMaterial* first = NewMaterial();
    ProceduralMaterial* second = NewMaterial();
    ProceduralMaterial* broken = NewMaterial();
    // The package knows only inputs 10 and 11, so 999 cannot be matched. The package itself stays
    // valid, which is why the other two materials must still link.
    broken->GetInputs()[0].internalIdentifier = 999;
    // The batch is linked on this thread; a running worker could otherwise touch the same
    // materials.
    System().StopWorkerForTests();
    ConsoleCapture console;
    std::vector<ProceduralMaterial*> batch{first, second, broken};
    PackSubstances(batch);
    EXPECT_FALSE(first->IsBroken());
    ASSERT_NE(first->GetSubstanceData(), nullptr);
    EXPECT_EQ(first->GetSubstanceData(), second->GetSubstanceData());
    // Two and not three: the material that broke holds no share of the linked data, so it cannot
    // keep that data alive or release it later.
    EXPECT_EQ(first->GetSubstanceData()->referenceCount, 2);
    EXPECT_TRUE(broken->IsBroken());
    EXPECT_NE(console.Text().find("Failed to pack substances (SubstanceInputDesc)"), std::string::npos);
    // The archive must not stay marked as pushed after the batch, even though one of its materials
    // failed.
    EXPECT_FALSE(archive->IsPushed());

    // A broken material is ignored by every request.
    broken->RebuildTextures();
    EXPECT_EQ(System().GetQueuedJobCount(), 0u);
}

TEST_F(SubstanceTest, PackageCutShortIsRefusedNamingTheArchiveAndLeavesThePlaceholder)
{
    // Cut before the material is created, so no earlier link of the complete package can exist.
    archive->GetPackageData().resize(archive->GetPackageData().size() - 5);
    ProceduralMaterial* material = NewMaterial();
    ProceduralTexture* solid = material->GetResolvedTextures()[0];
    // Puts the placeholder on the device first. The test then shows that a failed generation
    // leaves that texture in use.
    solid->CompleteLoad(0);
    EXPECT_EQ(solid->GetUploadState(), ProceduralTexture::kPlaceholderUploaded);
    ConsoleCapture console;
    material->RebuildTextures();
    // A refused package must still let the system become idle; otherwise the loop in Generate()
    // would run to its limit.
    Generate();
    EXPECT_TRUE(material->IsBroken());
    EXPECT_NE(console.Text().find("Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)"), std::string::npos);
    // The archive's name belongs in the message because many materials can use one package, and
    // the archive is what has to be replaced.
    EXPECT_NE(console.Text().find("Bricks"), std::string::npos);
    EXPECT_EQ(solid->GetUploadState(), ProceduralTexture::kPlaceholderUploaded);
    const std::vector<uint8_t> frame = DrawTexture(*solid);
    // The placeholder texel ff 00 00 ff in the alpha-first format: opaque, no red, no green.
    EXPECT_EQ(PixelOf(frame, 10, 10), (std::vector<uint8_t>{0, 0, 255, 255}));
}

// A clone begins on its source's textures and gets its own at its first rebuild. The test checks
// the pixels, the shader properties and the link across that change.
TEST_F(SubstanceTest, ClonesMakeTheirOwnTexturesAndReuseTheStoredLink)
{
    ProceduralMaterial* source = NewMaterial();
    source->RebuildTextures();
    Generate();
    ProceduralTexture* sourceSolid = source->GetResolvedTextures()[0];

    ProceduralMaterial* clone = source->Clone();
    made.push_back(clone);
    EXPECT_NE(clone->GetFlags() & kProceduralClone, 0u);
    // Until the first rebuild both materials resolve to the same texture object, so cloning alone
    // creates no textures.
    EXPECT_EQ(clone->GetResolvedTextures()[0], sourceSolid);
    // properties copied from the source still point at the source's textures until the copies upload
    const FastPropertyName mainTex("_MainTex"), otherTex("_DetailTex");
    clone->SetTexture(mainTex, sourceSolid);
    clone->SetTexture(otherTex, source->GetResolvedTextures()[1]);
    // The source gets the same binding as a control: the clone's upload must change the clone's
    // property and leave this one.
    source->SetTexture(mainTex, sourceSolid);
    clone->SetProceduralColor("tint", ColorRGBAf(0, 0, 1, 1));
    clone->RebuildTextures(); // first rebuild: own textures
    ProceduralTexture* cloneSolid = clone->GetResolvedTextures()[0];
    ASSERT_NE(cloneSolid, nullptr);
    // RebuildTextures() made these textures, so they are recorded here by hand. Index 1 puts them
    // where NewOutput would, to be destroyed after the materials.
    made.insert(made.begin() + 1, cloneSolid);
    made.insert(made.begin() + 1, clone->GetResolvedTextures()[1]);
    EXPECT_NE(cloneSolid, sourceSolid);
    EXPECT_EQ(cloneSolid->GetMaterial(), clone);
    Generate();
    EXPECT_TRUE(archive->HasStoredLinkedData());
    // The clone's tint is blue and the source's is red. A texture still shared between them would
    // show one colour in both places.
    EXPECT_EQ(Pixels(cloneSolid)[0].b, 255);
    EXPECT_EQ(Pixels(sourceSolid)[0].r, 255); // the source's textures are untouched
    // each copy rebinds exactly the properties that pointed at its source; the source keeps its own
    const TexEnv* cloneMain = clone->GetProperties().GetTexEnv(mainTex);
    const TexEnv* cloneOther = clone->GetProperties().GetTexEnv(otherTex);
    const TexEnv* sourceMain = source->GetProperties().GetTexEnv(mainTex);
    ASSERT_NE(cloneMain, nullptr);
    ASSERT_NE(cloneOther, nullptr);
    ASSERT_NE(sourceMain, nullptr);
    // Device ids are compared, since the binding is only correct once it names the texture that
    // the copy uploaded. The second property checks that each copy replaces its own source and not
    // simply the first one found.
    EXPECT_EQ(cloneMain->GetGivenTextureID(), cloneSolid->GetTextureID());
    EXPECT_EQ(cloneOther->GetGivenTextureID(), clone->GetResolvedTextures()[1]->GetTextureID());
    EXPECT_EQ(sourceMain->GetGivenTextureID(), sourceSolid->GetTextureID());

    // This clone is made after the archive has stored its linked data, so its link can start from
    // those bytes.
    ProceduralMaterial* second = source->Clone();
    made.push_back(second);
    second->RebuildTextures();
    made.insert(made.begin() + 1, second->GetResolvedTextures()[0]);
    made.insert(made.begin() + 1, second->GetResolvedTextures()[1]);
    Generate();
    ASSERT_NE(second->GetSubstanceData(), nullptr);
    // Comparing the pointers, not the contents, shows that the stored data itself is used and that
    // no second link produced equal bytes.
    EXPECT_EQ(second->GetSubstanceData()->linkedData, archive->GetStoredLinkedData());
}

// Drives the clock by hand and takes a change of "$time" as the sign that a step was accepted, so
// nothing has to be computed.
TEST_F(SubstanceTest, AnimationRegeneratesAtItsRateAndWhenTimeGoesBack)
{
    ProceduralMaterial* material = NewMaterial(1, kProceduralReadable | kProceduralAnimated);
    SubstanceInput time;
    time.name = "$time";
    time.internalType = 0;
    material->GetInputs().push_back(time);
    System().StopWorkerForTests();
    // The gap counts from the last accepted time, not from the last call. After 0.043, a time of
    // 0.080 is 0.037 later and too soon, while 0.086 is 0.043 later and accepted. The last step,
    // 0.010, lies before 0.086 and is accepted at once, so a restarted clock does not freeze the
    // animation.
    const struct
    {
        float time;
        bool rebuilt;
    } steps[] = {{0.030f, false}, {0.043f, true}, {0.080f, false}, {0.086f, true}, {0.010f, true}};
    for (const auto& step : steps)
    {
        // An accepted step leaves a request pending. Clearing the queue and the flag lets the next
        // step be judged by its time alone.
        System().ClearQueue();
        material->ClearFlags(kProceduralGenerationRequested);
        const float before = material->GetProceduralFloat("$time");
        material->UpdateAnimation(step.time);
        EXPECT_EQ(material->GetProceduralFloat("$time") != before, step.rebuilt) << step.time;
    }
    // A rate of 0 switches the animation off, so even a jump to 5 seconds leaves "$time" as it
    // was.
    material->SetAnimationUpdateRate(0);
    material->UpdateAnimation(5.0f);
    EXPECT_NE(material->GetProceduralFloat("$time"), 5.0f);
}

TEST_F(SubstanceTest, PresetTextRoundTripsAndSkipsWhatItCannotUse)
{
    ProceduralMaterial* material = NewMaterial();
    SubstanceInput size;
    size.name = "$outputsize";
    size.internalType = 8;
    size.internalIdentifier = 12;
    size.value.scalar[0] = 9;
    size.value.scalar[1] = 8;
    material->GetInputs().push_back(size);
    // The braces fill the four scalars and then the texture reference. An integer input uses only
    // the first scalar.
    material->SetInputValue("$randomseed", SubstanceValueData{{7, 0, 0, 0}, 0});
    // The type decides how many numbers are written and how: type 3 gives four with six decimals,
    // type 4 one whole number and type 8 two whole numbers. The whole text is compared, so spacing
    // and line ends are part of the format.
    EXPECT_EQ(material->GetPresetText(),
              "<sbspresets formatversion=\"1.0\" count=\"1\">\n"
              " <sbspreset pkgurl=\"\" description=\"\" label=\"\">\n"
              " <presetinput identifier=\"tint\" uid=\"10\" type=\"3\" value=\"1.000000,0.000000,0.000000,1.000000\"/>\n"
              " <presetinput identifier=\"$randomseed\" uid=\"11\" type=\"4\" value=\"7\"/>\n"
              " <presetinput identifier=\"$outputsize\" uid=\"12\" type=\"8\" value=\"9,8\"/>\n"
              " </sbspreset>\n"
              "</sbspresets>\n");
    // A refused text must change nothing: the seed keeps 7, although the line inside offers 3.
    EXPECT_FALSE(material->SetPresetText("<sbspresets count=\"1\">\n <presetinput identifier=\"$randomseed\" type=\"4\" value=\"3\"/>\n"));
    EXPECT_EQ(material->GetProceduralFloat("$randomseed"), 7.0f);
    // One usable line stands among lines that must be skipped. The output size keeps its value,
    // the first tint line has two numbers where four are needed, and the second gives type 4 for
    // an input of type 3. The last seed line follows the closing tag, so 43 is not read and 42
    // remains.
    ASSERT_TRUE(material->SetPresetText("<sbspresets formatversion=\"1.0\" count=\"1\">\n"
                                        " <presetinput identifier=\"$outputsize\" uid=\"12\" type=\"8\" value=\"10,10\"/>\n"
                                        " <presetinput identifier=\"tint\" uid=\"10\" type=\"3\" value=\"0.5,0.5\"/>\n"
                                        " <presetinput identifier=\"tint\" uid=\"10\" type=\"4\" value=\"1\"/>\n"
                                        " <presetinput identifier=\"$randomseed\" uid=\"11\" type=\"4\" value=\"42\"/>\n"
                                        " </sbspreset>\n"
                                        " <presetinput identifier=\"$randomseed\" uid=\"11\" type=\"4\" value=\"43\"/>\n"));
    EXPECT_EQ(material->GetProceduralFloat("$randomseed"), 42.0f);
    EXPECT_EQ(material->GetProceduralVector("$outputsize").x, 9.0f);
    // Had the short tint line been applied in part, green would now be 0.5.
    EXPECT_EQ(material->GetProceduralColor("tint").g, 0.0f);
    EXPECT_TRUE(material->IsProcessing()); // the accepted preset rebuilds
}

// Colours tell where pixels came from: the writer's tint is blue and every other material keeps
// the default red, so blue in a later material means its pixels were read from disk.
TEST_F(SubstanceTest, DiskCacheIsWrittenThenReadAndDamagedFilesAreRecomputed)
{
    ProceduralMaterial* writer = NewMaterial(4);
    // The bytes run from 0 to 15, so a wrong order or a skipped byte would show in the folder
    // name.
    for (int i = 0; i < 16; ++i)
        writer->GetHash().bytes[i] = uint8_t(i);
    // Each byte is written in decimal without padding: 0 to 9 give one digit each and 10 to 15
    // two. A change to this spelling would make existing cache folders unreachable.
    EXPECT_NE(writer->GetCacheFolder().find("/0123456789101112131415"), std::string::npos);
    writer->SetProceduralColor("tint", ColorRGBAf(0, 0, 1, 1));
    writer->RebuildTextures();
    Generate();
    // Behaviour 4 turns into 1 once the outputs have been generated, and the reader below makes
    // the same change after loading from disk.
    EXPECT_EQ(writer->GetLoadingBehavior(), 1);
    const std::string folder = writer->GetCacheFolder();
    const std::string solidFile = folder + "/100.cache";
    ASSERT_TRUE(IsFileCreated(solidFile));
    // 12-byte record, byte count, the 8 × 8 chain of 4 levels in 4 bytes a pixel.
    EXPECT_EQ(GetFileLength(solidFile), 16 + (64 + 16 + 4 + 1) * 4);

    // Another material of the same hash reads the files instead of computing them.
    ProceduralMaterial* reader = NewMaterial(4);
    // The hash selects the folder, so it has to be copied before the rebuild looks for files.
    std::memcpy(reader->GetHash().bytes, writer->GetHash().bytes, 16);
    reader->RebuildTextures();
    Generate();
    EXPECT_EQ(reader->GetLoadingBehavior(), 1);
    EXPECT_EQ(Pixels(reader->GetResolvedTextures()[0])[0].b, 255); // from the cache: its tint is red
    EXPECT_EQ(reader->GetProceduralColor("tint").b, 0.0f);

    // The cases touch different parts of the file: its pixels, its length and its leading record.
    // Offset 16 + 40 is in the eleventh pixel of the top level, past the header, so finding that
    // change takes a check over the pixel bytes.
    const struct
    {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    } cases[] = {
        // The first case damages the written (blue) file: one byte of a later pixel.
        {"a pixel changed", [](std::vector<uint8_t>& b) { b[16 + 40] ^= 0x01; }},
        {"cut short", [](std::vector<uint8_t>& b) { b.resize(b.size() - 1); }},
        {"record disagrees", [](std::vector<uint8_t>& b) { b[4] = 16; }},
        {"wrong format code", [](std::vector<uint8_t>& b) { b[8] = 7; }},
        {"garbage pixels", [](std::vector<uint8_t>& b) { std::fill(b.begin() + 16, b.end(), uint8_t(0x5A)); }},
    };
    // Each round damages the file left by the round before, so every case depends on the previous
    // one having written a complete file again.
    for (const auto& c : cases)
    {
        std::vector<uint8_t> bytes(size_t(GetFileLength(solidFile)));
        ASSERT_TRUE(ReadFromFile(solidFile, bytes.data(), 0, bytes.size())) << c.what;
        c.damage(bytes);
        ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), solidFile));
        // A new material is needed each time, because one that has already generated no longer has
        // loading behaviour 4.
        ProceduralMaterial* again = NewMaterial(4);
        std::memcpy(again->GetHash().bytes, writer->GetHash().bytes, 16);
        again->RebuildTextures();
        Generate();
        // Computed from its own (red) tint and written anew.
        EXPECT_EQ(Pixels(again->GetResolvedTextures()[0])[0].r, 255) << c.what;
        EXPECT_EQ(GetFileLength(solidFile), 16 + (64 + 16 + 4 + 1) * 4) << c.what;
    }
}

// Uploads hand-made pixels without running the kit, so the texture's reuse and read-back rules are
// tested apart from any computation.
TEST_F(SubstanceTest, TextureUploadsReuseOrRecreateAndReadBackOnlyWhatTheyMay)
{
    ProceduralMaterial* material = NewMaterial();
    ProceduralTexture* texture = material->GetResolvedTextures()[0];
    std::vector<uint8_t> pixels(size_t(CalculateImageMipMapSize(256, 128, 5)), 0x40);
    // The mip count is passed as zero and filled in by the upload: 256 halves down to 1 in eight
    // steps, which makes nine levels.
    GeneratedTextureData data{pixels.data(), 256, 128, 0, 0, 0, 0};
    texture->UploadGeneratedData(data);
    EXPECT_EQ(data.mipCount, 9);
    EXPECT_EQ(texture->GetUploadedMipCount(), 9);
    // The recorded calls accumulate over the test, so the total is taken before the second upload
    // and compared after it. Equal totals mean that data of the same size went into the existing
    // texture.
    const int uploads = int(std::count_if(hooks->Calls().begin(), hooks->Calls().end(), [](const RecordedGLCall& c) { return c.name == "glDeleteTextures"; }));
    texture->UploadGeneratedData(data);
    EXPECT_EQ(int(std::count_if(hooks->Calls().begin(), hooks->Calls().end(), [](const RecordedGLCall& c) { return c.name == "glDeleteTextures"; })),
              uploads);
    ColorRGBA32 one[4];
    EXPECT_TRUE(texture->GetPixels32(1, 1, 2, 2, one));
    EXPECT_EQ(one[0].r, 0x40);
    // The block starts in the last column, 255, and is two wide, so its second pixel would be at x
    // = 256, just past the edge.
    EXPECT_FALSE(texture->GetPixels32(255, 0, 2, 1, one)); // outside the image

    ConsoleCapture console;
    // The uploaded pixels have not changed; the format setting alone is enough to refuse the read.
    texture->SetFormat(0);
    EXPECT_FALSE(texture->GetPixels32(0, 0, 1, 1, one));
    EXPECT_NE(console.Text().find("Substance Wall should be set to RAW in order to use GetPixels32 on its texture outputs."), std::string::npos);
    // Set back first, so that the next refusal can only come from the missing readable flag.
    texture->SetFormat(1);
    material->ClearFlags(kProceduralReadable);
    EXPECT_FALSE(texture->GetPixels32(0, 0, 1, 1, one));
    EXPECT_NE(console.Text().find("The isReadable property of Substance Wall should be set to true"), std::string::npos);
}

TEST_F(SubstanceTest, DestroyingAMaterialWaitsForItsJobAndDropsItsResults)
{
    // With the worker running: the destruction returns only once nothing of the material is left.
    ProceduralMaterial* busy = NewMaterial();
    busy->RebuildTextures();
    System().Update(0); // wakes the worker
    // Taken off the list before it is destroyed, otherwise TearDown would destroy it a second
    // time.
    made.erase(std::find(made.begin(), made.end(), busy));
    DestroySingleObject(busy);
    EXPECT_FALSE(System().IsProcessing(busy));
    // The system must not keep the address of the freed material as its current one.
    EXPECT_NE(System().GetCurrentMaterial(), busy);

    // A finished job of a destroyed material is never applied.
    System().StopWorkerForTests();
    ProceduralMaterial* material = NewMaterial();
    ProceduralTexture* solid = material->GetResolvedTextures()[0];
    material->RebuildTextures();
    System().ProcessNextJob();
    // The result is computed but not applied, which is the state this half of the test needs: the
    // material is destroyed between the two steps.
    ASSERT_EQ(System().GetResultJobCount(), 1u);
    made.erase(std::find(made.begin(), made.end(), material));
    DestroySingleObject(material);
    EXPECT_EQ(System().GetResultJobCount(), 0u);
    System().Update(0);
    // The texture is still alive, as the fixture holds it separately, so it can show that the
    // dropped result never reached it.
    EXPECT_FALSE(solid->HasBeenGenerated());
}

// A fixed seed is built into the link, so changing it needs a new link before the value can be
// pushed. The second half covers a material that has nothing to generate.
TEST_F(SubstanceTest, FixedSeedRelinksBeforeItsValueIsUsedAndMaterialsWithoutOutputsBreak)
{
    ProceduralMaterial* material = NewMaterial(1, kProceduralReadable | kProceduralFixedOutputSizeAndSeed);
    System().StopWorkerForTests();
    material->RebuildTextures();
    System().ProcessNextJob();
    prockit::Handle* fixedHandle = material->GetKitHandle();
    ASSERT_NE(fixedHandle, nullptr);
    // The seed is a constant of the link: the handle lists the tint alone.
    prockit::InputDesc desc{};
    // Index 0 is the tint. A nonzero return for index 1 shows that the handle has no second input.
    EXPECT_NE(prockit::substanceHandleGetInputDesc(fixedHandle, 1, &desc), 0);
    material->SetInputValue("$randomseed", SubstanceValueData{{3, 0, 0, 0}, 0});
    // Setting the seed clears the fixed flag and links again within the same call: the worker is
    // stopped, yet the handle fetched next already lists the seed.
    EXPECT_EQ(material->GetFlags() & kProceduralFixedOutputSizeAndSeed, 0u);
    ASSERT_NE(material->GetKitHandle(), nullptr);
    ASSERT_EQ(prockit::substanceHandleGetInputDesc(material->GetKitHandle(), 1, &desc), 0);
    EXPECT_EQ(desc.uid, kSeedInput);
    // The seed gets its index in the new handle. A value pushed with the old index would not reach
    // it.
    EXPECT_EQ(material->GetInputs()[1].internalIndex, 1u);

    // Made without NewMaterial, which would add two outputs. Resolving already marks it broken, so
    // the rebuild below must queue nothing.
    ProceduralMaterial* empty = static_cast<ProceduralMaterial*>(Object::CreateByClassID(ClassID(ProceduralMaterial)));
    made.push_back(empty);
    empty->SetPackage(archive);
    empty->ResolveDependencies(false);
    EXPECT_TRUE(empty->IsBroken());
    empty->RebuildTextures();
    EXPECT_EQ(System().GetQueuedJobCount(), 0u);
}

// Sets up a linker by hand, since the shuffles can be read back only from the linked data and the
// system does not expose them.
TEST_F(SubstanceTest, ShuffleDescriptorsFollowTheUsageMode)
{
    ProceduralMaterial* material = NewMaterial();
    material->GetResolvedTextures()[0]->SetLightmapFormat(3);
    material->GetResolvedTextures()[1]->SetLightmapFormat(4);
    prockit::LinkerContext* context = nullptr;
    prockit::LinkerHandle* linker = nullptr;
    ASSERT_EQ(prockit::substanceLinkerContextInit(&context, prockit::kLinkerContextVersion, prockit::kLinkerContextValue), 0);
    ASSERT_EQ(prockit::substanceLinkerHandleInit(&linker, context), 0);
    ASSERT_EQ(prockit::substanceLinkerHandlePushAssemblyMemory(linker, archive->GetPackageData().data(), archive->GetPackageData().size()), 0);
    // The shuffles refer to outputs by their linked uid, which normal packing would have set. Here
    // it has to be filled in before ShuffleOutputs.
    for (ProceduralTexture* t : material->GetResolvedTextures())
        t->SetLinkedUID(t->GetPackageUID());
    // Adds the shuffles while the linker is still open; they take effect in the link below.
    ASSERT_TRUE(ShuffleOutputs(linker, material->GetResolvedTextures(), material->GetInputs()));
    prockit::substanceLinkerHandleSelectOutputs(linker, 2, 0);
    prockit::substanceLinkerHandleSelectOutputs(linker, 1, kSolid);
    prockit::substanceLinkerHandleSelectOutputs(linker, 1, kGradient);
    const void* data = nullptr;
    size_t size = 0;
    ASSERT_EQ(prockit::substanceLinkerHandleLink(linker, &data, &size), 0);
    std::vector<prockit::ShuffledOutput> shuffled;
    ASSERT_TRUE(prockit::ReadShuffledOutputs(data, size, shuffled));
    // The list follows the order solid, then gradient, and the indexes used below rely on that.
    ASSERT_EQ(shuffled.size(), 2u);
    // Mode 3 on the alpha-first solid: alpha from channel 0 (0 → 1), colour from channel 1 inverted.
    const prockit::ShuffleDescriptor& three = shuffled[0].descriptor;
    EXPECT_EQ(three.levelsSet, 1u);
    EXPECT_EQ(three.channels[0].sourceChannel, 0);
    EXPECT_EQ(three.channels[0].level0, 0.0f);
    EXPECT_EQ(three.channels[0].level1, 1.0f);
    // Level 0 at 1 and level 1 at 0 turn a value v into 1 - v, so the three colour channels carry
    // the inverted source channel.
    for (int k = 1; k < 4; ++k)
    {
        EXPECT_EQ(three.channels[k].sourceChannel, 1) << k;
        EXPECT_EQ(three.channels[k].level0, 1.0f) << k;
        EXPECT_EQ(three.channels[k].level1, 0.0f) << k;
    }
    // Mode 4 on the compressed gradient, red first: channels 0-3, green inverted.
    const prockit::ShuffleDescriptor& four = shuffled[1].descriptor;
    EXPECT_EQ(shuffled[1].formatCode, uint32_t(prockit::kFormatPVRTC4));
    // Channels pass straight through, with levels 0 and 1 where k is not 1. Only k = 1 starts at
    // 1.0, which is the inversion of green.
    for (int k = 0; k < 4; ++k)
    {
        EXPECT_EQ(four.channels[k].sourceUID, kGradient);
        EXPECT_EQ(four.channels[k].sourceChannel, k);
        EXPECT_EQ(four.channels[k].level0, k == 1 ? 1.0f : 0.0f);
    }
    EXPECT_NE(material->GetResolvedTextures()[0]->GetStateFlags() & ProceduralTexture::kAltered, 0); // the tint alters it
    EXPECT_EQ(material->GetResolvedTextures()[1]->GetStateFlags() & ProceduralTexture::kAltered, 0);
    // Released in the reverse order of creation, the handle before its context, and only after the
    // linked data has been read.
    prockit::substanceLinkerHandleRelease(linker);
    prockit::substanceLinkerContextRelease(context);
}

TEST_F(SubstanceTest, ImageInputsAnswerTheKitsRequests)
{
    ProceduralMaterial* material = NewMaterial();
    SubstanceInput image;
    image.name = "pattern";
    image.type = 8;
    image.internalType = 5;
    // No link has run that would assign an index, so it is set by hand; ApplyTextureInput finds
    // the input by this number.
    image.internalIndex = 7;
    material->GetInputs().push_back(image);
    // Resolved again because the image input was added after NewMaterial had already resolved the
    // material.
    material->ResolveDependencies(false);
    prockit::ImageRequest request{};
    request.width = 256;
    request.height = 256;
    request.format = 24; // three 16-bit channels
    material->ApplyTextureInput(7, &request);
    // Stored requests are numbered on their own: the first one is at 0, although its input has
    // index 7.
    const prockit::ImageRequest* stored = material->GetStoredImageRequest(0);
    ASSERT_NE(stored, nullptr);
    ASSERT_NE(stored->data.pixels, nullptr);
    EXPECT_EQ(stored->data.width, 256);
    EXPECT_EQ(stored->data.format, 24);
    // No source texture: opaque white, each 8-bit channel widened to 16 bits.
    const uint16_t* values = static_cast<const uint16_t*>(stored->data.pixels);
    // 256 × 256 pixels with three channels are 196608 values. White widens from 0xFF to 0xFFFF; a
    // plain shift by eight bits would give 0xFF00 and fail here.
    EXPECT_EQ(std::count(values, values + 196608, uint16_t(0xFFFF)), 196608);
    ConsoleCapture console;
    // Copied from the accepted request, so the format is the only difference that can cause the
    // refusal.
    prockit::ImageRequest odd = request;
    odd.format = 3;
    material->ApplyTextureInput(7, &odd);
    EXPECT_NE(console.Text().find("Failed to push Substance texture input : unsupported format"), std::string::npos);
    material->ApplyTextureInput(99, &request);
    EXPECT_NE(console.Text().find("Failed to push Substance texture input"), std::string::npos);
}

TEST_F(SubstanceTest, BakedBytesAreDroppedAfterTheirUpload)
{
    ProceduralMaterial* material = NewMaterial();
    ProceduralTexture* texture = material->GetResolvedTextures()[0];
    texture->GetBakedParameters() = TextureParameters{2, 2, 1, 5};
    // The parameters describe one 2 × 2 level, and its four pixels at four bytes each fill these
    // 16 bytes exactly.
    texture->GetBakedData().assign(16, 0x7f);
    texture->CompleteLoad(0);
    EXPECT_EQ(texture->GetUploadState(), ProceduralTexture::kBakedUploaded);
    // The bytes are released once the device has them, so a loaded texture does not occupy memory
    // twice.
    EXPECT_TRUE(texture->GetBakedData().empty());
    EXPECT_EQ(texture->GetDataWidth(), 2);
    // Baked bytes that cannot hold their parameters' levels are not uploaded.
    ProceduralTexture* other = material->GetResolvedTextures()[1];
    // A 64 × 64 level has 4096 pixels, far more than 16 bytes can hold. The size check keeps the
    // upload from reading past the end, and the texture falls back to the placeholder.
    other->GetBakedParameters() = TextureParameters{64, 64, 1, 5};
    other->GetBakedData().assign(16, 0x7f);
    other->CompleteLoad(0);
    EXPECT_EQ(other->GetUploadState(), ProceduralTexture::kPlaceholderUploaded);
}

TEST_F(SubstanceTest, SerializedMaterialsRoundTripWithTheirReadAdjustments)
{
    // One flag is meant to survive reading and the other to be dropped, so a single round trip
    // covers both cases.
    ProceduralMaterial* source = NewMaterial(4, kProceduralGenerateAtLoadLegacy | kProceduralAnimated);
    source->SetSize(256, 512);
    source->SetAnimationUpdateRate(17);
    source->GetHash().bytes[3] = 9;
    SubstanceInput& tint = source->GetInputs()[0];
    // Three marks are set: reading must drop the first, keep the other two and add the force-push
    // mark.
    tint.flags = kSubstanceInputCached | kSubstanceInputModified | kSubstanceInputClamped;
    tint.enumValues = {{4, "four"}};
    tint.label = "Tint";
    const std::vector<UInt8> bytes = WriteObjectBytes(*source);
    ProceduralMaterial* copy = static_cast<ProceduralMaterial*>(Object::CreateByClassID(ClassID(ProceduralMaterial)));
    made.push_back(copy);
    // The reader must consume every byte written; a field missing from one side would shift all
    // the fields after it.
    EXPECT_EQ(ReadObjectBytes(*copy, bytes), bytes.size());
    EXPECT_EQ(copy->GetFlags(), uint32_t(kProceduralAnimated)); // the old generate-at-load bit is dropped
    EXPECT_EQ(copy->GetLoadingBehavior(), 4);
    EXPECT_EQ(copy->GetWidth(), 256);
    EXPECT_EQ(copy->GetHeight(), 512);
    EXPECT_EQ(copy->GetAnimationUpdateRate(), 17);
    EXPECT_EQ(copy->GetHash().bytes[3], 9);
    EXPECT_EQ(copy->GetTextureReferences().size(), 2u);
    ASSERT_EQ(copy->GetInputs().size(), 2u);
    const SubstanceInput& read = copy->GetInputs()[0];
    // Read inputs are pushed at the next computation and lose the cached mark.
    EXPECT_EQ(read.flags, uint32_t(kSubstanceInputModified | kSubstanceInputClamped | kSubstanceInputForcePush));
    EXPECT_EQ(read.label, "Tint");
    EXPECT_EQ(read.alteredTexturesUID, std::set<uint32_t>{kSolid});
    ASSERT_EQ(read.enumValues.size(), 1u);
    EXPECT_EQ(read.enumValues[0].text, "four");
    EXPECT_EQ(read.internalIdentifier, kColorInput);
    // Written again, the copy gives the bytes of a source whose flags were adjusted alike.
    source->ClearFlags(kProceduralGenerateAtLoadLegacy);
    // tint refers to the input inside source, so this assignment changes the source itself.
    tint.flags = read.flags;
    // Comparing the full bytes also covers the fields that have no check of their own above.
    EXPECT_EQ(WriteObjectBytes(*copy), WriteObjectBytes(*source));
}

TEST_F(SubstanceTest, HalfTheCoresOnAOneCoreDeviceStillUsesThatCore)
{
    ProceduralMaterial* material = NewMaterial();
    System().StopWorkerForTests();
    material->RebuildTextures();
    System().ProcessNextJob();
    ASSERT_NE(material->GetKitHandle(), nullptr);
    // The thread's own mask is saved so that it can be put back; the change would otherwise carry
    // over into later tests.
    cpu_set_t saved, one;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    CPU_ZERO(&one);
    // Takes the first core the process is allowed to use, because core 0 may be outside the
    // allowed set in a restricted environment.
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &saved))
        {
            CPU_SET(cpu, &one);
            break;
        }
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    // Half of one core is zero in whole numbers, so the count has to be raised to one; otherwise
    // the kit would be given no core at all.
    System().SetProcessorUsage(2);
    System().SetMemoryBudget(material, false, false);
    // Restored straight after the call and before any check, so a failing check cannot leave the
    // thread confined to one core.
    sched_setaffinity(0, sizeof saved, &saved);
    uint8_t record[prockit::kResourceRecordSize];
    prockit::GetResourceRecord(material->GetKitHandle(), record);
    // Only the first core entry is in use. The second and the last are checked as samples of the
    // unused ones.
    EXPECT_EQ(record[4], 9);
    EXPECT_EQ(record[5], 1);
    EXPECT_EQ(record[35], 1);
}

// The source texture exists but holds no pixels in memory. The kit still needs an answer to its
// request, so it gets plain red, which also makes the failure visible in the output.
TEST_F(SubstanceTest, ATextureInputWithoutPixelsInMemoryIsComputedFromRed)
{
    ProceduralMaterial* material = NewMaterial();
    SubstanceInput image;
    image.name = "pattern";
    image.type = 8;
    image.internalType = 5;
    image.internalIndex = 7;
    material->GetInputs().push_back(image);
    material->ResolveDependencies(false);
    Texture2D* source = NewTexture<Texture2D>(); // no image data
    material->SetProceduralTexture("pattern", source);
    // The input keeps a reference to the texture object, so the assignment succeeds and the lack
    // of pixels is noticed only when the kit asks for them.
    EXPECT_EQ(material->GetInputs().back().value.texture.GetInstanceID(), source->GetInstanceID());
    prockit::ImageRequest request{};
    request.width = 4;
    request.height = 4;
    request.format = 0;
    ConsoleCapture console;
    material->ApplyTextureInput(7, &request);
    EXPECT_NE(console.Text().find("Incorrect ProceduralMaterial input"), std::string::npos);
    EXPECT_NE(console.Text().find("ProceduralMaterial: Unexpected error (Texture input is not in RAM), try a reimport"), std::string::npos);
    const prockit::ImageRequest* stored = material->GetStoredImageRequest(0);
    ASSERT_NE(stored, nullptr);
    // Format 0 has four 8-bit channels, so the first four bytes are one pixel: opaque red, unlike
    // the white used when no texture is set.
    const uint8_t* pixel = static_cast<const uint8_t*>(stored->data.pixels);
    EXPECT_EQ((std::vector<uint8_t>(pixel, pixel + 4)), (std::vector<uint8_t>{255, 0, 0, 255}));
}

TEST_F(SubstanceTest, KitAllocationFailureIsLogged)
{
    ConsoleCapture console;
    // 1 << 40 bytes is one tebibyte, which is expected to be unobtainable. The cast comes before
    // the shift because a 32-bit int could not be shifted that far. The callback must log and
    // return null to the kit.
    EXPECT_EQ(SubstanceSystem::OnMalloc(size_t(1) << 40, 16), nullptr);
    EXPECT_NE(console.Text().find("Could not allocate memory in OnMalloc (SubstanceSystem)"), std::string::npos);
}
} // namespace
