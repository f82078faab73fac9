#include "Runtime/Misc/PlayerStartup.h"
#include "Runtime/Mono/MainThreadReleases.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHost.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/BaseVideoTexture.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/IMGUI/IMGUIScripting.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Misc/AssetBundleUtility.h"
#include "Runtime/Misc/BehaviourManager.h"
#include "Runtime/Misc/CachingManager.h"
#include "Runtime/Misc/EngineClasses.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/HardwareStatistics.h"
#include "Runtime/Misc/IlvarWebStream.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerServices.h"
#include "Runtime/Misc/UnloadUnusedAssets.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/PluginMessageQueue.h"
#include "Runtime/Misc/PreloadLevelOperation.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/RenderingServices.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Serialize/CompleteLoadQueue.h"
#include "Runtime/Serialize/EngineVersion.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/QuorselGlobals.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/PlayerPrefs.h"
#include "Runtime/Utilities/StartupShutdownPair.h"

#include <cstdlib>
#include <map>

#if !defined(ILVAR_MONO_ASSEMBLY_ROOT) || !defined(ILVAR_MONO_CLASS_LIBRARY_DIR) || !defined(ILVAR_MONO_CONFIG_DIR)
#error "ILVAR_MONO_ASSEMBLY_ROOT, ILVAR_MONO_CLASS_LIBRARY_DIR and ILVAR_MONO_CONFIG_DIR must name the runtime's folders"
#endif
#include <vector>

namespace
{
// The revision of this engine build, shown after the release in the version line.
const char kEngineRevision[] = "ilvar";
// Blocks of 7168 bytes cached per file read from disk.
const int kPlayerFileCacheBlocks = 2;
// The five managers the device set-up reads, in load order.
const int kPreloadedSlots[] = {
    ManagerContext::kPlayerSettings, ManagerContext::kInputManager, ManagerContext::kBuildSettings,
    ManagerContext::kRenderManager, ManagerContext::kQualitySettings,
};
// Objects carrying it are not unloaded by the clean-up of a reload.
const int kDontUnloadHideFlag = 4;

struct EngineState
{
    bool runtimeInitialized = false;
    bool engineInitialized = false;
    bool graphicsInitialized = false;
    // The runtime cannot start again once it was shut down.
    bool scriptingRuntimeStarted = false;
    PersistentManager* persistentManager = nullptr;
    HardwareStatisticsSender* statisticsSender = nullptr;
    void (*runtimeStarted)() = nullptr;
};

EngineState gEngine;

int SlotClassID(int slot)
{
    return GetManagerContext().m_ManagerClassIDs[slot];
}

// A manager made at run time in place of one the data does not hold.
Object* CreateDefaultManager(int classID)
{
    Object* manager = Object::CreateByClassID(classID);
    if (manager == nullptr)
        return nullptr;
    manager->Reset();
    manager->CompleteLoad(0);
    manager->SetName(Object::ClassIDToString(classID).c_str());
    return manager;
}

std::vector<SInt32> LiveObjectIDs(int classID)
{
    std::vector<SInt32> instanceIDs;
    Object::FindAllDerivedObjectIDs(classID, &instanceIDs, true);
    return instanceIDs;
}

void DestroyGameObjects(bool onlyUnmarked)
{
    for (SInt32 instanceID : LiveObjectIDs(ClassID(GameObject)))
    {
        Object* gameObject = Object::IDToPointer(instanceID);
        if (gameObject == nullptr || gameObject->IsPersistent())
            continue;
        if (onlyUnmarked && (gameObject->GetHideFlags() & kDontUnloadHideFlag) != 0)
            continue;
        DestroyObjectChecked(gameObject);
    }
}

bool StaysWhenReloading(Object& object)
{
    if ((object.GetHideFlags() & kDontUnloadHideFlag) == 0)
        return false;
    const int classID = object.GetClassID();
    return classID != ClassID(MonoBehaviour) && classID != ClassID(MonoScript) && classID != ClassID(AssetBundle);
}

// What the clean-up deletes besides game objects. An asset bundle, which a script may not destroy,
// goes the way its unload takes it (its loaded assets are deleted on their own): a bundle still
// loaded at the quit is no error of the script's.
void DeleteObject(Object& object)
{
    if (object.GetClassID() == ClassID(AssetBundle))
        UnloadAssetBundle(static_cast<AssetBundle&>(object), false);
    else
        DestroyObjectChecked(&object);
}

// Game objects first (with their hierarchies and components), then everything else the filter
// accepts; managers are left to their own pass.
template<class Filter>
void DeleteNonManagers(Filter accept)
{
    for (SInt32 instanceID : LiveObjectIDs(ClassID(GameObject)))
    {
        Object* gameObject = Object::IDToPointer(instanceID);
        if (gameObject != nullptr && accept(*gameObject))
            DestroyObjectChecked(gameObject);
    }
    for (SInt32 instanceID : LiveObjectIDs(ClassID(Object)))
    {
        Object* object = Object::IDToPointer(instanceID);
        if (object != nullptr && !Object::IsDerivedFrom(object->GetClassID(), ClassID(GameManager)) && accept(*object))
            DeleteObject(*object);
    }
}
} // namespace

void RuntimeStaticInitialize()
{
    if (gEngine.runtimeInitialized)
        return;
    gEngine.runtimeInitialized = true;
    Thread::SetMainThread();
    GetMemoryManager().ThreadInitialize();
    RunStartupFunctions();
    static bool registeredExit = false;
    if (!registeredExit)
    {
        registeredExit = true;
        std::atexit(&RuntimeStaticCleanup);
    }
}

void RuntimeStaticCleanup()
{
    if (!gEngine.runtimeInitialized)
        return;
    gEngine.runtimeInitialized = false;
    RunShutdownFunctions();
    ClearBaseFolder();
    GetMemoryManager().ReleaseFreeQueue();
    GetMemoryManager().ThreadCleanup();
}

std::vector<std::string> GetPlayerScriptingSearchPaths(const std::string& managedFolder)
{
    return {ILVAR_MONO_ASSEMBLY_ROOT, ILVAR_MONO_CLASS_LIBRARY_DIR, managedFolder};
}

void SetScriptingRuntimeStartedCallback(void (*callback)())
{
    gEngine.runtimeStarted = callback;
}

bool PlayerInitScriptingRuntime(const std::string& managedFolder)
{
    if (!IsMonoRuntimeRunning())
    {
        if (gEngine.scriptingRuntimeStarted)
            return false;
        gEngine.scriptingRuntimeStarted = true;
        if (!InitializeMonoRuntime(GetPlayerScriptingSearchPaths(managedFolder), ILVAR_MONO_CONFIG_DIR, gEngine.runtimeStarted))
            return false;
        // With a log file the engine's console writer takes over the class library's console once
        // the engine assembly is loaded, after the graphics device; the console's own setting up
        // (some 20 ms of compiling the class library's code, this runtime having no ahead-of-time
        // code) is done now, while the graphics driver is loading on its own thread.
        if (!GetConsoleLogPath().empty())
            PrepareClassLibraryConsole();
        // So is the text of numbers, which the first frame's scripts and labels print.
        PrepareClassLibraryNumberText();
    }
    PlayerServices services = GetPlayerServices();
    services.shutdownScriptingRuntime = &CleanupMonoRuntime;
    services.collectScriptingGarbage = &CollectAllGarbage;
    services.runScriptingMainThreadReleases = &RunQueuedMainThreadReleases;
    services.flushPluginMessages = &FlushPluginMessages;
    services.dispatchMouseEvents = &SendScriptMouseEvents;
    services.unloadUnusedAssets = &UnloadUnusedAssets;
    SetPlayerServices(services);
    return true;
}

bool PlayerInitEngineNoGraphics(const std::string& dataFolder, const std::string& bundlePath)
{
    if (!IsFileCreated(AppendPathName(dataFolder, "mainData")))
    {
        ConsoleErrorPrintf("No mainData file was found, quitting player!\n");
        return false;
    }
    gEngine.persistentManager = new PathNamePersistentManager(kPlayerFileCacheBlocks);
    SetApplicationDataPath(dataFolder);
    // The data builder puts the built-in resources beside the data, under "Library".
    gEngine.persistentManager->SetPathRemap(kBuiltinResourcesPath, AppendPathName(dataFolder, "Library/ilvar default resources"));
    (void)bundlePath;

    if (!InitializeEngine())
    {
        ConsolePrintf("PlayerInitEngineNoGraphics: InitializeEngine failed\n");
        return false;
    }
    const std::string error = PreloadGlobalManagers("mainData");
    if (!error.empty())
    {
        ConsolePrintf("PlayerInitEngineNoGraphics settings: %s\n", error.c_str());
        return false;
    }
    LoadScriptManagerAhead("mainData");
    return true;
}

void LoadScriptManagerAhead(const char* path)
{
    // The script manager, and with it the script assemblies (read, checked, loaded, their classes
    // looked up), loads while the graphics driver is still loading on its own thread: nothing in
    // it needs the device. The global managers' load takes it as loaded; a slot holding something
    // else, or a damaged manager, is left to that load, which reports or replaces it.
    const int slot = ManagerContext::kMonoManager;
    const int expected = SlotClassID(slot);
    if (expected == -1 || !IsMonoRuntimeRunning())
        return;
    PersistentManager& persistentManager = GetPersistentManager();
    const int fileClassID = persistentManager.GetClassIDInFile(path, slot + 1);
    if (fileClassID == -1 || !Object::IsDerivedFrom(fileClassID, expected))
        return;
    InstanceIDToObject(persistentManager.GetInstanceID(path, slot + 1));
}

bool InitializeEngine()
{
    // The class registry is built once: a host that started the object model for its own use
    // (writing data) keeps it.
    if (gEngine.engineInitialized)
        return true;
    gEngine.engineInitialized = true;
    Thread::SetMainThread();
    RegisterBehaviourManagerCallbacks();
    AddEngineClassRegistration();
    RegisterAllClasses();
    InitializeAllClasses();
    GameObject::InitializeMessageHandlers();
    InitializeManagerContext();
    // The graphics step makes the built-in error shader right after starting the shader runtime;
    // each frame updates the web streams and ages out temporary render textures; a level load drops
    // every render texture's surfaces.
    PlayerServices installed = GetPlayerServices();
    installed.createDefaultShader = [] { Shader::GetDefault(); };
    installed.registerBuiltinResources = [] {
        if (!GetResourceManager().IsInitialized())
            InitializeBuiltinResources();
    };
    if (installed.updateWebStreams == nullptr)
        installed.updateWebStreams = &UpdateAllWebStreams;
    installed.updateTemporaryRenderTextures = [] {
        if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
            pool->Update();
    };
    installed.releaseRenderTextures = [] { RenderTexture::ReleaseAll(); };
    installed.updateVideoTextures = &BaseVideoTexture::UpdateVideoTextures;
    installed.videoTexturesLevelChanged = &BaseVideoTexture::PauseVideoTextures;
    installed.stopVideoTextures = &BaseVideoTexture::StopVideoTextures;
    InstallRenderingServices(installed);
    InstallIMGUIServices(installed);
    InstallAnimationServices(installed);
    installed.updateNavigation = [] {
        if (INavMeshManager* manager = GetINavMeshManager())
            manager->Update();
    };
    SetPlayerServices(installed);
    SetBuiltinResourceFinder([](int classID, const std::string& name) {
        return ResourceManager::GetBuiltinResource(GetResourceManager(), classID, name);
    });
    CreateTempRenderTexturePool();
    const PlayerServices& services = GetPlayerServices();
    CallService(services.createScreenManager);
    CallService(services.createGUIManager);
    CallInitializeClass();
    return true;
}

std::string PreloadGlobalManagers(const char* path)
{
    PersistentManager& persistentManager = GetPersistentManager();
    for (int slot : kPreloadedSlots)
    {
        Object* manager = InstanceIDToObject(persistentManager.GetInstanceID(path, slot + 1));
        const int expected = SlotClassID(slot);
        // A damaged manager (reported as it was read) is replaced by one with its defaults, as a
        // manager that the data does not hold would be.
        if (manager == nullptr && expected != -1 && persistentManager.IsDamagedObject(path, slot + 1))
            manager = CreateDefaultManager(expected);
        // A manager of another class never enters the slot: its readers take the slot's class.
        if (manager == nullptr || expected == -1 || !Object::IsDerivedFrom(manager->GetClassID(), expected))
        {
            SetManagerSlot(slot, nullptr);
            return Format("Could not preload global game manager #%i", slot);
        }
        SetManagerSlot(slot, manager);
    }
    return std::string();
}

bool PlayerInitEngineGraphics()
{
    if (!InitializeEngineGraphics())
    {
        ConsolePrintf("PlayerInitEngineGraphics: InitializeEngineGraphics failed\n");
        return false;
    }
    if (gEngine.statisticsSender != nullptr)
    {
        const PlayerServices& services = GetPlayerServices();
        const int width = services.getScreenWidth != nullptr ? services.getScreenWidth() : GetHostSurfaceWidth();
        const int height = services.getScreenHeight != nullptr ? services.getScreenHeight() : GetHostSurfaceHeight();
        SendHardwareStatistics(*gEngine.statisticsSender, GetBuildHardwareStatisticsConfig(), unsigned(width), unsigned(height));
    }
    const std::string error = PlayerLoadGlobalManagers("mainData");
    if (!error.empty())
    {
        ConsolePrintf("PlayerInitEngineGraphics: %s\n", error.c_str());
        return false;
    }
    // Without the engine's script assembly, when the data names one, no script can run: the player
    // stops before the first scene. Data without scripts (no assembly list) runs without it.
    MonoManager* scripting = IsMonoRuntimeRunning() ? GetMonoManagerPtr() : nullptr;
    if (scripting != nullptr && !scripting->GetAssemblyNames().empty() && scripting->GetEngineImage() == nullptr)
    {
        ErrorString("The engine's script assembly \"" + scripting->GetAssemblyPath(kEngineAssemblyIndex) +
                    "\" did not load: the player cannot run scripts without it and stops");
        return false;
    }
    return true;
}

std::string GetEngineVersionString()
{
    return Format("%s (%s)", kIlvarReleaseString, kEngineRevision);
}

bool InitializeEngineGraphics()
{
    if (gEngine.graphicsInitialized)
        return true;
    ConsolePrintf("Initialize engine version: %s\n", GetEngineVersionString().c_str());
    CreateJobScheduler();
    InitializeQuorsel();
    CallPostInitializeClass();
    GameObject::InitializeMessageIdentifiers();
    const PlayerServices& services = GetPlayerServices();
    CallService(services.registerBuiltinResources);
    CallService(services.createDefaultShader);
    gEngine.graphicsInitialized = true;
    return true;
}

std::string PlayerLoadGlobalManagers(const char* path)
{
    PersistentManager& persistentManager = GetPersistentManager();
    for (int slot = 0; slot < ManagerContext::kGlobalManagerCount; ++slot)
    {
        const int expected = SlotClassID(slot);
        if (expected == -1)
        {
            SetManagerSlot(slot, nullptr);
            continue;
        }
        // A damaged manager (reported as it was read, here or by the preload) is replaced by one with
        // its defaults; the default made in place of a damaged preloaded manager stays.
        auto replaceDamaged = [&]() {
            Object* preloaded = GetManagerSlot(slot);
            const bool keep = preloaded != nullptr && Object::IsDerivedFrom(preloaded->GetClassID(), expected);
            SetManagerSlot(slot, keep ? preloaded : CreateDefaultManager(expected));
        };
        const int fileClassID = persistentManager.GetClassIDInFile(path, slot + 1);
        if (fileClassID != -1 && Object::IsDerivedFrom(fileClassID, ClassID(GlobalGameManager)))
        {
            Object* manager = InstanceIDToObject(persistentManager.GetInstanceID(path, slot + 1));
            if (manager == nullptr && persistentManager.IsDamagedObject(path, slot + 1))
            {
                replaceDamaged();
                continue;
            }
            if (manager == nullptr || !Object::IsDerivedFrom(manager->GetClassID(), expected))
                return Format("Could not load global game manager #%i\n", slot);
            SetManagerSlot(slot, manager);
            continue;
        }
        if (persistentManager.IsDamagedObject(path, slot + 1))
            replaceDamaged();
        else
            SetManagerSlot(slot, CreateDefaultManager(expected));
    }
    std::string error;
    if (!AssignGlobalManagers(error))
        return Format("PlayerLoadGlobalManagers: %s\n", error.c_str());
    persistentManager.ReserveStartupInstanceIDs();
    return std::string();
}

bool AssignGlobalManagers(std::string& error)
{
    std::vector<Object*> managers;
    Object::FindAllDerivedObjects(ClassID(GameManager), &managers, true);
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
    {
        SetManagerSlot(slot, nullptr);
        const int expected = SlotClassID(slot);
        if (expected == -1)
            continue;
        Object* found = nullptr;
        int count = 0;
        for (Object* manager : managers)
        {
            if (!Object::IsDerivedFrom(manager->GetClassID(), expected))
                continue;
            if (count++ == 0)
                found = manager;
        }
        if (count == 1)
            SetManagerSlot(slot, found);
        else if (slot < ManagerContext::kGlobalManagerCount && count == 0)
            error += std::string(" Missing ") + GetManagerSlotClassName(slot);
        else if (slot < ManagerContext::kGlobalManagerCount)
            error += std::string(" Too many instances of ") + GetManagerSlotClassName(slot);
    }
    return error.empty();
}

void CollectManagers(CompleteLoadQueue& queue)
{
    queue.SortAndRunBucket(CompleteLoadQueue::kManagerBucket, 3);
    queue.ClearBucket(CompleteLoadQueue::kManagerBucket);

    std::vector<Object*> managers;
    Object::FindAllDerivedObjects(ClassID(GameManager), &managers, true);
    std::map<int, std::vector<Object*>> byClass;
    for (Object* manager : managers)
        byClass[manager->GetClassID()].push_back(manager);

    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
    {
        const int expected = SlotClassID(slot);
        if (expected == -1)
        {
            SetManagerSlot(slot, nullptr);
            continue;
        }
        const std::vector<Object*>& loaded = byClass[expected];
        if (loaded.size() > 1)
            ErrorString(std::string("Multiple managers are loaded of type: ") + Object::ClassIDToString(expected));
        SetManagerSlot(slot, !loaded.empty() ? loaded.front() : CreateDefaultManager(expected));
    }
}

void LoadFirstScene()
{
    ClearObjectsKeptOnLoad();
    SetLoadedLevel(0);
    CompleteLoadQueue queue;
    CollectManagers(queue);
    PreloadLevelOperation* operation =
        PreloadLevelOperation::Create("mainData", "sharedassets0.assets", 0, PreloadLevelOperation::kLoadMainData, true);
    GetPreloadManager().FinishAllOperations();
    operation->Release();
    if (TimeManager* time = GetTimeManagerPtr())
        time->ResetTime();
}

bool PlayerCleanup(bool fullCleanup, bool forcedQuit)
{
    SetPlayerPauseState(kPlayerPaused);
    if (!NotifyPlayerQuit(forcedQuit))
    {
        SetPlayerPauseState(kPlayerRunning);
        return false;
    }
    CleanupPreloadManager();
    // Its scan thread ends before the engine goes.
    CleanupCachingManager();
    PlayerPrefs::Sync();
    const PlayerServices& services = GetPlayerServices();
    if (fullCleanup)
    {
        CleanupEngine();
        CallService(services.shutdownScriptingRuntime);
    }
    CallService(services.shutdownTouchInput);
    delete gEngine.persistentManager;
    gEngine.persistentManager = nullptr;
    return true;
}

bool NotifyPlayerQuit(bool forced)
{
    if (GetPlayerSettingsIfLoaded() == nullptr)
        return true;
    InputManager* input = GetInputManagerPtr();
    if (input != nullptr)
        input->QuitApplication();
    BroadcastToAllGameObjects(kOnApplicationQuit);
    if (!forced && input != nullptr && !input->ShouldQuit())
        return false;

    const PlayerServices& services = GetPlayerServices();
    CallService(services.stopVideoTextures);
    if (GameManager* network = static_cast<GameManager*>(GetManagerSlot(ManagerContext::kNetworkManager)))
        network->ApplicationQuit();
    if (GameManager* masterServer = static_cast<GameManager*>(GetManagerSlot(ManagerContext::kMasterServerInterface)))
        masterServer->ApplicationQuit();
    CallService(services.setShowCursor, true);
    CallService(services.setCursorInsideWindow, false);
    CallService(services.setLockCursor, false);
    CallService(services.setAllowCursorLock, false);
    StopPreloadManager();
    return true;
}

void CleanupEngine()
{
    if (IsGfxDevice())
        GetGfxDevice().FinishRendering();
    const PlayerServices& services = GetPlayerServices();
    CallService(services.destroyTextMeshes);
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->ReleaseAll();
    DestroyTempRenderTexturePool();
    RenderTexture::ReleaseAll();
    CleanupBuiltinTextures();
    CleanupAllObjects(false);
    // The class clean-ups free the native message handlers with GameObject's.
    CleanupAllClasses();
    CleanupQuorsel();
    CallService(services.destroyGUIManager);
    DestroyJobScheduler();
    CallService(services.destroySoftwareCursorState);
    CallService(services.destroyScreenManager);
    SetLogCallback(nullptr, false);
    gEngine.graphicsInitialized = false;
    gEngine.engineInitialized = false;
}

void CleanupAllObjects(bool reloading)
{
    DestroyGameObjects(true);
    DestroyGameObjects(false);

    // The loading thread is stopped by now, so no object is being created meanwhile: the destroys
    // below take the object mutex themselves, after the persistent manager's lock, in lock order.
    CallService(GetPlayerServices().destroyTextMeshes);

    DeleteNonManagers([](Object& object) { return (object.GetHideFlags() & kDontUnloadHideFlag) == 0; });
    DeleteNonManagers([reloading](Object& object) { return !(reloading && StaysWhenReloading(object)); });

    for (int slot = ManagerContext::kManagerCount - 1; slot >= 1; --slot)
    {
        Object* manager = GetManagerSlot(slot);
        if (manager == nullptr)
            continue;
        DetachObjectFromFile(manager->GetInstanceID(), false);
        DestroySingleObject(manager);
        SetManagerSlot(slot, nullptr);
    }

    for (SInt32 instanceID : LiveObjectIDs(ClassID(Object)))
    {
        Object* object = Object::IDToPointer(instanceID);
        if (object != nullptr && !(reloading && (object->GetHideFlags() & kDontUnloadHideFlag) != 0))
            DeleteObject(*object);
    }
    CallService(GetPlayerServices().waitForScreenshot);
}

void SetHardwareStatisticsSender(HardwareStatisticsSender* sender)
{
    gEngine.statisticsSender = sender;
}
