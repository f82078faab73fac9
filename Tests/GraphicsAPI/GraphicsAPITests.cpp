// The graphics scripting API in the embedded runtime over real engine objects: cameras, lights,
// textures, settings, materials, render textures and the screen, on an OpenGL ES 2.0 device of
// Mesa's (64 x 64, headless), with player preferences in a scratch data folder.

#include "Platform/Defaults/UserDefaults.h"
#include "Platform/Folders/HostFolders.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Renderer/MeshFilter.h"
#include "Runtime/Filters/Renderer/MeshRenderer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Mono/ScriptModules.h"
#include "Runtime/ExportGenerated/DisplayBindings.h"
#include "Runtime/ExportGenerated/MaterialBindings.h"
#include "Runtime/ExportGenerated/TextureBindings.h"
#include "Runtime/Graphics/ColorSpace.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Graphics/WebCamTexture.h"
#include "Runtime/ExportGenerated/WebCamBindings.h"
#include "Runtime/Misc/EngineClasses.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/QuorselGlobals.h"
#include "Runtime/Utilities/Format.h"
#include "Tests/Common/MonoTestHost.h"
#include "Tests/GfxDevice/GLTestSupport.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

// TagManager.h names the layer count as Camera.h does.
void RegisterDefaultTagsAndLayers();

namespace
{
// Leaves quietly when no render manager is registered, so it can be called at any point of the
// fixture's life. It serves twice: Probe_SetScreenSize calls it directly, and SetUp installs it as
// the screen manager's window hook.
void SetRenderManagerWindowRect(int x, int y, int width, int height)
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->SetWindowRect(Rectf(float(x), float(y), float(width), float(height)));
}

// The window's size as the shell reports it: the screen manager and the render manager's window.
void Probe_SetScreenSize(int width, int height)
{
    // Needs the screen manager to exist, which is why SetUp makes this call last.
    GetScreenManager().SetPhysicalSize(width, height);
    SetRenderManagerWindowRect(0, 0, width, height);
}

// One update of the screen manager, as the frame loop runs it.
void Probe_UpdateScreen()
{
    GetScreenManager().Update();
}

// Opens a device frame for managed code that draws or reads back by hand; Probe_EndFrame closes
// it.
void Probe_BeginFrame()
{
    GetGfxDevice().BeginFrame();
}

void Probe_EndFrame()
{
    GetGfxDevice().EndFrame();
}

// The screen-read permission, as a download without authorisation clears it (and back).
void Probe_SetScreenReadAllowed(ManagedBoolArgument allowed)
{
    if (IsManagedTrue(allowed))
        ResetScreenReadAllowedForTests();
    else
        ClearScreenReadAllowed();
}

// Surface rebuilds the quality settings asked the screen for.
int gSurfaceRebuilds = 0;
// Stands in for the screen as the quality settings' requestScreenResolution service. It only
// counts, so a requested rebuild can be observed without any surface being rebuilt.
void CountSurfaceRebuild()
{
    ++gSurfaceRebuilds;
}
// Reading also clears, so each call tells how many requests came since the one before. After two
// requests it returns 2, and if called again at once, 0.
int Probe_TakeSurfaceRebuilds()
{
    const int count = gSurfaceRebuilds;
    gSurfaceRebuilds = 0;
    return count;
}

// Asks the device itself and not the quality settings, so a test can see whether a value set on
// the settings arrived there.
int Probe_DeviceMaxQueuedFrames()
{
    return GetGfxDevice().GetMaxBufferedFrames();
}

// The colour space is global to the process; TearDown puts gamma back, so a test may leave linear
// active.
void Probe_SetLinearColorSpace(ManagedBoolArgument linear)
{
    SetActiveColorSpace(IsManagedTrue(linear) ? kLinearColorSpace : kGammaColorSpace);
}

// The records of a property block (name, rows, cols, array size, first value; five per record)
// and its values.
const MaterialPropertyBlock& BlockOf(ScriptingObjectPtr managed)
{
    // The managed object's first field, right behind the object header, holds the pointer to the
    // native block. The layout test further down checks that m_Ptr sits at this offset. Nothing is
    // checked here, so the object must be non-null and its native block still alive.
    return (*reinterpret_cast<ScriptPropertyBlock**>(reinterpret_cast<char*>(managed) + kManagedObjectHeaderSize))->block;
}
// Flattens the records into one int array, since that crosses to managed code without a mirrored
// struct. Record i takes the elements from i * 5 to i * 5 + 4: with two records the array has 10
// elements, and element 6 is the second record's row count.
ScriptingArrayPtr Probe_BlockRecords(ScriptingObjectPtr managed)
{
    const std::vector<MaterialPropertyBlock::Property>& records = BlockOf(managed).GetProperties();
    ScriptingArrayPtr array = CreateManagedArray(GetScriptingManager().GetCommonClass(kCommonSystemInt32), records.size() * 5);
    // With no records the element start is not asked for; the null pointer is harmless because the
    // loop below then never runs.
    int* out = records.empty() ? nullptr : static_cast<int*>(GetScriptingArrayStart(array, sizeof(int)));
    for (const MaterialPropertyBlock::Property& record : records)
    {
        *out++ = record.name.index;
        *out++ = record.rows;
        *out++ = record.cols;
        *out++ = record.arraySize;
        *out++ = record.offset;
    }
    return array;
}
// Copies the block's floats as they lie, so the fifth number of each record from
// Probe_BlockRecords is an index into this array.
ScriptingArrayPtr Probe_BlockValues(ScriptingObjectPtr managed)
{
    const std::vector<float>& values = BlockOf(managed).GetValues();
    ScriptingArrayPtr array = CreateManagedArray(GetScriptingManager().GetCommonClass(kCommonSystemSingle), values.size());
    // An empty vector may hand out a null data pointer, which memcpy must not be given even for
    // zero bytes.
    if (!values.empty())
        std::memcpy(GetScriptingArrayStart(array, sizeof(float)), values.data(), values.size() * sizeof(float));
    return array;
}

// The value a material's live sheet holds for a vector or colour property (x), as drawing uses it.
float Probe_LiveVectorX(ScriptingObjectPtr material, ScriptingStringPtr name)
{
    FastPropertyName property;
    // The sheet's map is keyed by property index, so the managed name is turned into its index
    // first.
    property.index = ManagedStringToPropertyName(&name);
    const Quorsel::PropertySheet& sheet = ScriptingObjectToReference<Material>(material).GetProperties();
    const auto found = sheet.GetVectorMap().find(property);
    // A property absent from the vector map gives -1, which reads the same as a stored x of -1; a
    // test should pick other values.
    return found != sheet.GetVectorMap().end() ? found->second.x : -1.0f;
}

// The host's cameras as the tests script them: frames of frameWidth x frameHeight pixels of one
// ARGB value.
class ScriptedCameras : public CameraCaptureBackend
{
public:
    // Keeps a reference to its owner and no frame data of its own, so a change made through
    // Probe_SetCameras shows in the next frame of a session that is already open. The owner must
    // outlive its sessions; gCameras does, being a static object.
    class Session : public CameraCaptureSession
    {
    public:
        explicit Session(ScriptedCameras& owner) : m_Owner(owner) {}
        void Start() override {}
        void Pause() override {}
        // Reports a new frame on every call, so a test never has to wait for one. The buffer is
        // resized and filled in one step: 4 x 2 gives 8 equal pixels.
        bool ReadFrame(int& width, int& height, std::vector<uint32_t>& pixels) override
        {
            width = m_Owner.frameWidth;
            height = m_Owner.frameHeight;
            pixels.assign(size_t(width) * size_t(height), m_Owner.frameValue);
            return true;
        }

    private:
        ScriptedCameras& m_Owner;
    };

    std::vector<CameraDeviceInfo> ListDevices() override { return devices; }
    // The device and the requested size and rate are ignored: whatever is asked for, frames come
    // in the scripted size.
    std::unique_ptr<CameraCaptureSession> Open(const CameraDeviceInfo&, int, int, float) override { return std::make_unique<Session>(*this); }

    std::vector<CameraDeviceInfo> devices;
    int frameWidth = 4;
    int frameHeight = 2;
    uint32_t frameValue = 0;
};
// The backend SetUp installs for each group. SetUp empties only the device list; frame size and
// value stay as they are until Probe_SetCameras sets them.
ScriptedCameras gCameras;

// Cameras of these names (the first front-facing), delivering frames of one ARGB value.
void Probe_SetCameras(ScriptingArrayPtr names, int frameWidth, int frameHeight, int argb)
{
    // Replaces the earlier list. The names "a" and "b" give a device "a" with flag 1 and a device
    // "b" with flag 0.
    gCameras.devices.clear();
    for (size_t i = 0; i < GetScriptingArrayLength(names); ++i)
        gCameras.devices.push_back(CameraDeviceInfo{ManagedStringToString(reinterpret_cast<ScriptingStringPtr>(GetScriptingArrayObject(names, i))),
                                                    i == 0 ? 1 : 0});
    gCameras.frameWidth = frameWidth;
    gCameras.frameHeight = frameHeight;
    // The managed side passes a signed int; the cast keeps its bits, so -65536 becomes 0xFFFF0000.
    gCameras.frameValue = static_cast<uint32_t>(argb);
}

// The frame loop's video texture pass.
void Probe_UpdateVideoTextures()
{
    BaseVideoTexture::UpdateVideoTextures();
}

// A quad of one colour (an unlit, two-sided material) at the position, facing the origin along its
// main axis, 20 units across. The quad mesh is made once per group.
Mesh* gQuad = nullptr;
// Instance ids are kept and not pointers, so a quad that was destroyed in the meantime can be
// recognised when the list is cleared.
std::vector<SInt32> gQuadObjects;
void Probe_MakeQuad(const Vector3f* position, const ColorRGBAf* color)
{
    if (gQuad == nullptr)
    {
        gQuad = static_cast<Mesh*>(Object::CreateByClassID(ClassID(Mesh)));
        gQuad->Reset();
        const Vector3f positions[4] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
        const Vector3f normals[4] = {{0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}};
        gQuad->SetVertices(positions, 4);
        gQuad->SetNormals(normals, 4);
        // Two triangles sharing the diagonal from corner 0 to corner 2. Their winding does not
        // affect what is visible here, as the quad's material turns culling off.
        const UInt32 triangles[6] = {0, 2, 1, 0, 3, 2};
        gQuad->SetIndices(triangles, 6, 0, kPrimitiveTriangles);
    }
    // The colour is written into the shader text itself, so each quad gets a material of its own.
    // The alpha passed in is ignored: (1, 0.5, 0) becomes Color (1, 0.5, 0, 1).
    const std::string shader = Format("Shader \"Test/Quad\" { SubShader { Pass { Cull Off Color (%g, %g, %g, 1) } } }", color->r, color->g, color->b);
    Material* material = Material::CreateMaterialFromText(shader, 0);
    GameObject* gameObject = CreateGameObject("Quad", {"Transform", "MeshFilter", "MeshRenderer"});
    gQuadObjects.push_back(gameObject->GetInstanceID());
    Transform& transform = *gameObject->QueryComponent<Transform>();
    transform.SetPosition(*position);
    // The mesh lies in its local xy plane, which already faces the origin from a position on the z
    // axis. From the x axis it needs a quarter turn about y, from the y axis a quarter turn about
    // x; 1.5707963 is half of pi in radians. When both x and y are set, x decides.
    if (position->x != 0.0f)
        transform.SetRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), 1.5707963f));
    else if (position->y != 0.0f)
        transform.SetRotation(AxisAngleToQuaternion(Vector3f(1, 0, 0), 1.5707963f));
    // The mesh measures 1 x 1, so the scale is the quad's size in units.
    transform.SetLocalScale(Vector3f(20, 20, 1));
    gameObject->QueryComponent<MeshFilter>()->SetSharedMesh(PPtr<Mesh>(gQuad));
    MeshRenderer& renderer = *gameObject->QueryComponent<MeshRenderer>();
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(PPtr<Material>(material), 0);
}

void Probe_ClearQuads()
{
    // An id that no longer leads to a game object is passed over, so a test may destroy quads
    // itself before calling this.
    for (SInt32 id : gQuadObjects)
        if (GameObject* gameObject = dynamic_cast<GameObject*>(Object::IDToPointer(id)))
            DestroyGameObjectHierarchy(*gameObject);
    gQuadObjects.clear();
}

// The calls managed test code reaches through its Probe class. Each name is the namespace, class
// and method of the managed declaration, so renaming on one side needs the same change on the
// other. The quad's position and colour arrive as pointers to the managed structs.
const InternalCall kProbeCalls[] = {
    {"IlvarTests.Probe::INTERNAL_MakeQuad", InternalCallEntry<&Probe_MakeQuad>()},
    {"IlvarTests.Probe::ClearQuads", InternalCallEntry<&Probe_ClearQuads>()},
    {"IlvarTests.Probe::SetCameras", InternalCallEntry<&Probe_SetCameras>()},
    {"IlvarTests.Probe::UpdateVideoTextures", InternalCallEntry<&Probe_UpdateVideoTextures>()},
    {"IlvarTests.Probe::LiveVectorX", InternalCallEntry<&Probe_LiveVectorX>()},
    {"IlvarTests.Probe::TakeSurfaceRebuilds", InternalCallEntry<&Probe_TakeSurfaceRebuilds>()},
    {"IlvarTests.Probe::DeviceMaxQueuedFrames", InternalCallEntry<&Probe_DeviceMaxQueuedFrames>()},
    {"IlvarTests.Probe::SetLinearColorSpace", InternalCallEntry<&Probe_SetLinearColorSpace>()},
    {"IlvarTests.Probe::BlockRecords", InternalCallEntry<&Probe_BlockRecords>()},
    {"IlvarTests.Probe::BlockValues", InternalCallEntry<&Probe_BlockValues>()},
    {"IlvarTests.Probe::BeginFrame", InternalCallEntry<&Probe_BeginFrame>()},
    {"IlvarTests.Probe::EndFrame", InternalCallEntry<&Probe_EndFrame>()},
    {"IlvarTests.Probe::SetScreenReadAllowed", InternalCallEntry<&Probe_SetScreenReadAllowed>()},
    {"IlvarTests.Probe::SetScreenSize", InternalCallEntry<&Probe_SetScreenSize>()},
    {"IlvarTests.Probe::UpdateScreen", InternalCallEntry<&Probe_UpdateScreen>()},
};

// The engine's classes with the mesh renderers.
void RegisterGraphicsAPITestClasses()
{
    // The mesh renderer classes come on top of the module's own, since Probe_MakeQuad creates
    // objects with a MeshFilter and a MeshRenderer.
    RegisterEngineModuleClasses();
    RegisterMeshRendererClasses();
}

// The constant exists for its initialiser: the comma expression installs the host environment
// while the program's statics are being set up, ahead of the tests, and then yields true. It has
// to stay below kProbeCalls, because statics of one source file are initialised from top to
// bottom.
const bool kHostInstalled =
    (MonoTestHost::InstallEnvironment("IlvarGraphicsAPITests.dll", {InternalCallTable(kProbeCalls)}, &RegisterGraphicsAPITestClasses), true);

// A fresh device, render manager, quality settings (the six default levels) and screen manager of
// 64 x 64 for each group; the preferences live in a scratch folder.
class GraphicsAPI : public GLES20DeviceTest
{
protected:
    // Builds the engine's state from the bottom up: folders and preferences, quality services,
    // shaders, managers, then the screen. TearDown takes it apart in roughly the reverse order, so
    // an addition here usually needs its counterpart there.
    void SetUp() override
    {
        GLES20DeviceTest::SetUp();
        // The base fixture may skip the test, and then nothing below is set up; TearDown makes the
        // same check so it does not destroy what was never made.
        if (IsSkipped())
            return;
        // mkdtemp writes the chosen name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/ilvar-gfxapi-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
        // The data folder is redirected before the standard preferences are reset, so preferences
        // read or written from here on belong to the scratch folder and not to the user's own
        // data.
        setenv("XDG_DATA_HOME", m_Folder.c_str(), 1);
        SetHostFolderRoot(m_Folder);
        UserDefaults::ResetStandard();
        QualitySettingsServices services;
        // Sends the quality settings' requests for the screen to the counter that
        // Probe_TakeSurfaceRebuilds reads.
        services.requestScreenResolution = &CountSurfaceRebuild;
        SetQualitySettingsServices(services);
        // Drops whatever an earlier group left uncounted.
        gSurfaceRebuilds = 0;
        InitializeQuorsel();
        RegisterDefaultTagsAndLayers();
        m_RenderManager = static_cast<RenderManager*>(Object::CreateByClassID(ClassID(RenderManager)));
        // The slot makes the object findable for the engine, but the fixture remains its owner and
        // destroys it in TearDown.
        SetManagerSlot(ManagerContext::kRenderManager, m_RenderManager);
        m_Quality = static_cast<QualitySettings*>(Object::CreateByClassID(ClassID(QualitySettings)));
        // Fills in the default levels; the Bool cases below count on levels 3 and 4 differing in
        // anti-aliasing.
        m_Quality->Reset();
        SetManagerSlot(ManagerContext::kQualitySettings, m_Quality);
        CreateLightManager();
        CreateTempRenderTexturePool();
        gCameras.devices.clear();
        CameraCapture::SetBackend(&gCameras);
        CreateScreenManager();
        // Window changes that the screen manager makes itself reach the render manager through
        // this hook, so the two sizes stay in step.
        m_ScreenHooks.setWindowRect = &SetRenderManagerWindowRect;
        SetScreenManagerHooks(&m_ScreenHooks);
        // Comes last because it needs both the screen manager and the render manager's slot
        // filled.
        Probe_SetScreenSize(64, 64);
    }
    void TearDown() override
    {
        if (!IsSkipped())
        {
            // The hook is taken away before either manager goes, so releasing the screen manager
            // cannot call back into the fixture.
            SetScreenManagerHooks(nullptr);
            ReleaseScreenManager();
            CameraCapture::SetBackend(nullptr);
            DestroyTempRenderTexturePool();
            DestroyLightManager();
            // Each slot is emptied before its object is destroyed, so that a lookup during
            // destruction finds null and not a dying object.
            SetManagerSlot(ManagerContext::kQualitySettings, nullptr);
            DestroySingleObject(m_Quality);
            SetManagerSlot(ManagerContext::kRenderManager, nullptr);
            DestroySingleObject(m_RenderManager);
            CleanupQuorsel();
            // Undoes a linear colour space left by Probe_SetLinearColorSpace, which would
            // otherwise carry over into the next test.
            SetActiveColorSpace(kGammaColorSpace);
            // Default services cut the link to the rebuild counter.
            SetQualitySettingsServices(QualitySettingsServices());
            UserDefaults::ResetStandard();
            SetHostFolderRoot("");
            unsetenv("XDG_DATA_HOME");
            // The folder goes last, once neither the preferences nor the environment refer to it.
            std::system(("rm -rf '" + m_Folder + "'").c_str());
        }
        GLES20DeviceTest::TearDown();
    }

    RenderManager* m_RenderManager = nullptr;
    QualitySettings* m_Quality = nullptr;
    ScreenManagerHooks m_ScreenHooks;
    std::string m_Folder;
};

// The string names a managed test class, run as a whole inside one native test. Each class
// therefore starts on a fresh fixture, while the tests within a class share the engine state their
// predecessors leave.
TEST_F(GraphicsAPI, Cameras) { MonoTestHost::RunManagedTests("CameraTests"); }
TEST_F(GraphicsAPI, Lights) { MonoTestHost::RunManagedTests("LightTests"); }
TEST_F(GraphicsAPI, Textures) { MonoTestHost::RunManagedTests("TextureTests"); }
TEST_F(GraphicsAPI, Settings) { MonoTestHost::RunManagedTests("SettingsTests"); }
TEST_F(GraphicsAPI, SceneRenderSettings)
{
    // Only this test has scene render settings; in the others the fixture fills no such slot,
    // which the set_fog case below relies on.
    RenderSettings* settings = static_cast<RenderSettings*>(Object::CreateByClassID(ClassID(RenderSettings)));
    settings->Reset();
    SetManagerSlot(ManagerContext::kRenderSettings, settings);
    MonoTestHost::RunManagedTests("SceneRenderSettingsTests");
    // The slot is emptied first, so nothing can reach the settings while they are destroyed.
    SetManagerSlot(ManagerContext::kRenderSettings, nullptr);
    DestroySingleObject(settings);
}
TEST_F(GraphicsAPI, Materials) { MonoTestHost::RunManagedTests("MaterialTests"); }
TEST_F(GraphicsAPI, RenderTexturesAndTheScreen) { MonoTestHost::RunManagedTests("RenderTextureTests"); }
TEST_F(GraphicsAPI, WebcamTextures) { MonoTestHost::RunManagedTests("WebCamTests"); }
TEST_F(GraphicsAPI, CallsGivenAbsurdValuesNullNamesAndDestroyedObjects) { MonoTestHost::RunManagedTests("AbsurdGraphicsTests"); }

// Records read and written in place by the bindings mirror the runtime's layout.
TEST(GraphicsAPIRecords, NativeMirrorsMatchTheManagedLayout)
{
    // A field added, moved or resized on one side only fails here, before a binding reads or
    // writes a record at the wrong place. For value types the offsets count from the start of the
    // struct, without an object header, which is why they compare directly with offsetof.
    EXPECT_EQ(MonoTestHost::ManagedValueSize("WebCamDevice"), long(sizeof(ManagedWebCamDevice)));
    EXPECT_EQ(MonoTestHost::ManagedFieldOffset("WebCamDevice", "m_Name"), long(offsetof(ManagedWebCamDevice, name)));
    EXPECT_EQ(MonoTestHost::ManagedFieldOffset("WebCamDevice", "m_Flags"), long(offsetof(ManagedWebCamDevice, flags)));
    EXPECT_EQ(MonoTestHost::ManagedValueSize("RenderBuffer"), long(sizeof(ManagedRenderBuffer)));
    EXPECT_EQ(MonoTestHost::ManagedValueSize("Resolution"), long(sizeof(Resolution)));
    // For a class instance the offset includes the header. BlockOf depends on this equality when
    // it reads the native pointer directly behind the header.
    EXPECT_EQ(MonoTestHost::ManagedObjectFieldOffset("MaterialPropertyBlock", "m_Ptr"), long(kManagedObjectHeaderSize));
}

TEST(GraphicsAPIRegistration, EachClassDeclaresItsInternalCallsAndEachIsBoundOnce)
{
    // Counts how often each name occurs over all tables, so a double binding shows up as 2.
    std::map<std::string, int> bound;
    for (InternalCallTable table : GetAllInternalCallTables())
    {
        for (const InternalCall& call : table)
            ++bound[call.name];
    }
    // The number of internal calls each managed class declares. Adding or removing a declaration
    // means changing its number here, which makes such a change a deliberate one.
    const std::pair<const char*, size_t> kCounts[] = {{"Camera", 79}, {"Light", 31}, {"Texture", 18}, {"Texture2D", 18}, {"Cubemap", 8}, {"Texture3D", 6},
        {"RenderSettings", 20}, {"QualitySettings", 37}, {"Shader", 19}, {"Material", 29}, {"MaterialPropertyBlock", 7},
        {"RenderTexture", 38}, {"Screen", 24}, {"WebCamTexture", 19}};
    for (const auto& [className, count] : kCounts)
    {
        const std::vector<std::string> declared = MonoTestHost::ManagedInternalCallNames(className);
        EXPECT_EQ(declared.size(), count) << className;
        // Indexing the map creates a zero entry for an unknown name, so a declared call without a
        // binding fails as 0 against 1.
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
    // Searches all tables in order and takes the first match. A name without a binding gives null,
    // which the Bool test uses to leave such calls out of its comparison.
    for (InternalCallTable table : GetAllInternalCallTables())
        for (const InternalCall& call : table)
            if (name == call.name)
                return call.function;
    return nullptr;
}

// Turns the untyped table entry back into a callable function. Nothing checks the type given here:
// it must match the bound function's parameters exactly, flags written as ManagedBoolArgument so
// that the whole word is passed. The name must be bound, as calling the null result would crash.
template<class Function>
Function* Binding(const std::string& name)
{
    return reinterpret_cast<Function*>(BindingNamed(name));
}

// The call with the word, made from the opposite of the state its low byte asks for; the state the
// engine then holds, or none where the flag changes nothing observable here (the call still runs).
struct BoolCase
{
    std::string name;
    // The flag's index in the managed declaration, counted from zero. An instance method's own
    // object is not counted, so set_hdr has 0; a static declaration that lists the object as a
    // parameter does count it, so INTERNAL_CALL_Compress has 1.
    int position;
    // Gets the expected value as well, because many cases first set the engine to its opposite;
    // otherwise a binding that did nothing could pass.
    std::function<std::optional<bool>(ManagedBoolArgument word, bool expected)> run;
};

// Fills the flag that is not under test where a call takes two.
const ManagedBoolArgument kTrue{1};
// Function types and not pointer types, as Binding adds the pointer. This one is for instance
// setters, which receive the object ahead of the word; SetStatic below is for static ones.
typedef void SetFlag(ScriptingObjectPtr, ManagedBoolArgument);
typedef void SetStatic(ManagedBoolArgument);

// Objects of the graphics classes for the cases, made once per run of the table.
struct BoolScene
{
    BoolScene()
    {
        cameraObject = CreateGameObject("camera", {"Transform", "Camera"});
        camera = cameraObject->QueryComponent<Camera>();
        texture = static_cast<Texture2D*>(Object::CreateByClassID(ClassID(Texture2D)));
        texture->Reset();
        // No mip maps and a single image; a cubemap is initialised with 6 images instead.
        texture->InitTexture(4, 4, kTexFormatARGB32, 0, 1);
        renderTexture = static_cast<RenderTexture*>(Object::CreateByClassID(ClassID(RenderTexture)));
        renderTexture->Reset();
        renderTexture->CompleteLoad(4);
        material = Material::CreateMaterialFromText("Shader \"Test/Bools\" { SubShader { Pass { Color (1, 1, 1, 1) } } }", 0);
    }
    ~BoolScene()
    {
        DestroyGameObjectHierarchy(*cameraObject);
        DestroySingleObject(texture);
        DestroySingleObject(renderTexture);
        DestroySingleObject(material);
    }
    // A fresh readable 4 x 4 ARGB32 texture with mip maps, destroyed by the caller.
    static Texture2D* NewTexture()
    {
        Texture2D* made = static_cast<Texture2D*>(Object::CreateByClassID(ClassID(Texture2D)));
        made->Reset();
        // Mip maps are requested so that the Resize case can see them disappear.
        made->InitTexture(4, 4, kTexFormatARGB32, Texture2D::kMipmapMask, 1);
        return made;
    }
    GameObject* cameraObject;
    Camera* camera;
    Texture2D* texture;
    RenderTexture* renderTexture;
    Material* material;
};

// Builds one case for each Bool parameter of the graphics bindings. The cases hold the scene by
// reference, so it must outlive them. The order matters for calls with two flags: their positions
// must be added in ascending order, because the test compares them as lists.
std::vector<BoolCase> GraphicsBoolCases(BoolScene& scene)
{
    std::vector<BoolCase> cases;
    // Makes a case for a camera property with a native setter and getter. The name and the two
    // member pointers are copied into the case, since it runs long after this helper's parameters
    // are gone. For the word 0x100 the expected value is false, so the camera starts at true and
    // the binding has to bring it to false.
    auto cameraFlag = [&](const char* name, void (Camera::*set)(bool), bool (Camera::*get)() const) {
        cases.push_back({std::string("IlvarEngine.Camera::") + name, 0, [&scene, name, set, get](ManagedBoolArgument word, bool expected) {
                             (scene.camera->*set)(!expected);
                             Binding<SetFlag>(std::string("IlvarEngine.Camera::") + name)(GetManagedWrapper(scene.camera), word);
                             return std::optional<bool>((scene.camera->*get)());
                         }});
    };
    cameraFlag("set_orthographic", &Camera::SetOrthographic, &Camera::GetOrthographic);
    cameraFlag("set_hdr", &Camera::SetHDR, &Camera::GetHDR);
    cameraFlag("set_useOcclusionCulling", &Camera::SetUseOcclusionCulling, &Camera::GetUseOcclusionCulling);
    cameraFlag("set_layerCullSpherical", &Camera::SetLayerCullSpherical, &Camera::GetLayerCullSpherical);

    // Creation: the flags of a new texture.
    cases.push_back({"IlvarEngine.Texture2D::Internal_Create", 4, [](ManagedBoolArgument word, bool) {
                         // Starts from a managed object without a texture; Internal_Create makes
                         // the native one and links it, which is why it can be looked up from the
                         // wrapper afterwards. A new object has no earlier state, so no opposite
                         // needs setting.
                         ScriptingObjectPtr self = CreateManagedWrapperForClassID(ClassID(Texture2D));
                         Binding<void(ScriptingObjectPtr, int, int, int, ManagedBoolArgument, ManagedBoolArgument)>("IlvarEngine.Texture2D::Internal_Create")(
                             self, 4, 4, kTexFormatARGB32, word, kTrue);
                         Texture2D* made = ScriptingObjectToObject<Texture2D>(self);
                         // The answer is taken before the texture is destroyed, as the object is
                         // gone on the next line.
                         const bool mipMap = made->HasMipMap();
                         DestroySingleObject(made);
                         return std::optional<bool>(mipMap);
                     }});
    cases.push_back({"IlvarEngine.Texture2D::Internal_Create", 5, [](ManagedBoolArgument word, bool) {
                         ScriptingObjectPtr self = CreateManagedWrapperForClassID(ClassID(Texture2D));
                         Binding<void(ScriptingObjectPtr, int, int, int, ManagedBoolArgument, ManagedBoolArgument)>("IlvarEngine.Texture2D::Internal_Create")(
                             self, 4, 4, kTexFormatARGB32, kTrue, word);
                         Texture2D* made = ScriptingObjectToObject<Texture2D>(self);
                         // A stored colour space of 0 is how a texture created as linear shows
                         // itself.
                         const bool linear = made->GetStoredColorSpace() == 0;
                         DestroySingleObject(made);
                         return std::optional<bool>(linear);
                     }});
    cases.push_back({"IlvarEngine.Cubemap::Internal_Create", 3, [](ManagedBoolArgument word, bool) {
                         ScriptingObjectPtr self = CreateManagedWrapperForClassID(ClassID(Cubemap));
                         Binding<void(ScriptingObjectPtr, int, int, ManagedBoolArgument)>("IlvarEngine.Cubemap::Internal_Create")(self, 4, kTexFormatARGB32, word);
                         Cubemap* made = ScriptingObjectToObject<Cubemap>(self);
                         const bool mipMap = made->HasMipMap();
                         DestroySingleObject(made);
                         return std::optional<bool>(mipMap);
                     }});
    cases.push_back({"IlvarEngine.Texture3D::Internal_Create", 5, [](ManagedBoolArgument word, bool) {
                         ScriptingObjectPtr self = CreateManagedWrapperForClassID(ClassID(Texture3D));
                         Binding<void(ScriptingObjectPtr, int, int, int, int, ManagedBoolArgument)>("IlvarEngine.Texture3D::Internal_Create")(
                             self, 4, 4, 4, kTexFormatARGB32, word);
                         Texture3D* made = ScriptingObjectToObject<Texture3D>(self);
                         const bool mipMap = made->HasMipMap();
                         DestroySingleObject(made);
                         return std::optional<bool>(mipMap);
                     }});

    // Applies: the second flag drops the readable copy.
    typedef void Apply2(ScriptingObjectPtr, ManagedBoolArgument, ManagedBoolArgument);
    // Both classes take the same two flags, so one loop makes two cases for each, four in all.
    for (const char* name : {"IlvarEngine.Texture2D::Apply", "IlvarEngine.Cubemap::Apply"})
    {
        const bool cube = std::string(name).find("Cubemap") != std::string::npos;
        // The return type is spelled out because the branches give different pointer types; a
        // Cubemap is handed back as the Texture2D it derives from.
        auto make = [cube]() -> Texture2D* {
            if (!cube)
                return BoolScene::NewTexture();
            Cubemap* made = static_cast<Cubemap*>(Object::CreateByClassID(ClassID(Cubemap)));
            made->Reset();
            made->InitTexture(4, 4, kTexFormatARGB32, 0, 6);
            return made;
        };
        // The first flag leaves nothing to read back, so this case only proves that the call
        // accepts every word. The second flag is held at zero to keep the texture readable.
        cases.push_back({name, 0, [name, make](ManagedBoolArgument word, bool) {
                             Texture2D* made = make();
                             Binding<Apply2>(name)(GetManagedWrapper(made), word, ManagedBoolArgument{0});
                             DestroySingleObject(made);
                             return std::optional<bool>();
                         }});
        // Each run makes its own texture: once the readable copy is dropped, the same object could
        // not show the next word's effect.
        cases.push_back({name, 1, [name, make](ManagedBoolArgument word, bool) {
                             Texture2D* made = make();
                             Binding<Apply2>(name)(GetManagedWrapper(made), ManagedBoolArgument{0}, word);
                             const bool dropped = !made->IsReadable();
                             DestroySingleObject(made);
                             return std::optional<bool>(dropped);
                         }});
    }
    cases.push_back({"IlvarEngine.Texture3D::Apply", 0, [](ManagedBoolArgument word, bool) {
                         Texture3D* made = static_cast<Texture3D*>(Object::CreateByClassID(ClassID(Texture3D)));
                         made->Reset();
                         made->Init(4, 4, 4, kTexFormatARGB32, true);
                         Binding<void(ScriptingObjectPtr, ManagedBoolArgument)>("IlvarEngine.Texture3D::Apply")(GetManagedWrapper(made), word);
                         DestroySingleObject(made);
                         return std::optional<bool>();
                     }});
    cases.push_back({"IlvarEngine.Texture2D::Resize", 3, [](ManagedBoolArgument word, bool) {
                         // The texture starts with mip maps, so a word with a zero low byte has to
                         // remove them for the case to pass.
                         Texture2D* made = BoolScene::NewTexture();
                         Binding<ManagedBoolResult(ScriptingObjectPtr, int, int, int, ManagedBoolArgument)>("IlvarEngine.Texture2D::Resize")(
                             GetManagedWrapper(made), 8, 8, kTexFormatARGB32, word);
                         const bool mipMap = made->HasMipMap();
                         DestroySingleObject(made);
                         return std::optional<bool>(mipMap);
                     }});
    cases.push_back({"IlvarEngine.Texture2D::INTERNAL_CALL_Compress", 1, [&scene](ManagedBoolArgument word, bool) {
                         Binding<SetFlag>("IlvarEngine.Texture2D::INTERNAL_CALL_Compress")(GetManagedWrapper(scene.texture), word);
                         return std::optional<bool>();
                     }});
    cases.push_back({"IlvarEngine.Texture2D::INTERNAL_CALL_ReadPixels", 4, [&scene](ManagedBoolArgument word, bool) {
                         // The 2 x 2 source fits both the 64 x 64 screen and the 4 x 4 target.
                         const Rectf source(0, 0, 2, 2);
                         Binding<void(ScriptingObjectPtr, const Rectf*, int, int, ManagedBoolArgument)>("IlvarEngine.Texture2D::INTERNAL_CALL_ReadPixels")(
                             GetManagedWrapper(scene.texture), &source, 0, 0, word);
                         return std::optional<bool>();
                     }});
    cases.push_back({"IlvarEngine.Texture2D::PackTextures", 3, [&scene](ManagedBoolArgument word, bool) {
                         // A new atlas for each word, because a true flag leaves it unreadable for
                         // good.
                         Texture2D* atlas = BoolScene::NewTexture();
                         ScriptingArrayPtr sources = CreateManagedArray(GetScriptingManager().ClassIDToScriptingClass(ClassID(Texture2D)), 1);
                         SetScriptingArrayObject(sources, 0, GetManagedWrapper(scene.texture));
                         Binding<ScriptingArrayPtr(ScriptingObjectPtr, ScriptingArrayPtr, int, int, ManagedBoolArgument)>("IlvarEngine.Texture2D::PackTextures")(
                             GetManagedWrapper(atlas), sources, 0, 64, word);
                         const bool dropped = !atlas->IsReadable();
                         DestroySingleObject(atlas);
                         return std::optional<bool>(dropped);
                     }});

    cases.push_back({"IlvarEngine.Material::GetTag", 1, [&scene](ManagedBoolArgument word, bool) {
                         Binding<ScriptingStringPtr(ScriptingObjectPtr, ScriptingStringPtr, ManagedBoolArgument, ScriptingStringPtr)>("IlvarEngine.Material::GetTag")(
                             GetManagedWrapper(scene.material), CreateManagedString("RenderType"), word, CreateManagedString(""));
                         return std::optional<bool>();
                     }});

    // Quality settings: the expensive flag asks for a surface rebuild when anti-aliasing differs.
    auto expensive = [](const char* name, int from, int index) {
        // SetQualityLevel takes the level before the flag, so its flag is at position 1; the other
        // calls take the flag alone.
        return BoolCase{name, name == std::string("IlvarEngine.QualitySettings::SetQualityLevel") ? 1 : 0, [name, from, index](ManagedBoolArgument word, bool) {
                            // Goes to the starting level without the expensive changes, then
                            // discards any request counted so far, so that the count read at the
                            // end belongs to the call under test.
                            GetQualitySettings().SetQualityLevel(from, false);
                            Probe_TakeSurfaceRebuilds();
                            if (std::string(name) == "IlvarEngine.QualitySettings::SetQualityLevel")
                                Binding<void(int, ManagedBoolArgument)>(name)(index, word);
                            else
                                Binding<SetStatic>(name)(word);
                            return std::optional<bool>(Probe_TakeSurfaceRebuilds() != 0);
                        }};
    };
    // The default levels: 0 and 1 without anti-aliasing... level 4 has 2 samples, level 3 none.
    cases.push_back(expensive("IlvarEngine.QualitySettings::SetQualityLevel", 3, 4));
    // One step up from 3 reaches level 4, and the next case steps down from 4 to 3. Both cross the
    // same anti-aliasing difference as the first case, so a true flag must ask for a rebuild.
    cases.push_back(expensive("IlvarEngine.QualitySettings::IncreaseLevel", 3, 0));
    cases.push_back(expensive("IlvarEngine.QualitySettings::DecreaseLevel", 4, 0));
    cases.push_back({"IlvarEngine.QualitySettings::set_softVegetation", 0, [](ManagedBoolArgument word, bool expected) {
                         GetQualitySettings().SetSoftVegetation(!expected);
                         Binding<SetStatic>("IlvarEngine.QualitySettings::set_softVegetation")(word);
                         return std::optional<bool>(GetQualitySettings().GetCurrentLevelSettings().softVegetation);
                     }});
    // No scene render settings here: accepted, nothing to hold it.
    cases.push_back({"IlvarEngine.RenderSettings::set_fog", 0, [](ManagedBoolArgument word, bool) {
                         Binding<SetStatic>("IlvarEngine.RenderSettings::set_fog")(word);
                         return std::optional<bool>();
                     }});

    // Render textures, described (not created).
    auto rtFlag = [&](const char* name, std::function<void(RenderTexture&, bool)> set, std::function<bool(RenderTexture&)> get) {
        cases.push_back({std::string("IlvarEngine.RenderTexture::") + name, 0, [&scene, name, set, get](ManagedBoolArgument word, bool expected) {
                             set(*scene.renderTexture, !expected);
                             Binding<SetFlag>(std::string("IlvarEngine.RenderTexture::") + name)(GetManagedWrapper(scene.renderTexture), word);
                             return get ? std::optional<bool>(get(*scene.renderTexture)) : std::optional<bool>();
                         }});
    };
    // The device here has no mip-mapped render textures: the flag stays off.
    rtFlag("set_useMipMap", [](RenderTexture& t, bool v) { t.SetMipMap(v); }, nullptr);
    // Cubemap and volume are two values of one dimension setting, with plain 2D as the off state
    // of both. For a word of 0 the texture starts as a cubemap and must no longer be one
    // afterwards.
    rtFlag("set_isCubemap", [](RenderTexture& t, bool v) { t.SetDimension(v ? kTexDimCUBE : kTexDim2D); },
           [](RenderTexture& t) { return t.GetDimension() == kTexDimCUBE; });
    rtFlag("set_isVolume", [](RenderTexture& t, bool v) { t.SetDimension(v ? kTexDim3D : kTexDim2D); },
           [](RenderTexture& t) { return t.GetDimension() == kTexDim3D; });
    rtFlag("set_enableRandomWrite", [](RenderTexture& t, bool v) { t.SetEnableRandomWrite(v); },
           [](RenderTexture& t) { return t.GetEnableRandomWrite(); });
    // Has neither a state to prepare nor one to read back; the binding is only called.
    rtFlag("set_isPowerOfTwo", [](RenderTexture&, bool) {}, nullptr);
    // sRGB holds only in linear colour space.
    cases.push_back({"IlvarEngine.RenderTexture::Internal_SetSRGBReadWrite", 1, [&scene](ManagedBoolArgument word, bool expected) {
                         // Linear is active just for this case. The flag is read back before gamma
                         // returns, since it would not hold there.
                         SetActiveColorSpace(kLinearColorSpace);
                         scene.renderTexture->SetSRGB(!expected);
                         Binding<SetFlag>("IlvarEngine.RenderTexture::Internal_SetSRGBReadWrite")(GetManagedWrapper(scene.renderTexture), word);
                         const bool sRGB = scene.renderTexture->GetSRGB();
                         SetActiveColorSpace(kGammaColorSpace);
                         return std::optional<bool>(sRGB);
                     }});
    cases.push_back({"IlvarEngine.RenderTexture::set_enabled", 0, [](ManagedBoolArgument word, bool expected) {
                         RenderTexture::SetEnabled(!expected);
                         Binding<SetStatic>("IlvarEngine.RenderTexture::set_enabled")(word);
                         const bool enabled = RenderTexture::IsEnabled();
                         // This switch is static and covers all render textures, so it is turned
                         // on again for the cases that follow.
                         RenderTexture::SetEnabled(true);
                         return std::optional<bool>(enabled);
                     }});

    // The screen manager's flags.
    for (int bit : {1, 2, 4, 8})
    {
        // Indexed by the orientation's bit value, which leaves empty names at the indices that are
        // not single bits: 4 leads to landscape left, 8 to landscape right.
        static const char* const kNames[] = {"", "IlvarEngine.Screen::set_autorotateToPortrait", "IlvarEngine.Screen::set_autorotateToPortraitUpsideDown", "",
                                             "IlvarEngine.Screen::set_autorotateToLandscapeLeft", "", "", "",
                                             "IlvarEngine.Screen::set_autorotateToLandscapeRight"};
        const char* name = kNames[bit];
        cases.push_back({name, 0, [name, bit](ManagedBoolArgument word, bool expected) {
                             // Sets the opposite first, so the permission has to change for the
                             // case to pass.
                             GetScreenManager().SetAllowedAutorotation(bit, expected ? 0 : 1);
                             Binding<SetStatic>(name)(word);
                             return std::optional<bool>(GetScreenManager().GetAllowedAutorotation(bit));
                         }});
    }
    // The base screen manager keeps no cursor state and applies full screen at its next update.
    for (const char* name : {"IlvarEngine.Screen::set_showCursor", "IlvarEngine.Screen::set_lockCursor", "IlvarEngine.Screen::set_fullScreen"})
        cases.push_back({name, 0, [name](ManagedBoolArgument word, bool) {
                             Binding<SetStatic>(name)(word);
                             // Runs the update within the case, so a pending request is carried
                             // out here and not during a later case.
                             GetScreenManager().Update();
                             return std::optional<bool>();
                         }});
    cases.push_back({"IlvarEngine.Screen::SetResolution", 2, [](ManagedBoolArgument word, bool) {
                         // Asks for the size the fixture already has, so only the full-screen flag
                         // varies between words.
                         Binding<void(int, int, ManagedBoolArgument, int)>("IlvarEngine.Screen::SetResolution")(64, 64, word, 0);
                         GetScreenManager().Update();
                         return std::optional<bool>();
                     }});
    return cases;
}

// The classes whose bindings this suite covers.
bool IsGraphicsClass(const std::string& name)
{
    // Each prefix ends in the two colons, so that Texture does not also take in Texture2D, nor
    // Material take in MaterialPropertyBlock. Searching backwards from position 0 can match only
    // at the start of the name.
    for (const char* prefix : {"IlvarEngine.Camera::", "IlvarEngine.Light::", "IlvarEngine.Texture::", "IlvarEngine.Texture2D::", "IlvarEngine.Cubemap::",
                               "IlvarEngine.Texture3D::", "IlvarEngine.RenderSettings::", "IlvarEngine.QualitySettings::", "IlvarEngine.Shader::",
                               "IlvarEngine.Material::", "IlvarEngine.MaterialPropertyBlock::", "IlvarEngine.RenderTexture::", "IlvarEngine.Screen::",
                               "IlvarEngine.WebCamTexture::"})
        if (name.rfind(prefix, 0) == 0)
            return true;
    return false;
}

TEST_F(GraphicsAPI, EveryBoolParameterOfTheGraphicsBindingsReadsOnlyTheLowByteOfItsWord)
{
    // Declared ahead of the cases, which refer to it, and therefore destroyed after them.
    BoolScene scene;
    const std::vector<BoolCase> cases = GraphicsBoolCases(scene);
    std::map<std::string, std::vector<int>> covered;
    for (const BoolCase& c : cases)
        covered[c.name].push_back(c.position);
    // The other side of the comparison comes from the managed declarations themselves: every Bool
    // parameter of a graphics class whose call is bound.
    std::map<std::string, std::vector<int>> bound;
    for (const auto& [name, positions] : MonoTestHost::EngineInternalCallBoolParameters())
    {
        if (IsGraphicsClass(name) && BindingNamed(name) != nullptr)
            bound[name] = positions;
    }
    // Compares in both directions. A new Bool parameter without a case fails, and so does a case
    // whose name or position no longer matches a declaration.
    EXPECT_EQ(covered, bound);

    // Words where the low byte and the whole word disagree matter most: 0x100, 0xFFFFFF00 and
    // 0x80000000 are not zero but must read as false, and a binding that tested the full word
    // would take them as true. 0xABCDEF01 must read as true in spite of the bits above its low
    // byte.
    const unsigned int kWords[] = {0x00000000u, 0x00000001u, 0x000000FFu, 0x00000100u, 0xFFFFFF00u, 0xABCDEF01u, 0x80000000u};
    for (const BoolCase& c : cases)
    {
        // The shared scene passes from word to word, so a case has to prepare the state it depends
        // on each time it runs.
        for (unsigned int word : kWords)
        {
            const bool expected = (word & 0xFFu) != 0;
            const std::optional<bool> observed = c.run(ManagedBoolArgument{word}, expected);
            // Cases without an observable state are finished once the call has returned; the
            // others must show the value of the low byte.
            if (observed.has_value())
            {
                EXPECT_EQ(*observed, expected) << c.name << " parameter " << c.position << " word 0x" << std::hex << word;
            }
        }
    }
}
} // namespace
