/*
 * Adds, creates, removes, destroys, finds and messages game objects and their components, and
 * applies the rules that decide when each is allowed. An add goes from AddComponentByName or
 * AddComponent through the class checks and the required components, added by the same route, to
 * AddComponentInternal, which creates and attaches. A destroy enters at DestroyObjectChecked,
 * which sorts by kind; a game object is deactivated, prepared parent first, detached from its
 * parent, then deleted children first. Callbacks run inside these sequences and may destroy the
 * object being worked on, so the code keeps its instance ID and looks it up again before going on.
 * Script and primitive behaviour comes from hook tables; the tables and their members may be null.
 */
#include "Runtime/BaseClasses/GameObjectUtility.h"

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/StartupShutdownPair.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

namespace
{
// Logged with instance ID 0, not the object's own, on both the component and the game object path.
const char* const kDestroyedMultipleTimes =
    "Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.";
const char* const kCannotDestroyActivatingGameObject = "Cannot destroy GameObject while it is being activated or deactivated.";

// Completion mode of objects created at run time.
const int kUtilityCompleteLoadCreated = 4;
// Hide-flag bit of generated prefab game objects, which only an import step may change.
const int kHideFlagGeneratedPrefab = 8;

// Both hook tables are borrowed: the setters store the pointer itself, so a table must stay alive
// until it is replaced. Null means no hooks.
const ScriptComponentHooks* gScriptHooks = nullptr;
const PrimitiveHooks* gPrimitiveHooks = nullptr;

// ---- Required components ----

struct RequirementRule
{
    // The rule also covers classes derived from this one, because Requirements spreads it over
    // them.
    const char* requiring;
    // Met by a component of this class or of a derived one: AddComponent looks with
    // FindComponentDerivedFrom.
    const char* required;
};

// In this order; a rule whose classes are not registered in this build is skipped.
const RequirementRule kRequirementRules[] = {
    {"Renderer", "Transform"},
    {"MeshFilter", "Transform"},
    {"ParticleAnimator", "Transform"},
    {"EllipsoidParticleEmitter", "Transform"},
    {"WorldParticleCollider", "Transform"},
    {"ParticleSystem", "Transform"},
    {"ParticleSystemRenderer", "Transform"},
    {"Camera", "Transform"},
    {"Light", "Transform"},
    {"Rigidbody", "Transform"},
    {"GUIElement", "Transform"},
    {"AudioSource", "Transform"},
    {"AudioListener", "Transform"},
    {"AudioReverbZone", "Transform"},
    {"AudioLowPassFilter", "AudioBehaviour"},
    {"AudioEchoFilter", "AudioBehaviour"},
    {"AudioDistortionFilter", "AudioBehaviour"},
    {"AudioReverbFilter", "AudioBehaviour"},
    {"AudioHighPassFilter", "AudioBehaviour"},
    {"AudioChorusFilter", "AudioBehaviour"},
    {"TextMesh", "Transform"},
    {"Collider", "Transform"},
    {"Joint", "Rigidbody"},
    {"ConstantForce", "Rigidbody"},
    {"FlareLayer", "Camera"},
    {"GUILayer", "Camera"},
    {"Halo", "Transform"},
    {"Cloth", "Transform"},
    {"ClothRenderer", "InteractiveCloth"},
    {"SkinnedCloth", "SkinnedMeshRenderer"},
};

// Maps a class ID to the IDs of the classes it requires. Each set is sorted and free of
// duplicates, which the binary search in CanRemoveComponent depends on.
struct RequirementTable
{
    // The rules are resolved at the first lookup and not at creation: a class name that is not
    // registered yet resolves to -1, and its rule would be skipped for the life of the table.
    bool filled = false;
    std::map<int, std::vector<SInt32>> required;
};

// Owned here. Created by the start-up pair or by the first lookup, whichever comes first, and null
// again after shutdown.
RequirementTable* gRequirements = nullptr;

// Deletes an earlier table first, so it can run after a lookup has already made one. References
// handed out by GetRequiredComponents do not survive this.
void CreateRequirementTable()
{
    delete gRequirements;
    gRequirements = new RequirementTable();
}

// The pointer is cleared so that a later lookup builds a new table instead of reading the deleted
// one.
void DestroyRequirementTable()
{
    delete gRequirements;
    gRequirements = nullptr;
}

// The comma expression registers the pair while this file's globals are initialized; the true only
// gives the constant a value.
const bool kRequirementTableRegistered = (RegisterStartupShutdownPair(&CreateRequirementTable, &DestroyRequirementTable), true);

RequirementTable& Requirements()
{
    // Also usable where the start-up pass did not run (tools, tests).
    if (gRequirements == nullptr)
        CreateRequirementTable();
    RequirementTable& table = *gRequirements;
    if (table.filled)
        return table;
    // Set once for the table, so a class registered after this point gets no requirements until
    // the table is created anew.
    table.filled = true;
    for (const RequirementRule& rule : kRequirementRules)
    {
        const int requiring = Object::StringToClassID(rule.requiring);
        const int required = Object::StringToClassID(rule.required);
        if (requiring == -1 || required == -1)
            continue;
        std::vector<SInt32> derived;
        Object::FindAllDerivedClasses(requiring, derived, false);
        for (SInt32 classID : derived)
        {
            std::vector<SInt32>& set = table.required[classID];
            // Inserting at the lower bound keeps the set sorted and unique. With {4, 54}, adding
            // 20 gives {4, 20, 54}; adding 4 again finds it in place and changes nothing. A class
            // can meet the same requirement twice through its own rule and a base class's.
            const auto position = std::lower_bound(set.begin(), set.end(), required);
            if (position == set.end() || *position != required)
                set.insert(position, required);
        }
    }
    return table;
}

const char* ClassName(int classID)
{
    return Object::ClassIDToString(classID).c_str();
}

// The error string is optional, and a null pointer drops the text. Nothing is logged here; that is
// left to the caller.
void SetError(std::string* error, const std::string& text)
{
    if (error != nullptr)
        *error = text;
}

// Asks by ID because the pointer may already dangle. Read the ID before the call that may destroy
// the object.
bool StillExists(SInt32 instanceID)
{
    return Object::IDToPointer(instanceID) != nullptr;
}

bool IsScriptComponent(const Component& component)
{
    return component.GetClassID() == ClassID(MonoBehaviour);
}

// Empty without the hook. CanRemoveComponent then compares empty names and counts script
// components as one kind.
std::string ScriptClassName(Component& component)
{
    return gScriptHooks != nullptr && gScriptHooks->getScriptFullClassName != nullptr ? gScriptHooks->getScriptFullClassName(component)
                                                                                      : std::string();
}

// The message of a script type code that cannot be added.
std::string ScriptTypeRefusal(int scriptType, bool isEditorScript, const char* scriptName)
{
    // The order decides which text wins: -3 comes before the editor check, and the editor check
    // before the other codes. An editor script with code -5 is reported as an editor script, not
    // as an interface.
    if (scriptType == -3)
        return Format("Can't add script behaviour %s. The scripts file name does not match the name of the class defined in the script!", scriptName);
    if (isEditorScript)
        return Format("Can't add script behaviour %s because it is an editor script. To attach a script it needs to be outside the 'Editor' folder.", scriptName);
    if (scriptType == -5)
        return Format("Can't add script behaviour %s. The script can't be an interface!", scriptName);
    if (scriptType == -4)
        return Format("Can't add script behaviour %s. The script class can't be abstract!", scriptName);
    if (scriptType == -1)
        return Format("Script %s has not finished compilation yet. Please wait until compilation of the script has finished and try again.", scriptName);
    if (scriptType == -6)
        return Format("Can't add script behaviour %s. Generic MonoBehaviours are not supported!", scriptName);
    // Also the answer for nonzero codes without a text of their own, such as -2.
    return Format("Can't add script behaviour %s. The script needs to derive from MonoBehaviour!", scriptName);
}

// Game objects whose hierarchy is being torn down, from the start of their deactivation: the
// being-destroyed flag is set only after the deactivation pass, and an OnDisable that destroys its
// own game object again must be refused as a second destruction.
std::vector<SInt32>& HierarchiesBeingDestroyed()
{
    // Holds an ID only while DestroyGameObjectHierarchy runs its deactivation. It is a list
    // because an OnDisable can destroy a second game object, which nests another teardown inside
    // the first.
    static std::vector<SInt32> ids;
    return ids;
}

bool IsBeingDestroyed(const GameObject& gameObject)
{
    if (gameObject.IsDestroying())
        return true;
    // Only the root of a teardown is listed; its descendants are recognized by their own flag once
    // they have been prepared.
    const std::vector<SInt32>& ids = HierarchiesBeingDestroyed();
    return std::find(ids.begin(), ids.end(), gameObject.GetInstanceID()) != ids.end();
}

// The static cast holds because GetTransformComponent matches the exact Transform class ID. Null
// when the game object has no Transform.
Transform* TransformOf(const GameObject& gameObject)
{
    return static_cast<Transform*>(gameObject.GetTransformComponent());
}

// Returns a copy of the child list, so a child that leaves its parent during a walk does not shift
// the ones still to come. The pointers are plain, so each game object must stay alive until its
// turn.
std::vector<GameObject*> ChildGameObjects(const GameObject& gameObject)
{
    std::vector<GameObject*> children;
    Transform* transform = TransformOf(gameObject);
    if (transform == nullptr)
        return children;
    for (int i = 0; i < transform->GetChildCount(); ++i)
    {
        Transform* child = transform->GetChild(i);
        if (child != nullptr && child->GetGameObject() != nullptr)
            children.push_back(child->GetGameObject());
    }
    return children;
}

// The answer of an enter step, which tells WalkHierarchy how to go on.
enum class HierarchyStep
{
    // Visit the children, then run the leave step.
    kEnter,
    // Neither the game object's children nor its leave step.
    kSkip,
    // End the whole walk at once; game objects already entered get no leave step.
    kStop,
};

// Depth first over the game objects of a hierarchy: enter(game object) before its children, each
// child's hierarchy in order as the game object had its children when entered, then leave(game
// object). The walk keeps its own stack, so hierarchies of any depth are safe. False when an enter
// step stopped it.
template<class Enter, class Leave>
bool WalkHierarchy(GameObject& root, Enter enter, Leave leave)
{
    // A game object that was entered but not left yet. The next field is the index of the child to
    // enter next.
    struct Frame
    {
        GameObject* gameObject;
        std::vector<GameObject*> children;
        size_t next;
    };
    std::vector<Frame> stack;
    // The game object to enter in this round, or null when the round goes on with the top frame.
    // For a root A with children B and C the steps are: enter A, enter B, leave B, enter C, leave
    // C, leave A.
    GameObject* entering = &root;
    for (;;)
    {
        if (entering != nullptr)
        {
            const HierarchyStep step = enter(*entering);
            if (step == HierarchyStep::kStop)
                return false;
            // The children are read after the enter step, so changes that step made to them are
            // included.
            if (step == HierarchyStep::kEnter)
                stack.push_back(Frame{entering, ChildGameObjects(*entering), 0});
            entering = nullptr;
        }
        // Reached after the root's leave step, and also when the root itself was skipped.
        if (stack.empty())
            return true;
        // Fetched again in each round, because the push above may move the frames in memory.
        Frame& top = stack.back();
        if (top.next < top.children.size())
        {
            entering = top.children[top.next++];
            continue;
        }
        // Take the game object out and pop its frame before the leave step: the step may delete
        // the game object, and the frame must not be used after the pop.
        GameObject& gameObject = *top.gameObject;
        stack.pop_back();
        leave(gameObject);
    }
}

// Parent first; false when a game object of the hierarchy is being activated.
bool PrepareHierarchyForDestruction(GameObject& root)
{
    return WalkHierarchy(
        root,
        [](GameObject& gameObject) {
            if (gameObject.IsActivating())
            {
                ErrorStringObject(kCannotDestroyActivatingGameObject, gameObject.GetInstanceID());
                return HierarchyStep::kStop;
            }
            // The whole hierarchy is told before anything in it is deleted, so a component
            // reacting here can still reach the others.
            gameObject.WillDestroyGameObject();
            return HierarchyStep::kEnter;
        },
        [](GameObject&) {});
}

// Children first: each game object's components and the game object itself after its children.
void DestroyPreparedHierarchy(GameObject& root)
{
    WalkHierarchy(
        root,
        [](GameObject& gameObject) {
            // Asked again although the preparation pass checked it, because callbacks have run
            // since then.
            if (!gameObject.IsActivating())
                return HierarchyStep::kEnter;
            // This game object survives, so it has to leave a parent that is about to be deleted.
            // Skipping keeps its descendants as well.
            if (Transform* transform = TransformOf(gameObject))
                transform->RemoveFromParent();
            ErrorStringObject(kCannotDestroyActivatingGameObject, gameObject.GetInstanceID());
            return HierarchyStep::kSkip;
        },
        [](GameObject& gameObject) {
            // Entries are deleted without being taken off the list, so the indices stay put. The
            // game object goes last, because it owns the list being read.
            for (int i = 0; i < gameObject.GetComponentCount(); ++i)
                DestroySingleObject(gameObject.GetComponentPtrAtIndex(i));
            DestroySingleObject(&gameObject);
        });
}

// Refusals come first; they log an error and leave the component as it was. Then follow
// deactivation, the removal step, unlinking and deletion. Skipping the dependency check skips all
// of CanRemoveComponent, including its refusal of a Transform.
void DestroyComponentChecked(Component& component, bool skipDependencyCheck)
{
    const SInt32 componentID = component.GetInstanceID();
    // Comes before the game object is looked at, so that it also covers a script component without
    // one.
    if (IsScriptComponent(component) && gScriptHooks != nullptr && gScriptHooks->isRemovalPrepared != nullptr &&
        gScriptHooks->isRemovalPrepared(component))
    {
        ErrorStringObject(kDestroyedMultipleTimes, 0);
        return;
    }
    GameObject* gameObject = component.GetGameObject();
    // Without a game object there is no list entry to remove and nothing that could depend on the
    // component, so only the removal step and the deletion are left.
    if (gameObject == nullptr)
    {
        component.PrepareComponentRemoval();
        if (StillExists(componentID))
            DestroySingleObject(&component);
        return;
    }
    if (IsImmediateDestroyForbidden())
    {
        ErrorStringObject("Destroying components immediately is not permitted during physics trigger/contact or animation event callbacks. You must use Destroy instead.",
                          componentID);
        return;
    }
    // Asked before IsActivating: during a teardown's deactivation both may hold, and the repeated
    // destruction is then the error to report.
    if (IsBeingDestroyed(*gameObject))
    {
        ErrorStringObject(kDestroyedMultipleTimes, 0);
        return;
    }
    if (gameObject->IsActivating())
    {
        ErrorStringObject("Cannot destroy Component while GameObject is being activated or deactivated.", gameObject->GetInstanceID());
        return;
    }
    std::string error;
    if (!skipDependencyCheck && !CanRemoveComponent(component, &error))
    {
        ErrorStringObject(error, componentID);
        return;
    }
    // Only a component of an active game object needs deactivating. Its callbacks may destroy the
    // component, hence the lookup by ID before it is used again.
    if (gameObject->IsActive())
    {
        component.Deactivate(2);
        if (!StillExists(componentID))
            return;
    }
    component.PrepareComponentRemoval();
    if (!StillExists(componentID))
        return;
    // Looked up only now, since the callbacks above may have added or removed components and moved
    // the index.
    const int index = gameObject->GetComponentIndex(&component);
    if (index == -1)
    {
        ErrorStringObject("Component Removing internal failure", 0);
        return;
    }
    // Unlink before deleting, so that the list does not keep an entry for a deleted component.
    // This also recomputes the game object's message mask.
    gameObject->RemoveComponentAtIndex(index);
    DestroySingleObject(&component);
}

void DestroyGameObjectChecked(GameObject& gameObject)
{
    if (IsImmediateDestroyForbidden())
    {
        ErrorStringObject("Destroying GameObjects immediately is not permitted during physics trigger/contact or animation event callbacks. You must use Destroy instead.",
                          gameObject.GetInstanceID());
        return;
    }
    if (IsBeingDestroyed(gameObject))
    {
        ErrorStringObject(kDestroyedMultipleTimes, 0);
        return;
    }
    // A parent in the middle of its own activation step refuses too, because the destruction would
    // take a child away from it during that step.
    GameObject* parent = GetParentGameObject(gameObject);
    if (gameObject.IsActivating() || (parent != nullptr && parent->IsActivating()))
    {
        ErrorStringObject(kCannotDestroyActivatingGameObject, gameObject.GetInstanceID());
        return;
    }
    DestroyGameObjectHierarchy(gameObject);
}
} // namespace

// ---- Queries ----

const std::vector<SInt32>& ComponentRequirement::GetRequiredComponents(int classID)
{
    // Static, so that the reference returned for a class without requirements stays valid after
    // the call.
    static const std::vector<SInt32> kNone;
    const RequirementTable& table = Requirements();
    const auto found = table.required.find(classID);
    return found != table.required.end() ? found->second : kNone;
}

bool ComponentRequirement::AllowsMultiple(int classID)
{
    // Compares the exact class ID, so a class derived from one of these must be listed itself. A
    // second AudioSource is accepted, a second Camera is not.
    switch (classID)
    {
        case ClassID(HingeJoint):
        case ClassID(FixedJoint):
        case ClassID(CharacterJoint):
        case ClassID(ConfigurableJoint):
        case ClassID(AudioSource):
        case ClassID(Skybox):
        case ClassID(MonoBehaviour):
        case ClassID(NetworkView):
            return true;
        default:
            return false;
    }
}

void SetScriptComponentHooks(const ScriptComponentHooks* hooks)
{
    gScriptHooks = hooks;
}

const ScriptComponentHooks* GetScriptComponentHooks()
{
    return gScriptHooks;
}

void SetPrimitiveHooks(const PrimitiveHooks* hooks)
{
    gPrimitiveHooks = hooks;
}

// ---- Adding ----

Component* AddComponent(GameObject& gameObject, int classID, Object* script, std::string* error)
{
    const char* className = ClassName(classID);
    if (!Object::IsDerivedFrom(classID, ClassID(Component)))
    {
        SetError(error, Format("Can't add component because '%s' is not derived from Component.", className));
        return nullptr;
    }
    // A component of this class or of a derived one counts as already present; one of a base or
    // sibling class does not.
    if (gameObject.FindComponentDerivedFrom(classID) != nullptr && !ComponentRequirement::AllowsMultiple(classID))
    {
        SetError(error, Format("Can't add component '%s' to %s because such a component is already added to the game object!", className,
                               gameObject.GetName()));
        return nullptr;
    }
    if (gameObject.IsPersistent() && (gameObject.GetHideFlags() & kHideFlagGeneratedPrefab) != 0)
    {
        SetError(error, Format("Can't add component '%s' to %s because the game object is a generated prefab and can only be modified through an AssetPostprocessor.",
                               className, gameObject.GetName()));
        return nullptr;
    }
    // A copy: adding a required component may fill the table for the first time.
    const std::vector<SInt32> required = ComponentRequirement::GetRequiredComponents(classID);
    // Each missing requirement is added by the full rules and brings its own first. A
    // ConstantForce on a bare game object adds a Rigidbody, which adds a Transform. Components
    // added here stay even when a later check refuses the requested one.
    for (SInt32 requiredClassID : required)
    {
        if (gameObject.FindComponentDerivedFrom(requiredClassID) != nullptr)
            continue;
        std::string requiredError;
        if (!CanAddRequiredComponent(gameObject, requiredClassID, &requiredError) ||
            AddComponent(gameObject, requiredClassID, nullptr, &requiredError) == nullptr)
        {
            // The detailed text is logged here and the caller gets an empty one. Callers such as
            // CreateGameObjectWithHideFlags log only a non-empty text, so the failure is reported
            // once.
            ErrorStringObject(requiredError, gameObject.GetInstanceID());
            SetError(error, std::string());
            return nullptr;
        }
    }
    if (classID == ClassID(MonoBehaviour))
    {
        if (script == nullptr)
        {
            SetError(error, "Can't add script behaviour because the script couldn't be found.");
            return nullptr;
        }
        // Without the hook the type counts as 0, the code of a script that can be added.
        const int scriptType = gScriptHooks != nullptr && gScriptHooks->getScriptType != nullptr ? gScriptHooks->getScriptType(*script) : 0;
        const bool isEditorScript = gScriptHooks != nullptr && gScriptHooks->isEditorScript != nullptr && gScriptHooks->isEditorScript(*script);
        if (scriptType != 0 || isEditorScript)
        {
            SetError(error, ScriptTypeRefusal(scriptType, isEditorScript, script->GetName()));
            return nullptr;
        }
        // Requirements declared by the script itself are known only to the script hooks. They are
        // added after the refusals above, so a refused script adds none of them.
        if (gScriptHooks != nullptr && gScriptHooks->addRequiredComponents != nullptr)
            gScriptHooks->addRequiredComponents(gameObject, *script);
    }
    const Object::RTTI* rtti = Object::ClassIDToRTTI(classID);
    if (rtti != nullptr && rtti->isAbstract)
    {
        SetError(error, Format("Cannot add component of type '%s' because it is abstract. Add component of type that is derived from '%s' instead.",
                               className, className));
        return nullptr;
    }
    return AddComponentInternal(gameObject, classID, script, error);
}

// Does the creating and attaching only; the rules are checked by AddComponent before it gets here.
Component* AddComponentInternal(GameObject& gameObject, int classID, Object* script, std::string* error)
{
    Object* created = Object::CreateByClassID(classID, 0, kMemBaseObject);
    // The cast also gives null when nothing was created, so one branch covers a failed creation
    // and an object that is no component.
    Component* component = dynamic_cast<Component*>(created);
    if (component == nullptr)
    {
        DestroySingleObject(created);
        SetError(error, Format("Can't add component because the component '%s' can't be produced.", ClassName(classID)));
        return nullptr;
    }
    const SInt32 instanceID = component->GetInstanceID();
    // Gives the fields their defaults before attaching, because attaching already awakes the
    // component and sends OnDidAddComponent.
    component->Reset();
    gameObject.AttachComponent(component);
    if (script != nullptr && IsScriptComponent(*component))
    {
        if (gScriptHooks != nullptr && gScriptHooks->setScript != nullptr)
            gScriptHooks->setScript(*component, *script);
        // The script's own callbacks may have destroyed it.
        if (!StillExists(instanceID))
            return nullptr;
    }
    // Runs the defaults again, now with the game object and the script in place, which the first
    // Reset could not see. CompleteLoad comes last so that it works on the final values.
    component->Reset();
    component->ApplyContextDefaults();
    component->CompleteLoad(kUtilityCompleteLoadCreated);
    return component;
}

Component* AddComponentByName(GameObject& gameObject, const std::string& name, std::string* error)
{
    static const char kEnginePrefix[] = "IlvarEngine.";
    std::string className = name;
    // The minus 1 leaves out the terminating zero, so 12 characters are compared and erased:
    // "IlvarEngine.Camera" becomes "Camera". Names without the prefix are used as they are.
    if (className.compare(0, sizeof(kEnginePrefix) - 1, kEnginePrefix) == 0)
        className.erase(0, sizeof(kEnginePrefix) - 1);
    const int classID = Object::StringToClassID(className);
    if (classID != -1 && Object::IsDerivedFrom(classID, ClassID(Component)))
        return AddComponent(gameObject, classID, nullptr, error);
    // An engine component wins over a script of the same name. A name that belongs to an engine
    // class which is no component still gets this search.
    if (gScriptHooks != nullptr && gScriptHooks->findScriptByClassName != nullptr)
    {
        if (Object* script = gScriptHooks->findScriptByClassName(className))
            return AddComponent(gameObject, ClassID(MonoBehaviour), script, error);
    }
    if (classID == -1)
        SetError(error, Format("Can't add component because class '%s' doesn't exist!", className.c_str()));
    else
        SetError(error, Format("Can't add component because '%s' is not derived from Component.", className.c_str()));
    return nullptr;
}

// A required class that is abstract cannot be created for the user, since nothing says which
// derived class is meant. The error then offers the concrete ones, joined as 'A' or 'B'.
bool CanAddRequiredComponent(GameObject& gameObject, int classID, std::string* error)
{
    const Object::RTTI* rtti = Object::ClassIDToRTTI(classID);
    if (rtti == nullptr || !rtti->isAbstract)
        return true;
    std::vector<SInt32> concrete;
    Object::FindAllDerivedClasses(classID, concrete, true);
    std::string names;
    for (SInt32 derived : concrete)
    {
        if (!names.empty())
            names += " or ";
        names += std::string("'") + ClassName(derived) + "'";
    }
    SetError(error, Format("Adding component failed. Add required component of type %s to the game object '%s' first.", names.c_str(),
                           gameObject.GetName()));
    return false;
}

bool CanRemoveComponent(Component& component, std::string* error)
{
    // Cleared first, so the refusal for a component that is on no game object comes back with an
    // empty text.
    SetError(error, std::string());
    GameObject* gameObject = component.GetGameObject();
    if (gameObject == nullptr || gameObject->GetComponentIndex(&component) == -1)
        return false;
    const int classID = component.GetClassID();
    if (classID == ClassID(Transform))
    {
        SetError(error, "Can't destroy Transform component. If you want to destroy the game object please call 'Destroy' on the game object instead. Destroying the transform component is not allowed.");
        return false;
    }
    const bool isScript = IsScriptComponent(component);
    const std::string scriptClass = isScript ? ScriptClassName(component) : std::string();
    std::vector<std::string> dependents;
    int sameKind = 0;
    for (int i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component* other = gameObject->GetComponentPtrAtIndex(i);
        // An entry that does not resolve neither depends on the component nor counts as another of
        // its kind.
        if (other == nullptr)
            continue;
        const int otherClassID = gameObject->GetComponentClassIDAtIndex(i);
        const std::vector<SInt32>& required = ComponentRequirement::GetRequiredComponents(otherClassID);
        if (std::binary_search(required.begin(), required.end(), classID))
            dependents.push_back(ClassName(otherClassID));
        // The loop also meets the component itself, so sameKind is 1 when it is the only one.
        // Scripts share one class ID and are told apart by their script class name.
        if (otherClassID == classID && (!isScript || ScriptClassName(*other) == scriptClass))
            ++sameKind;
    }
    // Removal is refused only for the last of its kind. A single Camera with a GUILayer and a
    // FlareLayer gives sameKind 1 and the list "GUILayer, FlareLayer"; with a second Camera the
    // count is 2 and the removal is allowed.
    if (sameKind < 2 && !dependents.empty())
    {
        std::string list;
        for (const std::string& name : dependents)
            list += (list.empty() ? "" : ", ") + name;
        const std::string name = isScript ? scriptClass + " (Script)" : std::string(ClassName(classID));
        SetError(error, Format("Can't remove %s because %s depends on it", name.c_str(), list.c_str()));
        return false;
    }
    return true;
}

// ---- Creating ----

GameObject* CreateGameObjectWithHideFlags(const std::string& name, bool activate, int hideFlags, const std::vector<std::string>& componentNames)
{
    GameObject* gameObject = static_cast<GameObject*>(Object::CreateByClassID(ClassID(GameObject), 0, kMemBaseObject));
    if (gameObject == nullptr)
        return nullptr;
    gameObject->SetHideFlags(hideFlags);
    // Reset comes before the name and the completion, so that both build on the default layer and
    // tag.
    gameObject->Reset();
    gameObject->SetName(name.c_str());
    gameObject->CompleteLoad(kUtilityCompleteLoadCreated);
    // Activated before the components are added, so that each one awakes as part of an active game
    // object when it is attached.
    if (activate)
        gameObject->Activate();
    for (const std::string& componentName : componentNames)
    {
        std::string error;
        // A component that cannot be added does not stop the others. An empty text means the cause
        // is already logged, or that the new component was destroyed by its own callbacks.
        if (AddComponentByName(*gameObject, componentName, &error) == nullptr && !error.empty())
            ErrorStringObject(error, gameObject->GetInstanceID());
    }
    return gameObject;
}

GameObject* CreateGameObject(const std::string& name, const std::vector<std::string>& componentNames)
{
    return CreateGameObjectWithHideFlags(name, true, 0, componentNames);
}

// ---- Destroying ----

void DestroyObjectChecked(Object* object, bool skipDependencyCheck)
{
    if (object == nullptr)
        return;
    if (object->GetClassID() == ClassID(GameObject))
    {
        DestroyGameObjectChecked(*static_cast<GameObject*>(object));
        return;
    }
    // Game objects and components have their own rules; what passes both tests and the AssetBundle
    // refusal below is deleted directly.
    if (Component* component = dynamic_cast<Component*>(object))
    {
        DestroyComponentChecked(*component, skipDependencyCheck);
        return;
    }
    if (object->GetClassID() == ClassID(AssetBundle))
    {
        ErrorStringObject("Destroying AssetBundle directly is not permitted.\nUse AssetBundle.UnloadBundle to destroy an asset bundle.",
                          object->GetInstanceID());
        return;
    }
    DestroySingleObject(object);
}

void DestroyGameObjectHierarchy(GameObject& gameObject)
{
    const SInt32 instanceID = gameObject.GetInstanceID();
    std::vector<SInt32>& beingDestroyed = HierarchiesBeingDestroyed();
    beingDestroyed.push_back(instanceID);
    gameObject.Deactivate(3);
    // Erased by value, using the saved ID: the game object may be gone by now, so its pointer must
    // not be read until the lookup below.
    beingDestroyed.erase(std::find(beingDestroyed.begin(), beingDestroyed.end(), instanceID));
    // An OnDisable may have destroyed it through another route.
    if (!StillExists(instanceID))
        return;
    if (!PrepareHierarchyForDestruction(gameObject))
        return;
    // Takes the root off its surviving parent before the deletion. This waits until after the
    // preparation, so components being told can still see the parent.
    if (Transform* transform = TransformOf(gameObject))
        transform->RemoveFromParent();
    DestroyPreparedHierarchy(gameObject);
}

void DestroyObjectsByID(const SInt32* instanceIDs, int count)
{
    if (instanceIDs == nullptr)
        return;
    // The NoLock call expects the creation lock to be held by its caller. A negative count is
    // treated as 0.
    LockObjectCreation();
    Object::DestroyObjectsByIDNoLock(instanceIDs, count > 0 ? size_t(count) : 0);
    UnlockObjectCreation();
}

// ---- Finding and messaging ----

GameObject* FindGameObjectWithTag(int tag)
{
    // Goes through active game objects in the order they became active. This list holds only
    // nonzero tags, so asking for tag 0 gives null.
    for (GameObject* gameObject : GetActiveTaggedGameObjects())
    {
        if (gameObject->GetTag() == tag)
            return gameObject;
    }
    return nullptr;
}

// Appends to the vector without clearing it, so results of several tags can be collected in one.
void FindGameObjectsWithTag(int tag, std::vector<GameObject*>& gameObjects)
{
    for (GameObject* gameObject : GetActiveTaggedGameObjects())
    {
        if (gameObject->GetTag() == tag)
            gameObjects.push_back(gameObject);
    }
}

GameObject* FindMainCamera()
{
    for (GameObject* gameObject : GetActiveTaggedGameObjects())
    {
        if (gameObject->GetTag() != kMainCameraTag)
            continue;
        Behaviour* camera = dynamic_cast<Behaviour*>(gameObject->FindComponentByClassID(ClassID(Camera)));
        // A tagged game object without an enabled Camera is passed over and the search goes on, so
        // a disabled main camera does not hide a later one.
        if (camera != nullptr && camera->GetEnabled())
            return gameObject;
    }
    return nullptr;
}

void BroadcastToAllGameObjects(const MessageIdentifier& message, MessageData& data)
{
    // The receivers are fixed before the first message goes out, as IDs because handlers may
    // destroy game objects. One that becomes active during the broadcast is not reached.
    std::vector<SInt32> candidates;
    Object::FindAllDerivedObjectIDs(ClassID(GameObject), &candidates, true);
    std::vector<SInt32> active;
    for (SInt32 instanceID : candidates)
    {
        GameObject* gameObject = static_cast<GameObject*>(Object::IDToPointer(instanceID));
        if (gameObject != nullptr && gameObject->IsActive())
            active.push_back(instanceID);
    }
    for (SInt32 instanceID : active)
    {
        // Looked up and asked again, so a game object that an earlier handler destroyed or
        // deactivated gets no message.
        GameObject* gameObject = dynamic_cast<GameObject*>(Object::IDToPointer(instanceID));
        if (gameObject != nullptr && gameObject->IsActive())
            gameObject->DispatchMessage(message, data);
    }
}

void BroadcastToAllGameObjects(const MessageIdentifier& message)
{
    // One data object serves the whole broadcast, so what a handler writes into it is seen by the
    // receivers after it.
    MessageData data;
    BroadcastToAllGameObjects(message, data);
}

// ---- Primitives and text ----

GameObject* CreatePrimitive(int kind)
{
    struct PrimitiveKind
    {
        const char* name;
        const char* collider;
        const char* mesh;
    };
    // Indexed by kind, so the order of the rows is the numbering callers use: kind 3 is the Cube
    // with a BoxCollider and the mesh "Cube.fbx". A new kind belongs at the end.
    static const PrimitiveKind kKinds[] = {
        {"Sphere", "SphereCollider", "New-Sphere.fbx"},
        {"Capsule", "CapsuleCollider", "New-Capsule.fbx"},
        {"Cylinder", "CapsuleCollider", "New-Cylinder.fbx"},
        {"Cube", "BoxCollider", "Cube.fbx"},
        {"Plane", "MeshCollider", "New-Plane.fbx"},
    };
    if (kind < 0 || kind >= int(sizeof(kKinds) / sizeof(kKinds[0])))
        return nullptr;
    const PrimitiveKind& primitive = kKinds[kind];
    // MeshFilter is added first and brings the Transform through its requirement rule; the other
    // two then find it present.
    GameObject* gameObject = CreateGameObject(primitive.name, {"MeshFilter", primitive.collider, "MeshRenderer"});
    if (gameObject == nullptr || gPrimitiveHooks == nullptr)
        return gameObject;
    // Looked up by base class, since the concrete collider depends on the kind. Null when adding
    // the component failed, so each one is tested before its hook is called.
    Component* meshFilter = gameObject->FindComponentDerivedFrom(ClassID(MeshFilter));
    Component* collider = gameObject->FindComponentDerivedFrom(ClassID(Collider));
    Component* renderer = gameObject->FindComponentDerivedFrom(ClassID(Renderer));
    if (meshFilter != nullptr && gPrimitiveHooks->setSharedMesh != nullptr)
        gPrimitiveHooks->setSharedMesh(*meshFilter, primitive.mesh);
    if (collider != nullptr && gPrimitiveHooks->setUpCollider != nullptr)
        gPrimitiveHooks->setUpCollider(*collider, kind);
    if (renderer != nullptr && gPrimitiveHooks->setDefaultMaterial != nullptr)
        gPrimitiveHooks->setDefaultMaterial(*renderer);
    return gameObject;
}

std::string ObjectToString(Object* object)
{
    if (object == nullptr)
        return "null";
    const Component* component = dynamic_cast<Component*>(object);
    // Script components show their script class, other objects the engine prefix and their class.
    // A game object named "Door" gives "Door (IlvarEngine.GameObject)".
    const std::string typeName = component != nullptr && IsScriptComponent(*component) ? ScriptClassName(*static_cast<Component*>(object))
                                                                                        : "IlvarEngine." + object->GetClassName();
    return Format("%s (%s)", object->GetName(), typeName.c_str());
}

// Null for a game object without a Transform, for a root, and when the parent transform belongs to
// no game object.
GameObject* GetParentGameObject(const GameObject& gameObject)
{
    Transform* transform = TransformOf(gameObject);
    Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
    return parent != nullptr ? parent->GetGameObject() : nullptr;
}

// The same closing steps as in AddComponentInternal, but completed with mode 0 instead of the mode
// for newly created objects.
void ResetAndAwake(Object& object)
{
    object.Reset();
    object.ApplyContextDefaults();
    object.CompleteLoad(0);
}
