#pragma once
// The engine side of start-up and shut-down: the process-wide pre-start and its clean-up, the two
// phases of engine start around the creation of the graphics device, the loading and checking of
// the global managers from the main data file, the first scene, and the orderly quit with the
// destruction of every object. The host decides when each runs. Main thread only.

#include <string>
#include <vector>

class CompleteLoadQueue;
class HardwareStatisticsSender;

// Once per process (later calls do nothing until the clean-up): records the main thread, sets up
// the main thread's allocators, runs the registered start-up functions and registers the clean-up
// with atexit.
void RuntimeStaticInitialize();
// Once after each pre-start: the shut-down functions in reverse, the application path cleared, the
// queued frees replayed and the main thread's allocators torn down.
void RuntimeStaticCleanup();

// Start-up step 1: the scripting runtime over GetPlayerScriptingSearchPaths, with every internal
// call registered, and the player's scripting services installed (the collection after a level load,
// the runtime's shut-down at the end of a full PlayerCleanup, each frame's plugin messages). False
// when the runtime did not start.
// The runtime starts once per process: later calls only answer whether it runs.
bool PlayerInitScriptingRuntime(const std::string& managedFolder);
// Called by PlayerInitScriptingRuntime as soon as the runtime and the threads it starts with exist,
// before the engine's calls are registered and the class library's console is set up (null: nothing). The host starts what must not hold up the
// runtime's start here: the graphics driver's load holds the dynamic loader's lock throughout, and
// the runtime's thread creation would wait for it.
void SetScriptingRuntimeStartedCallback(void (*callback)());
// The installed class libraries (their root first, the assembly root), then the data folder's
// "Managed" folder, where the engine API and the game's assemblies lie.
std::vector<std::string> GetPlayerScriptingSearchPaths(const std::string& managedFolder);

// Phase 1, before the graphics device: checks for "mainData" in the data folder, creates the
// persistent manager, starts the object model, preloads the five global managers that the device
// set-up reads and loads the script manager ahead. False with one console line on failure.
bool PlayerInitEngineNoGraphics(const std::string& dataFolder, const std::string& bundlePath);
// The class registry, message handlers, manager table and start-up objects, once until the engine
// is cleaned up (later calls do nothing). Always true.
bool InitializeEngine();
// Slots 0, 1, 11, 6 and 12, in this order; the error text is empty on success.
std::string PreloadGlobalManagers(const char* path);
// The script manager of slot 5 (its assemblies loaded as it completes), when the slot holds one and
// the scripting runtime runs; nothing otherwise. The global managers' load finds it loaded.
void LoadScriptManagerAhead(const char* path);

// Phase 2, once the graphics device exists (or none could be made): the graphics start-up, the
// statistics report, then every global manager. False with one console line on failure.
bool PlayerInitEngineGraphics();
// Once per process: prints "Initialize engine version: ..." and starts the job scheduler, the
// shader globals and the classes' post-initialisation. Always true.
bool InitializeEngineGraphics();
// Loads, or creates with their defaults, the managers of slots 0-16 and checks them.
std::string PlayerLoadGlobalManagers(const char* path);
// Rebuilds slots 0-21 from the loaded managers; a global manager missing or present more than once
// is named in the error text (false then).
bool AssignGlobalManagers(std::string& error);
// Completes the queue's managers and rebuilds all 22 slots from the loaded managers, creating the
// missing ones.
void CollectManagers(CompleteLoadQueue& queue);
// Level 0 from "mainData", finished before it returns.
void LoadFirstScene();

// Orderly quit: false (and the player keeps running) when a script cancelled a quit that is not
// forced. fullCleanup also destroys every object and ends the engine's services.
bool PlayerCleanup(bool fullCleanup, bool forcedQuit);
// Sends OnApplicationQuit; false when a script cleared the quit request and the quit is not forced.
bool NotifyPlayerQuit(bool forced);
void CleanupEngine();
// Destroys objects in the engine's fixed order; with reloading, objects marked not to be unloaded
// stay (except scripts and bundles).
void CleanupAllObjects(bool reloading);

// The host's statistics sender, used once by PlayerInitEngineGraphics; null (the default) sends
// nothing. The sender must outlive the call.
void SetHardwareStatisticsSender(HardwareStatisticsSender* sender);

// The version line's text: the release followed by the revision in parentheses.
std::string GetEngineVersionString();
