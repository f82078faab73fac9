/*
 * Connects the GUI manager, windows and state to managed scripts and to the player's service
 * table. Once InstallIMGUIServices has registered the callbacks, the manager reaches behaviours by
 * instance ID, window functions and styles are reached through collector handles, and the OnGUI
 * hooks set up and take down the clip stack and control IDs. Emulated touch input joins the
 * manager's event queue through a sink connected only while the manager exists. Managed content
 * and styles are read by field position, so those reads depend on the managed classes' layout.
 */
#include "Runtime/IMGUI/IMGUIScripting.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PersistentManagerBackend.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/IMGUI/GUIClipTexture.h"
#include "Runtime/IMGUI/GUIControls.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/IMGUIManager.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Misc/PlayerServices.h"
#include "Runtime/Misc/UserAuthorizationManager.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptComponentHooks.h"
#include "Runtime/Mono/ScriptValueRecords.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"

namespace
{
// Null both for an ID that no longer resolves and for an object that is not a MonoBehaviour, so
// callers need one test.
MonoBehaviour* ResolveBehaviour(int instanceID)
{
    return dynamic_cast<MonoBehaviour*>(Object::IDToPointer(instanceID));
}

class ScriptBehaviourCalls : public GUIBehaviourCalls
{
public:
    void CollectGUIBehaviours(std::vector<int>& instanceIDs) override
    {
        List<Behaviour>& list = GetGUIBehaviours();
        // Only IDs are copied and no script runs during the walk, so an OnGUI that later changes
        // the list cannot disturb it.
        for (ListNode<Behaviour>* node = list.Begin(); node != list.End(); node = node->GetNext())
            instanceIDs.push_back(node->GetData()->GetInstanceID());
    }
    int GetAuthorizationDialog() override
    {
        Object* dialog = GetUserAuthorizationManager().GetAuthorizationDialog();
        // A missing dialog, or one that is not a MonoBehaviour, gives 0, and the manager then
        // serves the normal list.
        return dynamic_cast<MonoBehaviour*>(dialog) != nullptr ? dialog->GetInstanceID() : 0;
    }
    bool GetUseGUILayout(int instanceID) override
    {
        MonoBehaviour* behaviour = ResolveBehaviour(instanceID);
        return behaviour != nullptr && behaviour->GetUseGUILayout();
    }
    bool DoGUI(int instanceID, int layoutFlag, int skinMode) override
    {
        MonoBehaviour* behaviour = ResolveBehaviour(instanceID);
        return behaviour != nullptr && behaviour->DoGUI(layoutFlag, skinMode);
    }
    ControlIDList* GetControlIDList(int instanceID) override
    {
        MonoBehaviour* behaviour = ResolveBehaviour(instanceID);
        ObjectGUIState* state = behaviour != nullptr ? behaviour->GetObjectGUIState() : nullptr;
        return state != nullptr ? &state->controlIDs : nullptr;
    }
};

class ScriptWindowCalls : public GUIWindowScriptCalls
{
public:
    // A pinned handle keeps the object from being collected or moved until Release frees it.
    uint32_t Retain(void* object) override { return CreatePinnedGCHandle(static_cast<ScriptingObjectPtr>(object)); }
    void Release(uint32_t handle) override { FreeGCHandle(handle); }
    void CallWindowDelegate(uint32_t function, int id, uint32_t skin, int forceRect, float width, float height, uint32_t style) override
    {
        MonoManager* manager = GetMonoManagerPtr();
        if (manager == nullptr)
            return;
        ScriptingInvocation call(manager->GetCommonMethod(kCommonCallWindowDelegate));
        // Logging is left to the end of this method, where an exception that
        // CallEndGUIFromException accepts is not logged.
        call.logException = false;
        call.AddObject(GetGCHandleTarget(function));
        call.AddInt(id);
        call.AddObject(skin != 0 ? GetGCHandleTarget(skin) : nullptr);
        call.AddInt(forceRect);
        call.AddFloat(width);
        call.AddFloat(height);
        call.AddObject(style != 0 ? GetGCHandleTarget(style) : nullptr);
        ScriptingObjectPtr exception = nullptr;
        // If the check fails nothing runs and exception stays null, so the handling below is
        // skipped.
        if (call.Check())
            call.Invoke(&exception);
        // The window pass runs outside any OnGUI, so its exceptions end here.
        if (exception != nullptr && !CallEndGUIFromException(exception))
            LogManagedException(exception, 0, "");
    }
    bool StyleHasNormalBackground(uint32_t style) override
    {
        const GUIStyle* record = StyleRecord(style);
        return record != nullptr && record->m_States[GUIStyle::kNormal].GetBackground() != nullptr;
    }
    void DrawWindowBackground(uint32_t style, const Rectf& rect, const GUIWindowTitle& title, bool hover, bool on) override
    {
        // The :: is needed: unqualified, the name would find this member and not the free function
        // that takes a native style.
        if (const GUIStyle* record = StyleRecord(style))
            ::DrawWindowBackground(GetGUIState(), *record, rect, title, hover, on);
    }

private:
    // The native record behind a managed GUIStyle held by the handle.
    static const GUIStyle* StyleRecord(uint32_t style)
    {
        ScriptingObjectPtr object = style != 0 ? GetGCHandleTarget(style) : nullptr;
        if (object == nullptr)
            return nullptr;
        // The first field after the object header holds the native pointer; a managed field placed
        // in front of it would break this read.
        return *reinterpret_cast<GUIStyle* const*>(reinterpret_cast<const char*>(object) + kManagedObjectHeaderSize);
    }
};

// Handed out as plain pointers, so these must outlive the manager and the window code that call
// them.
ScriptBehaviourCalls s_BehaviourCalls;
ScriptWindowCalls s_WindowCalls;

// The clip stack opens before the control IDs start, and a normal EndObjectOnGUI closes them in
// reverse order.
void BeginObjectOnGUI(ObjectGUIState* objectState)
{
    GUIState& state = GetGUIState();
    state.clipStack.Begin(state.GetCurrentEvent());
    state.BeginOnGUI(objectState != nullptr ? &objectState->controlIDs : nullptr);
}

void EndObjectOnGUI(bool afterException)
{
    GUIState& state = GetGUIState();
    if (afterException)
    {
        // An exception can leave clips pushed without their matching pops, so the stack is emptied
        // and the normal End is skipped.
        state.clipStack.ClearStack();
        state.EndOnGUI();
        return;
    }
    state.EndOnGUI();
    state.clipStack.End(state.GetCurrentEvent());
}

// Entries match the members of GUIStateHooks by position, so their order matters.
const GUIStateHooks kGUIStateHooks = {
    [] { return new ObjectGUIState(); },
    [](ObjectGUIState* state) { delete state; },
    &BeginObjectOnGUI,
    &EndObjectOnGUI,
    [] { return GetGUIState().GetCurrentEvent().type; },
};

// The touch-to-mouse emulation's events, on the main thread as the input is processed.
void QueueEmulatedMouseEvent(const EmulatedMouseEvent& mouse)
{
    // With no manager the event is dropped.
    IMGUIManager* manager = GetIMGUIManagerPtr();
    if (manager == nullptr)
        return;
    GUIEventRecord event;
    event.type = mouse.type;
    event.button = mouse.button;
    event.mousePosition = Vector2f(mouse.x, mouse.y);
    event.pressure = mouse.pressure;
    event.clickCount = mouse.clickCount;
    manager->QueueEvent(event);
}
} // namespace

// Fills the temporary content record and returns a reference to it, so use the result up before
// converting another. Null content or a null field leaves the cleared value: empty text, empty
// tooltip, image 0.
GUIContent& GUIContentToNative(ScriptingObjectPtr content)
{
    GUIContent& native = GetTempGUIContent();
    native.m_Text = UTF16String();
    native.m_Tooltip = UTF16String();
    native.m_Image = 0;
    if (content == nullptr)
        return native;
    // The managed content's fields, in order: text, image, tooltip.
    ScriptingObjectPtr const* fields = reinterpret_cast<ScriptingObjectPtr const*>(reinterpret_cast<const char*>(content) + kManagedObjectHeaderSize);
    const ScriptingStringPtr text = reinterpret_cast<ScriptingStringPtr>(fields[0]);
    const ScriptingStringPtr tooltip = reinterpret_cast<ScriptingStringPtr>(fields[2]);
    if (text != nullptr)
        native.m_Text = UTF16String(ManagedStringToString(text).c_str());
    if (tooltip != nullptr)
        native.m_Tooltip = UTF16String(ManagedStringToString(tooltip).c_str());
    if (fields[1] != nullptr)
    {
        Object* image = ScriptingObjectToObjectOfClass(fields[1], ClassID(Texture));
        // Kept as an instance ID, so the record holds no pointer to the texture.
        native.m_Image = image != nullptr ? image->GetInstanceID() : 0;
    }
    return native;
}

// Only stores callbacks; the manager itself is made when createGUIManager is called. The frame
// services test for it, so they do nothing before creation or after destruction.
void InstallIMGUIServices(PlayerServices& services)
{
    SetGUIStateHooks(&kGUIStateHooks);
    SetGUIWindowScriptCalls(&s_WindowCalls);
    SetLoadClipTextureMatrixFunction(&LoadClipTextureMatrix);
    services.createGUIManager = [] {
        CreateIMGUIManager(&s_BehaviourCalls);
        // Connected once the manager exists and disconnected before it is destroyed, so the sink
        // never outlasts the queue it feeds.
        SetEmulatedMouseEventSink(&QueueEmulatedMouseEvent);
    };
    services.destroyGUIManager = [] {
        SetEmulatedMouseEventSink(nullptr);
        DestroyIMGUIManager();
    };
    services.processGUIEvents = [] {
        if (IMGUIManager* manager = GetIMGUIManagerPtr())
            manager->ProcessQueuedEvents();
    };
    services.didGUIUseMouse = [] {
        IMGUIManager* manager = GetIMGUIManagerPtr();
        return manager != nullptr && manager->GetMouseUsedByGUI();
    };
    services.renderGUI = [] {
        if (IMGUIManager* manager = GetIMGUIManagerPtr())
            manager->DoRepaint();
    };
}
