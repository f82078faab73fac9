#pragma once
// The embedded scripting runtime for tests: started once per process, with IlvarEngine.dll, the
// managed test harness and one test assembly loaded from the build's Data/Managed folder. Managed
// test groups run inside it and report their failures to GoogleTest. Main thread only.

#include "Runtime/ExportGenerated/InternalCall.h"

#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

namespace MonoTestHost
{
// Adds the GoogleTest global environment that starts the runtime, registers the given internal-call
// tables and the host's own calls, and loads the assemblies. Call once, before the tests run (a
// namespace-scope initializer of the test file will do).
void InstallEnvironment(const char* testAssemblyFileName, std::initializer_list<InternalCallTable> tables);

// Runs every case of the managed test group IlvarTests.<groupClassName> (each public static
// parameterless method, under the invariant culture) and adds one GoogleTest failure per failed check.
void RunManagedTests(const char* groupClassName);

// The runtime's layout of a value type of IlvarEngine.dll, for comparing with its native mirror:
// the size of its instance data, and a field's offset in it; -1 when the type or field is missing.
long ManagedValueSize(const char* className);
long ManagedFieldOffset(const char* className, const char* fieldName);

// The internal calls a class of IlvarEngine.dll declares, as registration names
// ("IlvarEngine.Vector3::INTERNAL_CALL_Slerp"), in declaration order.
std::vector<std::string> ManagedInternalCallNames(const char* className);
}
