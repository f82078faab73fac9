// The graphics scripting API in the embedded runtime over real engine objects: cameras, lights,
// textures, settings, materials, render textures and the screen, on an OpenGL ES 2.0 device of
// Mesa's (64 x 64, headless), with player preferences in a scratch data folder.

#include "Platform/Defaults/UserDefaults.h"
#include "Platform/Folders/HostFolders.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Mono/ScriptModules.h"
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
#include "Runtime/Misc/EngineClasses.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/QuorselGlobals.h"
#include "Tests/Common/MonoTestHost.h"
#include "Tests/GfxDevice/GLTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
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

const InternalCall kProbeCalls[] = {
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

const bool kHostInstalled =
    (MonoTestHost::InstallEnvironment("IlvarGraphicsAPITests.dll", {InternalCallTable(kProbeCalls)}, &RegisterEngineModuleClasses), true);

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
        {"RenderTexture", 38}, {"Screen", 24}};
    for (const auto& [className, count] : kCounts)
    {
        const std::vector<std::string> declared = MonoTestHost::ManagedInternalCallNames(className);
        EXPECT_EQ(declared.size(), count) << className;
        for (const std::string& name : declared)
            EXPECT_EQ(bound[name], 1) << name;
    }
}
} // namespace
