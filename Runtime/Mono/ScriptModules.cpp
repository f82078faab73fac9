#include "Runtime/Mono/ScriptModules.h"

#include "Runtime/Mono/MonoIncludes.h"

#include <vector>

namespace
{
struct ScriptModuleFlags
{
    bool gyroscopeEnabled = true;
    bool directScriptCalls = false;
    bool aotOnly = false;
};

ScriptModuleFlags& Flags()
{
    static ScriptModuleFlags flags;
    return flags;
}
} // namespace

const std::vector<const char*>& GetAotModuleNames()
{
    static const std::vector<const char*> names = {
        "PluginBindings", "GameScripts", "Mono.Security", "QN4RestKit", "System.Core",
        "System.Xml", "System", "IlvarEngine", "mscorlib",
    };
    return names;
}

void RegisterAotModules()
{
    ScriptModuleFlags& flags = Flags();
    flags.gyroscopeEnabled = false;
    flags.aotOnly = false;
    flags.directScriptCalls = true;
    // Just-in-time runtime: the modules compile on first use, so there is no module information to
    // hand over, and no plug-in entry point is registered yet.
}

bool IsGyroscopeEnabled() { return Flags().gyroscopeEnabled; }
void SetGyroscopeEnabled(bool enabled) { Flags().gyroscopeEnabled = enabled; }
bool AreDirectScriptCallsEnabled() { return Flags().directScriptCalls; }
void SetDirectScriptCallsEnabled(bool enabled) { Flags().directScriptCalls = enabled; }
bool IsAotOnlyRuntime() { return Flags().aotOnly; }

namespace
{
std::vector<InternalCallTable>& HostTables()
{
    static std::vector<InternalCallTable> tables;
    return tables;
}
} // namespace

void AddHostInternalCallTable(InternalCallTable table)
{
    HostTables().push_back(table);
}

void RegisterInternalCall(const char* name, const void* function)
{
    // Registered as the runtime registers its own calls: the call runs in the thread state of the
    // managed code that made it (running, not blocking). A call registered as foreign
    // (mono_add_internal_call) runs marked blocking, a state in which the thread must not touch the
    // managed heap; every engine call does (it makes strings, arrays and objects, reads their
    // fields, calls back into scripts), and an allocation that starts the collector there makes the
    // collector's suspend step leave that state a second time, which the cooperative suspend mode
    // aborts on ("Cannot transition thread ... from STATE_BLOCKING with DO_BLOCKING"). The
    // collector stops running threads by signal, so a call that waits does not hold it up.
    mono_dangerous_add_raw_internal_call(name, function);
}

void RegisterAllInternalCalls()
{
    std::vector<InternalCallTable> tables = GetAllInternalCallTables();
    tables.insert(tables.end(), HostTables().begin(), HostTables().end());
    for (InternalCallTable table : tables)
    {
        for (const InternalCall& call : table)
            RegisterInternalCall(call.name, call.function);
    }
}
