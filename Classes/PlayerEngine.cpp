#include "Classes/PlayerEngine.h"

#include "Classes/ShellGlue.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/Cursor.h"
#include "Runtime/Misc/HardwareStatistics.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerStartup.h"

namespace
{
WWWHardwareStatisticsSender gStatisticsSender;

void RunEngineFrame()
{
    PlayerLoop(false, true, nullptr);
}

void SetEnginePause(int state)
{
    SetPlayerPause(state);
}

// The drawable's size in pixels; before the global managers exist there is no camera to tell.
void SetRenderManagerWindowRect(int x, int y, int width, int height)
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->SetWindowRect(Rectf(float(x), float(y), float(width), float(height)));
}

void CleanUpEngine()
{
    PlayerCleanup(true, true);
    // The engine's clean-up leaves the graphics device to its host.
    if (IsGfxDevice())
        DestroyGfxDevice();
}
} // namespace

void InstallPlayerEngine()
{
    PlayerEngineHooks hooks;
    hooks.initScripting = PlayerInitScriptingRuntime;
    hooks.initEngineNoGraphics = PlayerInitEngineNoGraphics;
    hooks.initEngineGraphics = PlayerInitEngineGraphics;
    hooks.loadFirstScene = LoadFirstScene;
    hooks.playerLoop = RunEngineFrame;
    hooks.getPauseState = GetPlayerPause;
    hooks.setPlayerPause = SetEnginePause;
    hooks.playerCleanup = CleanUpEngine;
    hooks.setWindowRect = SetRenderManagerWindowRect;
    SetPlayerEngineHooks(&hooks);
    InstallCursorServices();
    SetHardwareStatisticsSender(&gStatisticsSender);
}
