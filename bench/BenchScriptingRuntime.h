#pragma once
// The engine's classes and the scripting runtime with the benchmark scripts' assemblies, as the
// benchmarks that run managed code start them; the process exits when the runtime does not start.
// Needs ILVAR_MONO_ASSEMBLY_ROOT, ILVAR_MONO_CLASS_LIBRARY_DIR, ILVAR_MONO_CONFIG_DIR and
// ILVAR_MANAGED_DIR from the build.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptModules.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <cstdio>
#include <cstdlib>

// The scripting manager over IlvarEngine.dll, IlvarReserved.dll and IlvarBenchScripts.dll.
inline MonoManager* StartBenchScriptingRuntime()
{
    AddModuleClassRegistration(&RegisterScriptingClasses);
    RegisterAllClasses();
    InitializeAllClasses();
    GameObject::InitializeMessageHandlers();
    InitializeManagerContext();
    CallInitializeClass();
    CallPostInitializeClass();
    GameObject::InitializeMessageIdentifiers();
    RegisterAotModules();
    if (!InitializeMonoRuntime({ILVAR_MONO_ASSEMBLY_ROOT, ILVAR_MONO_CLASS_LIBRARY_DIR, ILVAR_MANAGED_DIR}, ILVAR_MONO_CONFIG_DIR))
    {
        fprintf(stderr, "the scripting runtime did not start\n");
        exit(1);
    }
    SetBaseFolder(DeleteLastPathNameComponent(ILVAR_MANAGED_DIR));
    MonoManager* manager = static_cast<MonoManager*>(Object::CreateByClassID(ClassID(MonoManager)));
    manager->SetAssemblyNames({"IlvarEngine.dll", "IlvarReserved.dll", "IlvarBenchScripts.dll"});
    manager->CompleteLoad(0);
    return manager;
}
