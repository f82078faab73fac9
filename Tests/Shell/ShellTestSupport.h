#pragma once
// A headless shell for tests: the platform opened offscreen, the shell's hooks installed, and
// engine hooks that record what the shell asked of the engine (adding to the no-engine frame and
// clean-up, so the surfaces really render and present).

#include "Classes/AppController.h"
#include "Classes/ShellGlue.h"
#include "Tests/Common/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

// What the engine hooks saw, in order ("initScripting", "playerLoop", ...).
struct EngineRecord
{
    std::vector<std::string> calls;
    int antiAliasing = 0;
    bool quitRequested = false;
    int pauseState = 0;
    // Names of start-up steps that fail.
    std::string failStep;
    std::vector<int> displayCounts;
    int detachCount = 0;
    // Runs inside each engine frame, where scripts would run (before the frame's clear and present).
    std::function<void()> onPlayerLoop;

    int Count(const std::string& name) const;
};
EngineRecord& Engine();

class ShellTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Launch and engine start, as the application loop does them.
    void Launch();
    int MainPresentCount() const;

    std::unique_ptr<AppController> controller;
    std::unique_ptr<ConsoleCapture> console;
    bool platformOpen = false;
};
