#pragma once
// What joins the scripts to the native program before any script runs: the ahead-of-time module
// table, the native plug-in entry points registered by name, and the internal-call table. Main
// thread, once per process.

#include "Runtime/ExportGenerated/InternalCall.h"

#include <vector>

// Sets the three runtime flags, then registers the ahead-of-time modules and the plug-in symbols. The
// runtime compiles just in time on this host: the module table keeps its order and registers
// nothing, and the ahead-of-time-only flag stays clear. Call before InitializeMonoRuntime.
void RegisterAotModules();

// The module names of the ahead-of-time table, in registration order.
const std::vector<const char*>& GetAotModuleNames();

// Whether the motion start-up may start gyroscope and device-motion updates (false once
// RegisterAotModules ran).
bool IsGyroscopeEnabled();
void SetGyroscopeEnabled(bool enabled);
// Whether prepared calls of parameterless instance methods go straight to their compiled code.
bool AreDirectScriptCallsEnabled();
void SetDirectScriptCallsEnabled(bool enabled);
// The runtime's ahead-of-time-only flag as this host sets it (never).
bool IsAotOnlyRuntime();

// The native plug-in entry points scripts bind by name (DllImport("__Internal")), in registration
// order. This runtime cannot register them (it has no symbol registry): the executable exports them,
// and the table keeps them linked from the static libraries.
struct PluginSymbol
{
    const char* name;
    const void* address;
};
const std::vector<PluginSymbol>& GetPluginSymbols();
// The store plugin's entry points, kept linked and exported the same way beside that table.
const std::vector<PluginSymbol>& GetStorePluginSymbols();

// Every internal call of the managed API, in registration order (defined with the bindings).
std::vector<InternalCallTable> GetAllInternalCallTables();
// Registers every call of GetAllInternalCallTables and of the host's tables by name
// (InitializeMonoRuntime does, once).
void RegisterAllInternalCalls();
// Registers one native function under a managed method's full name, to run in the state of the
// managed caller, as every call of the engine runs: it may make and read managed objects. After the
// runtime started, before the first call of the method is compiled.
void RegisterInternalCall(const char* name, const void* function);
// A table of the host's own (the shell's keyboard), registered with the engine's; before the runtime
// starts.
void AddHostInternalCallTable(InternalCallTable table);
// What the bindings answer for the engine while the runtime runs (defined with the bindings): the
// component rules' script-component hooks and the conversion of collision records to managed
// Collision objects. InitializeMonoRuntime installs them, CleanupMonoRuntime removes them.
void InstallBindingHooks();
void RemoveBindingHooks();
