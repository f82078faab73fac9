#pragma once
// The object helpers behind the scripting API: finding objects of a managed type, components by
// type or name, and tags by name. Main thread.

#include "Runtime/Mono/ScriptingTypes.h"

#include <string>

class GameObject;

// Hide flag of objects that are not saved: only the "everything" mode finds them.
enum { kHideFlagDontSave = 4 };

enum FindObjectsMode
{
    // Every object, assets included, except those not saved.
    kFindAllObjects = 0,
    // Scene objects that are active.
    kFindActiveSceneObjects = 1,
    // Everything.
    kFindEverything = 2,
};

// A managed array of the type holding the wrappers, in instance-ID order; null (logged) for a null
// type or one that does not derive from IlvarEngine.Object.
ScriptingArrayPtr FindAllObjectsOfType(ScriptingSystemTypePtr type, int mode);

// A type with an engine class ID searches the engine components, any other type the script
// components. The first match, an inactive game object included; null when none.
ScriptingObjectPtr GetComponentByType(GameObject& gameObject, ScriptingSystemTypePtr type);
// Every match, with recursion depth first through the children; an inactive game object adds nothing
// unless includeInactive, but its children are still visited. The element class is the searched type
// when useSearchTypeAsArrayReturnType, else Component.
ScriptingArrayPtr GetComponentsByType(GameObject& gameObject, ScriptingSystemTypePtr type, bool useSearchTypeAsArrayReturnType,
                                      bool recursive, bool includeInactive);
// An engine component class name, else a script class name from the script set.
ScriptingObjectPtr GetComponentByName(GameObject& gameObject, const std::string& name);

// The built-in resource (the engine's own assets, by file name) of the type's engine class at the
// path, wrapped, when the wrapper's class is the type or derives from it; null otherwise (a null
// type, a type without an engine class, no such resource). An empty path raises ArgumentException
// "Invalid path".
ScriptingObjectPtr GetBuiltinResourceOfType(ScriptingSystemTypePtr type, ScriptingStringPtr path);

// The index of the tag a script names; raises IlvarException "Tag: %s is not defined!" for an
// unknown tag (the text converted and released first).
int TagToIndex(ScriptingStringPtr tag);
