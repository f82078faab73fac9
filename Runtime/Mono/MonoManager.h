#pragma once
// The scripting manager (class 116, the global manager of slot 5): loads the script assemblies named
// by the build from the Managed folder into the one root domain, finds classes and methods in them,
// and fills the class tables and the common classes. Main thread.

#include "Runtime/Mono/ScriptingManager.h"

#include <string>
#include <vector>

// One bit per entry of the assembly names.
typedef std::vector<bool> AssemblyMask;

// Results of MonoManager::ReloadAssembly.
enum AssemblyLoadResult
{
    kAssembliesLoaded = 0,
    kSomeAssemblyFailed = 1,
    kEngineAssemblyMissing = 2,
};

// Indices into the assembly names.
enum
{
    kEngineAssemblyIndex = 0,
    // Reserved by the build; never loaded.
    kReservedAssemblyIndex = 1,
    kFirstScriptAssemblyIndex = 2,
};

class MonoManager : public ScriptingManager, public IScriptingTypeProvider
{
    REGISTER_DERIVED_CLASS(MonoManager, ScriptingManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    MonoManager(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MonoManager() override;

    // Loads the available assemblies, once the scripting runtime runs.
    void CompleteLoad(int mode) override;

    // Bit 0 always, bit 1 never, the others when the assembly's file exists.
    AssemblyMask GetAvailableAssemblies() const;
    // Releases every managed wrapper, clears the caches, loads the masked assemblies and rebuilds the
    // tables. Meant to run once per process; a second run logs an error and reloads.
    int ReloadAssembly(const AssemblyMask& mask);

    // "Managed/<name>", relative to the base folder.
    std::string GetAssemblyPath(int index) const;
    // -1 when absent.
    int GetAssemblyIndex(const std::string& assemblyName) const;
    const std::vector<std::string>& GetAssemblyNames() const { return m_AssemblyNames; }
    void SetAssemblyNames(const std::vector<std::string>& names) { m_AssemblyNames = names; }
    // Null where the assembly is not loaded.
    ScriptingImagePtr GetAssemblyImage(int index) const;
    ScriptingImagePtr GetEngineImage() const { return GetAssemblyImage(kEngineAssemblyIndex); }

    // The class library first, then every loaded assembly in index order.
    ScriptingClassPtr FindClass(const char* nameSpace, const char* name) override;
    // An assembly of the names list, else a display name among the assemblies already loaded.
    ScriptingClassPtr FindClassInAssembly(const std::string& assemblyName, const char* nameSpace, const char* className);
    // In IlvarEngine of the engine API image; logged when missing unless optional.
    ScriptingClassPtr GetEngineClass(const char* name, bool optional = false);
    // Logged when class or method is missing.
    ScriptingRuntimeMethodPtr GetEngineMethod(const char* className, const char* methodName);

    // Also fills the class vtables.
    void RebuildClassIDToScriptingClass() override;
    // Fills the common classes, then tells the managed stack-trace utility the project folder.
    void InitializeCommonClasses();

private:
    void LoadAssemblies(const AssemblyMask& mask);
    void ResetTables();

    std::vector<ScriptingImagePtr> m_AssemblyImages;
    std::vector<std::string> m_AssemblyNames;
    // Per class ID, the runtime vtable of the managed wrapper class.
    std::vector<void*> m_ClassVTables;
};

// The class vtables' data (null while reset): the object link makes wrappers from it.
extern void** gClassIDToVTable;

MonoManager* GetMonoManagerPtr();
MonoManager& GetMonoManager();

// Registers the scripting classes (MonoManager, TextAsset, MonoScript, MonoBehaviour) with the class registry; added
// as a module hook of RegisterAllClasses.
void RegisterScriptingClasses();
