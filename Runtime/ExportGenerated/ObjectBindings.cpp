/*
 * Answers the managed calls made on Object, Component and GameObject, and holds the rules for
 * script components that the engine shares with them. A managed name is paired with a native
 * function in one of three tables. The typical function turns its managed handles into native
 * references, calls the engine and wraps the result for the script. Component calls resolve to the
 * owning game object first and then run the same helpers as the GameObject calls. The
 * script-component rules go out as a table of hooks that must be installed once, while type
 * matching and scripted destruction are plain functions at the end. One search list is kept
 * between calls, so the tag search must not run on two threads at once.
 */
#include "Runtime/ExportGenerated/ObjectBindings.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/SampleAnimation.h"
#include "Runtime/Misc/LevelLoading.h"

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Camera/CameraInUse.h"
#include "Runtime/ExportGenerated/FiniteArguments.h"
#include "Runtime/BaseClasses/CloneObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/PersistentManagerBackend.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Misc/DelayedCallManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptComponentHelpers.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectHelpers.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{
namespace ObjectBindings
{
// ---- Argument conversions ----

Object& ObjectOrThrow(ScriptingObjectPtr object)
{
    // Gives a reference, so callers need no null check: a handle that does not lead to an Object
    // ends in an exception instead of a return.
    return ScriptingObjectToObjectOfClassOrThrow(object, ClassID(Object));
}

// Same contract as ObjectOrThrow, narrowed to Component. The static_cast does no check of its own;
// it relies on the class ID passed to the conversion, so the two must name the same class.
Component& ComponentOrThrow(ScriptingObjectPtr object)
{
    return static_cast<Component&>(ScriptingObjectToObjectOfClassOrThrow(object, ClassID(Component)));
}

// As with ComponentOrThrow, the class ID in the conversion is what makes the static_cast valid.
GameObject& GameObjectOrThrow(ScriptingObjectPtr object)
{
    return static_cast<GameObject&>(ScriptingObjectToObjectOfClassOrThrow(object, ClassID(GameObject)));
}

// Entry point for the Component calls that really act on the game object. It can fail in two ways:
// the handle is no component, or the component has no owner yet.
GameObject& GameObjectOfComponentOrThrow(ScriptingObjectPtr object)
{
    GameObject* gameObject = ComponentOrThrow(object).GetGameObject();
    // The dereference below relies on ThrowEngineException not returning.
    if (gameObject == nullptr)
        ThrowEngineException("The component is not attached to any game object!");
    return *gameObject;
}

// The way native objects go back to scripts in these bindings; routing them through one function
// keeps a single place where wrappers are obtained.
ScriptingObjectPtr Wrap(Object* object)
{
    return GetManagedWrapper(object);
}

// ---- Shared operations of Component and GameObject ----

// Classes whose shortcut accepts only the class itself.
bool IsExactShortcut(int classID)
{
    // The other shortcuts also accept derived classes. Adding a class here narrows both its
    // Component and its GameObject property, since both go through Shortcut.
    return classID == ClassID(Transform) || classID == ClassID(Camera) || classID == ClassID(Light) || classID == ClassID(Animation);
}

// Common body of the component properties such as camera or collider. The class ID is a template
// argument because a table entry needs a plain function with a fixed signature, so each property
// gets its own instance.
template<int kClassID>
ScriptingObjectPtr Shortcut(GameObject& gameObject)
{
    // The test has the same result on every call of one instance. Camera takes this exact lookup,
    // while Collider falls through to the derived one, so a component of a class derived from
    // Collider answers the collider property.
    if (IsExactShortcut(kClassID))
        return Wrap(gameObject.FindComponentByClassID(kClassID));
    return Wrap(gameObject.FindComponentDerivedFrom(kClassID));
}

// Reads the property through the owning game object, so a component without one throws here rather
// than giving null.
template<int kClassID>
ScriptingObjectPtr Component_Get_Shortcut(ScriptingObjectPtr self)
{
    return Shortcut<kClassID>(GameObjectOfComponentOrThrow(self));
}

template<int kClassID>
ScriptingObjectPtr GameObject_Get_Shortcut(ScriptingObjectPtr self)
{
    return Shortcut<kClassID>(GameObjectOrThrow(self));
}

// Returns a copy of the name, so the caller does not hold a reference into the tag table. A tag
// index without a name counts as undefined and throws; an empty string never reaches the script.
std::string TagName(GameObject& gameObject)
{
    const std::string& name = TagToString(UInt32(gameObject.GetTag()));
    if (name.empty())
        ThrowEngineException("GameObject has undefined tag!");
    return name;
}

void SetTagByName(GameObject& gameObject, ScriptingStringPtr tag)
{
    gameObject.SetTag(TagToIndex(tag));
}

// Compares indices, not text: the given name is turned into its index once and the game object's
// own tag needs no string.
bool CompareTagByName(GameObject& gameObject, ScriptingStringPtr tag)
{
    return gameObject.GetTag() == TagToIndex(tag);
}

void SetActiveState(GameObject& gameObject, bool active)
{
    if (active)
        gameObject.Activate();
    else
        gameObject.Deactivate();
}

// Messages by name reach the script components through the scripting host's one delivery path, the
// one the engine uses too: argument conversion, coroutine receivers and the call diagnostics
// included. The options change nothing.
void SendMessageToGameObject(GameObject& gameObject, ScriptingStringPtr methodName, ScriptingObjectPtr value)
{
    // The converted name is a temporary that lives until the end of this statement, so the
    // character pointer stays valid for the whole delivery, whatever the receivers do. Storing the
    // pointer in a variable first would leave it dangling.
    SendScriptMessage(gameObject, ManagedStringToString(methodName).c_str(), value);
}

void SendMessageUpwardsFrom(GameObject& gameObject, ScriptingStringPtr methodName, ScriptingObjectPtr value)
{
    SendScriptMessageUpwards(gameObject, ManagedStringToString(methodName).c_str(), value);
}

void BroadcastMessageFrom(GameObject& gameObject, ScriptingStringPtr methodName, ScriptingObjectPtr value)
{
    BroadcastScriptMessage(gameObject, ManagedStringToString(methodName).c_str(), value);
}

// ---- Object ----

ManagedBoolResult Object_CUSTOM_CompareBaseObjectsInternal(ScriptingObjectPtr lhs, ScriptingObjectPtr rhs)
{
    return ToManagedBool(CompareBaseObjects(lhs, rhs));
}

// Clones without a place, unlike Internal_InstantiateSingle below, and leaves the whole operation
// to CloneObject.
ScriptingObjectPtr Object_CUSTOM_Internal_CloneSingle(ScriptingObjectPtr data)
{
    return Wrap(CloneObject(ObjectOrThrow(data)));
}

// Instantiates at a given place in three steps: make the place finite, copy the object, then wake
// the copies. Position and rotation arrive by pointer and are copied to locals, so correcting them
// does not change the script's values.
ScriptingObjectPtr Object_CUSTOM_INTERNAL_CALL_Internal_InstantiateSingle(ScriptingObjectPtr data, const Vector3f* position, const Quaternionf* rotation)
{
    Object& source = ObjectOrThrow(data);
    // A place that is not finite is refused with one warning, as Transform.position and rotation
    // refuse such values: that part of the place is the source's own.
    Vector3f place = *position;
    Quaternionf turn = *rotation;
    // All seven numbers go into one check, so a place with several bad values, say a NaN x and an
    // infinite w, is reported by one call. KeepFinitePlace then corrects the local copies in
    // place.
    if (!AcceptFiniteScriptValues("Object.Instantiate", {place.x, place.y, place.z, turn.x, turn.y, turn.z, turn.w}, source.GetInstanceID()))
        KeepFinitePlace(source, place, turn);
    // Links the two steps below: the same table goes into the copying and then names the objects
    // to be woken, so it must outlive both calls.
    TempRemapTable remap;
    Object* copy = InstantiateObject(source, place, turn, remap);
    // Comes after the copying is complete, since waking an object can run code that looks at the
    // other copies. The wrapper is returned only after that.
    AwakeAndActivateClonedObjects(remap);
    return Wrap(copy);
}

// Serves both Destroy and DestroyObject in the table. It works with the instance ID instead of a
// native reference, so a handle whose object is already gone does not throw here;
// DestroyObjectFromScripting finds no object and returns.
void Object_CUSTOM_Destroy(ScriptingObjectPtr object, float delay)
{
    // A delay that is not a number would never come due (and is not "at once" either): refused. An
    // infinite delay keeps the object, as asked.
    if (std::isnan(delay) && !AcceptFiniteScriptValues("Object.Destroy", {delay}, GetInstanceIDFromManagedObject(object)))
        return;
    // Zero, negative, positive and infinite delays all arrive here; only NaN has been stopped.
    // With NaN the later test for a delay of zero or less would be false, and the object would be
    // treated as due at some later time.
    DestroyObjectFromScripting(GetInstanceIDFromManagedObject(object), delay);
}

// Destroys during the call, so the caller's object is gone on return. That is why a camera in the
// middle of its own rendering must be turned away first: the render call is still using it.
void Object_CUSTOM_DestroyImmediate(ScriptingObjectPtr object, ManagedBoolArgument)
{
    Object* target = ManagedObjectToObject(object);
    // The null test only protects the dereference in the camera check and the error's instance ID.
    // A null target skips the block and goes on to DestroyObjectChecked.
    if (target != nullptr && DestroysACameraInItsRenderCall(*target))
    {
        ErrorStringObject("Destroying a camera while it renders is not allowed. Use Destroy instead: it removes the camera once the "
                          "frame has been drawn.",
                          target->GetInstanceID());
        return;
    }
    DestroyObjectChecked(target, false);
}

// Differs from the variant below only in the search mode: this one is limited to active scene
// objects, the other takes all objects.
ScriptingArrayPtr Object_CUSTOM_FindObjectsOfType(ScriptingSystemTypePtr type)
{
    return FindAllObjectsOfType(type, kFindActiveSceneObjects);
}

ScriptingArrayPtr Object_CUSTOM_FindObjectsOfTypeIncludingAssets(ScriptingSystemTypePtr type)
{
    return FindAllObjectsOfType(type, kFindAllObjects);
}

ScriptingStringPtr Object_Get_Custom_PropName(ScriptingObjectPtr self)
{
    return CreateManagedString(ObjectOrThrow(self).GetName());
}

void Object_Set_Custom_PropName(ScriptingObjectPtr self, ScriptingStringPtr value)
{
    Object& object = ObjectOrThrow(self);
    // The converted text is destroyed at the end of this statement, so the pointer is good only
    // for the duration of SetName.
    object.SetName(ManagedStringToString(value).c_str());
}

// A handle without a native object is ignored quietly, where most calls on Object throw.
void Object_CUSTOM_DontDestroyOnLoad(ScriptingObjectPtr target)
{
    if (Object* object = ManagedObjectToObject(target))
        DontDestroyOnLoad(object);
}

int Object_Get_Custom_PropHideFlags(ScriptingObjectPtr self)
{
    return ObjectOrThrow(self).GetHideFlags();
}

void Object_Set_Custom_PropHideFlags(ScriptingObjectPtr self, int value)
{
    ObjectOrThrow(self).SetHideFlags(value);
}

// Uses the conversion that may give null instead of the throwing one, so asking for the text of a
// destroyed object does not raise an exception; ObjectToString receives the null pointer.
ScriptingStringPtr Object_CUSTOM_ToString(ScriptingObjectPtr self)
{
    return CreateManagedStringFromStdString(ObjectToString(ManagedObjectToObject(self)));
}

// The strings must match the managed declarations, class and method, since the call is found by
// name. Destroy and DestroyObject share one function, as do FindObjectsOfType and
// FindSceneObjectsOfType, so a change to either function changes both names.
const InternalCall kObjectBindings[] = {
    {"IlvarEngine.Object::CompareBaseObjectsInternal", InternalCallEntry<&Object_CUSTOM_CompareBaseObjectsInternal>()},
    {"IlvarEngine.Object::Internal_CloneSingle", InternalCallEntry<&Object_CUSTOM_Internal_CloneSingle>()},
    {"IlvarEngine.Object::INTERNAL_CALL_Internal_InstantiateSingle", InternalCallEntry<&Object_CUSTOM_INTERNAL_CALL_Internal_InstantiateSingle>()},
    {"IlvarEngine.Object::Destroy", InternalCallEntry<&Object_CUSTOM_Destroy>()},
    {"IlvarEngine.Object::DestroyImmediate", InternalCallEntry<&Object_CUSTOM_DestroyImmediate>()},
    {"IlvarEngine.Object::DestroyObject", InternalCallEntry<&Object_CUSTOM_Destroy>()},
    {"IlvarEngine.Object::FindObjectsOfType", InternalCallEntry<&Object_CUSTOM_FindObjectsOfType>()},
    {"IlvarEngine.Object::FindSceneObjectsOfType", InternalCallEntry<&Object_CUSTOM_FindObjectsOfType>()},
    {"IlvarEngine.Object::FindObjectsOfTypeIncludingAssets", InternalCallEntry<&Object_CUSTOM_FindObjectsOfTypeIncludingAssets>()},
    {"IlvarEngine.Object::get_name", InternalCallEntry<&Object_Get_Custom_PropName>()},
    {"IlvarEngine.Object::set_name", InternalCallEntry<&Object_Set_Custom_PropName>()},
    {"IlvarEngine.Object::DontDestroyOnLoad", InternalCallEntry<&Object_CUSTOM_DontDestroyOnLoad>()},
    {"IlvarEngine.Object::get_hideFlags", InternalCallEntry<&Object_Get_Custom_PropHideFlags>()},
    {"IlvarEngine.Object::set_hideFlags", InternalCallEntry<&Object_Set_Custom_PropHideFlags>()},
    {"IlvarEngine.Object::ToString", InternalCallEntry<&Object_CUSTOM_ToString>()},
};

// ---- Component ----

ScriptingObjectPtr Component_CUSTOM_InternalGetGameObject(ScriptingObjectPtr self)
{
    // Only the component itself is checked. A component without a game object passes its null
    // pointer to the wrapper instead of raising the "not attached" exception.
    return Wrap(ComponentOrThrow(self).GetGameObject());
}

ScriptingObjectPtr Component_CUSTOM_GetComponent(ScriptingObjectPtr self, ScriptingSystemTypePtr type)
{
    return GetComponentByType(GameObjectOfComponentOrThrow(self), type);
}

ScriptingArrayPtr Component_CUSTOM_GetComponents(ScriptingObjectPtr self, ScriptingSystemTypePtr type)
{
    // The three flags are, in order, typed array, recursive and include inactive, as GameObject's
    // GetComponentsInternal names them. So this asks for an untyped array from this game object
    // alone, inactive ones included.
    return GetComponentsByType(GameObjectOfComponentOrThrow(self), type, false, false, true);
}

ScriptingArrayPtr Component_CUSTOM_GetComponentsWithCorrectReturnType(ScriptingObjectPtr self, ScriptingSystemTypePtr type)
{
    // Same search as GetComponents; only the first flag differs, which asks for an array of the
    // requested type.
    return GetComponentsByType(GameObjectOfComponentOrThrow(self), type, true, false, true);
}

// The getter treats a missing game object as inactive and returns false, while the setter below
// throws in the same case because it has nothing to act on.
ManagedBoolResult Component_Get_Custom_PropActive(ScriptingObjectPtr self)
{
    GameObject* gameObject = ComponentOrThrow(self).GetGameObject();
    return ToManagedBool(gameObject != nullptr && gameObject->IsActive());
}

void Component_Set_Custom_PropActive(ScriptingObjectPtr self, ManagedBoolArgument value)
{
    SetActiveState(GameObjectOfComponentOrThrow(self), IsManagedTrue(value));
}

ScriptingStringPtr Component_Get_Custom_PropTag(ScriptingObjectPtr self)
{
    return CreateManagedStringFromStdString(TagName(GameObjectOfComponentOrThrow(self)));
}

void Component_Set_Custom_PropTag(ScriptingObjectPtr self, ScriptingStringPtr value)
{
    SetTagByName(GameObjectOfComponentOrThrow(self), value);
}

ManagedBoolResult Component_CUSTOM_CompareTag(ScriptingObjectPtr self, ScriptingStringPtr tag)
{
    return ToManagedBool(CompareTagByName(GameObjectOfComponentOrThrow(self), tag));
}

void Component_CUSTOM_SendMessageUpwards(ScriptingObjectPtr self, ScriptingStringPtr methodName, ScriptingObjectPtr value, int)
{
    SendMessageUpwardsFrom(GameObjectOfComponentOrThrow(self), methodName, value);
}

void Component_CUSTOM_SendMessage(ScriptingObjectPtr self, ScriptingStringPtr methodName, ScriptingObjectPtr value, int)
{
    SendMessageToGameObject(GameObjectOfComponentOrThrow(self), methodName, value);
}

void Component_CUSTOM_BroadcastMessage(ScriptingObjectPtr self, ScriptingStringPtr methodName, ScriptingObjectPtr value, int)
{
    BroadcastMessageFrom(GameObjectOfComponentOrThrow(self), methodName, value);
}

// Expands to the fifteen component properties that Component and GameObject have in common. CLASS
// is a string literal that joins its neighbours, and PREFIX is pasted into the function name:
// "Component" with Component gives "IlvarEngine.Component::get_camera" bound to
// Component_Get_Shortcut. The last entry has no trailing comma, so the table that uses the macro
// supplies it. The transform is left out because the two classes expose it under different names.
#define ILVAR_SHORTCUTS(CLASS, PREFIX)                                                                         \
    {"IlvarEngine." CLASS "::get_rigidbody", InternalCallEntry<&PREFIX##_Get_Shortcut<ClassID(Rigidbody)>>()},               \
    {"IlvarEngine." CLASS "::get_camera", InternalCallEntry<&PREFIX##_Get_Shortcut<ClassID(Camera)>>()},                     \
    {"IlvarEngine." CLASS "::get_light", InternalCallEntry<&PREFIX##_Get_Shortcut<ClassID(Light)>>()},                       \
    {"IlvarEngine." CLASS "::get_animation", InternalCallEntry<&PREFIX##_Get_Shortcut<ClassID(Animation)>>()},               \
    {"IlvarEngine." CLASS "::get_constantForce", InternalCallEntry<&PREFIX##_Get_Shortcut<ClassID(ConstantForce)>>()},       \
    {"IlvarEngine." CLASS "::get_renderer", InternalCallEntry<&PREFIX##_Get_Shortcut<ClassID(Renderer)>>()},                 \
    {"IlvarEngine." CLASS "::get_audio", InternalCallEntry<&PREFIX##_Get_Shortcut<ClassID(AudioSource)>>()},                 \
    {"IlvarEngine." CLASS "::get_guiText", InternalCallEntry<&PREFIX##_Get_Shortcut<ClassID(GUIText)>>()},                   \
    {"IlvarEngine." CLASS "::get_networkView", InternalCallEntry<&PREFIX##_Get_Shortcut<ClassID(NetworkView)>>()},           \
    {"IlvarEngine." CLASS "::get_guiElement", InternalCallEntry<&PREFIX##_Get_Shortcut<ClassID(GUIElement)>>()},             \
    {"IlvarEngine." CLASS "::get_guiTexture", InternalCallEntry<&PREFIX##_Get_Shortcut<ClassID(GUITexture)>>()},             \
    {"IlvarEngine." CLASS "::get_collider", InternalCallEntry<&PREFIX##_Get_Shortcut<ClassID(Collider)>>()},                 \
    {"IlvarEngine." CLASS "::get_hingeJoint", InternalCallEntry<&PREFIX##_Get_Shortcut<ClassID(HingeJoint)>>()},             \
    {"IlvarEngine." CLASS "::get_particleEmitter", InternalCallEntry<&PREFIX##_Get_Shortcut<ClassID(ParticleEmitter)>>()},   \
    {"IlvarEngine." CLASS "::get_particleSystem", InternalCallEntry<&PREFIX##_Get_Shortcut<ClassID(ParticleSystem)>>()}

// The transform uses the same shortcut template as the macro's entries, under the managed name
// InternalGetTransform.
const InternalCall kComponentBindings[] = {
    {"IlvarEngine.Component::InternalGetTransform", InternalCallEntry<&Component_Get_Shortcut<ClassID(Transform)>>()},
    {"IlvarEngine.Component::InternalGetGameObject", InternalCallEntry<&Component_CUSTOM_InternalGetGameObject>()},
    ILVAR_SHORTCUTS("Component", Component),
    {"IlvarEngine.Component::GetComponent", InternalCallEntry<&Component_CUSTOM_GetComponent>()},
    {"IlvarEngine.Component::GetComponents", InternalCallEntry<&Component_CUSTOM_GetComponents>()},
    {"IlvarEngine.Component::GetComponentsWithCorrectReturnType", InternalCallEntry<&Component_CUSTOM_GetComponentsWithCorrectReturnType>()},
    {"IlvarEngine.Component::get_active", InternalCallEntry<&Component_Get_Custom_PropActive>()},
    {"IlvarEngine.Component::set_active", InternalCallEntry<&Component_Set_Custom_PropActive>()},
    {"IlvarEngine.Component::get_tag", InternalCallEntry<&Component_Get_Custom_PropTag>()},
    {"IlvarEngine.Component::set_tag", InternalCallEntry<&Component_Set_Custom_PropTag>()},
    {"IlvarEngine.Component::CompareTag", InternalCallEntry<&Component_CUSTOM_CompareTag>()},
    {"IlvarEngine.Component::SendMessageUpwards", InternalCallEntry<&Component_CUSTOM_SendMessageUpwards>()},
    {"IlvarEngine.Component::SendMessage", InternalCallEntry<&Component_CUSTOM_SendMessage>()},
    {"IlvarEngine.Component::BroadcastMessage", InternalCallEntry<&Component_CUSTOM_BroadcastMessage>()},
};

// ---- GameObject ----

ScriptingObjectPtr GameObject_CUSTOM_CreatePrimitive(int type)
{
    return Wrap(CreatePrimitive(type));
}

ScriptingObjectPtr GameObject_CUSTOM_GetComponent(ScriptingObjectPtr self, ScriptingSystemTypePtr type)
{
    return GetComponentByType(GameObjectOrThrow(self), type);
}

ScriptingObjectPtr GameObject_CUSTOM_GetComponentByName(ScriptingObjectPtr self, ScriptingStringPtr type)
{
    // The handle is checked before the name is converted, so a bad object throws without the
    // string work.
    GameObject& gameObject = GameObjectOrThrow(self);
    return GetComponentByName(gameObject, ManagedStringToString(type));
}

// The general form of the component search: the script chooses all three flags that the Component
// variants fix in code.
ScriptingArrayPtr GameObject_CUSTOM_GetComponentsInternal(ScriptingObjectPtr self, ScriptingSystemTypePtr type, ManagedBoolArgument typedArray,
                                                          ManagedBoolArgument recursive, ManagedBoolArgument includeInactive)
{
    return GetComponentsByType(GameObjectOrThrow(self), type, IsManagedTrue(typedArray), IsManagedTrue(recursive), IsManagedTrue(includeInactive));
}

ManagedBoolResult GameObject_Get_Custom_PropIsStatic(ScriptingObjectPtr self)
{
    return ToManagedBool(GameObjectOrThrow(self).IsStatic());
}

void GameObject_Set_Custom_PropIsStatic(ScriptingObjectPtr self, ManagedBoolArgument value)
{
    GameObjectOrThrow(self).SetIsStatic(IsManagedTrue(value));
}

ManagedBoolResult GameObject_Get_Custom_PropIsStaticBatchable(ScriptingObjectPtr self)
{
    return ToManagedBool(GameObjectOrThrow(self).IsStaticBatchable());
}

int GameObject_Get_Custom_PropLayer(ScriptingObjectPtr self)
{
    return GameObjectOrThrow(self).GetLayer();
}

void GameObject_Set_Custom_PropLayer(ScriptingObjectPtr self, int value)
{
    GameObjectOrThrow(self).SetLayer(value);
}

// IsActive is the state reported both as active and as activeInHierarchy; the object's own switch
// is read by activeSelf below. The two can differ, so they are not interchangeable.
ManagedBoolResult GameObject_Get_Custom_PropActive(ScriptingObjectPtr self)
{
    return ToManagedBool(GameObjectOrThrow(self).IsActive());
}

// Bound twice, as the set_active property and as the SetActive method, so both behave alike.
void GameObject_CUSTOM_SetActive(ScriptingObjectPtr self, ManagedBoolArgument value)
{
    SetActiveState(GameObjectOrThrow(self), IsManagedTrue(value));
}

ManagedBoolResult GameObject_Get_Custom_PropActiveSelf(ScriptingObjectPtr self)
{
    return ToManagedBool(GameObjectOrThrow(self).IsSelfActive());
}

void GameObject_CUSTOM_SetActiveRecursively(ScriptingObjectPtr self, ManagedBoolArgument state)
{
    GameObject& gameObject = GameObjectOrThrow(self);
    // Persistent objects are prefabs, not scene objects, and are refused with an error before any
    // state changes. Nothing is thrown: the script goes on after the call.
    if (gameObject.IsPersistent())
    {
        ErrorStringObject(Format("Prefab GameObject's can not be made active! (%s)", gameObject.GetName()), gameObject.GetInstanceID());
        return;
    }
    gameObject.SetActiveRecursively(IsManagedTrue(state));
}

ScriptingStringPtr GameObject_Get_Custom_PropTag(ScriptingObjectPtr self)
{
    return CreateManagedStringFromStdString(TagName(GameObjectOrThrow(self)));
}

void GameObject_Set_Custom_PropTag(ScriptingObjectPtr self, ScriptingStringPtr value)
{
    SetTagByName(GameObjectOrThrow(self), value);
}

ManagedBoolResult GameObject_CUSTOM_CompareTag(ScriptingObjectPtr self, ScriptingStringPtr tag)
{
    return ToManagedBool(CompareTagByName(GameObjectOrThrow(self), tag));
}

ScriptingObjectPtr GameObject_CUSTOM_FindGameObjectWithTag(ScriptingStringPtr tag)
{
    return Wrap(FindGameObjectWithTag(TagToIndex(tag)));
}

// Collects native pointers first and builds the managed array afterwards, because the array's
// length must be known when it is created.
ScriptingArrayPtr GameObject_CUSTOM_FindGameObjectsWithTag(ScriptingStringPtr tag)
{
    const int index = TagToIndex(tag);
    // One scratch list for the whole run: repeated calls allocate no native memory.
    static std::vector<GameObject*> found;
    // The list still holds the previous call's pointers, whose objects may have been destroyed
    // since; it has to be emptied before it is filled or read. Clearing keeps the storage for the
    // next search.
    found.clear();
    FindGameObjectsWithTag(index, found);
    // The element type is GameObject and the length is the exact number of matches: three matches
    // give slots 0 to 2, and no match asks for an array of length zero.
    ScriptingArrayPtr array = CreateManagedArray(GetScriptingManager().ClassIDToScriptingClass(ClassID(GameObject)), found.size());
    for (size_t i = 0; i < found.size(); ++i)
        SetScriptingArrayObject(array, i, Wrap(found[i]));
    return array;
}

void GameObject_CUSTOM_SendMessageUpwards(ScriptingObjectPtr self, ScriptingStringPtr methodName, ScriptingObjectPtr value, int)
{
    SendMessageUpwardsFrom(GameObjectOrThrow(self), methodName, value);
}

void GameObject_CUSTOM_SendMessage(ScriptingObjectPtr self, ScriptingStringPtr methodName, ScriptingObjectPtr value, int)
{
    SendMessageToGameObject(GameObjectOrThrow(self), methodName, value);
}

void GameObject_CUSTOM_BroadcastMessage(ScriptingObjectPtr self, ScriptingStringPtr methodName, ScriptingObjectPtr value, int)
{
    BroadcastMessageFrom(GameObjectOrThrow(self), methodName, value);
}

// Shared ending of both AddComponent calls. A failure is logged against the game object and is not
// thrown, so the script sees a missing component. A failure that left no text stays silent.
ScriptingObjectPtr AddedComponentOrLog(GameObject& gameObject, Component* component, const std::string& error)
{
    if (component == nullptr && !error.empty())
        LogStringObject(error, gameObject.GetInstanceID());
    return Wrap(component);
}

// The component is chosen by name here and the lookup is left to AddComponentByName; the variant
// below gets a type and has to tell engine classes from scripts itself.
ScriptingObjectPtr GameObject_CUSTOM_AddComponent(ScriptingObjectPtr self, ScriptingStringPtr className)
{
    GameObject& gameObject = GameObjectOrThrow(self);
    std::string error;
    Component* component = AddComponentByName(gameObject, ManagedStringToString(className), &error);
    return AddedComponentOrLog(gameObject, component, error);
}

// Splits on who owns the class. Engine classes are added by their native class ID. Script classes
// all share the native class MonoBehaviour and are told apart by the MonoScript passed along.
ScriptingObjectPtr GameObject_CUSTOM_Internal_AddComponentWithType(ScriptingObjectPtr self, ScriptingSystemTypePtr componentType)
{
    GameObject& gameObject = GameObjectOrThrow(self);
    // A null type and a type without a scripting class end the same way: a null result with
    // nothing logged.
    ScriptingClassPtr klass = componentType != nullptr ? GetClassForSystemType(componentType) : nullptr;
    if (klass == nullptr)
        return nullptr;
    std::string error;
    Component* component = nullptr;
    if (IsEngineBuiltinClass(klass))
    {
        // The managed class name doubles as the key for the native class ID, so both sides must
        // use the same name. For a class missing on the native side the lookup gives -1, which
        // must not reach AddComponent as an ID; an error text is prepared instead and logged at
        // the end.
        const char* name = GetScriptingClassName(klass);
        const int classID = Object::StringToClassID(name);
        if (classID == -1)
            error = Format("Can't add component because class '%s' doesn't exist!", name);
        else
            component = AddComponent(gameObject, classID, nullptr, &error);
    }
    else
    {
        // A class that has no script object yet gets one now, so a script type can be added even
        // if nothing has referred to it before. AddScriptRequiredComponents makes no such script
        // and skips the type.
        MonoScript* script = GetScriptingManager().FindScriptForClass(klass);
        if (script == nullptr)
            script = CreateScriptForClass(klass);
        component = AddComponent(gameObject, ClassID(MonoBehaviour), script, &error);
    }
    return AddedComponentOrLog(gameObject, component, error);
}

// Runs for a managed object that already exists: the new native object is attached to it, and no
// second wrapper is made. That is why the function returns nothing.
void GameObject_CUSTOM_Internal_CreateGameObject(ScriptingObjectPtr mono, ScriptingStringPtr name)
{
    // Only a null name gets the default text. An empty string is not null and is used as given.
    const std::string text = name != nullptr ? ManagedStringToString(name) : std::string("New Game Object");
    GameObject* gameObject = CreateGameObject(text, {"Transform"});
    // Both sides must exist before they are joined. If creation failed, the managed object simply
    // stays without a native partner.
    if (gameObject != nullptr && mono != nullptr)
        AttachManagedWrapper(mono, gameObject);
}

// Poses the game object once at the given time. Both handles are converted before the time is
// looked at, so a wrong clip throws even when the time would have been ignored.
void GameObject_CUSTOM_SampleAnimation(ScriptingObjectPtr self, ScriptingObjectPtr animation, float time)
{
    GameObject& gameObject = GameObjectOrThrow(self);
    AnimationClip& clip = static_cast<AnimationClip&>(ScriptingObjectToObjectOfClassOrThrow(animation, ClassID(AnimationClip)));
    // A NaN or infinite time would write NaN into every bound transform.
    if (!std::isfinite(time))
    {
        WarningStringObject(Format("GameObject.SampleAnimation: %s is not a finite time and is ignored.", std::isnan(time) ? "NaN" : "Infinity"),
                            gameObject.GetInstanceID());
        return;
    }
    // The clip's own wrap mode is passed along, so times outside the clip are handled by the
    // clip's setting and not by a choice made here.
    SampleAnimation(gameObject, clip, time, clip.GetWrapMode());
}

// Retired call: it logs an error and returns without converting its handles, so even a null or
// destroyed object does not throw.
void GameObject_CUSTOM_PlayAnimation(ScriptingObjectPtr, ScriptingObjectPtr)
{
    ErrorString("gameObject.PlayAnimation(); is not supported anymore. Use animation.Stop();");
}

void GameObject_CUSTOM_StopAnimation(ScriptingObjectPtr)
{
    ErrorString("gameObject.StopAnimation(); is not supported anymore. Use animation.Stop();");
}

// Gives null both when nothing matches and when the match is not active, so a script cannot tell
// the two apart. A transform without a game object is also treated as no match.
ScriptingObjectPtr GameObject_CUSTOM_Find(ScriptingStringPtr name)
{
    Transform* found = FindActiveTransformWithPath(ManagedStringToString(name));
    GameObject* gameObject = found != nullptr ? found->GetGameObject() : nullptr;
    return gameObject != nullptr && gameObject->IsActive() ? Wrap(gameObject) : nullptr;
}

// Several managed names lead to one function: set_active with SetActive, and get_active with
// get_activeInHierarchy. The macro adds the same fifteen properties that Component has, read here
// straight from the game object.
const InternalCall kGameObjectBindings[] = {
    {"IlvarEngine.GameObject::Internal_CreateGameObject", InternalCallEntry<&GameObject_CUSTOM_Internal_CreateGameObject>()},
    {"IlvarEngine.GameObject::CreatePrimitive", InternalCallEntry<&GameObject_CUSTOM_CreatePrimitive>()},
    {"IlvarEngine.GameObject::GetComponent", InternalCallEntry<&GameObject_CUSTOM_GetComponent>()},
    {"IlvarEngine.GameObject::GetComponentByName", InternalCallEntry<&GameObject_CUSTOM_GetComponentByName>()},
    {"IlvarEngine.GameObject::GetComponentsInternal", InternalCallEntry<&GameObject_CUSTOM_GetComponentsInternal>()},
    {"IlvarEngine.GameObject::get_transform", InternalCallEntry<&GameObject_Get_Shortcut<ClassID(Transform)>>()},
    ILVAR_SHORTCUTS("GameObject", GameObject),
    {"IlvarEngine.GameObject::get_isStatic", InternalCallEntry<&GameObject_Get_Custom_PropIsStatic>()},
    {"IlvarEngine.GameObject::set_isStatic", InternalCallEntry<&GameObject_Set_Custom_PropIsStatic>()},
    {"IlvarEngine.GameObject::get_isStaticBatchable", InternalCallEntry<&GameObject_Get_Custom_PropIsStaticBatchable>()},
    {"IlvarEngine.GameObject::get_layer", InternalCallEntry<&GameObject_Get_Custom_PropLayer>()},
    {"IlvarEngine.GameObject::set_layer", InternalCallEntry<&GameObject_Set_Custom_PropLayer>()},
    {"IlvarEngine.GameObject::get_active", InternalCallEntry<&GameObject_Get_Custom_PropActive>()},
    {"IlvarEngine.GameObject::set_active", InternalCallEntry<&GameObject_CUSTOM_SetActive>()},
    {"IlvarEngine.GameObject::SetActive", InternalCallEntry<&GameObject_CUSTOM_SetActive>()},
    {"IlvarEngine.GameObject::get_activeSelf", InternalCallEntry<&GameObject_Get_Custom_PropActiveSelf>()},
    {"IlvarEngine.GameObject::get_activeInHierarchy", InternalCallEntry<&GameObject_Get_Custom_PropActive>()},
    {"IlvarEngine.GameObject::SetActiveRecursively", InternalCallEntry<&GameObject_CUSTOM_SetActiveRecursively>()},
    {"IlvarEngine.GameObject::get_tag", InternalCallEntry<&GameObject_Get_Custom_PropTag>()},
    {"IlvarEngine.GameObject::set_tag", InternalCallEntry<&GameObject_Set_Custom_PropTag>()},
    {"IlvarEngine.GameObject::CompareTag", InternalCallEntry<&GameObject_CUSTOM_CompareTag>()},
    {"IlvarEngine.GameObject::FindGameObjectWithTag", InternalCallEntry<&GameObject_CUSTOM_FindGameObjectWithTag>()},
    {"IlvarEngine.GameObject::FindGameObjectsWithTag", InternalCallEntry<&GameObject_CUSTOM_FindGameObjectsWithTag>()},
    {"IlvarEngine.GameObject::SendMessageUpwards", InternalCallEntry<&GameObject_CUSTOM_SendMessageUpwards>()},
    {"IlvarEngine.GameObject::SendMessage", InternalCallEntry<&GameObject_CUSTOM_SendMessage>()},
    {"IlvarEngine.GameObject::BroadcastMessage", InternalCallEntry<&GameObject_CUSTOM_BroadcastMessage>()},
    {"IlvarEngine.GameObject::AddComponent", InternalCallEntry<&GameObject_CUSTOM_AddComponent>()},
    {"IlvarEngine.GameObject::Internal_AddComponentWithType", InternalCallEntry<&GameObject_CUSTOM_Internal_AddComponentWithType>()},
    {"IlvarEngine.GameObject::SampleAnimation", InternalCallEntry<&GameObject_CUSTOM_SampleAnimation>()},
    {"IlvarEngine.GameObject::PlayAnimation", InternalCallEntry<&GameObject_CUSTOM_PlayAnimation>()},
    {"IlvarEngine.GameObject::StopAnimation", InternalCallEntry<&GameObject_CUSTOM_StopAnimation>()},
    {"IlvarEngine.GameObject::Find", InternalCallEntry<&GameObject_CUSTOM_Find>()},
};

#undef ILVAR_SHORTCUTS

// ---- Script-component rules ----

MonoScript* AsScript(Object& script)
{
    // The pointer form of dynamic_cast gives null for an object that is no MonoScript, where the
    // reference form would throw. The rules below depend on that null for their fallback answers.
    return dynamic_cast<MonoScript*>(&script);
}

// Any object that is not a script is reported as a script type that is not initialized, so callers
// need no separate check.
int ScriptTypeOf(Object& script)
{
    MonoScript* monoScript = AsScript(script);
    return monoScript != nullptr ? monoScript->GetScriptType() : kScriptTypeNotInitialized;
}

bool IsEditorScriptOf(Object& script)
{
    MonoScript* monoScript = AsScript(script);
    return monoScript != nullptr && monoScript->IsEditorScript();
}

// Adds the components that a script class declares as required and that the game object lacks. The
// list comes from a managed method, so this runs managed code. Problems with one type do not stop
// the others: a failed addition is logged as an error and the loop goes on.
void AddScriptRequiredComponents(GameObject& gameObject, Object& script)
{
    MonoScript* monoScript = AsScript(script);
    ScriptingClassPtr klass = monoScript != nullptr ? monoScript->GetClass() : nullptr;
    ScriptingMethodPtr listMethod = GetScriptingManager().GetCommonMethod(kCommonGetRequiredComponents);
    // The declaration test spares the managed call for classes without requirements. An object
    // that is no script, or a script without a class, leaves here too.
    if (klass == nullptr || listMethod == nullptr || !ScriptClassDeclaresRequiredComponents(klass))
        return;
    // The method takes the class as its system type, passed as an ordinary managed object, and
    // returns an array of system types.
    ScriptingInvocation invocation(listMethod);
    invocation.AddObject(reinterpret_cast<ScriptingObjectPtr>(GetSystemTypeForClass(klass)));
    ScriptingArrayPtr types = reinterpret_cast<ScriptingArrayPtr>(invocation.InvokeChecked());
    for (size_t i = 0; i < GetScriptingArrayLength(types); ++i)
    {
        ScriptingClassPtr required = GetClassForSystemType(reinterpret_cast<ScriptingSystemTypePtr>(GetScriptingArrayObject(types, i)));
        if (required == nullptr)
            continue;
        // Components are counted afresh for every required type, so one added in an earlier round
        // is seen. If Rigidbody is listed twice and missing, the first round adds it and the
        // second finds it present, so no duplicate appears.
        bool present = false;
        for (int c = 0; c < gameObject.GetComponentCount() && !present; ++c)
        {
            Component* component = gameObject.GetComponentPtrAtIndex(c);
            present = component != nullptr && ComponentMatchesType(*component, required);
        }
        if (present)
            continue;
        std::string error;
        Component* added = nullptr;
        // Same split as in Internal_AddComponentWithType: engine classes by class ID, scripts
        // through their MonoScript. A script class for which no MonoScript is found is passed over
        // without a message.
        if (IsEngineBuiltinClass(required))
            added = AddComponent(gameObject, Object::StringToClassID(GetScriptingClassName(required)), nullptr, &error);
        else if (MonoScript* requiredScript = GetScriptingManager().FindScriptForClass(required))
            added = AddComponent(gameObject, ClassID(MonoBehaviour), requiredScript, &error);
        else
            continue;
        if (added == nullptr && !error.empty())
            ErrorStringObject(error, gameObject.GetInstanceID());
    }
}

// The script component's side of the rules: the hooks reach only class-114 components.
MonoBehaviour& AsScriptComponent(Component& component)
{
    return static_cast<MonoBehaviour&>(component);
}

// An object that is no MonoScript becomes a null script reference, so the component then has no
// script rather than a wrongly typed one.
void SetComponentScript(Component& component, Object& script)
{
    AsScriptComponent(component).SetScript(PPtr<MonoScript>(AsScript(script)));
}

// Follows the component's stored reference to its script object; callers get the plain Object type
// and need not know MonoScript.
Object* GetComponentScript(Component& component)
{
    return AsScriptComponent(component).GetScript().Deref();
}

bool IsComponentRemovalPrepared(Component& component)
{
    return AsScriptComponent(component).IsBeingDestroyed();
}

std::string ComponentScriptFullClassName(Component& component)
{
    return AsScriptComponent(component).GetScriptFullClassName();
}

// Asks for the manager by pointer because this may run when there is none; the answer is then
// null, the same as for a name that is not found.
Object* FindScriptByName(const std::string& className)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    return manager != nullptr ? manager->FindScriptByClassName(className) : nullptr;
}

// Filled by position, so the order must follow the fields of ScriptComponentHooks. The table has
// static storage, which lets InstallScriptComponentRuleHooks pass its address without anyone
// having to free it.
const ScriptComponentHooks kScriptRuleHooks = {
    &ScriptTypeOf,         &IsEditorScriptOf,           &AddScriptRequiredComponents,     &SetComponentScript,
    &GetComponentScript,   &IsComponentRemovalPrepared, &ComponentScriptFullClassName, &FindScriptByName,
};
} // namespace ObjectBindings
} // namespace

// Tells whether a component is of a managed type, which needs two routes to its class. Script
// components all have the same native class ID, so only their managed object tells what they are;
// engine components are looked up by ID in the class table.
bool ComponentMatchesType(Component& component, ScriptingClassPtr type)
{
    if (type == nullptr)
        return false;
    ScriptingClassPtr klass = nullptr;
    if (component.GetClassID() == ClassID(MonoBehaviour))
        klass = GetManagedObjectClass(static_cast<ScriptingObjectPtr>(component.GetCachedScriptingObject()));
    else
    {
        ScriptingManager& manager = GetScriptingManager();
        // The cast to size_t makes one comparison cover both ends of the table: an ID of -1
        // becomes a huge number and fails like one past the end. The class then stays null and the
        // answer is false.
        if (size_t(component.GetClassID()) < manager.GetClassTableSize())
            klass = manager.ClassIDToScriptingClass(component.GetClassID());
    }
    return klass != nullptr && IsScriptingSubclassOf(klass, type);
}

// Finds one component by engine class or by script class. The script class matters only when the
// class ID is MonoBehaviour; for any other ID it is ignored.
Component* GetComponentOfClassOrScript(GameObject& gameObject, int classID, ScriptingClassPtr scriptClass)
{
    if (classID != ClassID(MonoBehaviour))
        return gameObject.FindComponentDerivedFrom(classID);
    // Goes through the components in index order and returns the first match, so with two scripts
    // of the same class the one with the lower index wins. The class ID is tested first, which
    // keeps engine components out of the managed comparison.
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (gameObject.GetComponentClassIDAtIndex(i) != ClassID(MonoBehaviour))
            continue;
        Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component != nullptr && ComponentMatchesType(*component, scriptClass))
            return component;
    }
    return nullptr;
}

// Destroys by instance ID after an optional delay. With a delay of zero or less, the affected
// behaviours are disabled within this call, while the object itself is handed to
// DestroyObjectDelayed. With a positive delay they stay enabled for now.
void DestroyObjectFromScripting(int instanceID, float delay)
{
    // Refused outside a running world, before the ID is even looked up, so the error appears for
    // unknown IDs too.
    if (!IsWorldRunning())
    {
        ErrorString("Destroy may not be called from edit mode! Use DestroyImmediate instead.\nAlso think twice if you really want to destroy something in edit mode. Since this will destroy objects permanently.");
        return;
    }
    Object* object = InstanceIDToObject(instanceID);
    if (object == nullptr)
        return;
    if (delay <= 0.0f)
    {
        // Three cases: a behaviour is disabled by itself, a game object has the behaviours on it
        // and on its direct children disabled, and any other object, such as a material, has
        // nothing to switch off.
        if (Behaviour* behaviour = dynamic_cast<Behaviour*>(object))
            behaviour->SetEnabled(false);
        else if (GameObject* gameObject = dynamic_cast<GameObject*>(object))
        {
            // Gathered in full before anything is disabled, so the walk over children and
            // components is not disturbed by scripts that react to being disabled.
            std::vector<GameObject*> targets = {gameObject};
            Transform* transform = static_cast<Transform*>(gameObject->GetTransformComponent());
            for (int i = 0; transform != nullptr && i < transform->GetChildCount(); ++i)
            {
                Transform* child = transform->GetChild(i);
                if (child != nullptr && child->GetGameObject() != nullptr)
                    targets.push_back(child->GetGameObject());
            }
            // Each OnDisable may change the hierarchy: objects are found again by ID.
            std::vector<SInt32> ids;
            for (GameObject* target : targets)
            {
                for (int c = 0; c < target->GetComponentCount(); ++c)
                {
                    Component* component = target->GetComponentPtrAtIndex(c);
                    if (component != nullptr && Object::IsDerivedFrom(target->GetComponentClassIDAtIndex(c), ClassID(Behaviour)))
                        ids.push_back(component->GetInstanceID());
                }
            }
            // Second pass, by ID only. If disabling the first behaviour destroys the third, the
            // third ID no longer gives a pointer, the cast of null gives null and the entry is
            // skipped.
            for (SInt32 id : ids)
            {
                if (Behaviour* behaviour = dynamic_cast<Behaviour*>(Object::IDToPointer(id)))
                    behaviour->SetEnabled(false);
            }
        }
    }
    // Looked up again because the disabling above may have run scripts that destroyed this very
    // object; the pointer from the first lookup must not be used after that point.
    if (Object* stillThere = InstanceIDToObject(instanceID))
        DestroyObjectDelayed(stillThere, delay);
}

// Connects the script-component rules to the component code that calls them through hooks. The
// rules call into the scripting manager, so that code reaches them without depending on it
// directly.
void InstallScriptComponentRuleHooks()
{
    SetScriptComponentHooks(&ObjectBindings::kScriptRuleHooks);
}

// This and the two functions below are the only way to the tables, which are private to this
// source; a new managed call needs just an entry in the matching table.
InternalCallTable GetObjectBindings()
{
    return InternalCallTable(ObjectBindings::kObjectBindings);
}

InternalCallTable GetComponentBindings()
{
    return InternalCallTable(ObjectBindings::kComponentBindings);
}

InternalCallTable GetGameObjectBindings()
{
    return InternalCallTable(ObjectBindings::kGameObjectBindings);
}
