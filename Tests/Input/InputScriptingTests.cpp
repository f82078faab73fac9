// The input scripting API and the plugin message queue in the embedded runtime: the managed
// groups of InputTests.cs and PluginMessageTests.cs, with touches posted through the shell's
// scripted touch source, and the registration and layouts the managed side cannot see.

#include "Platform/Shell/ShellTouches.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/ExportGenerated/InputBindings.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/LocationInput.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Misc/PluginMessageQueue.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptModules.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Tests/Common/ConsoleCapture.h"
#include "Tests/Common/MonoTestHost.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <thread>

namespace
{
// The view size passed along with each batch of touches when it is processed.
const float kViewWidth = 320.0f;
const float kViewHeight = 480.0f;

ScriptedTouchSource gTouches;
// The touch that PressFinger started, kept so that LiftFinger ends the same one. There is room for
// a single finger: a second press replaces the first.
uint64_t gFinger = 0;
// Set between StartConsole and TakeConsole, and null otherwise.
std::unique_ptr<ConsoleCapture> gConsole;

InputManager& Input()
{
    return GetInputManager();
}

// Sends one touch event the whole way: posted to the scripted source, taken from it, processed for
// the view, and then made current by advancing the touch frame. The managed caller can read the
// result as soon as the call returns.
void PostTouch(int phase, float x, float y)
{
    gTouches.Touch(gFinger, phase, x, y, x, y, 1, 0.0);
    ProcessTouchEvents(gTouches.Take(), kViewWidth, kViewHeight);
    AdvanceTouchFrame();
}

void InputProbe_PressFinger(float x, float y)
{
    gFinger = gTouches.NewTouch();
    PostTouch(0, x, y);
}

void InputProbe_LiftFinger()
{
    // The lift is posted at (0, 0), not at the place where the finger went down.
    PostTouch(3, 0.0f, 0.0f);
}

void InputProbe_EndFrame()
{
    // Key edges and touches have separate frame ends, and a managed test that steps a frame needs
    // both.
    Input().InputFrameEnd();
    AdvanceTouchFrame();
}

void InputProbe_SetKey(int code, ManagedBoolArgument down)
{
    // The managed bool arrives in its own argument type and has to be converted before it is used
    // as a C++ bool.
    Input().SetKeyState(code, IsManagedTrue(down));
}

void InputProbe_ProcessInput(float seconds)
{
    Input().ProcessInput(seconds);
}

void InputProbe_AddAcceleration(float x, float y, float z)
{
    AddAccelerationSample(x, y, z, 1.0);
}

void InputProbe_SetLastLocation(double timestamp, float latitude, float longitude, float altitude)
{
    LocationInfo location;
    location.timestamp = timestamp;
    location.latitude = latitude;
    location.longitude = longitude;
    location.altitude = altitude;
    // The accuracies are fixed at 5 and 6; the managed caller chooses the other four values.
    location.horizontalAccuracy = 5.0f;
    location.verticalAccuracy = 6.0f;
    SetLastLocation(location);
}

void InputProbe_StartConsole()
{
    gConsole = std::make_unique<ConsoleCapture>();
}

ScriptingStringPtr InputProbe_TakeConsole()
{
    // The text is copied out before the capture is destroyed. Without a running capture the answer
    // is an empty string.
    const std::string text = gConsole != nullptr ? gConsole->Text() : std::string();
    gConsole.reset();
    return CreateManagedStringFromStdString(text);
}

// ---- Plugin messages ----

// A script component of the script class on the game object, its instance made by the engine.
ScriptingObjectPtr MessageProbe_AddScript(ScriptingObjectPtr gameObject, ScriptingSystemTypePtr scriptType)
{
    // One script object per class, kept for the life of the process, so that adding the same class
    // again reuses it.
    static std::map<ScriptingClassPtr, MonoScript*> scripts;
    ScriptingClassPtr klass = GetClassForSystemType(scriptType);
    // A reference into the map: a new class gets a null entry here, and the assignment below fills
    // that entry for later calls.
    MonoScript*& script = scripts[klass];
    if (script == nullptr)
        script = CreateScriptForClass(klass);
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(
        AddComponentInternal(ScriptingObjectToReference<GameObject>(gameObject), ClassID(MonoBehaviour), script, nullptr));
    // A component that could not be added is reported to the managed caller as null.
    return behaviour != nullptr ? behaviour->GetInstance() : nullptr;
}

void MessageProbe_Queue(ScriptingStringPtr objectName, ScriptingStringPtr methodName, ScriptingStringPtr message)
{
    const std::string object = ManagedStringToString(objectName);
    const std::string method = ManagedStringToString(methodName);
    const std::string text = ManagedStringToString(message);
    // A null managed string is passed on as a null pointer and not as empty text, so managed tests
    // can reach both cases. The local strings keep the characters alive during the call.
    SendMessageToManaged(objectName != nullptr ? object.c_str() : nullptr, methodName != nullptr ? method.c_str() : nullptr,
                         message != nullptr ? text.c_str() : nullptr);
}

// Two threads queue `count` messages each ("A0", "B0", ...) at once; answers the texts in queue order.
ScriptingArrayPtr MessageProbe_QueueFromTwoThreads(ScriptingStringPtr objectName, ScriptingStringPtr methodName, int count)
{
    // Converted before the threads start, so the workers handle native strings and touch no
    // managed object.
    const std::string object = ManagedStringToString(objectName);
    const std::string method = ManagedStringToString(methodName);
    // Captures by reference, which is fine because both threads are joined before the function
    // returns.
    auto queue = [&](char prefix) {
        for (int i = 0; i < count; ++i)
            SendMessageToManaged(object.c_str(), method.c_str(), (std::string(1, prefix) + std::to_string(i)).c_str());
    };
    std::thread a(queue, 'A');
    std::thread b(queue, 'B');
    a.join();
    b.join();
    // With a count of 3 this collects six texts if the queue was empty before. A0, A1, A2 keep
    // their order among themselves and so do the B texts, but how the two mix differs from run to
    // run.
    std::vector<std::string> texts;
    PluginMessageQueue& pending = GetPluginMessageQueue();
    Mutex::AutoLock lock(pending.mutex);
    for (const PluginMessage& message : pending.messages)
        texts.push_back(message.argument.stringValue);
    return StringVectorToManagedArray(texts);
}

// A message whose argument is an array nested `depth` levels, the innermost holding the int 7.
void MessageProbe_QueueNested(ScriptingStringPtr objectName, ScriptingStringPtr methodName, int depth)
{
    // Built by hand and pushed straight into the queue, because SendMessageToManaged takes its
    // argument as text and cannot carry an array.
    PluginMessage message;
    message.objectName = ManagedStringToString(objectName);
    message.methodName = ManagedStringToString(methodName);
    MessageValue value;
    value.kind = kMessageValueInt;
    value.intValue = 7;
    // Every pass wraps the value so far in an array and adds 0.5 behind it: depth 0 stays the
    // plain 7, depth 1 gives [7, 0.5], depth 2 gives [[7, 0.5], 0.5].
    for (int i = 0; i < depth; ++i)
    {
        MessageValue array;
        array.kind = kMessageValueArray;
        array.elements.push_back(value);
        MessageValue number;
        number.kind = kMessageValueFloat;
        number.floatValue = 0.5f;
        array.elements.push_back(number);
        value = array;
    }
    message.argument = value;
    PluginMessageQueue& queue = GetPluginMessageQueue();
    // Taken just for the push; the message is built before, outside the lock.
    Mutex::AutoLock lock(queue.mutex);
    queue.messages.push_back(message);
}

void MessageProbe_Flush()
{
    // Delivers on the calling thread, so a managed test decides when its queued messages arrive.
    FlushQueuedMessages(GetPluginMessageQueue());
}

int MessageProbe_QueuedCount()
{
    PluginMessageQueue& queue = GetPluginMessageQueue();
    Mutex::AutoLock lock(queue.mutex);
    // A snapshot: the count can be out of date once the lock is released if other threads still
    // queue.
    return int(queue.messages.size());
}

// Brings functions of different signatures to the one pointer type of the call table. The
// signature is lost here, so the compiler cannot notice when a probe and its managed declaration
// disagree.
template<class Function>
const void* Entry(Function* function)
{
    return reinterpret_cast<const void*>(function);
}

// Each name has to match the managed declaration with namespace, class and method, since the
// binding goes by this text.
const InternalCall kProbeCalls[] = {
    {"IlvarTests.InputProbe::PressFinger", Entry(&InputProbe_PressFinger)},
    {"IlvarTests.InputProbe::LiftFinger", Entry(&InputProbe_LiftFinger)},
    {"IlvarTests.InputProbe::EndFrame", Entry(&InputProbe_EndFrame)},
    {"IlvarTests.InputProbe::SetKey", Entry(&InputProbe_SetKey)},
    {"IlvarTests.InputProbe::ProcessInput", Entry(&InputProbe_ProcessInput)},
    {"IlvarTests.InputProbe::AddAcceleration", Entry(&InputProbe_AddAcceleration)},
    {"IlvarTests.InputProbe::SetLastLocation", Entry(&InputProbe_SetLastLocation)},
    {"IlvarTests.InputProbe::StartConsole", Entry(&InputProbe_StartConsole)},
    {"IlvarTests.InputProbe::TakeConsole", Entry(&InputProbe_TakeConsole)},
    {"IlvarTests.MessageProbe::AddScript", Entry(&MessageProbe_AddScript)},
    {"IlvarTests.MessageProbe::Queue", Entry(&MessageProbe_Queue)},
    {"IlvarTests.MessageProbe::QueueFromTwoThreads", Entry(&MessageProbe_QueueFromTwoThreads)},
    {"IlvarTests.MessageProbe::QueueNested", Entry(&MessageProbe_QueueNested)},
    {"IlvarTests.MessageProbe::Flush", Entry(&MessageProbe_Flush)},
    {"IlvarTests.MessageProbe::QueuedCount", Entry(&MessageProbe_QueuedCount)},
};

void RegisterInputTestClasses()
{
    RegisterClass_InputManager();
}

// Runs during static initialization, before any test starts. The comma expression turns the call
// into a value for the constant. It has to stay below kProbeCalls, because objects in one source
// file are initialized in the order they are written.
const bool kHostInstalled =
    (MonoTestHost::InstallEnvironment("IlvarInputTests.dll", {InternalCallTable(kProbeCalls)}, &RegisterInputTestClasses), true);

// An input manager in its slot, fresh touch slots and a stopped location service for each test.
class InputScripting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A start the sensor group made stays initializing (only a running service stops).
        ResetLocationInput();
        InitTouchInput();
        ClearAccelerationEvents();
        m_Input = Object::CreateByClassID(ClassID(InputManager));
        // The probes reach the manager through GetInputManager(), so it must be in the slot before
        // managed code runs.
        SetManagerSlot(ManagerContext::kInputManager, m_Input);
    }
    void TearDown() override
    {
        // The slot is emptied first, so that nothing can fetch the manager while it is being
        // destroyed.
        SetManagerSlot(ManagerContext::kInputManager, nullptr);
        DestroySingleObject(m_Input);
        ShutdownTouchInput();
    }

private:
    Object* m_Input = nullptr;
};

TEST(InputScriptingRegistration, TheSixtyOneCallsFollowTheManagedDeclarationsAndAreBoundOnce)
{
    std::vector<std::string> table;
    std::vector<std::string> declared;
    // The order of the classes is free, but within a class the bindings must follow the order of
    // the managed declarations, because the two lists are compared element by element.
    const std::pair<const char*, InternalCallTable> classes[] = {{"Touch", GetTouchBindings()},
                                                                 {"Gyroscope", GetGyroscopeBindings()},
                                                                 {"LocationService", GetLocationServiceBindings()},
                                                                 {"Compass", GetCompassBindings()},
                                                                 {"Input", GetInputBindings()}};
    for (const auto& [className, calls] : classes)
    {
        for (const InternalCall& call : calls)
            table.push_back(call.name);
        for (const std::string& name : MonoTestHost::ManagedInternalCallNames(className))
            declared.push_back(name);
    }
    EXPECT_EQ(table.size(), 61u);
    EXPECT_EQ(table, declared);
    // Counts every name over the tables of the whole engine: 0 means that a call was never
    // registered, 2 that it was bound twice. A missing name reads as 0 and fails the check below.
    std::map<std::string, int> bound;
    for (InternalCallTable calls : GetAllInternalCallTables())
    {
        for (const InternalCall& call : calls)
            ++bound[call.name];
    }
    for (const std::string& name : table)
        EXPECT_EQ(bound[name], 1) << name;
    // These types are plain data, so they must not declare any internal call.
    for (const char* plain : {"AccelerationEvent", "LocationInfo", "KeyCode"})
        EXPECT_TRUE(MonoTestHost::ManagedInternalCallNames(plain).empty()) << plain;
}

TEST(InputScriptingRegistration, ManagedRecordsMatchTheirNativeMirrors)
{
    // Both sides read the same memory, so a field moved or resized on one side alone would give
    // wrong values without any error. A managed vector is compared with the first of its native
    // floats, as m_Position with positionX.
    EXPECT_EQ(MonoTestHost::ManagedValueSize("Touch"), long(sizeof(Touch)));
    EXPECT_EQ(MonoTestHost::ManagedFieldOffset("Touch", "m_Position"), long(offsetof(Touch, positionX)));
    EXPECT_EQ(MonoTestHost::ManagedFieldOffset("Touch", "m_PositionDelta"), long(offsetof(Touch, deltaX)));
    EXPECT_EQ(MonoTestHost::ManagedFieldOffset("Touch", "m_TimeDelta"), long(offsetof(Touch, timeDelta)));
    EXPECT_EQ(MonoTestHost::ManagedFieldOffset("Touch", "m_Phase"), long(offsetof(Touch, phase)));
    EXPECT_EQ(MonoTestHost::ManagedValueSize("AccelerationEvent"), long(sizeof(AccelerationEvent)));
    EXPECT_EQ(MonoTestHost::ManagedFieldOffset("AccelerationEvent", "m_TimeDelta"), long(offsetof(AccelerationEvent, timeDelta)));
    EXPECT_EQ(MonoTestHost::ManagedValueSize("LocationInfo"), long(sizeof(LocationInfo)));
    EXPECT_EQ(MonoTestHost::ManagedFieldOffset("LocationInfo", "m_Latitude"), long(offsetof(LocationInfo, latitude)));
    EXPECT_EQ(MonoTestHost::ManagedFieldOffset("LocationInfo", "m_VerticalAccuracy"), long(offsetof(LocationInfo, verticalAccuracy)));
}

// Every test here runs a whole managed group inside one SetUp and TearDown, so the managed tests
// of a group share one input manager and any state they leave in it.
TEST_F(InputScripting, KeysAndKeyNames) { MonoTestHost::RunManagedTests("InputKeyTests"); }
TEST_F(InputScripting, TouchesMouseAndAcceleration) { MonoTestHost::RunManagedTests("InputTouchTests"); }
TEST_F(InputScripting, SensorsLocationAndInputMethod) { MonoTestHost::RunManagedTests("InputSensorTests"); }
TEST_F(InputScripting, PluginMessages) { MonoTestHost::RunManagedTests("PluginMessageTests"); }
} // namespace
