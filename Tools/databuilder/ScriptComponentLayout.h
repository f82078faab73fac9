#pragma once
// Script components in descriptions: their fields follow their script's class, so the builder makes
// the default object with a script instance of that class, named by the description's script asset
// ("m_Script" referring to a MonoScript object with "m_ClassName", "m_Namespace" and
// "m_AssemblyName"). Needs a running scripting runtime with the script assemblies loaded (a
// scripting manager in slot 5). Main thread.

namespace databuilder
{
// Installs the layout hook for class 114 (MonoBehaviour).
void InstallScriptComponentLayout();
}
