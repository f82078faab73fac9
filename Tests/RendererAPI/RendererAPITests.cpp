// The mesh and renderer scripting API in the embedded runtime over real engine objects, on an
// OpenGL ES 2.0 device of Mesa's (64 x 64, headless).

#include "Runtime/ExportGenerated/GraphicsBindingConversions.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/VertexData.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Filters/Misc/LineRenderer.h"
#include "Runtime/Filters/Misc/TextMesh.h"
#include "Runtime/Filters/Renderer/MeshFilter.h"
#include "Runtime/Filters/Renderer/MeshRenderer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/IMGUI/TextMeshGenerator.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Misc/EngineClasses.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Particles/LegacyParticles.h"
#include "Runtime/Particles/ParticlesModule.h"
#include "Runtime/Mono/ScriptModules.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Shaders/QuorselGlobals.h"
#include "Tests/Common/MonoTestHost.h"
#include "Tests/GfxDevice/GLTestSupport.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>

// Runs managed test classes against native engine objects on a GL device, and lets those scripts
// reach state the public API hides through small native probe functions. The probe table and a
// class registration callback go to the scripting host during static initialization, so both are
// in place before a test starts. The RendererAPI fixture then builds the managers a group needs,
// runs the managed class by name, and takes the managers down again. The other tests run no
// managed class: they compare record layouts, count internal calls, and call bindings directly by
// name with raw bool words.
void RegisterDefaultTagsAndLayers();

namespace
{
// A plain frame of 64 x 64 cleared to black, every matrix the identity.
void Probe_BeginPlainFrame()
{
    GfxDevice& device = GetGfxDevice();
    BeginPlainFrameOn(device);
    // With projection, view and world all the identity, vertex positions are already clip
    // coordinates: x from -1 to 1 spans the 64 pixels, so a vertex at x = 0 lands on the middle of
    // the target.
    const Matrix4x4f identity(Matrix4x4f::kIdentity);
    device.SetProjectionMatrix(identity);
    device.SetViewMatrix(identity);
    device.SetWorldMatrix(identity);
}

void Probe_EndFrame()
{
    GetGfxDevice().EndFrame();
}

// As if no script had set up a material pass yet.
void Probe_ForgetLastPass()
{
    // LastSetPass() hands out the shared record itself, so assigning a default one clears it for
    // whatever reads it next, and a pass set up by an earlier test cannot be taken for the current
    // one.
    LastSetPass() = LastSetPassRecord();
}

// The pixel as 0xRRGGBB.
int Probe_ReadPixel(int x, int y)
{
    // RGBA with unsigned bytes is the pair OpenGL ES 2.0 always accepts for reading, so alpha is
    // fetched too and then dropped. The zeros mean that a read GL refuses comes out as black. A
    // pixel of (255, 128, 0) gives 0xFF8000, and y counts from the bottom row.
    unsigned char rgba[4] = {};
    gGL.ReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    return (rgba[0] << 16) | (rgba[1] << 8) | rgba[2];
}

// Element i (0-15, column major) of the device's view or world matrix.
float Probe_DeviceMatrix(ManagedBoolArgument view, int index)
{
    GfxDevice& device = GetGfxDevice();
    // The mask wraps the index into the sixteen elements, so a script can't read past the matrix:
    // 16 reads element 0 and -1 reads element 15.
    return (IsManagedTrue(view) ? device.GetViewMatrix() : device.GetWorldMatrix())[index & 15];
}
void Probe_SetDeviceViewX(float x)
{
    Matrix4x4f view(Matrix4x4f::kIdentity);
    // Element 12 starts the fourth column, the x translation. Under an identity projection, x =
    // 0.5 moves the picture by a quarter of the width, 16 of 64 pixels. The world and projection
    // matrices stay as they were.
    view[12] = x;
    GetGfxDevice().SetViewMatrix(view);
}

void Probe_SetReadable(ScriptingObjectPtr mesh, ManagedBoolArgument readable)
{
    ScriptingObjectToReference<Mesh>(mesh).SetIsReadable(IsManagedTrue(readable));
}

// Stores the mesh's channels in format table 1 (half-float normals, tangents and uv), as meshes
// from files may hold them.
void Probe_UseHalfFormats(ScriptingObjectPtr managed)
{
    Mesh& mesh = ScriptingObjectToReference<Mesh>(managed);
    // Vertex count, channels and stream layout are passed back as the mesh reports them, so the
    // format table is the one thing this call asks to change.
    mesh.ResizeVertices(mesh.GetVertexCount(), mesh.GetAvailableChannels(), mesh.GetVertexData().GetStreamsLayout(), GetVertexFormatTable(1));
}

// The byte stride of the position channel.
int Probe_PositionStride(ScriptingObjectPtr managed)
{
    return int(ScriptingObjectToReference<Mesh>(managed).GetVertexData().GetChannelStride(kShaderChannelVertex));
}

ManagedBoolResult Probe_IsDynamic(ScriptingObjectPtr managed)
{
    return ToManagedBool(ScriptingObjectToReference<Mesh>(managed).GetIsDynamic());
}

int Probe_TextMeshRebuilds(ScriptingObjectPtr managed)
{
    return ScriptingObjectToReference<TextMesh>(managed).GetRebuildCount();
}

// The renderer's subset indices.
ScriptingArrayPtr Probe_SubsetIndices(ScriptingObjectPtr managed)
{
    const std::vector<UInt32>& subsets = ScriptingObjectToReference<Renderer>(managed).GetSubsetIndices();
    // The indices are copied into a managed int array, so later changes to the renderer's own list
    // don't show in an array the script already holds.
    ScriptingArrayPtr array = CreateManagedArray(GetScriptingManager().GetCommonClass(kCommonSystemInt32), subsets.size());
    for (size_t i = 0; i < subsets.size(); ++i)
        static_cast<int*>(GetScriptingArrayStart(array, sizeof(int)))[i] = int(subsets[i]);
    return array;
}

// The line renderer's start colour as 0xRRGGBBAA.
int Probe_LineStartColor(ScriptingObjectPtr managed)
{
    const ColorRGBA32 color = ScriptingObjectToReference<LineRenderer>(managed).GetParameters().startColor;
    // Each shifted channel is widened to UInt32 first, because shifting a red of 128 or more by 24
    // would overflow a signed int. The script gets the same bits as an int: opaque red,
    // 0xFF0000FF, arrives as -16776961.
    return int((UInt32(color.r) << 24) | (UInt32(color.g) << 16) | (UInt32(color.b) << 8) | color.a);
}

// The renderer's visible flag (it has something to draw).
ManagedBoolResult Probe_RendererVisibleFlag(ScriptingObjectPtr managed)
{
    return ToManagedBool(ScriptingObjectToReference<Renderer>(managed).GetVisible());
}

// The forced-level mask the LOD manager holds for the group (-1 when it is not registered).
int Probe_ForcedLODMask(ScriptingObjectPtr managed)
{
    const int index = ScriptingObjectToReference<LODGroup>(managed).GetLODGroupIndex();
    // Index 0 counts as unregistered just as a negative one does, so GetGroup is asked for 1 and
    // up.
    return index > 0 ? int(GetLODManager().GetGroup(index).forceLODLevelMask) : -1;
}

// A light probe set of count probes along x without cells; coefficient k of probe p is p * 100 + k.
ScriptingObjectPtr Probe_MakeLightProbes(int count)
{
    LightProbes* probes = static_cast<LightProbes*>(Object::CreateByClassID(ClassID(LightProbes)));
    probes->Reset();
    std::vector<Vector3f> positions;
    // The coefficient list gets its full size here while the positions grow in the loop; both end
    // with count entries. The count must not be negative, as the cast would turn it into a huge
    // size.
    std::vector<LightProbeCoefficients> coefficients(static_cast<size_t>(count));
    for (int p = 0; p < count; ++p)
    {
        positions.push_back(Vector3f(float(p), 0, 0));
        // With k below 27 and a step of 100 between probes, no two values in the set are equal, so
        // a wrong probe or a wrong offset shows in the number itself: coefficient 5 of probe 2 is
        // 205.
        for (int k = 0; k < 27; ++k)
            coefficients[size_t(p)].sh[k] = float(p * 100 + k);
    }
    probes->SetData(positions, coefficients, {}, {});
    return GetManagedWrapper(probes);
}

// The instance IDs the filter's mesh reference and the renderer's first material hold, resolved or not.
int Probe_SharedMeshID(ScriptingObjectPtr filter)
{
    return ScriptingObjectToReference<MeshFilter>(filter).GetSharedMesh().GetInstanceID();
}
int Probe_FirstMaterialID(ScriptingObjectPtr renderer)
{
    const Renderer& target = ScriptingObjectToReference<Renderer>(renderer);
    // The count is tested first, so slot 0 is read only when it exists. The ID comes from the
    // reference without following it, which is why a missing material can still report one.
    return target.GetMaterialCount() != 0 ? target.GetMaterial(0).GetInstanceID() : -1;
}

// The render manager's window, as the shell reports it.
void Probe_SetWindowSize(int width, int height)
{
    GetRenderManager().SetWindowRect(Rectf(0, 0, float(width), float(height)));
}

// Takes the scene's lighting settings away (a scene built without them) or gives them back.
LightmapSettings* gDetachedLightmaps = nullptr;
// gDetachedLightmaps is both the saved pointer and the record of which state holds, so detaching
// twice or restoring twice does nothing; without that test a second detach would overwrite the
// saved pointer. The object stays alive meanwhile. A script that detaches must restore before its
// group ends, because the fixture destroys the settings and the saved pointer would outlive them.
void Probe_DetachLightmapSettings(ManagedBoolArgument detachArgument)
{
    const bool detach = IsManagedTrue(detachArgument);
    if (detach && gDetachedLightmaps == nullptr)
    {
        gDetachedLightmaps = GetLightmapSettingsPtr();
        SetManagerSlot(ManagerContext::kLightmapSettings, nullptr);
    }
    else if (!detach && gDetachedLightmaps != nullptr)
    {
        SetManagerSlot(ManagerContext::kLightmapSettings, gDetachedLightmaps);
        gDetachedLightmaps = nullptr;
    }
}

// Builds a table entry from the bare name: PROBE(EndFrame) pairs the string
// "IlvarTests.Probe::EndFrame" with the entry for Probe_EndFrame. The managed declaration has to
// use exactly that class and method name.
#define PROBE(NAME) {"IlvarTests.Probe::" #NAME, InternalCallEntry<&Probe_##NAME>()}
// A new probe function must be listed here as well, or scripts have no binding for it. The table
// has static lifetime, so it is still there whenever the host reads it.
const InternalCall kProbeCalls[] = {
    PROBE(BeginPlainFrame), PROBE(EndFrame), PROBE(ReadPixel), PROBE(DeviceMatrix), PROBE(SetDeviceViewX), PROBE(SetReadable),
    PROBE(UseHalfFormats), PROBE(PositionStride), PROBE(IsDynamic), PROBE(TextMeshRebuilds), PROBE(SubsetIndices),
    PROBE(LineStartColor), PROBE(RendererVisibleFlag), PROBE(ForcedLODMask), PROBE(MakeLightProbes),
    PROBE(SetWindowSize), PROBE(SharedMeshID), PROBE(FirstMaterialID), PROBE(ForgetLastPass), PROBE(DetachLightmapSettings),
};
#undef PROBE

// Handed to the host as a callback, so it runs when the host asks for it and not from a test in
// this program.
void RegisterRendererAPITestClasses()
{
    RegisterEngineModuleClasses();
    RegisterMeshRendererClasses();
    RegisterTextRenderingClasses();
    RegisterParticleClasses();
}

// The comma operator drops the call's result and yields true, which lets a constant's initializer
// do the installing. Initialization within a file goes from top to bottom, so the probe table must
// stay above this line.
const bool kHostInstalled =
    (MonoTestHost::InstallEnvironment("IlvarRendererAPITests.dll", {InternalCallTable(kProbeCalls)}, &RegisterRendererAPITestClasses), true);

// A fresh device, render manager, quality settings and light manager for each group.
class RendererAPI : public GLES20DeviceTest
{
protected:
    void SetUp() override
    {
        GLES20DeviceTest::SetUp();
        // The base class skips the test when it has no device to offer. No manager is made then,
        // and TearDown makes the same check before it touches one.
        if (IsSkipped())
            return;
        InitializeQuorsel();
        RegisterDefaultTagsAndLayers();
        m_RenderManager = static_cast<RenderManager*>(Object::CreateByClassID(ClassID(RenderManager)));
        // Creating the manager and publishing it are separate steps: engine code finds it through
        // the slot, while the member keeps the pointer for TearDown. The quality and lightmap
        // settings follow the same pattern, with Reset run before they are published.
        SetManagerSlot(ManagerContext::kRenderManager, m_RenderManager);
        m_Quality = static_cast<QualitySettings*>(Object::CreateByClassID(ClassID(QualitySettings)));
        m_Quality->Reset();
        SetManagerSlot(ManagerContext::kQualitySettings, m_Quality);
        CreateLightManager();
        m_Lightmaps = static_cast<LightmapSettings*>(Object::CreateByClassID(ClassID(LightmapSettings)));
        m_Lightmaps->Reset();
        SetManagerSlot(ManagerContext::kLightmapSettings, m_Lightmaps);
    }
    void TearDown() override
    {
        if (!IsSkipped())
        {
            // The text mesh cache goes first, while the managers and the device still exist.
            ClearCachedTextMeshes();
            // The slot is emptied before the object is destroyed, here and for the two managers
            // below, so a lookup during destruction finds null and not a dying object.
            SetManagerSlot(ManagerContext::kLightmapSettings, nullptr);
            DestroySingleObject(m_Lightmaps);
            CleanupLODManager();
            DestroyLightManager();
            SetManagerSlot(ManagerContext::kQualitySettings, nullptr);
            DestroySingleObject(m_Quality);
            SetManagerSlot(ManagerContext::kRenderManager, nullptr);
            DestroySingleObject(m_RenderManager);
            CleanupQuorsel();
        }
        // Runs for skipped tests too, to match the base SetUp, and comes last because the cleanup
        // above still needs the device.
        GLES20DeviceTest::TearDown();
    }

    RenderManager* m_RenderManager = nullptr;
    QualitySettings* m_Quality = nullptr;
    LightmapSettings* m_Lightmaps = nullptr;
};

// The fixture is set up once for the whole managed class, so the tests inside that class share one
// set of managers and see what earlier ones left in them. The next TEST_F starts with new ones.
TEST_F(RendererAPI, Meshes) { MonoTestHost::RunManagedTests("MeshTests"); }
TEST_F(RendererAPI, MeshesAndLinesGivenAbsurdValues) { MonoTestHost::RunManagedTests("AbsurdMeshTests"); }
TEST_F(RendererAPI, Renderers) { MonoTestHost::RunManagedTests("RendererTests"); }
TEST_F(RendererAPI, StaticBatching) { MonoTestHost::RunManagedTests("StaticBatchingTests"); }
TEST_F(RendererAPI, LODGradientsProbesAndLightmaps) { MonoTestHost::RunManagedTests("LightingTests"); }
TEST_F(RendererAPI, LegacyParticles) { MonoTestHost::RunManagedTests("LegacyParticleTests"); }

// Records read and written in place by the bindings mirror the runtime's layout.
TEST(RendererAPIRecords, NativeMirrorsMatchTheManagedLayout)
{
    EXPECT_EQ(MonoTestHost::ManagedValueSize("BoneWeight"), long(sizeof(BoneInfluence)));
    EXPECT_EQ(MonoTestHost::ManagedFieldOffset("BoneWeight", "m_BoneIndex0"), long(offsetof(BoneInfluence, boneIndex)));
    // Two 4-byte integers and a 64-byte matrix make 72, which puts the transform at offset 8. The
    // Record struct in the bool test below writes managed elements through this same layout.
    EXPECT_EQ(MonoTestHost::ManagedValueSize("CombineInstance"), 72);
    EXPECT_EQ(MonoTestHost::ManagedFieldOffset("CombineInstance", "m_Transform"), 8);
    EXPECT_EQ(MonoTestHost::ManagedValueSize("Particle"), 15 * 4);
    EXPECT_EQ(MonoTestHost::ManagedValueSize("InternalEmitParticleArguments"), 14 * 4);
    // These two numbers assume 64-bit references: the array reference needs 8-byte alignment, so
    // it starts at 8 and ends at 16.
    EXPECT_EQ(MonoTestHost::ManagedValueSize("LOD"), 16);
    EXPECT_EQ(MonoTestHost::ManagedFieldOffset("LOD", "renderers"), 8);
    EXPECT_EQ(MonoTestHost::ManagedValueSize("GradientColorKey"), long(sizeof(GradientColorKey)));
    EXPECT_EQ(MonoTestHost::ManagedValueSize("GradientAlphaKey"), long(sizeof(GradientAlphaKey)));
    // Offsets in a class instance count from the start of the object, so the header is included,
    // unlike the offsets of the value types above.
    EXPECT_EQ(MonoTestHost::ManagedObjectFieldOffset("LightmapData", "m_Lightmap"), long(kManagedObjectHeaderSize));
    EXPECT_EQ(MonoTestHost::ManagedObjectFieldOffset("LightmapData", "m_IndirectLightmap"), long(kManagedObjectHeaderSize + sizeof(void*)));
    EXPECT_EQ(MonoTestHost::ManagedObjectFieldOffset("Gradient", "m_Ptr"), long(kManagedObjectHeaderSize));
}

TEST(RendererAPIRegistration, EachClassDeclaresItsInternalCallsAndEachIsBoundOnce)
{
    // Counts how many tables bind each name, so that a duplicate binding is caught as well as an
    // absent one.
    std::map<std::string, int> bound;
    for (InternalCallTable table : GetAllInternalCallTables())
        for (const InternalCall& call : table)
            ++bound[call.name];
    // The expected number of internal calls each managed class declares. Adding or removing one on
    // the managed side must be matched here, even when its binding is right.
    const std::pair<const char*, size_t> kCounts[] = {{"Mesh", 41}, {"CombineInstance", 1}, {"MeshFilter", 4}, {"SkinnedMeshRenderer", 13},
        {"Renderer", 33}, {"LineRenderer", 6}, {"Projector", 16}, {"LensFlare", 6}, {"Skybox", 2}, {"TextMesh", 22}, {"StaticBatchingUtility", 2},
        {"LODGroup", 10}, {"Gradient", 4}, {"LightProbes", 6}, {"LightmapSettings", 8},
        {"ParticleEmitter", 39}, {"ParticleAnimator", 18}, {"TrailRenderer", 8}, {"ParticleRenderer", 18}};
    for (const auto& [className, count] : kCounts)
    {
        const std::vector<std::string> declared = MonoTestHost::ManagedInternalCallNames(className);
        EXPECT_EQ(declared.size(), count) << className;
        // Indexing the map creates a zero for an unknown name, so a declared call without a
        // binding fails as 0 and one bound twice fails as 2.
        for (const std::string& name : declared)
            EXPECT_EQ(bound[name], 1) << name;
    }
}
} // namespace

namespace
{
// ---- Bool parameters: each reads only the low byte of its word ----

const void* BindingNamed(const std::string& name)
{
    // Takes the first match over all tables. Null means the name is not bound, which the coverage
    // check further down uses to leave a call out.
    for (InternalCallTable table : GetAllInternalCallTables())
        for (const InternalCall& call : table)
            if (name == call.name)
                return call.function;
    return nullptr;
}

bool IsRendererAPIClass(const std::string& name)
{
    // The "::" belongs to each prefix, so "IlvarEngine.Mesh::" does not also take in MeshFilter.
    // Calling rfind with position 0 tests just the start of the name. A class that isn't listed
    // stays outside the bool coverage check.
    for (const char* prefix : {"IlvarEngine.Mesh::", "IlvarEngine.MeshFilter::", "IlvarEngine.SkinnedMeshRenderer::", "IlvarEngine.Renderer::",
                               "IlvarEngine.LineRenderer::", "IlvarEngine.Projector::", "IlvarEngine.LensFlare::", "IlvarEngine.Skybox::",
                               "IlvarEngine.TextMesh::", "IlvarEngine.StaticBatchingUtility::", "IlvarEngine.LODGroup::", "IlvarEngine.Gradient::",
                               "IlvarEngine.LightProbes::", "IlvarEngine.LightmapSettings::", "IlvarEngine.ParticleEmitter::",
                               "IlvarEngine.ParticleAnimator::", "IlvarEngine.ParticleRenderer::", "IlvarEngine.TrailRenderer::"})
        if (name.rfind(prefix, 0) == 0)
            return true;
    return false;
}

struct BoolCase
{
    std::string name;
    // Counts the managed parameters from zero without the object itself: a property setter's value
    // is 0, and the two flags of CombineMeshes, which follow the array, are 1 and 2.
    int position;
    // The state the engine holds after the call with the word, set up from the opposite state
    // first; none where the flag changes nothing observable here (the call still runs).
    std::function<std::optional<bool>(ManagedBoolArgument word, bool expected)> run;
};

// The bindings come back as untyped pointers and are cast to these function types, so nothing
// checks the match: each signature must equal that of the binding it is used for.
typedef void SetFlag(ScriptingObjectPtr, ManagedBoolArgument);
typedef ManagedBoolResult GetFlag(ScriptingObjectPtr);

// Works in three stages: build one case for each bool parameter, compare the cases with the bool
// parameters the host reports, then run each case with seven words and compare the engine's state
// with the word's low byte.
TEST_F(RendererAPI, EveryBoolParameterReadsOnlyTheLowByteOfItsWord)
{
    GameObject* shown = CreateGameObject("bools", {"Transform", "MeshFilter", "MeshRenderer", "SkinnedMeshRenderer", "LODGroup"});
    GameObject* effects = CreateGameObject("effects", {"Transform", "LineRenderer", "Projector", "TrailRenderer"});
    GameObject* text = CreateGameObject("text", {"Transform", "MeshRenderer", "TextMesh"});
    GameObject* particles = CreateGameObject("particles", {"Transform", "EllipsoidParticleEmitter", "ParticleAnimator"});
    Mesh* mesh = static_cast<Mesh*>(Object::CreateByClassID(ClassID(Mesh)));
    mesh->Reset();
    mesh->CompleteLoad(4);

    // A setter read back through its getter.
    auto flag = [](GameObject* owner, int classID, const std::string& className, const std::string& property) {
        // Both names are built here and captured by value, since the lambda runs long after these
        // locals are gone.
        const std::string setter = "IlvarEngine." + className + "::set_" + property;
        const std::string getter = "IlvarEngine." + className + "::get_" + property;
        return BoolCase{setter, 0, [owner, classID, setter, getter](ManagedBoolArgument word, bool expected) {
                            ScriptingObjectPtr self = GetManagedWrapper(owner->FindComponentByClassID(classID));
                            // Sets the opposite value with a plain 0 or 1 first, so a setter that
                            // ignores the tested word leaves the wrong state behind and fails,
                            // instead of passing on a value that was already right.
                            reinterpret_cast<SetFlag*>(const_cast<void*>(BindingNamed(setter)))(self, ManagedBoolArgument{expected ? 0u : 1u});
                            reinterpret_cast<SetFlag*>(const_cast<void*>(BindingNamed(setter)))(self, word);
                            return std::optional<bool>(reinterpret_cast<GetFlag*>(const_cast<void*>(BindingNamed(getter)))(self) != 0);
                        }};
    };
    // The class ID picks the component and the string picks the class that declares the property,
    // so calls declared on Renderer and ParticleEmitter are made on a MeshRenderer and an
    // EllipsoidParticleEmitter.
    std::vector<BoolCase> cases = {
        flag(shown, ClassID(SkinnedMeshRenderer), "SkinnedMeshRenderer", "updateWhenOffscreen"),
        flag(shown, ClassID(MeshRenderer), "Renderer", "enabled"),
        flag(shown, ClassID(MeshRenderer), "Renderer", "castShadows"),
        flag(shown, ClassID(MeshRenderer), "Renderer", "receiveShadows"),
        flag(shown, ClassID(MeshRenderer), "Renderer", "useLightProbes"),
        flag(effects, ClassID(LineRenderer), "LineRenderer", "useWorldSpace"),
        flag(effects, ClassID(Projector), "Projector", "orthographic"),
        flag(text, ClassID(TextMesh), "TextMesh", "richText"),
        flag(shown, ClassID(LODGroup), "LODGroup", "enabled"),
        flag(particles, ClassID(EllipsoidParticleEmitter), "ParticleEmitter", "emit"),
        flag(particles, ClassID(EllipsoidParticleEmitter), "ParticleEmitter", "useWorldSpace"),
        flag(particles, ClassID(EllipsoidParticleEmitter), "ParticleEmitter", "rndRotation"),
        flag(particles, ClassID(EllipsoidParticleEmitter), "ParticleEmitter", "enabled"),
        flag(particles, ClassID(ParticleAnimator), "ParticleAnimator", "doesAnimateColor"),
        flag(particles, ClassID(ParticleAnimator), "ParticleAnimator", "autodestruct"),
        flag(effects, ClassID(TrailRenderer), "TrailRenderer", "autodestruct"),
    };
    // Clear: keeping the layout keeps the channels of a mesh without vertices.
    cases.push_back({"IlvarEngine.Mesh::Clear", 0, [mesh](ManagedBoolArgument word, bool) {
                         // The vertices are set again on each run, because an earlier word may
                         // have cleared the channels away, and then there would be nothing left
                         // for Clear to keep.
                         const Vector3f positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
                         mesh->SetVertices(positions, 3);
                         reinterpret_cast<SetFlag*>(const_cast<void*>(BindingNamed("IlvarEngine.Mesh::Clear")))(GetManagedWrapper(mesh), word);
                         return std::optional<bool>(mesh->GetAvailableChannels() != 0);
                     }});
    // CombineMeshes: merging gives one submesh of two sources; matrices move the second copy.
    typedef void Combine(ScriptingObjectPtr, ScriptingArrayPtr, ManagedBoolArgument, ManagedBoolArgument);
    auto combine = [mesh](ManagedBoolArgument merge, ManagedBoolArgument matrices) {
        const Vector3f positions[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        const UInt32 triangle[3] = {0, 1, 2};
        mesh->SetVertices(positions, 3);
        mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles);
        // The array has the real managed element type, and Record lays the same 72 bytes over it
        // so that native code can fill the elements in place.
        ScriptingArrayPtr records = CreateManagedArray(GetScriptingManager().GetScriptingTypeRegistry().GetType("IlvarEngine", "CombineInstance"), 2);
        struct Record
        {
            SInt32 meshID;
            SInt32 subMesh;
            Matrix4x4f transform;
        };
        Record* elements = static_cast<Record*>(GetScriptingArrayStart(records, sizeof(Record)));
        for (int i = 0; i < 2; ++i)
        {
            // Both records name the same source mesh by instance ID; only the translation differs,
            // x + 0 for the first and x + 10 for the second.
            elements[i].meshID = mesh->GetInstanceID();
            elements[i].subMesh = 0;
            elements[i].transform = Matrix4x4f(Matrix4x4f::kIdentity);
            elements[i].transform[12] = float(10 * i);
        }
        // A new target for each call keeps one word's result out of the next. The caller owns it
        // and must destroy it.
        Mesh* target = static_cast<Mesh*>(Object::CreateByClassID(ClassID(Mesh)));
        target->Reset();
        target->CompleteLoad(4);
        reinterpret_cast<Combine*>(const_cast<void*>(BindingNamed("IlvarEngine.Mesh::CombineMeshes")))(GetManagedWrapper(target), records, merge, matrices);
        return target;
    };
    // Merging turns the two sources into one submesh, and without it they stay two. Matrices are
    // held on so that merging is the only thing that varies.
    cases.push_back({"IlvarEngine.Mesh::CombineMeshes", 1, [combine](ManagedBoolArgument word, bool) {
                         Mesh* target = combine(word, ManagedBoolArgument{1});
                         const bool merged = target->GetSubMeshCount() == 1;
                         DestroySingleObject(target);
                         return std::optional<bool>(merged);
                     }});
    cases.push_back({"IlvarEngine.Mesh::CombineMeshes", 2, [combine](ManagedBoolArgument word, bool) {
                         Mesh* target = combine(ManagedBoolArgument{1}, word);
                         // With matrices the second triangle spans x from 10 to 11, so the bounds
                         // reach 11; without them both copies end at 1. The limit of 5 lies well
                         // between.
                         const bool moved = target->GetBounds().GetMax().x > 5.0f;
                         DestroySingleObject(target);
                         return std::optional<bool>(moved);
                     }});

    std::map<std::string, std::vector<int>> covered;
    for (const BoolCase& c : cases)
        covered[c.name].push_back(c.position);
    std::map<std::string, std::vector<int>> bound;
    for (const auto& [name, positions] : MonoTestHost::EngineInternalCallBoolParameters())
        if (IsRendererAPIClass(name) && BindingNamed(name) != nullptr)
            bound[name] = positions;
    // The test fails here when a bound call gains a bool parameter that has no case, and also when
    // a case names a call or position that no longer exists. The position lists compare in order,
    // so the cases for CombineMeshes must be added as 1, then 2.
    EXPECT_EQ(covered, bound);

    // The low byte is zero in 0, 0x100, 0xFFFFFF00 and 0x80000000, which must read as false, and
    // non-zero in 1, 0xFF and 0xABCDEF01, which must read as true. A binding that tested the whole
    // word would take 0x100 for true.
    const unsigned int kWords[] = {0x00000000u, 0x00000001u, 0x000000FFu, 0x00000100u, 0xFFFFFF00u, 0xABCDEF01u, 0x80000000u};
    for (const BoolCase& c : cases)
        for (unsigned int word : kWords)
        {
            const bool expected = (word & 0xFFu) != 0;
            const std::optional<bool> observed = c.run(ManagedBoolArgument{word}, expected);
            if (observed.has_value())
            {
                EXPECT_EQ(*observed, expected) << c.name << " parameter " << c.position << " word 0x" << std::hex << word;
            }
        }
    for (GameObject* gameObject : {shown, effects, text, particles})
        DestroyGameObjectHierarchy(*gameObject);
    // The mesh was attached to no game object, so destroying the hierarchies does not cover it.
    DestroySingleObject(mesh);
}
} // namespace
