#pragma once
// Script components in the embedded runtime for tests: the scripting environment with the frame
// services (behaviour managers, a time manager on a hand-moved clock, the delayed-call manager), a
// small frame loop in the player's order, game objects with script components of the test
// assembly's classes, and the trace the test scripts write (IlvarTests.Trace.Record), each entry
// prefixed with the frame pass it was made in. Main thread only.

// The test frameworks first: the engine's Assert macro would rewrite their functions of that name.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingTypes.h"
#include "Tests/Common/ConsoleCapture.h"

#include <string>
#include <vector>

class DelayedCallManager;
class MonoScript;
class TimeManager;

namespace scripttest
{
// Installs the scripting environment with IlvarScriptComponentTests.dll, registering the test's own
// classes too when given; call once per executable (a namespace-scope initializer will do).
bool InstallEnvironment(ClassCallback* extraClasses = nullptr);

// The trace since the last Clear: "<pass> <text>", the pass being "" outside the frame loop, "4"
// (start-up calls), "fixed", "1" (after a fixed step), "update", "2u", "late", "2l", "render",
// "32" (end of frame).
std::vector<std::string>& Trace();
// The entries of the trace without their pass.
std::vector<std::string> TraceTexts();
void ClearTrace();

// What the console printed while it lives (log entries and managed exceptions alike).
class LogRecorder
{
public:
    std::string Text() { return m_Console.Text(); }
    // Occurrences of the text.
    int Count(const std::string& text);

private:
    ConsoleCapture m_Console;
};

// The script asset of a test class (namespace ScriptTests), made once.
MonoScript& ScriptFor(const char* className);
// A class of the test assembly, or null.
ScriptingClassPtr TestClass(const char* className);

// A game object with a Transform, active or not.
GameObject* MakeGameObject(const char* name, bool active = true);
// What adding a script component at run time does: create, reset, attach, set the script, reset,
// apply the context defaults, complete with mode 4. Null when the script destroyed it.
MonoBehaviour* AddScript(GameObject& gameObject, const char* className);
// The game object's teardown: its deactivation (mode 3), OnDestroy of the components, then
// destruction.
// Nothing when the object is already gone.
void DestroyGameObject(SInt32 gameObjectID);
// Calls a parameterless method of the script by name; false when it has none.
bool Call(MonoBehaviour& behaviour, const char* methodName);

// A full collection, then waits until the collector's finalizer thread ran every pending finalizer.
void CollectAndFinalize();

// A boxed value for messages sent by name.
ScriptingObjectPtr BoxInt(int value);

// The time manager, delayed-call manager and the frame loop over them and the behaviour managers.
class World : public ::testing::Test
{
protected:
    World();
    ~World() override;

    // One frame after the given real seconds; answers the number of fixed steps it ran.
    int RunFrame(double realSeconds = 0.02);
    void RunFrames(int count, double realSeconds = 0.02);
    TimeManager& Time() { return *m_Time; }
    DelayedCallManager& DelayedCalls() { return *m_DelayedCalls; }

private:
    void RunDelayedCalls(int pass, const char* name);

    TimeManager* m_Time;
    DelayedCallManager* m_DelayedCalls;
};
} // namespace scripttest
