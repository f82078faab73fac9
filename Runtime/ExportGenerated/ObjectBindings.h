#pragma once
// Internal calls of the managed Object (15), Component (28) and GameObject (46) classes, in managed
// declaration order. Instances convert strictly (a null or destroyed object raises
// NullReferenceException with an empty message); the Component calls that work on the owning game
// object raise IlvarException "The component is not attached to any game object!" without one.
// Main thread.

#include "Runtime/ExportGenerated/InternalCall.h"
#include "Runtime/Mono/ScriptingTypes.h"

class Component;
class GameObject;

InternalCallTable GetObjectBindings();
InternalCallTable GetComponentBindings();
InternalCallTable GetGameObjectBindings();

// The delayed destroy behind Object.Destroy: a missing object is ignored; with a delay of 0 or less a
// behaviour, or every behaviour of a game object and of its direct children, is disabled at once;
// the destruction waits for the delayed calls.
void DestroyObjectFromScripting(int instanceID, float delay);

// The rules' script-component hooks as the scripting host answers them (script type, editor flag,
// required types of the class, setting and reading the script, removal state, class name, the
// script by class name). InstallBindingHooks installs them.
void InstallScriptComponentRuleHooks();

// True when the component's managed class (its script instance's class for a script component,
// else the class registered for its class ID) is the type or derives from it; false for a null type.
bool ComponentMatchesType(Component& component, ScriptingClassPtr type);
// For a class ID other than 114 the first component whose class derives from it; for 114 the first
// script component whose script instance's class is scriptClass or derives from it. Null when none.
Component* GetComponentOfClassOrScript(GameObject& gameObject, int classID, ScriptingClassPtr scriptClass);
