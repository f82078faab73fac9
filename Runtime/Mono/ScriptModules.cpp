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

void RegisterAllInternalCalls()
{
    std::vector<InternalCallTable> tables = GetAllInternalCallTables();
    tables.insert(tables.end(), HostTables().begin(), HostTables().end());
    for (InternalCallTable table : tables)
    {
        for (const InternalCall& call : table)
            mono_add_internal_call(call.name, call.function);
    }
}
