#include "Runtime/Mono/ScriptComponentHelpers.h"

#include <cstring>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <vector>

namespace
{
GameObject* ParentGameObject(GameObject& gameObject)
{
    Transform* transform = static_cast<Transform*>(gameObject.GetTransformComponent());
    Transform* parent = transform != nullptr ? transform->GetParent() : nullptr;
    return parent != nullptr ? parent->GetGameObject() : nullptr;
}

bool IsAcceptedKind(int type, bool acceptEditorKind)
{
    return type == kScriptTypeScriptableObjectDerived || (acceptEditorKind && type == kScriptTypeEditorScriptableObjectDerived);
}

// Steps 3 and 4 of making a ScriptableObject instance for a script.
MonoBehaviour* CreateForScript(MonoScript* script, const char* className, bool acceptEditorKind, ScriptingObjectPtr existing)
{
    if (script == nullptr)
    {
        LogString(Format("Instance of %s couldn't be created because there is no script with that name.", className));
        return nullptr;
    }
    if (!IsAcceptedKind(script->GetScriptType(), acceptEditorKind))
    {
        LogString(Format("Instance of %s couldn't be created. The the script class needs to derive from ScriptableObject.", className));
        return nullptr;
    }
    if (script->GetClass() == nullptr)
    {
        LogString(Format("Instance of %s couldn't be created. All script needs to successfully compile first!", className));
        return nullptr;
    }
    return CreateScriptComponentForScript(*script, existing);
}
} // namespace

bool SendScriptMessage(GameObject& gameObject, const char* methodName, ScriptingObjectPtr argument)
{
    if (!gameObject.IsActive())
        return false;
    const SInt32 gameObjectID = gameObject.GetInstanceID();
    bool handled = false;
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        if (gameObject.GetComponentClassIDAtIndex(i) != ClassID(MonoBehaviour))
            continue;
        MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(gameObject.GetComponentPtrAtIndex(i));
        ScriptingMethodPtr method = behaviour != nullptr ? behaviour->FindMethod(methodName) : nullptr;
        if (method == nullptr)
            continue;
        handled = true;
        behaviour->InvokeMethodOrCoroutineChecked(method, argument);
        // The call may have destroyed the game object (and this loop's subject).
        if (Object::IDToPointer(gameObjectID) != &gameObject)
            return true;
    }
    return handled;
}

bool BroadcastScriptMessage(GameObject& gameObject, const char* methodName, ScriptingObjectPtr argument)
{
    const SInt32 gameObjectID = gameObject.GetInstanceID();
    bool handled = SendScriptMessage(gameObject, methodName, argument);
    if (Object::IDToPointer(gameObjectID) != &gameObject)
        return handled;
    std::vector<SInt32> children;
    if (Transform* transform = static_cast<Transform*>(gameObject.GetTransformComponent()))
    {
        for (int i = 0; i < transform->GetChildCount(); ++i)
        {
            Transform* child = transform->GetChild(i);
            if (child != nullptr && child->GetGameObject() != nullptr)
                children.push_back(child->GetGameObject()->GetInstanceID());
        }
    }
    for (SInt32 childID : children)
    {
        if (GameObject* child = dynamic_cast<GameObject*>(Object::IDToPointer(childID)))
            handled = BroadcastScriptMessage(*child, methodName, argument) || handled;
    }
    return handled;
}

bool SendScriptMessageUpwards(GameObject& gameObject, const char* methodName, ScriptingObjectPtr argument)
{
    bool handled = false;
    SInt32 currentID = gameObject.GetInstanceID();
    while (GameObject* current = dynamic_cast<GameObject*>(Object::IDToPointer(currentID)))
    {
        handled = SendScriptMessage(*current, methodName, argument) || handled;
        current = dynamic_cast<GameObject*>(Object::IDToPointer(currentID));
        GameObject* parent = current != nullptr ? ParentGameObject(*current) : nullptr;
        currentID = parent != nullptr ? parent->GetInstanceID() : 0;
    }
    return handled;
}

ScriptingObjectPtr CreateScriptableObject(ScriptingSystemTypePtr type)
{
    MonoManager* manager = GetMonoManagerPtr();
    MonoClass* klass = type != nullptr ? GetClassForSystemType(type) : nullptr;
    if (klass == nullptr || manager == nullptr)
    {
        LogString("Instance couldn't be created because type was null.");
        return nullptr;
    }
    MonoScript* script = manager->FindScriptForClass(klass);
    // The engine's own scriptable classes (a skin) are in no player's script list: their script is
    // made on first use.
    if (script == nullptr && std::strcmp(mono_class_get_namespace(klass), "IlvarEngine") == 0)
        script = CreateScriptForClass(klass);
    MonoBehaviour* behaviour = CreateForScript(script, mono_class_get_name(klass), true, nullptr);
    return behaviour != nullptr ? behaviour->GetInstance() : nullptr;
}

ScriptingObjectPtr CreateScriptableObjectByName(const char* className)
{
    MonoManager* manager = GetMonoManagerPtr();
    if (manager == nullptr || className == nullptr)
        return nullptr;
    MonoBehaviour* behaviour = CreateForScript(manager->FindScriptByClassName(className), className, false, nullptr);
    return behaviour != nullptr ? behaviour->GetInstance() : nullptr;
}

MonoBehaviour* BindScriptableObjectCreatedByNew(ScriptingObjectPtr instance)
{
    if (instance == nullptr)
        return nullptr;
    if (Object* bound = static_cast<Object*>(GetCachedPtrFromManagedObject(instance)))
        return dynamic_cast<MonoBehaviour*>(bound);
    MonoClass* klass = mono_object_get_class(instance);
    const char* nameSpace = mono_class_get_namespace(klass);
    const char* name = mono_class_get_name(klass);
    WarningString(Format("%s%s%s must be instantiated using the ScriptableObject.CreateInstance method instead of new %s.", nameSpace,
                         nameSpace[0] != '\0' ? "." : "", name, name));
    MonoManager* manager = GetMonoManagerPtr();
    if (manager == nullptr)
        return nullptr;
    return CreateForScript(manager->FindScriptForClass(klass), name, true, instance);
}

bool ScriptClassDeclaresRequiredComponents(ScriptingClassPtr klass)
{
    MonoManager* manager = GetMonoManagerPtr();
    ScriptingImagePtr engine = manager != nullptr ? manager->GetEngineImage() : nullptr;
    if (klass == nullptr || engine == nullptr)
        return false;
    ScriptingClassPtr attribute = mono_class_from_name(engine, kEngineNamespace, "ComponentDependencyAttribute");
    return ScriptingClassDeclaresAttributeBelow(klass, manager->GetCommonClass(kCommonMonoBehaviour), attribute);
}
