/*
 * Tracks consent as mode bits and lets one request at a time wait for an answer. A request stores
 * its mode and an operation; the operation counts as done once the stored mode is back to 0, so
 * the reply ends the wait by clearing it. The dialog follows the same field and is made or
 * destroyed when it is next asked for.
 */
#include "Runtime/Misc/UserAuthorizationManager.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Utilities/LogAssert.h"

UserAuthorizationManager& GetUserAuthorizationManager()
{
    static UserAuthorizationManager manager;
    return manager;
}

AsyncOperation* UserAuthorizationManager::RequestUserAuthorization(int mode)
{
    if (m_PendingRequest != 0)
    {
        ErrorString("A RequestUserAuthorization is already pending.");
        return new UserAuthorizationManagerErrorOperation();
    }
    // Mode 0 passes this test too, so the pending mode stored below is nonzero.
    if (HasUserAuthorization(mode))
        return new UserAuthorizationManagerErrorOperation();
    m_PendingRequest = mode;
    m_PendingOperation = new UserAuthorizationManagerOperation(*this);
    // The manager's own reference, dropped after the reply; the caller's is separate.
    m_PendingOperation->Retain();
    return m_PendingOperation;
}

void UserAuthorizationManager::ReplyToUserAuthorizationRequest(bool granted, bool remember)
{
    m_LastReplyRemembered = remember;
    // Grants add up: mode 1 and then mode 2 give 3. A refusal leaves earlier grants alone.
    if (granted)
        m_Authorized |= m_PendingRequest;
    m_PendingRequest = 0;
    if (m_PendingOperation != nullptr)
    {
        AsyncOperation* operation = m_PendingOperation;
        // Cleared before the callback, so that a script resumed by it can make a new request
        // without this code wiping the new operation.
        m_PendingOperation = nullptr;
        operation->InvokeCoroutineCallback();
        operation->Release();
    }
}

namespace
{
const char kDialogScriptName[] = "UserAuthorizationDialog";

// The dialog's script: one the scripting runtime knows, else the built-in resources' entry; null
// where neither exists (no scripting runtime), and the dialog then has no component.
Object* FindDialogScript()
{
    const ScriptComponentHooks* hooks = GetScriptComponentHooks();
    if (hooks == nullptr || hooks->findScriptByClassName == nullptr)
        return nullptr;
    if (Object* script = hooks->findScriptByClassName(kDialogScriptName))
        return script;
    return ResourceManager::GetBuiltinResource(GetResourceManager(), ClassID(MonoScript), kDialogScriptName);
}
} // namespace

Object* UserAuthorizationManager::GetAuthorizationDialog()
{
    // Found by ID, so a dialog destroyed elsewhere gives null and is made again.
    GameObject* dialog = m_DialogInstanceID != 0 ? dynamic_cast<GameObject*>(Object::IDToPointer(m_DialogInstanceID)) : nullptr;
    if (m_PendingRequest == 0)
    {
        if (dialog != nullptr)
            DestroyObjectChecked(dialog);
        m_DialogInstanceID = 0;
        return nullptr;
    }
    if (dialog == nullptr)
    {
        dialog = CreateGameObject("UserAuthorizationDialog", {"Transform"});
        if (dialog == nullptr)
            return nullptr;
        m_DialogInstanceID = dialog->GetInstanceID();
        dialog->SetHideFlags(1);
        if (Object* script = FindDialogScript())
            AddComponent(*dialog, ClassID(MonoBehaviour), script);
    }
    return dialog->FindComponentByClassID(ClassID(MonoBehaviour));
}
