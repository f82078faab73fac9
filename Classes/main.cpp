// Process entry of the player: ilvar-player [--data DIR] [--frames N] [--headless] [--window WxH]
//                                            [--log-file PATH] [--verbose] [--version] [--help]
#include "Classes/AppController.h"
#include "Classes/Ilvar/DisplayManager.h"
#include "Classes/PlayerEngine.h"
#include "Classes/ProcessGuards.h"
#include "Classes/ShellGlue.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/Services/AdBindings.h"
#include "Classes/Services/CameraBackend.h"
#include "Classes/Services/MoviePlayback.h"
#include "Runtime/Graphics/ImageDecoding.h"
#include "Runtime/Graphics/WebCamTexture.h"
#include "Classes/Services/GameCenterBindings.h"
#include "Classes/Services/ServiceScreenHost.h"
#include "Classes/UI/KeyboardBindings.h"
#include "Platform/AudioKit/AudioKit.h"
#include "Platform/Defaults/UserDefaults.h"
#include "Platform/DeviceQueries/DeviceQueries.h"
#include "Platform/Folders/HostFolders.h"
#include "Platform/Services/LocalGameCenter.h"
#include "Platform/Services/LocalGeneralPlugin.h"
#include "Platform/Services/ServiceMessages.h"
#include "Platform/Shell/MotionSensors.h"
#include "Platform/Shell/ShellPlatform.h"
#include "Runtime/Allocator/SystemHeap.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Filters/Misc/GUITexture.h"
#include "Runtime/IMGUI/TextMeshGenerator.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Dynamics/DynamicsModule.h"
#include "Runtime/Filters/Renderer/MeshRenderer.h"
#include "Runtime/Misc/PlayerStartup.h"
#include "Runtime/Misc/PluginMessageQueue.h"
#include "Runtime/Substance/SubstanceModule.h"
#include "Runtime/NavMesh/NavMeshModule.h"
#include "Runtime/Particles/ParticlesModule.h"
#include "Runtime/Terrain/TerrainModule.h"
#include "Runtime/Mono/ScriptModules.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/StartupShutdownPair.h"
#include "Runtime/Threads/Thread.h"

#include <cstdio>
#include <cstdlib>
#include <climits>
#include <cmath>
#include <clocale>
#include <cstring>
#include <malloc.h>
#include <string>
#include <unistd.h>

namespace
{
bool gHeadlessAudio = true;
// Start-up to the first frame fills some 32 MB of heap (the driver's shader compiles, physics
// pools, object tables); the reserve leaves twice as much again for loading.
const size_t kHeapReserveBytes = size_t(96) << 20;
const size_t kHeapPrefaultBytes = size_t(32) << 20;

struct PlayerArguments
{
    const char* dataFolder = nullptr;
    int frames = -1;
    bool headless = false;
    // The window's size in points; 0 for the game's shape at the display's scale.
    int windowWidth = 0;
    int windowHeight = 0;
    // The log file; empty for Player.log in the user's data folder.
    const char* logFile = nullptr;
    // Everything on the terminal, as in the log file.
    bool verbose = false;
    bool version = false;
    bool help = false;
    bool valid = true;
    // What made the arguments invalid (the first thing), said above the usage line.
    std::string problem;

    void Refuse(const std::string& why)
    {
        if (valid)
            problem = why;
        valid = false;
    }
};

const char kUsage[] = "usage: ilvar-player [--data DIR] [--frames N] [--headless] [--window WxH] [--log-file PATH] [--verbose] [--version] [--help]\n";

std::string AbsoluteFolder(const std::string& folder)
{
    if (IsAbsolutePath(folder))
        return folder;
    char current[PATH_MAX];
    if (getcwd(current, sizeof(current)) == nullptr)
        return folder;
    return AppendPathName(current, folder);
}

// A decimal count in 1..max covering the whole text up to `end` (or the text's end).
bool ParseSize(const char* text, const char* end, int max, int& value)
{
    if (text == end || *text < '0' || *text > '9')
        return false;
    long number = 0;
    for (const char* c = text; c != end && *c != '\0'; ++c)
    {
        if (*c < '0' || *c > '9')
            return false;
        number = number * 10 + (*c - '0');
        if (number > max)
            return false;
    }
    value = static_cast<int>(number);
    return value >= 1;
}

// "WxH" in points, each side 1 to 16384 (the largest window SDL's drivers take).
bool ParseWindowSize(const char* text, int& width, int& height)
{
    const char* separator = strchr(text, 'x');
    if (separator == nullptr)
        return false;
    return ParseSize(text, separator, 16384, width) && ParseSize(separator + 1, nullptr, 16384, height);
}

PlayerArguments ParseArguments(int argc, char** argv)
{
    PlayerArguments arguments;
    for (int i = 1; i < argc; ++i)
    {
        if (strcmp(argv[i], "--version") == 0)
            arguments.version = true;
        else if (strcmp(argv[i], "--help") == 0 || strcmp(argv[i], "-h") == 0)
            arguments.help = true;
        else if (strcmp(argv[i], "--headless") == 0)
            arguments.headless = true;
        else if (strcmp(argv[i], "--window") == 0 && i + 1 < argc)
        {
            if (!ParseWindowSize(argv[++i], arguments.windowWidth, arguments.windowHeight))
                arguments.Refuse(std::string("--window ") + argv[i] + ": not a size WxH in points, each side 1 to 16384");
        }
        else if (strcmp(argv[i], "--data") == 0 && i + 1 < argc)
            arguments.dataFolder = argv[++i];
        else if (strcmp(argv[i], "--log-file") == 0 && i + 1 < argc && argv[i + 1][0] != '\0')
            arguments.logFile = argv[++i];
        else if (strcmp(argv[i], "--verbose") == 0)
            arguments.verbose = true;
        else if (strcmp(argv[i], "--frames") == 0 && i + 1 < argc)
        {
            char* end = nullptr;
            long frames = strtol(argv[++i], &end, 10);
            if (end == argv[i] || *end != '\0' || frames < 0 || frames > 1000000000)
                arguments.Refuse(std::string("--frames ") + argv[i] + ": not a frame count 0 to 1000000000");
            else
                arguments.frames = static_cast<int>(frames);
        }
        else
        {
            bool valued = false;
            for (const char* option : {"--window", "--data", "--log-file", "--frames"})
                valued = valued || strcmp(argv[i], option) == 0;
            arguments.Refuse(std::string(argv[i]) + (valued ? ": a value is missing" : ": not an argument of the player"));
        }
    }
    return arguments;
}
} // namespace

// For scripts, through DllImport("__Internal") (the executable exports its symbols). The scripted
// mouse and the stepped clock serve headless play only: with a window they refuse.
extern "C" {
// 1 when the player runs headless.
__attribute__((visibility("default"))) int ilvar_ShellIsHeadless()
{
    return IsShellWindowed() ? 0 : 1;
}
// The mouse going down (phase 0), moving (1) or going up (2) at (x, y) screen pixels, origin at
// the bottom left, delivered with the next frame's events; 1 when it changed the touches.
__attribute__((visibility("default"))) int ilvar_PostScriptedTouch(int phase, float x, float y)
{
    if (IsShellWindowed())
        return 0;
    return PostScriptedPointer(phase, x, y) ? 1 : 0;
}
// The device's acceleration in g, as Input.acceleration reads it, from the next read on: the
// simulated sensor stops sampling, so that only the script moves it; 1 when it was taken.
__attribute__((visibility("default"))) int ilvar_PostScriptedAcceleration(float x, float y, float z)
{
    if (IsShellWindowed() || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
        return 0;
    SetSimulatedAccelerometerPaused(true);
    SetSimulatedAcceleration(x, y, z);
    AddAccelerationSample(x, y, z, SimulatedMotionClock());
    return 1;
}
// From now on real time moves by the capture interval at each frame and background loads complete
// at the frame after they were asked for (UseFrameSteppedRealtime); 1 when it does.
__attribute__((visibility("default"))) int ilvar_UseFrameSteppedRealtime()
{
    if (IsShellWindowed())
        return 0;
    return UseFrameSteppedRealtime() ? 1 : 0;
}
// 1 when the saved preferences could not be read at the start (the file and the previous one
// damaged) and the store began empty.
__attribute__((visibility("default"))) int ilvar_PreferencesLost()
{
    return UserDefaults::Standard().GetOrigin() == kUserDefaultsLost ? 1 : 0;
}
// The exit status (0 to 255) of the process when the script quits later; 1 when it was taken.
__attribute__((visibility("default"))) int ilvar_SetQuitExitStatus(int status)
{
    if (status < 0 || status > 255)
        return 0;
    SetQuitExitStatus(status);
    return 1;
}
}

int main(int argc, char** argv)
{
    PlayerArguments arguments = ParseArguments(argc, argv);
    if (arguments.version)
    {
        ConsolePrintf("ilvar-player %s\n", ILVAR_VERSION_STRING);
        return 0;
    }
    if (!arguments.valid)
    {
        fprintf(stderr, "ilvar-player: %s\n%s", arguments.problem.c_str(), kUsage);
        return 2;
    }
    if (arguments.help)
    {
        fputs(kUsage, stdout);
        return 0;
    }
    // The scripting runtime's collector marks on the collecting thread alone. Left to itself it
    // starts a marker thread per processor of the machine, and a collection with helpers keeps a
    // 64 KB mark stack on the collecting thread's own stack: a collection that the runtime's
    // allocations start while it unwinds a script's stack overflow (a recursion without end in
    // an Update) then overflows what is left of the stack, and the player crashes, about once in
    // 2,400 such overflows. The managed heaps of scripts are small, so a single marker costs
    // nothing measurable. The collector reads the count from the environment when the runtime
    // starts; one the user set stays. Set before any other thread exists (the driver reads the
    // environment as it loads).
    if (getenv("GC_MARKERS") == nullptr)
        setenv("GC_MARKERS", "1", 0);
    // A write past the file size limit fails as on a full disk, an uncaught exception (out of
    // memory) ends the process with one line.
    InstallProcessGuards();
    if (!EnsureFileDescriptors())
        return 1;
    // The whole log goes to the file (the run before's kept beside it); the terminal shows
    // warnings, errors and what scripts log, or everything with --verbose. Without a user data
    // folder (no absolute HOME nor XDG_DATA_HOME) there is no file to write but a named one.
    const std::string userData = GetUserDataFolder();
    const std::string logFile = arguments.logFile != nullptr ? AbsoluteFolder(arguments.logFile)
                                : userData.empty()           ? std::string()
                                                             : AppendPathName(userData, "Player.log");
    const bool logging = OpenConsoleLogFile(logFile);
    SetConsoleTerminalQuiet(!arguments.verbose && logging);
    if (logFile.empty())
        WarningString("There is no user data folder (HOME and XDG_DATA_HOME are unset or not absolute): everything is logged on the terminal");
    else if (!logging)
        WarningString("Could not open the log file " + logFile + ": everything is logged on the terminal");
    // Before the driver loads: it reads the environment then.
    KeepDriverCacheOffFullDisk();
    // Every thread allocates from the one heap whose reserve is backed and faulted in below. Heaps
    // of their own (the driver's threads, the job workers, the runtime's threads each make one)
    // would map, trim and fault in their pages one by one; on a virtual machine each of those maps
    // and trims also flushes the address translations of every core the process runs on, the
    // main thread's loading of the graphics driver included.
    mallopt(M_ARENA_MAX, 1);
    ReserveSystemHeap(kHeapReserveBytes, kHeapPrefaultBytes);
    // The environment's character set, as the C library and the scripting runtime read it: in a
    // UTF-8 environment the class library's console writes UTF-8, and sets itself up without the
    // encoding look-up by code page that an ASCII console adds to a script's first console line.
    // Only the character type: numbers, times and collation keep the "C" rules that the engine's
    // text formats and console lines are written in.
    // A language whose locale is not installed (LANG=de_DE.UTF-8 on a machine with only C.UTF-8)
    // still has a UTF-8 environment: the shell's dialogs draw their non-ASCII texts in it.
    if (setlocale(LC_CTYPE, "") == nullptr)
        setlocale(LC_CTYPE, "C.UTF-8");

    static const char* const kVersions[] = {"3.0", "3.1", "4.3", "5.0", "6.0"};
    for (int i = 0; i < 5; ++i)
        GetShellState().platformVersion[i] = CompareVersionStrings(GetSystemVersion(), kVersions[i]) >= 0;
    ConsolePrintf("\n");

    RuntimeStaticInitialize();
    SetCommandLine(argc, argv);
    RegisterAotModules();
    AddHostInternalCallTable(GetTouchScreenKeyboardBindings());
    AddHostInternalCallTable(GetiPhoneKeyboardBindings());
    AddHostInternalCallTable(GetGameCenterBindings());
    AddHostInternalCallTable(GetAdBindings());
    CameraCapture::SetBackend(&GetLocalCameraBackend());
    // The local service plugins answer scripts through the plugin message queue.
    SetServiceMessageSink(&SendMessageToManaged);
    // The general plugin holds the player paused while its modal screens are up.
    SetGeneralPluginPauseHook(&SetApplicationPaused);
    // Picked photos and resized images become JPEG files through the engine's image coder.
    SetGeneralPluginJPEGEncoder(&ScaleImageFileToJPEG);
    // The game's Game Center plugin holds the player paused while its screens are up.
    SetGameCenterPauseHook(&SetApplicationPaused);
    // Their alerts, Game Center screens and web pages are the shell's screens.
    InstallServiceScreenPresenter();
    // Movies' sound plays on the audio manager's system.
    SetMovieSoundSystem([]() -> AudioKitSystem* {
        AudioManager* audio = GetAudioManagerPtr();
        return audio != nullptr ? audio->GetSystem() : nullptr;
    });
    ConsolePrintf("-> registered mono modules %p\n", static_cast<const void*>(&GetAotModuleNames()));

    ShellPlatformOptions platform;
    platform.headless = ShouldRunHeadless(arguments.headless);
    platform.windowWidth = arguments.windowWidth;
    platform.windowHeight = arguments.windowHeight;
    // The driver loads while the engine starts, from the moment the scripting runtime's own threads
    // exist (made during the driver's load, each would wait for the whole of it); the graphics
    // device waits for it.
    platform.loadGLInBackground = true;
    platform.startGLLoadLater = true;
    SetScriptingRuntimeStartedCallback(&StartShellGLLoad);
    if (!OpenShellPlatform(platform))
    {
        ConsoleErrorPrintf("   gfx device intialization failed\n");
        CloseConsoleLogFile();
        return 1;
    }
    InstallShellHostHooks();
    InstallPlayerEngine();
    // Areas above the engine's own class list register their classes as modules.
    AddModuleClassRegistration(&RegisterDynamicsClasses);
    AddModuleClassRegistration(&RegisterMeshRendererClasses);
    AddModuleClassRegistration(&RegisterAudioClasses);
    AddModuleClassRegistration(&RegisterParticleClasses);
    AddModuleClassRegistration(&RegisterTerrainClasses);
    AddModuleClassRegistration(&RegisterTextRenderingClasses);
    AddModuleClassRegistration(&RegisterNavMeshClasses);
    AddModuleClassRegistration(&RegisterSubstanceClasses);
    InstallSubstanceServices();
    InstallPrimitiveHooks();
    InstallAudioPlayerServices();
    InstallTextMeshCacheServices();
    InstallGUITextureCursorDrawing();
    InstallGUILayerRendering();
    InstallParticlePlayerServices();
    // Headless, the mix goes to the no-sound output, or into the WAV file ILVAR_AUDIO_WAV names; in a
    // window to the sound device.
    gHeadlessAudio = platform.headless;
    AudioManager::SetMixerThreadEnabled(true);
    AudioManager::SetOutputFactory([]() -> std::unique_ptr<AudioKitOutput> {
        if (!gHeadlessAudio)
            return CreateAudioKitDeviceOutput();
        const char* wav = getenv("ILVAR_AUDIO_WAV");
        return wav != nullptr && wav[0] != '\0' ? CreateAudioKitWavFileOutput(wav) : CreateAudioKitNullOutput();
    });

    int status = 0;
    {
        AppController controller;
        controller.SetBundlePath(GetApplicationBundlePath());
        if (arguments.dataFolder != nullptr)
            controller.SetDataFolder(AbsoluteFolder(arguments.dataFolder));
        ApplicationOptions options;
        options.maxFrames = arguments.frames;
        status = RunApplication(controller, options);
    }
    KeyboardDelegate::Release();
    DisplayManager::Release();
    RemoveShellHostHooks();
    SetPlayerEngineHooks(nullptr);
    CloseShellPlatform();
    RuntimeStaticCleanup();
    CloseConsoleLogFile();
    return status;
}
