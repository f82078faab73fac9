#pragma once
// What the player's start-up, frame and shut-down ask of subsystems that hang below it but are
// installed separately: the screen and cursor, the immediate-mode GUI, cameras, particles,
// animation, audio, text meshes, video textures, plugin messages, web streams and the scripting
// runtime. Each entry stays null (its step does nothing) until its subsystem installs it; a
// subsystem installs its entries once at start-up, before the engine starts. Main thread only.

class Object;

struct PlayerServices
{
    // ---- Start-up and shut-down ----
    // Screen manager and immediate-mode GUI manager, made by InitializeEngine.
    void (*createScreenManager)() = nullptr;
    void (*destroyScreenManager)() = nullptr;
    void (*createGUIManager)() = nullptr;
    void (*destroyGUIManager)() = nullptr;
    // The built-in resources file's table and the default shader, made by the graphics start-up.
    void (*registerBuiltinResources)() = nullptr;
    void (*createDefaultShader)() = nullptr;
    // Every cached text mesh, destroyed at clean-up and after a single level load.
    void (*destroyTextMeshes)() = nullptr;
    void (*destroySoftwareCursorState)() = nullptr;
    // Video textures: stopped on quit, told of a level change.
    void (*stopVideoTextures)() = nullptr;
    void (*videoTexturesLevelChanged)() = nullptr;
    // Touch slots and the acceleration queue; device orientation notifications stop.
    void (*shutdownTouchInput)() = nullptr;
    // Blocks until a pending screenshot file is written.
    void (*waitForScreenshot)() = nullptr;
    void (*shutdownScriptingRuntime)() = nullptr;
    void (*collectScriptingGarbage)() = nullptr;
    // Runs the releases that script finalizers queued for the main thread; once per frame.
    void (*runScriptingMainThreadReleases)() = nullptr;
    // Hides the on-screen keyboard when it is shown.
    void (*hideKeyboard)() = nullptr;

    // ---- Level loads ----
    // The renderer scene's culling state, flushed before a scene is destroyed.
    void (*flushRendererSceneCulling)() = nullptr;
    // Assets no live object uses any longer, after a single load.
    void (*unloadUnusedAssets)() = nullptr;
    // The screen becomes the render target and every render texture drops its device surfaces.
    void (*releaseRenderTextures)() = nullptr;
    // Merges the lightmaps of an additively loaded LightmapSettings into the current one; the loaded
    // object is destroyed afterwards.
    void (*mergeLightmapSettings)(Object* loaded) = nullptr;

    // ---- Screen manager ----
    int (*getScreenWidth)() = nullptr;
    int (*getScreenHeight)() = nullptr;
    void (*setCursorInsideWindow)(bool inside) = nullptr;
    void (*setAllowCursorLock)(bool allow) = nullptr;
    void (*setShowCursor)(bool show) = nullptr;
    void (*setLockCursor)(bool lock) = nullptr;
    // Applies pending resolution and full-screen requests at the end of the frame.
    void (*updateScreen)() = nullptr;

    // ---- The frame, in the order the frame loop calls them ----
    void (*updateProceduralMaterials)() = nullptr;
    // Web and cached download streams.
    void (*updateWebStreams)() = nullptr;
    void (*ageRendererSceneVisibility)() = nullptr;
    // Releases temporary render textures idle for more than 15 frames.
    void (*updateTemporaryRenderTextures)() = nullptr;
    // Releases cached text meshes unused for more than 5 frames.
    void (*releaseUnusedTextMeshes)() = nullptr;
    void (*audioFixedUpdate)() = nullptr;
    // The animator manager's two updates of a fixed step (pass 0 and 1) and of a frame; null while
    // no animator manager exists.
    void (*animatorFixedUpdate)(int pass) = nullptr;
    void (*animatorUpdate)(int pass) = nullptr;
    void (*animationUpdate)() = nullptr;
    // Queued GUI input events (OnGUI), and whether the GUI used the mouse this frame.
    void (*processGUIEvents)() = nullptr;
    bool (*didGUIUseMouse)() = nullptr;
    // The scripts' mouse messages: (GUI used the mouse, 1: pass over cameras rendering into a
    // texture).
    void (*dispatchMouseEvents)(int guiUsedMouse, int skipRenderTextureCameras) = nullptr;
    void (*updateNavigation)() = nullptr;
    // Particle systems begin (time step in seconds) and end their frame update; the renderers
    // update after the end.
    void (*beginParticleSystems)(float deltaTime) = nullptr;
    void (*endParticleSystems)() = nullptr;
    void (*updateAllRenderers)() = nullptr;
    void (*audioUpdate)() = nullptr;
    void (*updateLegacyParticles)(float deltaTime) = nullptr;
    void (*updateSkinnedMeshes)() = nullptr;
    void (*flushPluginMessages)() = nullptr;
    void (*updateVideoTextures)() = nullptr;
    // Cameras with a target texture, then cameras drawing to the screen.
    void (*renderCameras)() = nullptr;
    // The GUI repaint event (it clears the input manager's text-field-input flag).
    void (*renderGUI)() = nullptr;
    void (*renderSoftwareCursor)() = nullptr;
    void (*endRendererSceneFrame)() = nullptr;
    void (*flushSocialCallbacks)() = nullptr;

    // ---- Platform requests of scripts ----
    // Asks the platform to open the URL (UTF-8) in the application that handles it.
    void (*openURL)(const char* url) = nullptr;
    // Plays the movie (a path or a "://" URL, UTF-8) full screen over the paused player; colour as
    // bytes r, g, b, a. False when nothing starts (one plays already, or the path is refused).
    bool (*playFullScreenMovie)(const char* path, const uint8_t color[4], int controlMode, int scalingMode) = nullptr;
    // The loading indicator over the main view, of the player settings' style (negative: none).
    void (*startActivityIndicator)(int style) = nullptr;
    void (*stopActivityIndicator)() = nullptr;
    // Scripts changed the player settings' display-buffer or indicator choice: the shell reads
    // them again (its per-frame surface check rebuilds the main surface for a new buffer depth).
    void (*playerSettingsChanged)() = nullptr;
    // The audio module: whether clips of the type ("ogg") can be streamed (null: none can).
    bool (*canStreamAudioType)(const char* type) = nullptr;

    // ---- Pause ----
    void (*setAudioPaused)(bool paused) = nullptr;
    // The shell's resume hook.
    void (*resumeShell)() = nullptr;

    // ---- Display link ----
    // Frames between two display-link ticks, at least 1 (60 / interval frames per second).
    void (*setDisplayLinkFrameInterval)(int interval) = nullptr;
};

// Calls an entry when it is installed.
template<class Function, class... Arguments>
inline void CallService(Function* function, Arguments... arguments)
{
    if (function != nullptr)
        function(arguments...);
}

// Copies the entries; later changes to the caller's record are not seen.
void SetPlayerServices(const PlayerServices& services);
const PlayerServices& GetPlayerServices();
