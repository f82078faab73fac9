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
#include "Runtime/Graphics/ScreenManager.h"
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
#include <map>
#include <memory>
#include <string>

// TagManager.h names the layer count as Camera.h does.
void RegisterDefaultTagsAndLayers();

namespace
{
void SetRenderManagerWindowRect(int x, int y, int width, int height)
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->SetWindowRect(Rectf(float(x), float(y), float(width), float(height)));
}

// The window's size as the shell reports it: the screen manager and the render manager's window.
void Probe_SetScreenSize(int width, int height)
{
    GetScreenManager().SetPhysicalSize(width, height);
    SetRenderManagerWindowRect(0, 0, width, height);
}

// One update of the screen manager, as the frame loop runs it.
void Probe_UpdateScreen()
{
    GetScreenManager().Update();
}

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
void CountSurfaceRebuild()
{
    ++gSurfaceRebuilds;
}
int Probe_TakeSurfaceRebuilds()
{
    const int count = gSurfaceRebuilds;
    gSurfaceRebuilds = 0;
    return count;
}

int Probe_DeviceMaxQueuedFrames()
{
    return GetGfxDevice().GetMaxBufferedFrames();
}

void Probe_SetLinearColorSpace(ManagedBoolArgument linear)
{
    SetActiveColorSpace(IsManagedTrue(linear) ? kLinearColorSpace : kGammaColorSpace);
}

// The records of a property block (name, rows, cols, array size, first value; five per record)
// and its values.
const MaterialPropertyBlock& BlockOf(ScriptingObjectPtr managed)
{
    return (*reinterpret_cast<ScriptPropertyBlock**>(reinterpret_cast<char*>(managed) + kManagedObjectHeaderSize))->block;
}
ScriptingArrayPtr Probe_BlockRecords(ScriptingObjectPtr managed)
{
    const std::vector<MaterialPropertyBlock::Property>& records = BlockOf(managed).GetProperties();
    ScriptingArrayPtr array = CreateManagedArray(GetScriptingManager().GetCommonClass(kCommonSystemInt32), records.size() * 5);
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
ScriptingArrayPtr Probe_BlockValues(ScriptingObjectPtr managed)
{
    const std::vector<float>& values = BlockOf(managed).GetValues();
    ScriptingArrayPtr array = CreateManagedArray(GetScriptingManager().GetCommonClass(kCommonSystemSingle), values.size());
    if (!values.empty())
        std::memcpy(GetScriptingArrayStart(array, sizeof(float)), values.data(), values.size() * sizeof(float));
    return array;
}

// The value a material's live sheet holds for a vector or colour property (x), as drawing uses it.
float Probe_LiveVectorX(ScriptingObjectPtr material, ScriptingStringPtr name)
{
    FastPropertyName property;
    property.index = ManagedStringToPropertyName(&name);
    const Quorsel::PropertySheet& sheet = ScriptingObjectToReference<Material>(material).GetProperties();
    const auto found = sheet.GetVectorMap().find(property);
    return found != sheet.GetVectorMap().end() ? found->second.x : -1.0f;
}

// The host's cameras as the tests script them: frames of frameWidth x frameHeight pixels of one
// ARGB value.
class ScriptedCameras : public CameraCaptureBackend
{
public:
    class Session : public CameraCaptureSession
    {
    public:
        explicit Session(ScriptedCameras& owner) : m_Owner(owner) {}
        void Start() override {}
        void Pause() override {}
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
    std::unique_ptr<CameraCaptureSession> Open(const CameraDeviceInfo&, int, int, float) override { return std::make_unique<Session>(*this); }

    std::vector<CameraDeviceInfo> devices;
    int frameWidth = 4;
    int frameHeight = 2;
    uint32_t frameValue = 0;
};
ScriptedCameras gCameras;

// Cameras of these names (the first front-facing), delivering frames of one ARGB value.
void Probe_SetCameras(ScriptingArrayPtr names, int frameWidth, int frameHeight, int argb)
{
    gCameras.devices.clear();
    for (size_t i = 0; i < GetScriptingArrayLength(names); ++i)
        gCameras.devices.push_back(CameraDeviceInfo{ManagedStringToString(reinterpret_cast<ScriptingStringPtr>(GetScriptingArrayObject(names, i))),
                                                    i == 0 ? 1 : 0});
    gCameras.frameWidth = frameWidth;
    gCameras.frameHeight = frameHeight;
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
        const UInt32 triangles[6] = {0, 2, 1, 0, 3, 2};
        gQuad->SetIndices(triangles, 6, 0, kPrimitiveTriangles);
    }
    const std::string shader = Format("Shader \"Test/Quad\" { SubShader { Pass { Cull Off Color (%g, %g, %g, 1) } } }", color->r, color->g, color->b);
    Material* material = Material::CreateMaterialFromText(shader, 0);
    GameObject* gameObject = CreateGameObject("Quad", {"Transform", "MeshFilter", "MeshRenderer"});
    gQuadObjects.push_back(gameObject->GetInstanceID());
    Transform& transform = *gameObject->QueryComponent<Transform>();
    transform.SetPosition(*position);
    if (position->x != 0.0f)
        transform.SetRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), 1.5707963f));
    else if (position->y != 0.0f)
        transform.SetRotation(AxisAngleToQuaternion(Vector3f(1, 0, 0), 1.5707963f));
    transform.SetLocalScale(Vector3f(20, 20, 1));
    gameObject->QueryComponent<MeshFilter>()->SetSharedMesh(PPtr<Mesh>(gQuad));
    MeshRenderer& renderer = *gameObject->QueryComponent<MeshRenderer>();
    renderer.SetMaterialCount(1);
    renderer.SetMaterial(PPtr<Material>(material), 0);
}

void Probe_ClearQuads()
{
    for (SInt32 id : gQuadObjects)
        if (GameObject* gameObject = dynamic_cast<GameObject*>(Object::IDToPointer(id)))
            DestroyGameObjectHierarchy(*gameObject);
    gQuadObjects.clear();
}

const InternalCall kProbeCalls[] = {
    {"IlvarTests.Probe::INTERNAL_MakeQuad", InternalCallEntry(&Probe_MakeQuad)},
    {"IlvarTests.Probe::ClearQuads", InternalCallEntry(&Probe_ClearQuads)},
    {"IlvarTests.Probe::SetCameras", InternalCallEntry(&Probe_SetCameras)},
    {"IlvarTests.Probe::UpdateVideoTextures", InternalCallEntry(&Probe_UpdateVideoTextures)},
    {"IlvarTests.Probe::LiveVectorX", InternalCallEntry(&Probe_LiveVectorX)},
    {"IlvarTests.Probe::TakeSurfaceRebuilds", InternalCallEntry(&Probe_TakeSurfaceRebuilds)},
    {"IlvarTests.Probe::DeviceMaxQueuedFrames", InternalCallEntry(&Probe_DeviceMaxQueuedFrames)},
    {"IlvarTests.Probe::SetLinearColorSpace", InternalCallEntry(&Probe_SetLinearColorSpace)},
    {"IlvarTests.Probe::BlockRecords", InternalCallEntry(&Probe_BlockRecords)},
    {"IlvarTests.Probe::BlockValues", InternalCallEntry(&Probe_BlockValues)},
    {"IlvarTests.Probe::BeginFrame", InternalCallEntry(&Probe_BeginFrame)},
    {"IlvarTests.Probe::EndFrame", InternalCallEntry(&Probe_EndFrame)},
    {"IlvarTests.Probe::SetScreenReadAllowed", InternalCallEntry(&Probe_SetScreenReadAllowed)},
    {"IlvarTests.Probe::SetScreenSize", InternalCallEntry(&Probe_SetScreenSize)},
    {"IlvarTests.Probe::UpdateScreen", InternalCallEntry(&Probe_UpdateScreen)},
};

// The engine's classes with the mesh renderers.
void RegisterGraphicsAPITestClasses()
{
    RegisterEngineModuleClasses();
    RegisterMeshRendererClasses();
}

const bool kHostInstalled =
    (MonoTestHost::InstallEnvironment("IlvarGraphicsAPITests.dll", {InternalCallTable(kProbeCalls)}, &RegisterGraphicsAPITestClasses), true);

// A fresh device, render manager, quality settings (the six default levels) and screen manager of
// 64 x 64 for each group; the preferences live in a scratch folder.
class GraphicsAPI : public GLES20DeviceTest
{
protected:
    void SetUp() override
    {
        GLES20DeviceTest::SetUp();
        if (IsSkipped())
            return;
        char pattern[] = "/tmp/ilvar-gfxapi-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Folder = pattern;
        setenv("XDG_DATA_HOME", m_Folder.c_str(), 1);
        SetHostFolderRoot(m_Folder);
        UserDefaults::ResetStandard();
        QualitySettingsServices services;
        services.requestScreenResolution = &CountSurfaceRebuild;
        SetQualitySettingsServices(services);
        gSurfaceRebuilds = 0;
        InitializeQuorsel();
        RegisterDefaultTagsAndLayers();
        m_RenderManager = static_cast<RenderManager*>(Object::CreateByClassID(ClassID(RenderManager)));
        SetManagerSlot(ManagerContext::kRenderManager, m_RenderManager);
        m_Quality = static_cast<QualitySettings*>(Object::CreateByClassID(ClassID(QualitySettings)));
        m_Quality->Reset();
        SetManagerSlot(ManagerContext::kQualitySettings, m_Quality);
        CreateLightManager();
        CreateTempRenderTexturePool();
        gCameras.devices.clear();
        CameraCapture::SetBackend(&gCameras);
        CreateScreenManager();
        m_ScreenHooks.setWindowRect = &SetRenderManagerWindowRect;
        SetScreenManagerHooks(&m_ScreenHooks);
        Probe_SetScreenSize(64, 64);
    }
    void TearDown() override
    {
        if (!IsSkipped())
        {
            SetScreenManagerHooks(nullptr);
            ReleaseScreenManager();
            CameraCapture::SetBackend(nullptr);
            DestroyTempRenderTexturePool();
            DestroyLightManager();
            SetManagerSlot(ManagerContext::kQualitySettings, nullptr);
            DestroySingleObject(m_Quality);
            SetManagerSlot(ManagerContext::kRenderManager, nullptr);
            DestroySingleObject(m_RenderManager);
            CleanupQuorsel();
            SetActiveColorSpace(kGammaColorSpace);
            SetQualitySettingsServices(QualitySettingsServices());
            UserDefaults::ResetStandard();
            SetHostFolderRoot("");
            unsetenv("XDG_DATA_HOME");
            std::system(("rm -rf '" + m_Folder + "'").c_str());
        }
        GLES20DeviceTest::TearDown();
    }

    RenderManager* m_RenderManager = nullptr;
    QualitySettings* m_Quality = nullptr;
    ScreenManagerHooks m_ScreenHooks;
    std::string m_Folder;
};

TEST_F(GraphicsAPI, Cameras) { MonoTestHost::RunManagedTests("CameraTests"); }
TEST_F(GraphicsAPI, Lights) { MonoTestHost::RunManagedTests("LightTests"); }
TEST_F(GraphicsAPI, Textures) { MonoTestHost::RunManagedTests("TextureTests"); }
TEST_F(GraphicsAPI, Settings) { MonoTestHost::RunManagedTests("SettingsTests"); }
TEST_F(GraphicsAPI, Materials) { MonoTestHost::RunManagedTests("MaterialTests"); }
TEST_F(GraphicsAPI, RenderTexturesAndTheScreen) { MonoTestHost::RunManagedTests("RenderTextureTests"); }
TEST_F(GraphicsAPI, WebcamTextures) { MonoTestHost::RunManagedTests("WebCamTests"); }

// Records read and written in place by the bindings mirror the runtime's layout.
TEST(GraphicsAPIRecords, NativeMirrorsMatchTheManagedLayout)
{
    EXPECT_EQ(MonoTestHost::ManagedValueSize("WebCamDevice"), long(sizeof(ManagedWebCamDevice)));
    EXPECT_EQ(MonoTestHost::ManagedFieldOffset("WebCamDevice", "m_Name"), long(offsetof(ManagedWebCamDevice, name)));
    EXPECT_EQ(MonoTestHost::ManagedFieldOffset("WebCamDevice", "m_Flags"), long(offsetof(ManagedWebCamDevice, flags)));
    EXPECT_EQ(MonoTestHost::ManagedValueSize("RenderBuffer"), long(sizeof(ManagedRenderBuffer)));
    EXPECT_EQ(MonoTestHost::ManagedValueSize("Resolution"), long(sizeof(Resolution)));
    EXPECT_EQ(MonoTestHost::ManagedObjectFieldOffset("MaterialPropertyBlock", "m_Ptr"), long(kManagedObjectHeaderSize));
}

TEST(GraphicsAPIRegistration, EachClassDeclaresItsInternalCallsAndEachIsBoundOnce)
{
    std::map<std::string, int> bound;
    for (InternalCallTable table : GetAllInternalCallTables())
    {
        for (const InternalCall& call : table)
            ++bound[call.name];
    }
    const std::pair<const char*, size_t> kCounts[] = {{"Camera", 79}, {"Light", 31}, {"Texture", 18}, {"Texture2D", 18}, {"Cubemap", 8}, {"Texture3D", 6},
        {"RenderSettings", 20}, {"QualitySettings", 37}, {"Shader", 19}, {"Material", 29}, {"MaterialPropertyBlock", 7},
        {"RenderTexture", 38}, {"Screen", 24}, {"WebCamTexture", 19}};
    for (const auto& [className, count] : kCounts)
    {
        const std::vector<std::string> declared = MonoTestHost::ManagedInternalCallNames(className);
        EXPECT_EQ(declared.size(), count) << className;
        for (const std::string& name : declared)
            EXPECT_EQ(bound[name], 1) << name;
    }
}
} // namespace
