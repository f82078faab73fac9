#pragma once
// The embedded scripting runtime for tests: started once per process by the engine's scripting host,
// with IlvarEngine.dll, the managed test harness, one test assembly, the plugins and IlvarGame.dll
// loaded from the build's Data/Managed folder. Managed
// test groups run inside it and report their failures to GoogleTest. Main thread only.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/ExportGenerated/InternalCall.h"

#include <cstddef>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace MonoTestHost
{
// Adds the GoogleTest global environment that registers the engine's classes (with the test's own,
// through registerTestClasses), starts the runtime through the engine's scripting host (which
// registers every internal call of the engine), registers the given test-only calls and the host's
// own, and has a scripting manager load the engine API, the harness and the test assembly. Call
// once, before the tests run (a namespace-scope initializer of the test file will do).
void InstallEnvironment(const char* testAssemblyFileName, std::initializer_list<InternalCallTable> tables,
                        ClassCallback* registerTestClasses = nullptr);

// The scripting manager's assembly names in the test environment: the engine API, the reserved
// slot, the harness, the test assembly, then the plugin bindings, the kit and the game, so that
// their behaviours are found as scripts by assembly name.
std::vector<std::string> TestAssemblyNames(const char* testAssemblyFileName);

// The host records the engine's log entries through the log's script hook (TakeLogMessages); a
// test that installs another hook puts the recording back with this. Each group starts with it.
void RestoreLogRecording();

// A full collection, then a wait for the finalizers it queued (they run on the runtime's finalizer
// thread), then the releases they queued for the main thread: what is still held afterwards is
// reachable (or a leak).
void CollectGarbageAndRunReleases();

// Runs every case of the managed test group IlvarTests.<groupClassName> (each public static
// parameterless method, under the invariant culture) and adds one GoogleTest failure per failed check.
void RunManagedTests(const char* groupClassName);

// The runtime's layout of a value type of IlvarEngine.dll, for comparing with its native mirror:
// the size of its instance data, and a field's offset in it; -1 when the type or field is missing.
// Types below the engine namespace are named from there ("SocialPlatforms.GameCenter.GcScoreData").
long ManagedValueSize(const char* className);
long ManagedFieldOffset(const char* className, const char* fieldName);

// A field's offset from the start of an object of a class of IlvarEngine.dll (its header included);
// -1 when the class or field is missing.
long ManagedObjectFieldOffset(const char* className, const char* fieldName);

// Every internal call IlvarEngine.dll declares, as registration names.
std::vector<std::string> EngineInternalCallNames();
// The internal calls IlvarEngine.dll declares with bool parameters: registration name to the
// positions of those parameters among the declared ones (the instance not counted).
std::map<std::string, std::vector<int>> EngineInternalCallBoolParameters();

// The internal calls a class of IlvarEngine.dll declares, as registration names
// ("IlvarEngine.Vector3::INTERNAL_CALL_Slerp"), in declaration order.
std::vector<std::string> ManagedInternalCallNames(const char* className);
}
