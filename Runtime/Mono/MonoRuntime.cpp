#include "Runtime/Mono/MonoRuntime.h"

#include "Runtime/ExportGenerated/AsyncOperationBindings.h"
#include "Runtime/ExportGenerated/InternalCall.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/IlvarLiveness.h"
#include "Runtime/Mono/MainThreadReleases.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntimeAdditions.h"
#include "Runtime/Mono/ScriptModules.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/UTF8.h"

#include <mono/metadata/profiler.h>
#include <pthread.h>

#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

const char* const kRootDomainName = "Ilvar Root Domain";
const char* const kRuntimeVersion = "v4.0.30319";
// The root domain's configuration file, in the last search folder (the Managed folder); it need not
// exist.
const char* const kDomainConfigFileName = "ilvar.config";

namespace
{
// The raising operations format into a buffer of this size: longer messages are cut.
const int kExceptionMessageBufferSize = 5120;
// Other threads that may be attached at once.
const int kAttachedThreadSlots = 4;

struct AttachedThread
{
    pthread_t thread;
    MonoThread* runtimeThread;
    int count;
    bool used;
};

struct RuntimeState
{
    std::vector<std::string>* keptPaths = nullptr;
    MonoDomain* rootDomain = nullptr;
    Mutex attachMutex;
    AttachedThread attached[kAttachedThreadSlots] = {};
};

RuntimeState& State()
{
    static RuntimeState state;
    return state;
}

const std::vector<std::string>& EmptyPaths()
{
    static const std::vector<std::string> empty;
    return empty;
}

mono_bool PlatformCallback(const char* imageName)
{
    return IsPlatformAssembly(imageName) ? 1 : 0;
}

std::string VFormatExceptionMessage(const char* format, va_list args)
{
    char buffer[kExceptionMessageBufferSize];
    vsnprintf(buffer, sizeof(buffer), format, args);
    return buffer;
}

MonoException* MakeException(MonoImage* image, const char* nameSpace, const char* className, const char* message)
{
    MonoException* exception = image != nullptr ? mono_exception_from_name_msg(image, nameSpace, className, message) : nullptr;
    if (exception == nullptr)
        exception = mono_exception_from_name_msg(mono_get_corlib(), "System", "Exception", message);
    return exception;
}

// The raise unwinds into the managed caller, past the engine's frames between: a caller must call
// it as a function that does not return, so that a sanitizer build clears the marks its own frames
// leave on the stack first (the runtime's unwinding knows nothing of them, and the next frames made
// where they were would be taken for overflows).
[[noreturn]] void RaisePreparedException(MonoException* exception)
{
    mono_raise_exception(exception);
    abort();
}

[[noreturn]] void RaiseException(MonoImage* image, const char* nameSpace, const char* className, const char* message)
{
    RaisePreparedException(MakeException(image, nameSpace, className, message));
}

// ---- Exceptions that escape the runtime's own threads ----
// Under the legacy policy the runtime drops what escapes a work item of its thread pool (a timer's
// callback and an async method's continuation are work items too) or a finalizer, without a word.
// A profiler marks the frames where that happens (the pool's dispatch, every finalizer) for their
// exceptional exits; the exception is kept there and logged on the main thread, at its next run of
// the queued releases (once a frame), as the exceptions of the scripts' calls are. Nothing managed
// runs inside the callback: the runtime is in the middle of unwinding.

// The exception last reported on this thread, as a weak handle (0: none). One that leaves a
// class's finalizer and then its subclass's, or an engine call's refusal logged as it was raised,
// is reported once.
thread_local uint32_t tReportedException = 0;

bool WasReported(MonoObject* exception)
{
    return tReportedException != 0 && mono_gchandle_get_target(tReportedException) == exception;
}

void MarkReported(MonoObject* exception)
{
    if (tReportedException != 0)
        mono_gchandle_free(tReportedException);
    tReportedException = mono_gchandle_new_weakref(exception, 0);
}

// Main thread: the record is the strong handle of the exception. After the runtime's shut-down
// there is nothing left to log it with.
void LogEscapedException(void* record)
{
    uint32_t* handle = static_cast<uint32_t*>(record);
    if (!IsMonoRuntimeRunning())
    {
        delete handle;
        return;
    }
    if (MonoObject* exception = mono_gchandle_get_target(*handle))
        LogManagedException(exception, 0, "");
    mono_gchandle_free(*handle);
    delete handle;
}

MonoProfilerCallInstrumentationFlags MarkEscapeFrames(MonoProfiler*, MonoMethod* method)
{
    const char* name = mono_method_get_name(method);
    if (name == nullptr)
        return MONO_PROFILER_CALL_INSTRUMENTATION_NONE;
    if (strcmp(name, "Finalize") == 0)
    {
        MonoMethodSignature* signature = mono_method_signature(method);
        if (signature != nullptr && mono_signature_get_param_count(signature) == 0)
            return MONO_PROFILER_CALL_INSTRUMENTATION_EXCEPTION_LEAVE;
    }
    else if (strcmp(name, "PerformWaitCallback") == 0)
    {
        MonoClass* klass = mono_method_get_class(method);
        if (klass != nullptr && strcmp(mono_class_get_name(klass), "_ThreadPoolWaitCallback") == 0)
            return MONO_PROFILER_CALL_INSTRUMENTATION_EXCEPTION_LEAVE;
    }
    return MONO_PROFILER_CALL_INSTRUMENTATION_NONE;
}

// Called on the thread the exception leaves the marked frame on, while the runtime unwinds it.
void OnEscapeFrameLeft(MonoProfiler*, MonoMethod*, MonoObject* exception)
{
    // The main thread's finalizer calls (none are made there) and the engine's own calls report
    // what they raise themselves.
    if (exception == nullptr || Thread::CurrentThreadIsMainThread() || WasReported(exception))
        return;
    // An abort ends a thread on purpose (the runtime's shut-down, a script's thread aborted).
    MonoClass* klass = mono_object_get_class(exception);
    const char* name = klass != nullptr ? mono_class_get_name(klass) : "";
    if (strcmp(name, "ThreadAbortException") == 0 || strcmp(name, "AppDomainUnloadedException") == 0)
        return;
    MarkReported(exception);
    QueueMainThreadRelease(&LogEscapedException, new uint32_t(mono_gchandle_new(exception, 0)));
}

void InstallEscapedExceptionReport()
{
    static MonoProfilerHandle profiler = nullptr;
    if (profiler != nullptr)
        return;
    profiler = mono_profiler_create(nullptr);
    mono_profiler_set_call_instrumentation_filter_callback(profiler, &MarkEscapeFrames);
    mono_profiler_set_method_exception_leave_callback(profiler, &OnEscapeFrameLeft);
}

[[noreturn]] void VRaise(MonoImage* image, const char* nameSpace, const char* className, const char* format, va_list args)
{
    char buffer[kExceptionMessageBufferSize];
    vsnprintf(buffer, sizeof(buffer), format, args);
    RaiseException(image, nameSpace, className, buffer);
}

// Null before the engine API assembly is loaded (the raise then falls back to System.Exception).
MonoImage* EngineImage()
{
    MonoManager* manager = GetMonoManagerPtr();
    return manager != nullptr ? manager->GetEngineImage() : nullptr;
}

std::string ManagedStringSlotText(MonoString* text)
{
    return text != nullptr ? ManagedStringToString(reinterpret_cast<ScriptingStringPtr>(text)) : std::string();
}

// "(at <file>:<line>" at position `at`; false without a ":" after it.
bool ParseFrame(const std::string& stackTrace, size_t at, std::string& file, int& line)
{
    const size_t start = at + 4;
    const size_t colon = stackTrace.find(':', start);
    if (colon == std::string::npos)
        return false;
    file = stackTrace.substr(start, colon - start);
    for (char& c : file)
    {
        if (c == '\\')
            c = '/';
    }
    line = atoi(stackTrace.c_str() + colon + 1);
    return true;
}

// The loading thread's hooks: it attaches to the domain that is current on the main thread when it
// starts. With the table full it runs unattached, and its calls into managed code are refused.
void* LoadingThreadDomain()
{
    return mono_domain_get();
}

void AttachLoadingThread(void* domain)
{
    if (domain != nullptr)
        AttachCurrentThreadToScripting(static_cast<ScriptingDomainPtr>(domain));
}

void DetachLoadingThread()
{
    DetachCurrentThreadFromScripting();
}

// Runs the handlers of AppDomain.ProcessExit as the runtime's shut-down does: sender the current
// domain, no event arguments, an exception in a handler ignored. Main thread.
void FireProcessExit()
{
    MonoClass* appDomainClass = mono_class_from_name(mono_get_corlib(), "System", "AppDomain");
    MonoMethod* current = appDomainClass != nullptr ? mono_class_get_method_from_name(appDomainClass, "get_CurrentDomain", 0) : nullptr;
    MonoClassField* field = appDomainClass != nullptr ? mono_class_get_field_from_name(appDomainClass, "ProcessExit") : nullptr;
    if (current == nullptr || field == nullptr)
        return;
    MonoObject* exception = nullptr;
    MonoObject* domain = mono_runtime_invoke(current, nullptr, nullptr, &exception);
    if (domain == nullptr || exception != nullptr)
        return;
    MonoObject* handlers = nullptr;
    mono_field_get_value(domain, field, &handlers);
    if (handlers == nullptr)
        return;
    void* arguments[2] = {domain, nullptr};
    mono_runtime_delegate_invoke(handlers, arguments, &exception);
}
// True when the runtime takes the bytes for text: well-formed UTF-8 throughout, nothing cut off at
// the end. The runtime's own conversion of a path or a name that is not gives no string at all.
bool IsRuntimeText(const std::string& text)
{
    std::vector<uint16_t> units(text.size());
    const uint8_t* source = reinterpret_cast<const uint8_t*>(text.data());
    uint16_t* target = units.data();
    return ConvertUTF8toUTF16(&source, source + text.size(), &target, target + units.size(), kUTFStrictConversion) == kUTFConversionOK;
}
} // namespace

bool InitializeMonoRuntime(const std::vector<std::string>& searchPaths, const std::string& configDirectory, void (*runtimeThreadsStarted)())
{
    RuntimeState& state = State();
    delete state.keptPaths;
    state.keptPaths = new std::vector<std::string>();

    for (size_t i = 0; i < searchPaths.size(); ++i)
        ConsolePrintf("Mono path[%d] = '%s'\n", int(i), searchPaths[i].c_str());
    ConsolePrintf("Mono config path = '%s'\n", configDirectory.c_str());
    // The runtime takes every path as UTF-8 text: an assembly's path in other bytes (a Data folder
    // under a folder named in Latin-1) made its first load crash the process.
    for (const std::string& path : searchPaths)
    {
        if (!IsRuntimeText(path))
        {
            ConsoleErrorPrintf("The scripts' folder %s is named in bytes that are not UTF-8 text, which the scripting runtime cannot load "
                               "from: rename the folders on its path\n",
                               path.c_str());
            return false;
        }
    }

    const std::string assemblyRoot = searchPaths.empty() ? std::string() : searchPaths[0];
    mono_set_dirs(assemblyRoot.c_str(), configDirectory.c_str());
    std::string joined;
    for (size_t i = 0; i < searchPaths.size(); ++i)
    {
        if (i != 0)
            joined += ':';
        joined += searchPaths[i];
    }
    mono_set_assemblies_path(joined.c_str());
    *state.keptPaths = searchPaths;

    mono_config_parse(nullptr);
    // An exception that escapes a thread of a script, a work item of the thread pool (a timer's
    // callback, a task's continuation) or a finalizer ends that work, not the player: in the
    // runtime's default policy the first one ended the process, without the player's clean-up or
    // its save. The engine API logs what escapes a script's thread (UnhandledExceptionReport); what
    // escapes a work item or a finalizer is logged through the escape frames' report (above).
    mono_config_parse_memory("<configuration><legacyUnhandledExceptionPolicy enabled=\"1\"/></configuration>");
    // The default optimisations less the use of ahead-of-time code. This collector build aborts on
    // loading any ahead-of-time image, and the class library's installed one was made for another
    // collector and is refused after it has been mapped: looking for them (a dozen failed or
    // refused library loads, one of them 17 MB) only holds up the start, and it waits for the
    // dynamic loader while the graphics driver is being loaded.
    mono_set_defaults(0, mono_parse_default_optimizations("-aot"));

    // Threads are suspended for a collection by signal, wherever they are. This runtime's default
    // (the hybrid mode) leaves the embedding thread in its blocking state after the start, a state
    // in which the engine's own code must not touch the managed heap, while it makes strings,
    // arrays and wrappers between script calls all the time (a scene's load, a message's argument,
    // a binding called from the engine): the first such allocation that starts a collection
    // aborted the process ("Cannot transition thread ... from STATE_BLOCKING with DO_BLOCKING").
    // The mode is read once, as the runtime starts its thread table.
    setenv("MONO_THREADS_SUSPEND", "preemptive", 1);

    // The managed heap is limited to 2 GB (unless the environment's collector options name a limit
    // of their own): the collector gives up the process itself ("Too many heap sections") once its
    // table of heap sections is full, which a heap of small arrays reached at 2.5 GB, where a heap
    // at its limit makes the allocation that cannot be met an OutOfMemoryException in the script.
    {
        const char* options = getenv("MONO_GC_PARAMS");
        std::string collector = options != nullptr ? options : "";
        if (collector.find("max-heap-size=") == std::string::npos)
        {
            collector += collector.empty() ? "" : ",";
            collector += "max-heap-size=2g";
            setenv("MONO_GC_PARAMS", collector.c_str(), 1);
        }
    }

    // The class library takes the user's culture from LC_ALL, else LANG, when a culture is first
    // asked for. A name there that is not UTF-8 text made that look-up raise, and with it every
    // script's number text, case change and comparison by culture (the game stalled at its boot).
    // No locale is named that way: the variable is left out, and the culture comes from the next
    // one, or is the invariant culture.
    for (const char* variable : {"LC_ALL", "LANG"})
    {
        const char* value = getenv(variable);
        if (value != nullptr && !IsRuntimeText(value))
        {
            WarningString(Format("%s is not UTF-8 text and names no locale: the scripts' culture does not come from it", variable));
            unsetenv(variable);
        }
    }

    // The liveness walk reads the statics of every vtable the runtime makes, from the first.
    InstallLivenessVTableRecorder();
    // Before any code is compiled: the frames it marks are chosen as their methods are.
    InstallEscapedExceptionReport();
    state.rootDomain = mono_jit_init_version(kRootDomainName, kRuntimeVersion);
    if (state.rootDomain == nullptr)
        return false;
    if (runtimeThreadsStarted != nullptr)
        runtimeThreadsStarted();
    mono_thread_set_main(mono_thread_current());
    // The class library's configuration readers (System.Net's web requests among them) raise when the
    // domain names no configuration file, as an embedded root domain does not; a program started by
    // the runtime's launcher gets its own. Its base folder is the Managed folder, already searched.
    if (!searchPaths.empty())
        mono_domain_set_config(state.rootDomain, searchPaths.back().c_str(), AppendPathName(searchPaths.back(), kDomainConfigFileName).c_str());

    InstallScriptingWrapperHooks();
    SetLoadingThreadScriptingHooks(&LoadingThreadDomain, &AttachLoadingThread, &DetachLoadingThread);
    RegisterAllInternalCalls();
    RegisterMonoRuntimeAdditions();
    InstallBindingHooks();
    return true;
}

void CleanupMonoRuntime()
{
    RuntimeState& state = State();
    // The loading thread detaches while the runtime still runs.
    StopPreloadManager();
    SetLoadingThreadScriptingHooks(nullptr, nullptr, nullptr);
    SetLogPreprocessHook(nullptr);
    SetScriptingWrapperHooks(nullptr);
    RemoveBindingHooks();
    if (state.rootDomain != nullptr)
    {
        FireProcessExit();
        mono_runtime_set_shutting_down();
        // No finalizer runs from here on: what the managed coroutine handles and operations still
        // hold goes now.
        ReleaseCoroutinesHeldByManaged();
        ReleaseAsyncOperationsHeldByManaged();
        // The runtime's own final clean-up (mono_jit_cleanup) is left to the end of the process.
        // In the collector build linked here it always waits out a 2 s time-out ("Waiting on
        // threads to park on joinable thread list timed out."): the finalizer thread, which exits
        // during that clean-up, is counted as a thread still to be joined and never uncounted,
        // whatever was detached or unloaded first. What the clean-up would still do for managed
        // code (the ProcessExit handlers) has run above; the runtime's threads and heaps end with
        // the process, which keeps its exit status. Nothing calls into the runtime after this.
        state.rootDomain = nullptr;
    }
    delete state.keptPaths;
    state.keptPaths = nullptr;
}

bool IsMonoRuntimeRunning()
{
    return State().rootDomain != nullptr;
}

void PrepareClassLibraryConsole()
{
    if (!IsMonoRuntimeRunning())
        return;
    MonoClass* console = mono_class_from_name(mono_get_corlib(), "System", "Console");
    MonoMethod* outputEncoding = console != nullptr ? mono_class_get_method_from_name(console, "get_OutputEncoding", 0) : nullptr;
    if (outputEncoding == nullptr)
        return;
    MonoObject* exception = nullptr;
    mono_runtime_invoke(outputEncoding, nullptr, nullptr, &exception);
    if (exception != nullptr)
        LogManagedException(exception, 0, "");
}

void PrepareClassLibraryNumberText()
{
    if (!IsMonoRuntimeRunning())
        return;
    // What "score: " + n compiles to: the boxed values' text through Int32.ToString and the class
    // library's number formatting, then the concatenation.
    MonoMethodDesc* description = mono_method_desc_new("System.String:Concat(object,object)", 1);
    MonoMethod* concat = description != nullptr ? mono_method_desc_search_in_image(description, mono_get_corlib()) : nullptr;
    if (description != nullptr)
        mono_method_desc_free(description);
    if (concat == nullptr)
        return;
    MonoDomain* domain = mono_domain_get();
    int32_t first = 1234, second = -56;
    void* arguments[2] = {mono_value_box(domain, mono_get_int32_class(), &first), mono_value_box(domain, mono_get_int32_class(), &second)};
    MonoObject* exception = nullptr;
    mono_runtime_invoke(concat, nullptr, arguments, &exception);
    if (exception != nullptr)
        LogManagedException(exception, 0, "");
}

const std::vector<std::string>& GetMonoRuntimePaths()
{
    const RuntimeState& state = State();
    return state.keptPaths != nullptr ? *state.keptPaths : EmptyPaths();
}

bool IsPlatformAssembly(const char* fileName)
{
    std::string folder = fileName != nullptr ? fileName : "";
    for (char& c : folder)
    {
        if (c == '\\')
            c = '/';
    }
    folder = DeleteLastPathNameComponent(folder);
    for (const std::string& path : GetMonoRuntimePaths())
    {
        if (path == folder)
        {
            ConsolePrintf("Platform assembly: %s (this message is harmless)\n", fileName);
            return true;
        }
    }
    ConsolePrintf("Non platform assembly: %s (this message is harmless)\n", fileName != nullptr ? fileName : "");
    return false;
}

void InstallPlatformAssemblyTest()
{
    mono_security_set_core_clr_platform_callback(&PlatformCallback);
}

ScriptingDomainPtr GetCurrentScriptingDomain()
{
    return reinterpret_cast<ScriptingDomainPtr>(mono_domain_get());
}

ScriptingDomainPtr GetScriptingRootDomain()
{
    return reinterpret_cast<ScriptingDomainPtr>(State().rootDomain);
}

// ---- Threads ----

const void* AttachCurrentThreadToScripting(ScriptingDomainPtr domain)
{
    RuntimeState& state = State();
    Mutex::AutoLock lock(state.attachMutex);
    const pthread_t self = pthread_self();
    // A thread already in the table counts up its own entry, wherever it sits: taking an earlier
    // free slot would give it two entries, and the first detach would detach it for good.
    AttachedThread* freeEntry = nullptr;
    for (AttachedThread& entry : state.attached)
    {
        if (entry.used && pthread_equal(entry.thread, self))
        {
            ++entry.count;
            return &entry.thread;
        }
        if (!entry.used && freeEntry == nullptr)
            freeEntry = &entry;
    }
    if (freeEntry == nullptr)
        return nullptr;
    freeEntry->used = true;
    freeEntry->thread = self;
    freeEntry->runtimeThread = mono_thread_attach(reinterpret_cast<MonoDomain*>(domain));
    freeEntry->count = 1;
    return &freeEntry->thread;
}

bool DetachCurrentThreadFromScripting()
{
    RuntimeState& state = State();
    Mutex::AutoLock lock(state.attachMutex);
    const pthread_t self = pthread_self();
    for (AttachedThread& entry : state.attached)
    {
        if (!entry.used || !pthread_equal(entry.thread, self))
            continue;
        if (--entry.count <= 0)
        {
            mono_thread_detach(entry.runtimeThread);
            entry = AttachedThread{};
        }
        return true;
    }
    return false;
}

int GetAttachedScriptingThreadCount()
{
    RuntimeState& state = State();
    Mutex::AutoLock lock(state.attachMutex);
    int count = 0;
    for (const AttachedThread& entry : state.attached)
        count += entry.used ? 1 : 0;
    return count;
}

bool IsScriptingThreadAttached()
{
    // The runtime keeps the current domain per thread, and only attached threads have one.
    return mono_domain_get() != nullptr;
}

bool CheckScriptingThreadAttached()
{
    if (IsScriptingThreadAttached())
        return true;
    LogMessage("Thread is not attached to scripting runtime", 0, __FILE__, __LINE__, kError | kDontExtractStacktrace, 0, 0);
    return false;
}

// ---- The gate of managed code on other threads ----

namespace
{
struct ManagedCodeGate
{
    std::mutex mutex;
    std::condition_variable changed;
    int inside = 0;
    bool closed = false;
};

ManagedCodeGate& Gate()
{
    static ManagedCodeGate gate;
    return gate;
}

thread_local int tManagedCodeDepth = 0;
} // namespace

void ManagedCodeScope::Enter()
{
    if (tManagedCodeDepth++ != 0)
        return;
    ManagedCodeGate& gate = Gate();
    std::unique_lock<std::mutex> lock(gate.mutex);
    gate.changed.wait(lock, [&] { return !gate.closed; });
    ++gate.inside;
}

void ManagedCodeScope::Leave()
{
    if (--tManagedCodeDepth != 0)
        return;
    ManagedCodeGate& gate = Gate();
    std::lock_guard<std::mutex> lock(gate.mutex);
    if (--gate.inside == 0)
        gate.changed.notify_all();
}

bool IsEngineManagedCodeThread()
{
    return tManagedCodeDepth != 0;
}

void CloseManagedCodeGate()
{
    ManagedCodeGate& gate = Gate();
    std::unique_lock<std::mutex> lock(gate.mutex);
    gate.closed = true;
    gate.changed.wait(lock, [&] { return gate.inside == 0; });
}

void OpenManagedCodeGate()
{
    ManagedCodeGate& gate = Gate();
    std::lock_guard<std::mutex> lock(gate.mutex);
    gate.closed = false;
    gate.changed.notify_all();
}

// ---- Raising exceptions ----

std::string FormatManagedExceptionMessage(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string message = VFormatExceptionMessage(format, args);
    va_end(args);
    return message;
}

void RaiseManagedException(const char* nameSpace, const char* className, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    VRaise(mono_get_corlib(), nameSpace, className, format, args);
}

void ThrowSystemException(const char* className, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    VRaise(mono_get_corlib(), "System", className, format, args);
}

// The fixed-class raising operations: format, then raise the class (which does not return).
#define DEFINE_RAISE(FUNCTION, IMAGE, NAMESPACE, CLASS)         \
    void FUNCTION(const char* format, ...)                      \
    {                                                           \
        va_list args;                                           \
        va_start(args, format);                                 \
        VRaise((IMAGE), NAMESPACE, CLASS, format, args);        \
    }

DEFINE_RAISE(ThrowNullReference, mono_get_corlib(), "System", "NullReferenceException")
DEFINE_RAISE(ThrowIndexOutOfRange, mono_get_corlib(), "System", "IndexOutOfRangeException")
DEFINE_RAISE(ThrowArgumentException, mono_get_corlib(), "System", "ArgumentException")
DEFINE_RAISE(ThrowSecurityException, mono_get_corlib(), "System.Security", "SecurityException")
DEFINE_RAISE(ThrowEngineException, EngineImage(), kEngineNamespace, "IlvarException")
#undef DEFINE_RAISE

void ThrowNullReferenceForMissingObject()
{
    RaiseException(mono_get_corlib(), "System", "NullReferenceException", "");
}

// ---- Bindings called off the main thread ----

namespace
{
struct CallingMethod
{
    char name[256] = "An engine function";
};

// The first frame is the managed declaration of the binding (its runtime wrapper has its name).
mono_bool NameCallingMethod(MonoMethod* method, int32_t, int32_t, mono_bool, void* data)
{
    if (method == nullptr)
        return 0;
    const char* methodName = mono_method_get_name(method);
    MonoClass* klass = mono_method_get_class(method);
    if (methodName == nullptr || klass == nullptr)
        return 0;
    // What the managed API declares for the binding behind a property or a struct-passing method.
    for (const char* prefix : {"INTERNAL_CALL_", "INTERNAL_"})
    {
        const size_t length = strlen(prefix);
        if (strncmp(methodName, prefix, length) == 0 && methodName[length] != '\0')
        {
            methodName += length;
            break;
        }
    }
    snprintf(static_cast<CallingMethod*>(data)->name, sizeof(CallingMethod::name), "%s.%s", mono_class_get_name(klass), methodName);
    return 1;
}

// The runtime's own threads: the thread pool's workers, which run timers and tasks too, and the
// finalizer thread.
bool OnRuntimeOwnedThread()
{
    MonoThread* thread = mono_thread_current();
    char* name = thread != nullptr ? mono_thread_get_name_utf8(thread) : nullptr;
    const bool unreported = name != nullptr && (strcmp(name, "Finalizer") == 0 || strncmp(name, "Thread Pool", 11) == 0);
    mono_free(name);
    return unreported;
}
} // namespace

void RefuseBindingOffMainThread()
{
    CallingMethod method;
    mono_stack_walk_no_il(&NameCallingMethod, &method);
    char message[512];
    snprintf(message, sizeof(message),
             "%s can only be called from the main thread: engine objects and services belong to it (a thread of a script "
             "hands its results to the main thread, which makes the engine calls)",
             method.name);
    MonoException* exception = MakeException(EngineImage(), kEngineNamespace, "IlvarException", message);
    // Logged now, so that a refusal the work catches is seen too; its escape is not logged again.
    if (OnRuntimeOwnedThread())
    {
        LogMessage(message, 0, __FILE__, __LINE__, kError | kDontExtractStacktrace, 0, 0);
        MarkReported(reinterpret_cast<MonoObject*>(exception));
    }
    RaisePreparedException(exception);
}

// ---- Reporting managed exceptions ----

bool ExtractFileAndLineFromStackTrace(const std::string& stackTrace, std::string& file, int& line)
{
    file.clear();
    line = -1;
    size_t at = stackTrace.find("(at ");
    if (at == std::string::npos || !ParseFrame(stackTrace, at, file, line))
    {
        file.clear();
        line = -1;
        return false;
    }
    const std::string& baseFolder = GetBaseFolder();
    const bool inBaseFolder = !baseFolder.empty() && file.compare(0, baseFolder.size(), baseFolder) == 0;
    if (inBaseFolder || !IsAbsolutePath(file))
        return true;

    for (at = stackTrace.find("(at ", at + 4); at != std::string::npos; at = stackTrace.find("(at ", at + 4))
    {
        std::string laterFile;
        int laterLine = -1;
        if (ParseFrame(stackTrace, at, laterFile, laterLine) && !IsAbsolutePath(laterFile))
        {
            file = laterFile;
            line = laterLine;
            break;
        }
    }
    return true;
}

std::string PostprocessStacktrace(const char* stackTrace)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    ScriptingMethodPtr method = manager != nullptr ? manager->GetCommonMethod(kCommonPostprocessStacktrace) : nullptr;
    if (method == nullptr)
        return std::string();
    MonoBoolean strip = 1;
    void* arguments[2] = {mono_string_new(mono_domain_get(), stackTrace), &strip};
    MonoObject* exception = nullptr;
    MonoObject* result = mono_runtime_invoke(method->monoMethod, nullptr, arguments, &exception);
    if (exception != nullptr)
    {
        ConsolePrintf("Failed to postprocess stacktrace\n");
        return std::string();
    }
    return ManagedStringSlotText(reinterpret_cast<MonoString*>(result));
}

namespace
{
// What the log gets of one logged stack trace: a trace of up to kWholeTraceLines lines whole, a
// longer one its first kLeadingTraceLines (where it was thrown), one line saying how many were left
// out and its last kTrailingTraceLines (where the engine called in). A stack overflow's trace has a
// thousand frames, and an overflow logged every frame (a script's recursion without end, layouts
// nested too deep) grew the log by 100 KB a frame.
constexpr size_t kLeadingTraceLines = 100;
constexpr size_t kTrailingTraceLines = 20;
constexpr size_t kWholeTraceLines = kLeadingTraceLines + kTrailingTraceLines + 1;

size_t NextLine(const std::string& text, size_t at)
{
    const size_t end = text.find('\n', at);
    return end == std::string::npos ? text.size() : end + 1;
}

std::string BoundedStackTrace(const std::string& trace)
{
    std::vector<size_t> starts;
    for (size_t at = 0; at < trace.size(); at = NextLine(trace, at))
        starts.push_back(at);
    if (starts.size() <= kWholeTraceLines)
        return trace;
    const size_t lastKept = starts.size() - kTrailingTraceLines;
    std::string bounded = trace.substr(0, starts[kLeadingTraceLines]);
    bounded += Format("  ... %zu lines left out ...\n", lastKept - kLeadingTraceLines);
    bounded.append(trace, starts[lastKept], std::string::npos);
    return bounded;
}

// The runtime raises one StackOverflowException object for every overflow, and a raise adds its
// frames to those the exception already holds: without this the trace of each overflow held those
// of every overflow before it (tens of thousands of frames after a few seconds, and the ever larger
// trace made in what is left of the stack ended the player at an early overflow). Once logged the
// frames are cleared, so the next overflow's trace is its own.
void ClearStackOverflowTrace(MonoObject* exception)
{
    static MonoClass* const overflowClass = mono_class_from_name(mono_get_corlib(), "System", "StackOverflowException");
    if (exception == nullptr || overflowClass == nullptr || mono_object_get_class(exception) != overflowClass)
        return;
    for (const char* name : {"_stackTrace", "_stackTraceString", "captured_traces", "native_trace_ips"})
        if (MonoClassField* field = mono_class_get_field_from_name(mono_get_exception_class(), name))
            mono_field_set_value(exception, field, nullptr);
}
} // namespace

bool AbortMainThreadScript()
{
    if (!IsMonoRuntimeRunning() || Thread::CurrentThreadIsMainThread())
        return false;
    MonoThread* main = mono_thread_get_main();
    MonoMethod* abort = mono_class_get_method_from_name(mono_get_thread_class(), "Abort", 0);
    if (main == nullptr || abort == nullptr || AttachCurrentThreadToScripting(GetScriptingRootDomain()) == nullptr)
        return false;
    MonoObject* exception = nullptr;
    mono_runtime_invoke(abort, reinterpret_cast<MonoObject*>(main), nullptr, &exception);
    DetachCurrentThreadFromScripting();
    return exception == nullptr;
}

void LogManagedException(ScriptingObjectPtr exception, int contextInstanceID, const char* prefix)
{
    // The abort that ended a main-thread script (AbortMainThreadScript) ends here: left requested,
    // it would be raised again at the end of every catch block the scripts run from now on.
    if (exception != nullptr && Thread::CurrentThreadIsMainThread() &&
        mono_object_get_class(exception) == mono_class_from_name(mono_get_corlib(), "System.Threading", "ThreadAbortException"))
    {
        if (MonoMethod* reset = mono_class_get_method_from_name(mono_get_thread_class(), "ResetAbort", 0))
        {
            MonoObject* raised = nullptr;
            mono_runtime_invoke(reset, nullptr, nullptr, &raised);
        }
    }

    MonoString* messageSlot = nullptr;
    MonoString* stackSlot = nullptr;
    ScriptingManager* manager = GetScriptingManagerPtr();
    ScriptingMethodPtr extract = manager != nullptr ? manager->GetCommonMethod(kCommonExtractStringFromExceptionInternal) : nullptr;
    if (extract != nullptr)
    {
        void* arguments[3] = {exception, &messageSlot, &stackSlot};
        MonoObject* inner = nullptr;
        mono_runtime_invoke(extract->monoMethod, nullptr, arguments, &inner);
        if (inner != nullptr)
        {
            const char* innerClass = mono_class_get_name(mono_object_get_class(inner));
            ErrorString(std::string("Couldn't extract exception string from exception (another exception of class '") + innerClass +
                        "' was thrown while processing the stack trace)");
            return;
        }
    }

    std::string message = ManagedStringSlotText(messageSlot);
    if (prefix != nullptr && prefix[0] != '\0')
        message = prefix + message;
    const std::string rawStack = BoundedStackTrace(ManagedStringSlotText(stackSlot));
    ClearStackOverflowTrace(exception);
    std::string strippedStack;
    std::string file;
    int line = -1;
    if (!rawStack.empty())
    {
        strippedStack = PostprocessStacktrace(rawStack.c_str());
        ExtractFileAndLineFromStackTrace(strippedStack, file, line);
    }
    DispatchLogEntry(message.c_str(), strippedStack.c_str(), rawStack.c_str(), 0, file.c_str(), line,
                     kLog | kScriptingError | kScriptingException, contextInstanceID, 0);
}

// ---- Static calls ----

ScriptingRuntimeMethodPtr FindMethodInEngineNamespaces(const char* className, const char* methodName)
{
    MonoManager* manager = GetMonoManagerPtr();
    if (manager == nullptr)
        return nullptr;
    static const char* const kNamespaces[] = {kEngineNamespace, "IlvarEditor", "IlvarEditorInternal"};
    MonoClass* klass = nullptr;
    for (const char* nameSpace : kNamespaces)
    {
        klass = reinterpret_cast<MonoClass*>(manager->FindClass(nameSpace, className));
        if (klass != nullptr)
            break;
    }
    if (klass == nullptr)
        return nullptr;
    return reinterpret_cast<ScriptingRuntimeMethodPtr>(mono_class_get_method_from_name(klass, methodName, -1));
}

namespace
{
ScriptingObjectPtr InvokeStatic(MonoMethod* method, void** arguments)
{
    MonoObject* exception = nullptr;
    MonoObject* result = nullptr;
    {
        ManagedCodeScope scope;
        result = mono_runtime_invoke(method, nullptr, arguments, &exception);
    }
    if (exception != nullptr)
    {
        LogManagedException(exception, 0, "");
        return nullptr;
    }
    return result;
}
} // namespace

// The thread is checked first: the runtime's look-ups need an attached thread too.
ScriptingObjectPtr CallStaticMethod(ScriptingClassPtr klass, const char* methodName, void** arguments)
{
    if (!CheckScriptingThreadAttached())
        return nullptr;
    MonoMethod* method = klass != nullptr ? mono_class_get_method_from_name(klass, methodName, -1) : nullptr;
    if (method == nullptr)
    {
        ErrorString(Format("Couldn't call method %s in class %s because it wasn't found.", methodName,
                           klass != nullptr ? mono_class_get_name(klass) : ""));
        return nullptr;
    }
    return InvokeStatic(method, arguments);
}

ScriptingObjectPtr CallStaticMethodByClassName(const char* className, const char* methodName, void** arguments)
{
    if (!CheckScriptingThreadAttached())
        return nullptr;
    MonoMethod* method = FindMethodInEngineNamespaces(className, methodName);
    if (method == nullptr)
    {
        ErrorString(Format("Couldn't call method %s because the class %s couldn't be found.", methodName, className));
        return nullptr;
    }
    return InvokeStatic(method, arguments);
}
