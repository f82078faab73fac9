/*
 * Runs managed test groups inside an embedded Mono runtime and turns what they report into
 * GoogleTest failures. A global test environment registers the engine's classes, starts the
 * runtime, loads the assemblies through a MonoManager, and leaves the domain, the engine image and
 * the RunGroup method in one shared state that the other functions read, so it has to run before
 * them. A group run resets the log list and the clock, invokes RunGroup and reads back an array of
 * failure texts. Meanwhile managed code can call back to move the clock or drain the log. The
 * remaining queries read type layouts and internal calls from the engine image's metadata.
 */
#include "Tests/Common/MonoTestHost.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Mono/MainThreadReleases.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptModules.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <gtest/gtest.h>
#include <mono/jit/jit.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/assembly.h>
#include <mono/metadata/attrdefs.h>
#include <mono/metadata/class.h>
#include <mono/metadata/loader.h>
#include <mono/metadata/mono-config.h>
#include <mono/metadata/object.h>
#include <mono/metadata/tokentype.h>
#include <mono/metadata/metadata.h>

#include <map>
#include <string>
#include <vector>

#if !defined(ILVAR_MANAGED_DIR) || !defined(ILVAR_MONO_ASSEMBLY_ROOT) || !defined(ILVAR_MONO_CLASS_LIBRARY_DIR) || !defined(ILVAR_MONO_CONFIG_DIR)
#error "ILVAR_MANAGED_DIR, ILVAR_MONO_CLASS_LIBRARY_DIR and ILVAR_MONO_CONFIG_DIR must name the build's Data/Managed folder and the runtime's folders"
#endif

// Declared at global scope, because inside the unnamed namespace below they would name different
// functions and fail to link.
int RegisterClass_TimeManager();
int RegisterClass_DelayedCallManager();

namespace
{
// The frame step (seconds) each managed group starts with.
constexpr float kDefaultDeltaTime = 0.02f;

// The pointers stay null until MonoEnvironment::SetUp reaches the step that fills them, and the
// functions below test for that null.
struct HostState
{
    MonoDomain* domain = nullptr;
    MonoImage* engineImage = nullptr;
    MonoMethod* runGroup = nullptr;
    std::vector<std::string> logEntries;
};

// The state is built on the first call, so its use doesn't depend on the order in which static
// objects of different source files are initialized.
HostState& State()
{
    static HostState state;
    return state;
}

std::string ManagedText(MonoString* text)
{
    if (text == nullptr)
        return "(null)";
    // Mono allocates this buffer for the caller, so the text is copied into a std::string before
    // mono_free releases it.
    char* utf8 = mono_string_to_utf8(text);
    std::string result = utf8 != nullptr ? utf8 : "";
    mono_free(utf8);
    return result;
}

std::string ExceptionText(MonoObject* exception)
{
    // Describing an exception runs its managed ToString, which can throw as well. That second
    // exception lands in inner, and a fixed text is returned in its place.
    MonoObject* inner = nullptr;
    MonoString* text = mono_object_to_string(exception, &inner);
    return inner != nullptr ? std::string("(exception while describing an exception)") : ManagedText(text);
}

// Moves the time manager's frame clock on by the step, which Time.deltaTime then answers.
void SetFrameDeltaTime(float deltaTime)
{
    TimeManager& timeManager = GetTimeManager();
    // The step is added to the current frame time: with the clock at 1.0, a step of 0.5 sets it to
    // 1.5.
    timeManager.SetTime(timeManager.GetFrameTime() + double(deltaTime));
}

// The runtime calls this through an untyped pointer from kHostCalls, so the parameter list must
// stay in step with the managed declaration.
void TestHost_CUSTOM_SetDeltaTime(float deltaTime)
{
    SetFrameDeltaTime(deltaTime);
}

// These names become the bracketed prefix that managed tests receive, so changing one changes the
// text they compare with. Values not listed give "Unknown".
const char* LogTypeName(int logType)
{
    switch (logType)
    {
        case LogType_Error: return "Error";
        case LogType_Assert: return "Assert";
        case LogType_Warning: return "Warning";
        case LogType_Log: return "Log";
        case LogType_Exception: return "Exception";
        default: return "Unknown";
    }
}

void RecordLogEntry(const std::string& message, const std::string&, int logType)
{
    // A warning with the message "low" is stored as "[Warning] low". The callback's second
    // argument is left out.
    State().logEntries.push_back(std::string("[") + LogTypeName(logType) + "] " + message);
}

// The log entries since the last call, each as "[<type>] <message>".
MonoArray* TestHost_CUSTOM_TakeLogMessages()
{
    HostState& state = State();
    MonoArray* result = mono_array_new(state.domain, mono_get_string_class(), state.logEntries.size());
    for (size_t i = 0; i < state.logEntries.size(); ++i)
        mono_array_setref(result, i, mono_string_new(state.domain, state.logEntries[i].c_str()));
    // Cleared only after every entry has been copied into the managed array, so the next call
    // returns just the entries logged since.
    state.logEntries.clear();
    return result;
}

// The managers the core bindings reach: time, and the delayed calls behind Destroy.
void RegisterCoreManagerClasses()
{
    RegisterClass_TimeManager();
    RegisterClass_DelayedCallManager();
}

// Each name has the form namespace.class::method, by which Mono matches it to the managed
// declaration. A rename on either side must be made on both.
const InternalCall kHostCalls[] = {
    {"IlvarTests.TestHost::SetDeltaTime", reinterpret_cast<const void*>(&TestHost_CUSTOM_SetDeltaTime)},
    {"IlvarTests.TestHost::TakeLogMessages", reinterpret_cast<const void*>(&TestHost_CUSTOM_TakeLogMessages)},
};

// The engine's start-up as far as the scripting host needs it: the class registry with the
// scripting classes (and the test's own), the runtime, and a scripting manager that loads the
// engine API, the harness and the test assembly from the build's Data/Managed folder.
class MonoEnvironment : public ::testing::Environment
{
public:
    // The arguments are kept in a string and a vector because SetUp runs long after this call,
    // when the initializer list's own array no longer exists.
    MonoEnvironment(const char* testAssembly, std::initializer_list<InternalCallTable> tables, ClassCallback* registerTestClasses)
        : m_TestAssembly(testAssembly), m_Tables(tables), m_RegisterTestClasses(registerTestClasses)
    {
    }

    // A failed ASSERT leaves this method at once, with runGroup still null, which is what
    // RunManagedTests checks for. The order matters: classes first, then the runtime, the internal
    // calls, and last the assemblies that use them.
    void SetUp() override
    {
        HostState& state = State();
        AddModuleClassRegistration(&RegisterScriptingClasses);
        AddModuleClassRegistration(&RegisterCoreManagerClasses);
        if (m_RegisterTestClasses != nullptr)
            AddModuleClassRegistration(m_RegisterTestClasses);
        RegisterAllClasses();
        InitializeAllClasses();
        GameObject::InitializeMessageHandlers();
        InitializeManagerContext();
        CallInitializeClass();
        CallPostInitializeClass();
        GameObject::InitializeMessageIdentifiers();
        for (int slot : {int(ManagerContext::kTimeManager), int(ManagerContext::kDelayedCallManager)})
        {
            // A manager is created only when its slot is empty and a class ID is known for it (-1
            // marks none), so one that already exists is kept.
            if (GetManagerSlot(slot) == nullptr && GetManagerContext().m_ManagerClassIDs[slot] != -1)
                SetManagerSlot(slot, Object::CreateByClassID(GetManagerContext().m_ManagerClassIDs[slot]));
        }

        RegisterAotModules();
        const std::vector<std::string> searchPaths = {ILVAR_MONO_ASSEMBLY_ROOT, ILVAR_MONO_CLASS_LIBRARY_DIR, ILVAR_MANAGED_DIR};
        ASSERT_TRUE(InitializeMonoRuntime(searchPaths, ILVAR_MONO_CONFIG_DIR)) << "the scripting runtime did not start";
        state.domain = mono_domain_get();

        // Mono looks internal calls up by name when managed code first needs them, so both the
        // host's and the test's tables are registered before any test assembly is loaded.
        for (const InternalCall& call : kHostCalls)
            RegisterInternalCall(call.name, call.function);
        for (InternalCallTable table : m_Tables)
        {
            for (const InternalCall& call : table)
                RegisterInternalCall(call.name, call.function);
        }

        // Assemblies resolve as "Managed/<name>" below the data folder.
        SetBaseFolder(DeleteLastPathNameComponent(ILVAR_MANAGED_DIR));
        MonoManager* manager = static_cast<MonoManager*>(Object::CreateByClassID(ClassID(MonoManager)));
        ASSERT_NE(manager, nullptr);
        manager->SetAssemblyNames(MonoTestHost::TestAssemblyNames(m_TestAssembly.c_str()));
        manager->CompleteLoad(0);

        state.engineImage = reinterpret_cast<MonoImage*>(manager->GetEngineImage());
        ASSERT_NE(state.engineImage, nullptr) << "IlvarEngine.dll not found in " ILVAR_MANAGED_DIR;
        // The lookups rely on the order in TestAssemblyNames: the harness comes directly before
        // the test assembly, hence the index and the index plus one. Reordering that list means
        // changing these too.
        MonoImage* harness = reinterpret_cast<MonoImage*>(manager->GetAssemblyImage(kFirstScriptAssemblyIndex));
        ASSERT_NE(harness, nullptr) << "IlvarTestHarness.dll not found in " ILVAR_MANAGED_DIR;
        ASSERT_NE(manager->GetAssemblyImage(kFirstScriptAssemblyIndex + 1), nullptr) << m_TestAssembly << " not found in " ILVAR_MANAGED_DIR;

        MonoClass* runner = mono_class_from_name(harness, "IlvarTests", "TestRunner");
        ASSERT_NE(runner, nullptr);
        // The 1 is the parameter count: RunGroup takes the name of the group class.
        state.runGroup = mono_class_get_method_from_name(runner, "RunGroup", 1);
        ASSERT_NE(state.runGroup, nullptr);
        // Installed last, so entries logged during the start-up above don't enter the list.
        SetLogCallback(&RecordLogEntry, true);
    }

    // The runtime stays up until the process exits: it cannot start again in the same process, and
    // its clean-up waits seconds for runtime threads that exit would end anyway.
    // Records that managed wrappers own are freed by their finalizers: collected here, with the
    // releases they queue run, so that what the process still holds at exit is a leak.
    void TearDown() override
    {
        // The hook goes first, so whatever the finalizers log during the collection is no longer
        // recorded.
        SetLogCallback(nullptr, false);
        MonoTestHost::CollectGarbageAndRunReleases();
    }

private:
    std::string m_TestAssembly;
    std::vector<InternalCallTable> m_Tables;
    // May be null, in which case the test adds no classes of its own.
    ClassCallback* m_RegisterTestClasses;
};

// "Vector3", or below the engine namespace "SocialPlatforms.GameCenter.GcScoreData".
MonoClass* EngineClass(const char* className)
{
    MonoImage* image = State().engineImage;
    if (image == nullptr)
        return nullptr;
    const std::string name = className;
    // The split is at the last dot: "SocialPlatforms.GameCenter.GcScoreData" becomes namespace
    // "IlvarEngine.SocialPlatforms.GameCenter" and class "GcScoreData".
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return mono_class_from_name(image, "IlvarEngine", className);
    return mono_class_from_name(image, ("IlvarEngine." + name.substr(0, dot)).c_str(), name.substr(dot + 1).c_str());
}
}

namespace MonoTestHost
{
// GoogleTest takes ownership of the environment and deletes it, so nothing here frees it. SetUp
// doesn't run now but when the tests are started.
void InstallEnvironment(const char* testAssemblyFileName, std::initializer_list<InternalCallTable> tables, ClassCallback* registerTestClasses)
{
    ::testing::AddGlobalTestEnvironment(new MonoEnvironment(testAssemblyFileName, tables, registerTestClasses));
}

std::vector<std::string> TestAssemblyNames(const char* testAssemblyFileName)
{
    std::vector<std::string> names = {"IlvarEngine.dll", "IlvarReserved.dll", "IlvarTestHarness.dll", testAssemblyFileName};
    for (const char* name : {"PluginBindings.dll", "QN4RestKit.dll", "IlvarGame.dll"})
    {
        // Keeps a name from being listed twice when the test assembly, at index 3, is itself one
        // of these three. With "PluginBindings.dll" as the test assembly the list has six names,
        // otherwise seven.
        if (names.back() != name && names[3] != name)
            names.push_back(name);
    }
    return names;
}

// Only the hook is set again; entries already in the list stay there.
void RestoreLogRecording()
{
    SetLogCallback(&RecordLogEntry, true);
}

void CollectGarbageAndRunReleases()
{
    MonoClass* gc = mono_class_from_name(mono_get_corlib(), "System", "GC");
    for (const char* name : {"Collect", "WaitForPendingFinalizers"})
    {
        // The 0 selects the overload without parameters, as GC.Collect also has others. A missing
        // class or method is skipped.
        MonoMethod* method = gc != nullptr ? mono_class_get_method_from_name(gc, name, 0) : nullptr;
        if (method != nullptr)
            mono_runtime_invoke(method, nullptr, nullptr, nullptr);
    }
    RunQueuedMainThreadReleases();
}

void RunManagedTests(const char* groupClassName)
{
    HostState& state = State();
    ASSERT_NE(state.runGroup, nullptr) << "the scripting runtime is not running";
    // These three steps keep one group from seeing the hook, the log entries or the frame step
    // that an earlier group left behind.
    RestoreLogRecording();
    state.logEntries.clear();
    SetFrameDeltaTime(kDefaultDeltaTime);

    // A reference argument is passed as the object pointer itself, not as its address. RunGroup is
    // static, so the invoke below gets a null instance.
    void* args[1] = {mono_string_new(state.domain, groupClassName)};
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(state.runGroup, nullptr, args, &exception);
    // Checked before the result, which is null after an exception, so the failure shows the
    // exception's text and not just a null result.
    ASSERT_EQ(exception, nullptr) << ExceptionText(exception);
    ASSERT_NE(result, nullptr);

    MonoArray* failures = reinterpret_cast<MonoArray*>(result);
    const uintptr_t count = mono_array_length(failures);
    // An empty array means that every check passed. ADD_FAILURE doesn't stop the test, so all
    // failures of the group are reported.
    for (uintptr_t i = 0; i < count; ++i)
        ADD_FAILURE() << ManagedText(mono_array_get(failures, MonoString*, i));
}

long ManagedValueSize(const char* className)
{
    MonoClass* klass = EngineClass(className);
    if (klass == nullptr || !mono_class_is_valuetype(klass))
        return -1;
    // Mono returns the alignment through this variable; only the size is used.
    uint32_t alignment = 0;
    return mono_class_value_size(klass, &alignment);
}

long ManagedFieldOffset(const char* className, const char* fieldName)
{
    MonoClass* klass = EngineClass(className);
    if (klass == nullptr || !mono_class_is_valuetype(klass))
        return -1;
    // On a 64-bit platform the object header is two pointers, 16 bytes, so a field that Mono
    // places at 20 gives 4 here.
    MonoClassField* field = mono_class_get_field_from_name(klass, fieldName);
    if (field == nullptr)
        return -1;
    // Field offsets count from the start of a boxed object, whose header comes first.
    return static_cast<long>(mono_field_get_offset(field)) - static_cast<long>(sizeof(MonoObject));
}

long ManagedObjectFieldOffset(const char* className, const char* fieldName)
{
    MonoClass* klass = EngineClass(className);
    MonoClassField* field = klass != nullptr ? mono_class_get_field_from_name(klass, fieldName) : nullptr;
    // The header stays included, unlike in ManagedFieldOffset, and reference types are accepted:
    // on a 64-bit platform a field right after the header gives 16.
    return field != nullptr ? static_cast<long>(mono_field_get_offset(field)) : -1;
}

namespace
{
// Each internal call IlvarEngine.dll declares, with its registration name.
template<class Visit>
void ForEachEngineInternalCall(Visit visit)
{
    MonoImage* image = State().engineImage;
    const int rows = image != nullptr ? mono_image_get_table_rows(image, MONO_TABLE_TYPEDEF) : 0;
    // Metadata rows count from 1, and a type's token is the table's tag combined with the row: row
    // 5 gives 0x02000005.
    for (int row = 1; row <= rows; ++row)
    {
        MonoClass* klass = mono_class_get(image, MONO_TOKEN_TYPE_DEF | uint32_t(row));
        if (klass == nullptr)
            continue;
        const std::string prefix = std::string(mono_class_get_namespace(klass)) + "." + mono_class_get_name(klass) + "::";
        // Must start as null: Mono keeps its place in the method list here and returns null after
        // the last method.
        void* iterator = nullptr;
        while (MonoMethod* method = mono_class_get_methods(klass, &iterator))
        {
            uint32_t implementationFlags = 0;
            // The return value holds the ordinary method flags; the internal-call mark is among
            // the implementation flags, which come back through the second argument.
            mono_method_get_flags(method, &implementationFlags);
            if ((implementationFlags & MONO_METHOD_IMPL_ATTR_INTERNAL_CALL) != 0)
                visit(prefix + mono_method_get_name(method), method);
        }
    }
}
} // namespace

std::vector<std::string> EngineInternalCallNames()
{
    // Names carry no parameter types, so overloads of one call appear as equal entries.
    std::vector<std::string> names;
    ForEachEngineInternalCall([&](const std::string& name, MonoMethod*) { names.push_back(name); });
    return names;
}

std::map<std::string, std::vector<int>> EngineInternalCallBoolParameters()
{
    std::map<std::string, std::vector<int>> calls;
    ForEachEngineInternalCall([&](const std::string& name, MonoMethod* method) {
        MonoMethodSignature* signature = mono_method_signature(method);
        void* iterator = nullptr;
        int position = 0;
        while (MonoType* type = signature != nullptr ? mono_signature_get_params(signature, &iterator) : nullptr)
        {
            // A call declared with (int, bool, bool) gets the positions 1 and 2. The map entry is
            // created only here, so calls without a bool parameter are absent from the result.
            if (mono_type_get_type(type) == MONO_TYPE_BOOLEAN)
                calls[name].push_back(position);
            ++position;
        }
    });
    return calls;
}

std::vector<std::string> ManagedInternalCallNames(const char* className)
{
    std::vector<std::string> names;
    MonoClass* klass = EngineClass(className);
    // An unknown class gives an empty list, the same result as a class that declares no internal
    // calls.
    if (klass == nullptr)
        return names;
    void* iterator = nullptr;
    while (MonoMethod* method = mono_class_get_methods(klass, &iterator))
    {
        uint32_t implementationFlags = 0;
        mono_method_get_flags(method, &implementationFlags);
        if ((implementationFlags & MONO_METHOD_IMPL_ATTR_INTERNAL_CALL) != 0)
            names.push_back(std::string("IlvarEngine.") + className + "::" + mono_method_get_name(method));
    }
    return names;
}
}
