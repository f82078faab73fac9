#include "Classes/PlayerEngine.h"

#include "Classes/ShellGlue.h"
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
    SetPlayerEngineHooks(&hooks);
    InstallCursorServices();
    SetHardwareStatisticsSender(&gStatisticsSender);
}
