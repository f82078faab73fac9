#pragma once
// The embedded scripting runtime: started once per process before the global managers exist, one
// root domain for every assembly, threads attached through a small table, engine failures raised
// into the calling script as managed exceptions, and managed exceptions reported as one log entry.
// Main thread unless said otherwise.

#include "Runtime/Mono/ScriptingTypes.h"
#include "Runtime/Threads/Thread.h"

#include <string>
#include <vector>

// The root domain's name and the runtime version it runs (the 4.x runtime of the installed class
// libraries).
extern const char* const kRootDomainName;
extern const char* const kRuntimeVersion;

// searchPaths[0] is the assembly root (the installed class libraries); every path joins the
// assemblies search path. False when the root domain cannot be made.
// `runtimeThreadsStarted`, when given, is called once the runtime's own threads run (right after its
// start, before the engine's calls are registered): a library load on another thread from then on
// holds none of them up at their creation.
bool InitializeMonoRuntime(const std::vector<std::string>& searchPaths, const std::string& configDirectory,
                           void (*runtimeThreadsStarted)() = nullptr);
void CleanupMonoRuntime();
// True between a successful InitializeMonoRuntime and CleanupMonoRuntime.
bool IsMonoRuntimeRunning();
// Has the class library's console set itself up (System.Console's type initialiser: its streams
// and encodings), as its first use would; an exception it raises is logged. Main thread, the
// runtime running.
void PrepareClassLibraryConsole();
// Has the class library compiled its text of numbers and its concatenation of values (what a
// script's first "score: " + n needs), as its first use would. Main thread, the runtime running.
void PrepareClassLibraryNumberText();

// The copy of the search paths kept at start-up (empty before).
const std::vector<std::string>& GetMonoRuntimePaths();
// The runtime's platform-assembly callback: true when the file's folder ("\" read as "/") equals
// one of the kept search paths. Prints its verdict. Whatever thread loads an assembly.
bool IsPlatformAssembly(const char* fileName);
// Installs IsPlatformAssembly as the runtime's platform-assembly callback (each assembly reload does).
void InstallPlatformAssemblyTest();

ScriptingDomainPtr GetScriptingRootDomain();
// The calling thread's current domain; null on a thread that is not attached. Any thread.
ScriptingDomainPtr GetCurrentScriptingDomain();

// Other threads reach managed code only after attaching. Up to four threads may be attached at once;
// attaching again from an attached thread counts up. Any thread.
const void* AttachCurrentThreadToScripting(ScriptingDomainPtr domain);
// True when the calling thread was listed (it stays attached until its count reaches 0).
bool DetachCurrentThreadFromScripting();
// How many threads the table lists now. Any thread.
int GetAttachedScriptingThreadCount();
// True when the calling thread has a runtime thread object. Any thread.
bool IsScriptingThreadAttached();
// Logs "Thread is not attached to scripting runtime" (mode 0x40001) and answers false on an
// unattached thread; the calls into managed code that check first use it.
bool CheckScriptingThreadAttached();

// The gate of managed code on other threads. A thread other than the main thread holds a
// ManagedCodeScope while it runs managed code through the engine (prepared calls, static calls,
// constructors); nested scopes count once. While the main thread holds the gate closed, such a
// thread waits at its outermost scope. Threads that scripts start themselves, and the runtime's
// finalizer thread, never pass the gate.
class ManagedCodeScope
{
public:
    // Inline: the main thread, which makes every frame's calls, only asks which thread it is.
    ManagedCodeScope() : m_Entered(!Thread::CurrentThreadIsMainThread())
    {
        if (m_Entered)
            Enter();
    }
    ~ManagedCodeScope()
    {
        if (m_Entered)
            Leave();
    }
    ManagedCodeScope(const ManagedCodeScope&) = delete;
    ManagedCodeScope& operator=(const ManagedCodeScope&) = delete;

private:
    void Enter();
    void Leave();

    bool m_Entered;
};
// Main thread: waits until no other thread is inside a scope and keeps new ones out until
// OpenManagedCodeGate. Not nested.
void CloseManagedCodeGate();
void OpenManagedCodeGate();

// Raising exceptions into the calling script. None returns: the runtime unwinds to the managed
// caller, skipping native destructors and releasing no lock. Rule for every binding and every
// engine function a binding reaches: nothing with a destructor (strings, vectors, owning pointers,
// lock guards) and no lock is alive at a raise, in the raising frame or any native frame below the
// managed caller. Convert and check the arguments that may raise before anything is owned; keep
// owned values in a scope that closes before the raise; copy what the message needs onto the
// stack. Messages are printf-style and cut at 5119 characters.
[[noreturn]] void RaiseManagedException(const char* nameSpace, const char* className, const char* format, ...) __attribute__((format(printf, 3, 4)));
[[noreturn]] void ThrowSystemException(const char* className, const char* format, ...) __attribute__((format(printf, 2, 3)));
[[noreturn]] void ThrowNullReference(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void ThrowIndexOutOfRange(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void ThrowArgumentException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void ThrowSecurityException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void ThrowEngineException(const char* format, ...) __attribute__((format(printf, 1, 2)));
// NullReferenceException with an empty message: an engine-object argument is null or destroyed.
[[noreturn]] void ThrowNullReferenceForMissingObject();

// From a thread other than the main thread: asks the runtime to abort the managed code the main
// thread runs (a script that does not come back: an endless loop, a long wait), which ends the
// script's call with a ThreadAbortException at once; a main thread in engine code meets it at its
// next script call. The abort is reset where the engine reports that exception (LogManagedException),
// so the scripts called after it run as before. False when the runtime is not running or the request
// could not be made.
bool AbortMainThreadScript();

// The message cut to what the raising operations keep (5119 characters).
std::string FormatManagedExceptionMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

// One log entry (mode 0x20104) for a managed exception, with the message and stack trace that the
// managed stack-trace utility extracts, and the file and line of the script frame it names.
void LogManagedException(ScriptingObjectPtr exception, int contextInstanceID, const char* prefix);
// The file and line a logged stack trace points at: the first "(at <file>:<line>" frame when its file
// is relative or inside the base folder of relative paths, else the first later frame whose file is
// relative. False (file empty, line -1) when the text has no such frame.
bool ExtractFileAndLineFromStackTrace(const std::string& stackTrace, std::string& file, int& line);
// The managed stack-trace utility's post-processing of a raw stack trace; empty when unavailable.
std::string PostprocessStacktrace(const char* stackTrace);

// Calls a static method by name with no target. Null when the method is missing (logged), the thread
// is not attached (logged) or the call raised (the exception is logged).
ScriptingObjectPtr CallStaticMethod(ScriptingClassPtr klass, const char* methodName, void** arguments);
ScriptingObjectPtr CallStaticMethodByClassName(const char* className, const char* methodName, void** arguments);
// The class in IlvarEngine, then IlvarEditor, then IlvarEditorInternal; then the method by name with
// any parameter count.
ScriptingRuntimeMethodPtr FindMethodInEngineNamespaces(const char* className, const char* methodName);
