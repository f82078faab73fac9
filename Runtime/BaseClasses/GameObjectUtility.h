#pragma once
// The rules by which components join and leave game objects, and the game-object services built on
// them: required components, classes allowed more than once, adding by class ID or name, creating
// game objects with components, the checked immediate destroy and the order in which a hierarchy is
// torn down, finding by tag, the main camera, broadcasting a native message, the built-in
// primitives and the text form of an object. Every refusal is reported by a text (in the error
// out-parameter or logged) and a null or false result; nothing throws. Main thread only, except
// DestroyObjectsByID.
//
// AddComponent itself is declared with GameObject (GameObject.h).

#include "Runtime/BaseClasses/GameObject.h"

#include <string>
#include <vector>

struct MessageIdentifier;
struct MessageData;

// The table of required components: class A requires each class of its set; a rule entered for A
// holds for every class derived from A. Built on the first query from the classes registered then;
// its storage lives between the runtime's start-up and shut-down.
namespace ComponentRequirement
{
// Ascending class IDs; empty when the class requires nothing.
const std::vector<SInt32>& GetRequiredComponents(int classID);
// Exactly the listed classes (joints that hinge, fix or link characters, audio sources, skyboxes,
// script components, network views); derived classes are not included.
bool AllowsMultiple(int classID);
}

// What the component rules need of script components, which the scripting host provides: the
// checks of a script asset, the components its class requires, giving a new script component its
// script, and whether a script component was already prepared for removal. Any entry may be null.
struct ScriptComponentHooks
{
    // The script's type code (0: a behaviour class that can be added).
    int (*getScriptType)(Object& script);
    bool (*isEditorScript)(Object& script);
    // Adds the components the script's class requires that the game object lacks; failures are
    // logged and the rest still added.
    void (*addRequiredComponents)(GameObject& gameObject, Object& script);
    void (*setScript)(Component& scriptComponent, Object& script);
    // The script component's script, or null.
    Object* (*getScript)(Component& scriptComponent);
    bool (*isRemovalPrepared)(Component& scriptComponent);
    // The full class name of the script component's script; empty without one.
    std::string (*getScriptFullClassName)(Component& scriptComponent);
    // The script of that class name known to the scripting manager, or null.
    Object* (*findScriptByClassName)(const std::string& className);
};
// Installed on the main thread at start-up; null removes them.
void SetScriptComponentHooks(const ScriptComponentHooks* hooks);
const ScriptComponentHooks* GetScriptComponentHooks();

// The last step of AddComponent: creates, resets, attaches, resets again, ApplyContextDefaults and
// CompleteLoad(4). Null with "Can't add component because the component '%s' can't be produced."
// when the class can't be produced, and null when a script destroyed its own component.
Component* AddComponentInternal(GameObject& gameObject, int classID, Object* script, std::string* error);
// A leading "IlvarEngine." is ignored; an engine component class by class ID, else a script of that
// class name; else refused with the text in error.
Component* AddComponentByName(GameObject& gameObject, const std::string& name, std::string* error);
// False, with "Adding component failed. Add required component of type %s to the game object '%s'
// first.", when the required class is abstract (the text lists its non-abstract derived classes).
bool CanAddRequiredComponent(GameObject& gameObject, int classID, std::string* error);
// False with the text when the component may not be removed: a Transform, or one that another
// component of the game object requires and that has no second of its kind.
bool CanRemoveComponent(Component& component, std::string* error);

// A new game object with the name, a fresh instance ID, reset, completed (mode 4) and activated, then
// the named components added in order (each failure logged as an error).
GameObject* CreateGameObject(const std::string& name, const std::vector<std::string>& componentNames);
// The same with the hide flags set first; activated only when activate is set.
GameObject* CreateGameObjectWithHideFlags(const std::string& name, bool activate, int hideFlags,
                                          const std::vector<std::string>& componentNames);

// Destroys the object now unless a rule refuses (logged as an error): a component others depend on
// (unless skipDependencyCheck), a Transform, an object already being destroyed, one being activated,
// anything during physics or animation-event callbacks, an asset bundle. Null is ignored.
void DestroyObjectChecked(Object* object, bool skipDependencyCheck = false);
// Deactivates, prepares the whole hierarchy parent first, detaches it from its parent and destroys
// it children first.
void DestroyGameObjectHierarchy(GameObject& gameObject);
// Under the object lock: every ID that names a live object is unregistered and its object freed,
// with no checks and no messages. Any thread.
void DestroyObjectsByID(const SInt32* instanceIDs, int count);

// In the order of the list of active tagged game objects; tag 0 finds nothing.
GameObject* FindGameObjectWithTag(int tag);
void FindGameObjectsWithTag(int tag, std::vector<GameObject*>& gameObjects);
// The first game object tagged "MainCamera" whose Camera component (exactly class 20) is enabled.
GameObject* FindMainCamera();
// The message to every active game object in ascending instance-ID order; an object destroyed or
// deactivated by an earlier receiver is skipped.
void BroadcastToAllGameObjects(const MessageIdentifier& message, MessageData& data);
void BroadcastToAllGameObjects(const MessageIdentifier& message);

// Primitive kinds: 0 sphere, 1 capsule, 2 cylinder, 3 cube, 4 plane; any other gives null.
GameObject* CreatePrimitive(int kind);
// The hooks by which the mesh and renderer subsystems fill a primitive in: the built-in mesh of that
// file name on the mesh filter, the default material on the renderer, and the collider set-up of the
// kind. Until they are installed a primitive has its components without mesh or material.
struct PrimitiveHooks
{
    void (*setSharedMesh)(Component& meshFilter, const char* builtinMeshName);
    void (*setDefaultMaterial)(Component& renderer);
    // Capsule height (kinds 1 and 2) and the fitting of cube and plane colliders.
    void (*setUpCollider)(Component& collider, int kind);
};
void SetPrimitiveHooks(const PrimitiveHooks* hooks);

// The game object of the parent transform, or null at a root.
GameObject* GetParentGameObject(const GameObject& gameObject);

// "%s (%s)": the name and "IlvarEngine." with the class name, or a script component's script class;
// "null" for null.
std::string ObjectToString(Object* object);
// Reset, ApplyContextDefaults, CompleteLoad(0).
void ResetAndAwake(Object& object);
