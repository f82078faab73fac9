#pragma once
// Script components in descriptions: their fields follow their script's class, so the builder makes
// the default object with a script instance of that class, named by the description's script asset
// ("m_Script" referring to a MonoScript object with "m_ClassName", "m_Namespace" and
// "m_AssemblyName"). Needs a running scripting runtime with the script assemblies loaded (a
// scripting manager in slot 5). Main thread.

#include <string>
#include <vector>

namespace databuilder
{
// Installs the layout hook for class 114 (MonoBehaviour). With constructorFaults, an entry whose
// script's constructor (its field initializers included) throws fails the build, naming the script;
// the hook then owns the engine log's script callback, so only a process of its own (the tool)
// asks for it.
void InstallScriptComponentLayout(bool constructorFaults = false);

// The scripting manager's assembly names a description lists ("m_AssemblyNames" of the MonoManager
// object of its "mainData" file); the engine API alone when it has none. False with the reason when
// the text is not a description or the names are not a list of texts.
bool DescriptionAssemblyNames(const std::string& descriptionText, std::vector<std::string>& names, std::string& error);

// The player's scripting start-up for a process that builds data: the runtime over the player's
// search paths and managedFolder, every internal call registered, and a scripting manager that
// loads the named assemblies from managedFolder (the engine API first, the reserved name second,
// never loaded). Once per process. False with the reason when the runtime does not start or an
// assembly is missing or does not load.
bool StartManagedScripts(const std::string& managedFolder, const std::vector<std::string>& assemblyNames, std::string& error);
} // namespace databuilder
