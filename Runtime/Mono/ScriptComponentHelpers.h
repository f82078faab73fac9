#pragma once
// The helpers of the scripting API that reach script components: messages sent by method name to
// the script components of game objects, and the creation of ScriptableObject instances. Main
// thread.

#include "Runtime/Mono/ScriptingTypes.h"

class GameObject;
class MonoBehaviour;

// Calls the method of that name, with the argument (may be null), on every script component of an
// active game object in component order; stops when a call destroys the game object. True when some
// script had the method. An IEnumerator result starts a coroutine.
bool SendScriptMessage(GameObject& gameObject, const char* methodName, ScriptingObjectPtr argument);
// The game object and all its descendants, depth first.
bool BroadcastScriptMessage(GameObject& gameObject, const char* methodName, ScriptingObjectPtr argument);
// The game object, then each ancestor.
bool SendScriptMessageUpwards(GameObject& gameObject, const char* methodName, ScriptingObjectPtr argument);

// Whether a script class, or one of its bases below MonoBehaviour, carries the engine API's
// required-component attribute. Only such a class needs the managed reflection helper that lists
// the required components: for any other class the helper answers none.
bool ScriptClassDeclaresRequiredComponents(ScriptingClassPtr klass);

// A new instance of a ScriptableObject class (logged refusals, null): by reflection type, or by the
// class name of a known script.
ScriptingObjectPtr CreateScriptableObject(ScriptingSystemTypePtr type);
ScriptingObjectPtr CreateScriptableObjectByName(const char* className);
// From the managed ScriptableObject constructor: the engine object the instance is bound to, binding
// an instance made with new (with a warning) to a new one.
MonoBehaviour* BindScriptableObjectCreatedByNew(ScriptingObjectPtr instance);
