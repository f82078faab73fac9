// The managed application, debug, preferences and device classes, behaviours, operations and
// assets, the mouse events, attributes and stack traces, in the embedded runtime over real physics.
// The managed side alone is under test here: the internal calls it forwards to are registered over
// the engine's bindings (Tests/CoreBindings tests those) with recording stand-ins: each appends
// "Name(arguments)" to a log the managed groups read (Tests/ManagedServices/*.cs), some answer from
// values a group sets. Cameras are the engine's, listed by a render manager over an 800 x 600
// window; GUI layers answer from a scripted table; the mouse is the input manager's.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/EditorExtension.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Filters/Misc/GUIElement.h"
#include "Runtime/Filters/Misc/GUITexture.h"
#include "Runtime/Dynamics/DynamicsModule.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/ExportGenerated/InternalCall.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/BehaviourManager.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Mono/TextAsset.h"
#include "Tests/Common/MonoTestHost.h"
#include "Tests/Common/StandInClasses.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// TagManager.h names the layer count as Camera.h does.
void RegisterDefaultTagsAndLayers();

namespace
{
// ---- Engine classes the mouse events reach: cameras and render textures, GUI layers and elements ----

void RegisterTestClasses()
{
    // The test host receives this function as a callback. RunGroup and the Scene calls create
    // objects by class ID, so a class they use has to be registered before a group runs.
    RegisterBehaviourManagerCallbacks();
    RegisterClass_InputManager();
    RegisterDynamicsClasses();
    RegisterClass_Texture();
    RegisterClass_RenderTexture();
    RegisterClass_Camera();
    RegisterClass_RenderManager();
    RegisterClass_GUIElement();
    RegisterClass_GUILayer();
    RegisterClass_GUITexture();
    RegisterDefaultTagsAndLayers();
}

// ---- The recording ----

// Finalizers record from the collector's thread.
std::mutex gCallsMutex;
// Recorded lines in order of arrival, guarded by gCallsMutex. Record appends and
// StandIns_TakeCalls empties it.
std::vector<std::string> gCalls;
std::map<std::string, int> gAnswers;

// The caller builds the line before the lock is taken, so the mutex covers just the append. A line
// from the finalizer thread can land between any two lines of the test's own thread.
void Record(const std::string& line)
{
    std::lock_guard<std::mutex> lock(gCallsMutex);
    gCalls.push_back(line);
}

// The fallback is the result when a group sets nothing: 0 for "isEditor", 1 for "TrySet". An
// explicit 0 in the map counts as an answer and does not fall back.
int Answer(const char* name, int fallback)
{
    std::lock_guard<std::mutex> lock(gCallsMutex);
    auto found = gAnswers.find(name);
    return found != gAnswers.end() ? found->second : fallback;
}

// A null string is recorded as the bare word null and other text without quotes, so a null and the
// text "null" give the same line.
std::string Text(ScriptingStringPtr text)
{
    return text != nullptr ? ManagedStringToString(text) : std::string("null");
}

// Goes through IsManagedTrue rather than testing the argument directly, as the managed boolean has
// its own argument type.
std::string Flag(ManagedBoolArgument value)
{
    return IsManagedTrue(value) ? "true" : "false";
}

// %g keeps six significant digits and drops trailing zeros: 1.0 gives "1", 0.25 gives "0.25" and
// 1234567 gives "1.23457e+06". Expected lines in the managed tests have to be written in this
// form. The longest results are far shorter than the 32 bytes.
std::string Number(double value)
{
    char buffer[32];
    std::snprintf(buffer, sizeof(buffer), "%g", value);
    return buffer;
}

// For example (1, 2.5, 0), each part in the form Number gives it.
std::string Vector(const Vector3f& v)
{
    return "(" + Number(v.x) + ", " + Number(v.y) + ", " + Number(v.z) + ")";
}

// "#<instance ID>", or null.
std::string ObjectText(ScriptingObjectPtr object)
{
    return object != nullptr ? "#" + std::to_string(GetInstanceIDFromManagedObject(object)) : std::string("null");
}

// Both a null type and a type for which no scripting class is found are recorded as "null".
std::string TypeText(ScriptingSystemTypePtr type)
{
    ScriptingClassPtr klass = type != nullptr ? GetClassForSystemType(type) : nullptr;
    return klass != nullptr ? GetScriptingClassName(klass) : "null";
}

// Taking the calls also empties the log, so a second call returns just what was recorded since the
// first.
ScriptingArrayPtr StandIns_TakeCalls()
{
    std::vector<std::string> calls;
    {
        // The swap is all that happens under the lock. The managed array is built afterwards from
        // the local copy, so a finalizer that records in the meantime does not have to wait for
        // that allocation.
        std::lock_guard<std::mutex> lock(gCallsMutex);
        calls.swap(gCalls);
    }
    return StringVectorToManagedArray(calls);
}

// Replaces an earlier answer of the same name. It stays in force until StandIns_ClearAnswers or
// the start of the next group.
void StandIns_SetAnswer(ScriptingStringPtr name, int value)
{
    std::lock_guard<std::mutex> lock(gCallsMutex);
    gAnswers[ManagedStringToString(name)] = value;
}

// Leaves the recorded calls alone; only the scripted results go back to their fallbacks.
void StandIns_ClearAnswers()
{
    std::lock_guard<std::mutex> lock(gCallsMutex);
    gAnswers.clear();
}

// ---- Application ----

ScriptingObjectPtr Application_LoadLevelAsync(ScriptingStringPtr name, int index, ManagedBoolArgument additive, ManagedBoolArgument mustComplete)
{
    Record("LoadLevelAsync(" + Text(name) + ", " + std::to_string(index) + ", " + Flag(additive) + ", " + Flag(mustComplete) + ")");
    return nullptr;
}

float Application_GetStreamProgressForLevelByName(ScriptingStringPtr name)
{
    Record("GetStreamProgressForLevelByName(" + Text(name) + ")");
    // Always the full 1.0, whatever the level's name.
    return 1.0f;
}

ManagedBoolResult Application_CanStreamedLevelBeLoadedByName(ScriptingStringPtr name)
{
    Record("CanStreamedLevelBeLoadedByName(" + Text(name) + ")");
    return ToManagedBool(true);
}

ManagedBoolResult Application_get_isEditor()
{
    // Not recorded, unlike its neighbours, so reading the property leaves no line between the
    // calls a group compares.
    return ToManagedBool(Answer("isEditor", 0) != 0);
}

void Application_CaptureScreenshot(ScriptingStringPtr name, int superSize)
{
    Record("CaptureScreenshot(" + Text(name) + ", " + std::to_string(superSize) + ")");
}

void Application_Internal_ExternalCall(ScriptingStringPtr script)
{
    Record("Internal_ExternalCall(" + Text(script) + ")");
}

void Application_SetLogCallbackDefined(ManagedBoolArgument defined, ManagedBoolArgument threaded)
{
    Record("SetLogCallbackDefined(" + Flag(defined) + ", " + Flag(threaded) + ")");
}

void Application_ReplyToUserAuthorizationRequest(ManagedBoolArgument reply, ManagedBoolArgument remember)
{
    Record("ReplyToUserAuthorizationRequest(" + Flag(reply) + ", " + Flag(remember) + ")");
}

// ---- Debug and the console writer ----

void Debug_INTERNAL_CALL_DrawLine(const Vector3f* start, const Vector3f* end, const ColorRGBAf* color, float duration, ManagedBoolArgument depthTest)
{
    // The vectors and the colour arrive by pointer and are written out by value. A line reads, for
    // example, "DrawLine((0, 0, 0), (1, 2, 3), (1, 0, 0, 1), 0.5, true)".
    Record("DrawLine(" + Vector(*start) + ", " + Vector(*end) + ", (" + Number(color->r) + ", " + Number(color->g) + ", " + Number(color->b) + ", " +
           Number(color->a) + "), " + Number(duration) + ", " + Flag(depthTest) + ")");
}

void Debug_Internal_Log(int level, ScriptingStringPtr message, ScriptingObjectPtr context)
{
    // The level is kept as its plain number and the context as its instance ID, so an expected
    // line needs the ID of the object that was passed.
    Record("Internal_Log(" + std::to_string(level) + ", " + Text(message) + ", " + ObjectText(context) + ")");
}

void Debug_Internal_LogException(ScriptingObjectPtr exception, ScriptingObjectPtr context)
{
    // Records the class name of the exception, not its message. The explicit std::string starts
    // the concatenation, since two plain character pointers cannot be added.
    Record(std::string("Internal_LogException(") + GetScriptingClassName(GetManagedObjectClass(exception)) + ", " + ObjectText(context) + ")");
}

void IlvarLogWriter_WriteStringToIlvarLog(ScriptingStringPtr text)
{
    Record("WriteStringToIlvarLog(" + Text(text) + ")");
}

// ---- Preferences ----

ManagedBoolResult PlayerPrefs_TrySetInt(ScriptingStringPtr key, int value)
{
    // The attempt is recorded before the answer is looked up, so a refused write shows in the log
    // as well.
    Record("TrySetInt(" + Text(key) + ", " + std::to_string(value) + ")");
    // The three setters share the one answer "TrySet": setting it to 0 makes the int, float and
    // string versions all report failure.
    return ToManagedBool(Answer("TrySet", 1) != 0);
}

ManagedBoolResult PlayerPrefs_TrySetFloat(ScriptingStringPtr key, float value)
{
    Record("TrySetFloat(" + Text(key) + ", " + Number(value) + ")");
    return ToManagedBool(Answer("TrySet", 1) != 0);
}

ManagedBoolResult PlayerPrefs_TrySetSetString(ScriptingStringPtr key, ScriptingStringPtr value)
{
    Record("TrySetSetString(" + Text(key) + ", " + Text(value) + ")");
    return ToManagedBool(Answer("TrySet", 1) != 0);
}

// The getters answer the default, as for a missing key.
int PlayerPrefs_GetInt(ScriptingStringPtr key, int defaultValue)
{
    Record("GetInt(" + Text(key) + ", " + std::to_string(defaultValue) + ")");
    return defaultValue;
}

float PlayerPrefs_GetFloat(ScriptingStringPtr key, float defaultValue)
{
    Record("GetFloat(" + Text(key) + ", " + Number(defaultValue) + ")");
    return defaultValue;
}

ScriptingStringPtr PlayerPrefs_GetString(ScriptingStringPtr key, ScriptingStringPtr defaultValue)
{
    Record("GetString(" + Text(key) + ", " + Text(defaultValue) + ")");
    // Hands back the very string object that came in, so a null default comes back as null.
    return defaultValue;
}

// ---- Display, cursor, profiler ----

// Sizes 1000 + handle by 2000 + handle.
void Display_GetRenderingExtImpl(void* display, int* width, int* height)
{
    // The handle is used as a number and never followed as a pointer, so a test can pass a small
    // made-up value: handle 3 gives 1003 by 2003. The two sizes differ from each other and from
    // display to display, which shows up swapped results or a wrong handle.
    const long handle = long(reinterpret_cast<intptr_t>(display));
    Record("GetRenderingExtImpl(" + std::to_string(handle) + ")");
    *width = int(1000 + handle);
    *height = int(2000 + handle);
}

void Display_GetSystemExtImpl(void* display, int* width, int* height)
{
    // Same sizes as the rendering extent above, so only the recorded name tells which of the two
    // calls was made.
    const long handle = long(reinterpret_cast<intptr_t>(display));
    Record("GetSystemExtImpl(" + std::to_string(handle) + ")");
    *width = int(1000 + handle);
    *height = int(2000 + handle);
}

void Display_SetRenderingResolutionImpl(void* display, int width, int height)
{
    // The handle is printed as in the two getters. No size is stored, so a later query still
    // answers from the handle.
    Record("SetRenderingResolutionImpl(" + std::to_string(long(reinterpret_cast<intptr_t>(display))) + ", " + std::to_string(width) + ", " +
           std::to_string(height) + ")");
}

void Cursor_INTERNAL_CALL_SetCursor(ScriptingObjectPtr texture, const Vector2f* hotspot, int mode)
{
    // A null texture is recorded as null, for example "SetCursor(null, (4, 8), 0)".
    Record("SetCursor(" + ObjectText(texture) + ", (" + Number(hotspot->x) + ", " + Number(hotspot->y) + "), " + std::to_string(mode) + ")");
}

void Profiler_BeginSampleOnly(ScriptingStringPtr name)
{
    // Has a name of its own in the log, so a group can tell the form without a target from
    // BeginSample, which records its target even when that is null.
    Record("BeginSampleOnly(" + Text(name) + ")");
}

void Profiler_BeginSample(ScriptingStringPtr name, ScriptingObjectPtr target)
{
    Record("BeginSample(" + Text(name) + ", " + ObjectText(target) + ")");
}

// ---- Operations, bundles, resources, scriptable objects ----

intptr_t OperationPointer(ScriptingObjectPtr operation)
{
    // Reads the pointer-sized value directly behind the managed object header. This holds only
    // while the operation class keeps its native pointer as the first instance field; another
    // field placed before it would be read instead.
    return *reinterpret_cast<intptr_t*>(reinterpret_cast<char*>(operation) + kManagedObjectHeaderSize);
}

// Runs on the collector's finalizer thread.
void AsyncOperation_InternalDestroy(ScriptingObjectPtr self)
{
    // The pointer is printed and not followed, so the number need not belong to a real operation.
    Record("InternalDestroy(" + std::to_string(long(OperationPointer(self))) + ")");
}

float AsyncOperation_get_progress(ScriptingObjectPtr self)
{
    Record("get_progress(" + std::to_string(long(OperationPointer(self))) + ")");
    // 0.25 is exact in binary floating point, so a test can compare it for equality.
    return 0.25f;
}

// Answers the bundle itself.
ScriptingObjectPtr AssetBundle_Load(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingSystemTypePtr type)
{
    // The class name is part of the line here because Resources has calls named Load and LoadAll
    // too.
    Record("AssetBundle.Load(" + Text(name) + ", " + TypeText(type) + ")");
    return self;
}

ScriptingArrayPtr AssetBundle_LoadAll(ScriptingObjectPtr, ScriptingSystemTypePtr type)
{
    // The bundle is left unnamed and does not appear in the line; the null result stands for no
    // array at all, not an empty one.
    Record("AssetBundle.LoadAll(" + TypeText(type) + ")");
    return nullptr;
}

ScriptingObjectPtr Resources_Load(ScriptingStringPtr path, ScriptingSystemTypePtr type)
{
    Record("Resources.Load(" + Text(path) + ", " + TypeText(type) + ")");
    return nullptr;
}

ScriptingArrayPtr Resources_LoadAll(ScriptingStringPtr path, ScriptingSystemTypePtr type)
{
    Record("Resources.LoadAll(" + Text(path) + ", " + TypeText(type) + ")");
    return nullptr;
}

void ScriptableObject_INTERNAL_CALL_SetDirty(ScriptingObjectPtr self)
{
    Record("SetDirty(" + ObjectText(self) + ")");
}

// ---- The GUI elements, the cameras' list, the mouse ----

// The GUI element registry takes its pending changes, as the next layer draw does.
void Scene_ApplyGUIElementChanges()
{
    ApplyPendingGUIElementChanges();
}

// A camera gone from under the render manager's list without leaving it: the list keeps its ID,
// which no longer resolves (Camera.allCameras lists it as null).
void Scene_ListUnresolvedCamera()
{
    Camera* camera = static_cast<Camera*>(Object::CreateByClassID(ClassID(Camera)));
    // Added by hand before it is destroyed, since the list has to hold the ID first.
    GetRenderManager().AddCamera(camera);
    DestroySingleObject(camera);
}

// A new input frame of the input manager: button 0 held after a frame without is pressed in it.
void Scene_SetMouse(float x, float y, ManagedBoolArgument held)
{
    InputManager& input = GetInputManager();
    // The old frame has to end before the new state is set, because a press is the difference
    // between two frames. Calls with held false, true, true, false give up, pressed, still held,
    // released.
    input.InputFrameEnd();
    input.SetMousePosition(Vector2f(x, y));
    input.SetMouseButton(0, IsManagedTrue(held));
}

// One frame of mouse messages as the frame loop sends them.
void Scene_SendMouseEvents(int mouseUsed)
{
    SendScriptMouseEvents(mouseUsed, 1);
}

// A script asset for the class, so that AddComponent takes it (once per class).
void Scene_RegisterScript(ScriptingSystemTypePtr type)
{
    ScriptingClassPtr klass = GetClassForSystemType(type);
    // A type without a scripting class is passed over, and a class that has a script keeps it, so
    // a repeated call adds no second asset.
    if (klass != nullptr && GetScriptingManager().FindScriptForClass(klass) == nullptr)
        CreateScriptForClass(klass);
}

// What the engine's component rules get for the script of a script component.
ScriptingArrayPtr Scene_EngineRequiredComponents(ScriptingObjectPtr behaviour)
{
    // Asks the native script object and not the managed attributes, so a group can compare both
    // sides. Null comes back when no native MonoBehaviour is behind the argument.
    MonoBehaviour* script = ScriptingObjectToObject<MonoBehaviour>(behaviour);
    return script != nullptr ? script->GetRequiredComponents() : nullptr;
}

ScriptingObjectPtr Scene_MakeTextAsset(ScriptingStringPtr text)
{
    // Makes a new asset on each call and keeps no pointer to it; the wrapper is what the caller
    // has to reach it by.
    TextAsset* asset = static_cast<TextAsset*>(Object::CreateByClassID(ClassID(TextAsset)));
    asset->SetScriptText(ManagedStringToString(text));
    return GetManagedWrapper(asset);
}

// Pairs a managed name with an entry made from the function's address as a template argument, so
// the entry follows the C++ signature at compile time. The name is plain text that the compiler
// does not check: it has to match the managed class and method exactly.
#define ILVAR_STAND_IN(NAME, FUNCTION) {NAME, InternalCallEntry<&FUNCTION>()}

const InternalCall kStandInCalls[] = {
    ILVAR_STAND_IN("IlvarEngine.Application::LoadLevelAsync", Application_LoadLevelAsync),
    ILVAR_STAND_IN("IlvarEngine.Application::GetStreamProgressForLevelByName", Application_GetStreamProgressForLevelByName),
    ILVAR_STAND_IN("IlvarEngine.Application::CanStreamedLevelBeLoadedByName", Application_CanStreamedLevelBeLoadedByName),
    ILVAR_STAND_IN("IlvarEngine.Application::get_isEditor", Application_get_isEditor),
    ILVAR_STAND_IN("IlvarEngine.Application::CaptureScreenshot", Application_CaptureScreenshot),
    ILVAR_STAND_IN("IlvarEngine.Application::Internal_ExternalCall", Application_Internal_ExternalCall),
    ILVAR_STAND_IN("IlvarEngine.Application::SetLogCallbackDefined", Application_SetLogCallbackDefined),
    ILVAR_STAND_IN("IlvarEngine.Application::ReplyToUserAuthorizationRequest", Application_ReplyToUserAuthorizationRequest),
    ILVAR_STAND_IN("IlvarEngine.Debug::INTERNAL_CALL_DrawLine", Debug_INTERNAL_CALL_DrawLine),
    ILVAR_STAND_IN("IlvarEngine.Debug::Internal_Log", Debug_Internal_Log),
    ILVAR_STAND_IN("IlvarEngine.Debug::Internal_LogException", Debug_Internal_LogException),
    ILVAR_STAND_IN("IlvarEngine.IlvarLogWriter::WriteStringToIlvarLog", IlvarLogWriter_WriteStringToIlvarLog),
    ILVAR_STAND_IN("IlvarEngine.PlayerPrefs::TrySetInt", PlayerPrefs_TrySetInt),
    ILVAR_STAND_IN("IlvarEngine.PlayerPrefs::TrySetFloat", PlayerPrefs_TrySetFloat),
    ILVAR_STAND_IN("IlvarEngine.PlayerPrefs::TrySetSetString", PlayerPrefs_TrySetSetString),
    ILVAR_STAND_IN("IlvarEngine.PlayerPrefs::GetInt", PlayerPrefs_GetInt),
    ILVAR_STAND_IN("IlvarEngine.PlayerPrefs::GetFloat", PlayerPrefs_GetFloat),
    ILVAR_STAND_IN("IlvarEngine.PlayerPrefs::GetString", PlayerPrefs_GetString),
    ILVAR_STAND_IN("IlvarEngine.Display::GetRenderingExtImpl", Display_GetRenderingExtImpl),
    ILVAR_STAND_IN("IlvarEngine.Display::GetSystemExtImpl", Display_GetSystemExtImpl),
    ILVAR_STAND_IN("IlvarEngine.Display::SetRenderingResolutionImpl", Display_SetRenderingResolutionImpl),
    ILVAR_STAND_IN("IlvarEngine.Cursor::INTERNAL_CALL_SetCursor", Cursor_INTERNAL_CALL_SetCursor),
    ILVAR_STAND_IN("IlvarEngine.Profiler::BeginSampleOnly", Profiler_BeginSampleOnly),
    ILVAR_STAND_IN("IlvarEngine.Profiler::BeginSample", Profiler_BeginSample),
    // Finalizers make this call, on the runtime's finalizer thread.
    {"IlvarEngine.AsyncOperation::InternalDestroy", AnyThreadInternalCallEntry<&AsyncOperation_InternalDestroy>()},
    ILVAR_STAND_IN("IlvarEngine.AsyncOperation::get_progress", AsyncOperation_get_progress),
    ILVAR_STAND_IN("IlvarEngine.AssetBundle::Load", AssetBundle_Load),
    ILVAR_STAND_IN("IlvarEngine.AssetBundle::LoadAll", AssetBundle_LoadAll),
    ILVAR_STAND_IN("IlvarEngine.Resources::Load", Resources_Load),
    ILVAR_STAND_IN("IlvarEngine.Resources::LoadAll", Resources_LoadAll),
    ILVAR_STAND_IN("IlvarEngine.ScriptableObject::INTERNAL_CALL_SetDirty", ScriptableObject_INTERNAL_CALL_SetDirty),
};

// Calls declared by the test assembly's own classes, StandIns and Scene. They let managed tests
// read the log, script the answers and drive the native scene.
const InternalCall kTestCalls[] = {
    ILVAR_STAND_IN("IlvarTests.StandIns::TakeCalls", StandIns_TakeCalls),
    ILVAR_STAND_IN("IlvarTests.StandIns::SetAnswer", StandIns_SetAnswer),
    ILVAR_STAND_IN("IlvarTests.StandIns::ClearAnswers", StandIns_ClearAnswers),
    ILVAR_STAND_IN("IlvarTests.Scene::ApplyGUIElementChanges", Scene_ApplyGUIElementChanges),
    ILVAR_STAND_IN("IlvarTests.Scene::ListUnresolvedCamera", Scene_ListUnresolvedCamera),
    ILVAR_STAND_IN("IlvarTests.Scene::SetMouse", Scene_SetMouse),
    ILVAR_STAND_IN("IlvarTests.Scene::SendMouseEvents", Scene_SendMouseEvents),
    ILVAR_STAND_IN("IlvarTests.Scene::RegisterScript", Scene_RegisterScript),
    ILVAR_STAND_IN("IlvarTests.Scene::EngineRequiredComponents", Scene_EngineRequiredComponents),
    ILVAR_STAND_IN("IlvarTests.Scene::MakeTextAsset", Scene_MakeTextAsset),
};

#undef ILVAR_STAND_IN

// The comma expression runs the installation while this file's globals are initialized, before
// main starts the tests, and gives the constant its value. Both tables are defined above it in the
// same file, so they are ready by then.
const bool kHostInstalled = (MonoTestHost::InstallEnvironment("IlvarManagedServicesTests.dll",
                                                              {InternalCallTable(kStandInCalls), InternalCallTable(kTestCalls)},
                                                              &RegisterTestClasses),
                             true);

// A physics manager, an input manager and a render manager (window 800 x 600) in their slots while
// the group runs; the recording starts empty.
void RunGroup(const char* group)
{
    {
        std::lock_guard<std::mutex> lock(gCallsMutex);
        gCalls.clear();
        gAnswers.clear();
    }
    // The three managers are made anew for each group, so no input, camera list or physics state
    // is carried over through them.
    PhysicsManager* manager = static_cast<PhysicsManager*>(Object::CreateByClassID(ClassID(PhysicsManager)));
    SetManagerSlot(ManagerContext::kPhysicsManager, manager);
    manager->CompleteLoad(0);
    InputManager* input = static_cast<InputManager*>(Object::CreateByClassID(ClassID(InputManager)));
    SetManagerSlot(ManagerContext::kInputManager, input);
    RenderManager* render = static_cast<RenderManager*>(Object::CreateByClassID(ClassID(RenderManager)));
    SetManagerSlot(ManagerContext::kRenderManager, render);
    // Set before the group runs, since mouse positions and camera areas in the tests are meant for
    // a window of this size.
    render->SetWindowRect(Rectf(0.0f, 0.0f, 800.0f, 600.0f));
    MonoTestHost::RunManagedTests(group);
    // Taken down in the reverse order of creation. Each slot is emptied before its manager is
    // destroyed, so a lookup during the destruction cannot find an object that is half gone.
    SetManagerSlot(ManagerContext::kRenderManager, nullptr);
    DestroySingleObject(render);
    SetManagerSlot(ManagerContext::kInputManager, nullptr);
    DestroySingleObject(input);
    SetManagerSlot(ManagerContext::kPhysicsManager, nullptr);
    DestroySingleObject(manager);
}

// Each case up to the collection tests runs one managed group by name. RunGroup renews the
// managers, the log and the answers between them; it does not undo anything else a group leaves in
// the runtime, such as scripts registered for a class.
TEST(ManagedServices, ApplicationLevelsPageCallsAndLogHandler) { RunGroup("ApplicationTests"); }
TEST(ManagedServices, DebugLoggingAndConsoleWriter) { RunGroup("DebugTests"); }
TEST(ManagedServices, PreferencesDisplaysCursorProfilerAndDevice) { RunGroup("DeviceTests"); }
TEST(ManagedServices, BehavioursOperationsAndAssets) { RunGroup("BehaviourAssetTests"); }
TEST(ManagedServices, MouseEvents) { RunGroup("MouseEventTests"); }
TEST(ManagedServices, AttributesLayerMasksRecordsAndExceptions) { RunGroup("AttributeTests"); }
TEST(ManagedServices, StackTraces) { RunGroup("StackTraceTests"); }
TEST(ManagedServices, GenericCollectionsThroughBinarySerialization) { RunGroup("CollectionSurrogateTests"); }

// Runs without RunGroup: it asks for the names of the declared calls and needs no manager or
// recording.
TEST(ManagedServices, EachClassDeclaresTheInternalCallsItsBindingsProvide)
{
    // The counts are exact, so adding or removing an internal call in one of these classes means
    // changing its number here. They cover all the calls a class declares, not just those replaced
    // above: PlayerPrefs has 10, of which the table replaces six.
    const std::pair<const char*, size_t> kCounts[] = {
        {"AsyncOperation", 7}, {"PlayerPrefs", 10}, {"SystemInfo", 31},       {"Profiler", 15},
        {"ScriptableObject", 4}, {"Resources", 7},  {"AssetBundleCreateRequest", 1}, {"AssetBundle", 8},
        {"LayerMask", 2},      {"Cursor", 1},       {"TextAsset", 2},         {"Coroutine", 1},
    };
    // The class name is added to the failure text, since the counts alone would not show which row
    // is wrong.
    for (const auto& [className, count] : kCounts)
        EXPECT_EQ(MonoTestHost::ManagedInternalCallNames(className).size(), count) << className;
    // The managed code alone: the mouse dispatch, the records and the helpers the engine calls.
    for (const char* plain : {"SendMouseEvents", "AttributeHelperEngine", "SetupCoroutine", "StackTraceUtility", "WebCamDevice", "SliderHandler"})
        EXPECT_TRUE(MonoTestHost::ManagedInternalCallNames(plain).empty()) << plain;
}
} // namespace
