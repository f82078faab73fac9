#pragma once
// The hub of the immediate-mode GUI: the queue of input events the platform input hands over,
// replayed once per frame as a layout pass and an event pass over the behaviours with OnGUI (by
// GUI depth, with the windows interleaved), and one repaint pass per rendered frame. What it tells
// the rest of the engine is one flag: whether the GUI used the mouse. Main thread only.

#include "Runtime/IMGUI/GUIEventRecord.h"

#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct ControlIDList;
struct GUIWindowSet;

// What the manager needs of the behaviours with OnGUI. Behaviours are named by instance ID and
// looked up again before every call, so one destroyed by another's OnGUI is skipped. Installed by
// the scripting side; native tests install recording fakes.
class GUIBehaviourCalls
{
public:
    virtual ~GUIBehaviourCalls() = default;
    // The OnGUI list, in the order the behaviours joined it.
    virtual void CollectGUIBehaviours(std::vector<int>& instanceIDs) = 0;
    // The authorization dialog's behaviour while a request is pending, else 0.
    virtual int GetAuthorizationDialog() = 0;
    // False for a behaviour that no longer exists.
    virtual bool GetUseGUILayout(int instanceID) = 0;
    // One OnGUI call for the current event; true when the event is used afterwards.
    virtual bool DoGUI(int instanceID, int layoutFlag, int skinMode) = 0;
    // Made on first use; null for a behaviour that no longer exists.
    virtual ControlIDList* GetControlIDList(int instanceID) = 0;
};

// The GUI state that survives from one event to the next, lent to the GUIState for each event.
struct GUIHeldState
{
    int keyboardControl = 0;
    bool showKeyboardFocus = true;
    GUIWindowSet* windows = nullptr; // owned
    std::map<std::string, std::pair<int, int>> namedControls;
};

class IMGUIManager
{
public:
    explicit IMGUIManager(GUIBehaviourCalls* behaviours);
    ~IMGUIManager();
    IMGUIManager(const IMGUIManager&) = delete;
    IMGUIManager& operator=(const IMGUIManager&) = delete;

    // From the platform input (main thread, inside the frame). Ignore events are dropped and
    // mouse moves only shape the next repaint.
    void QueueEvent(const GUIEventRecord& event);
    // Once per frame after the fixed steps; events queued meanwhile are replayed too.
    void ProcessQueuedEvents();
    // Once per rendered frame after the cameras.
    void DoRepaint();
    // isQueued: false for the repaint event.
    void DoGUIEvent(const GUIEventRecord& event, bool isQueued);

    bool GetMouseUsedByGUI() const { return m_MouseUsedByGUI; }
    // Seconds of real time of the last queued mouse-down, mouse-up or key-down.
    float GetLastInputTime() const { return m_LastInputTime; }
    const GUIEventRecord& GetLastEvent() const { return m_LastEvent; }
    size_t GetQueuedEventCount() const { return m_Queue.size(); }
    GUIHeldState& GetHeldState() { return m_HeldState; }

private:
    struct PassNode
    {
        int depth;
        int instanceID;
    };

    void SwapHeldState();

    GUIBehaviourCalls* m_Behaviours;
    std::deque<GUIEventRecord> m_Queue;
    bool m_MouseUsedByGUI = false;
    // Rebuilt for every event; kept to reuse its storage.
    std::vector<PassNode> m_PassList;
    std::vector<int> m_Gathered;
    float m_LastInputTime = 0.0f;
    GUIEventRecord m_LastEvent;
    GUIHeldState m_HeldState;
};

// Makes the one manager and the GUI state; the manager does not own behaviours.
void CreateIMGUIManager(GUIBehaviourCalls* behaviours);
// The GUI state first, then the manager.
void DestroyIMGUIManager();
// Null before creation and after destruction.
IMGUIManager* GetIMGUIManagerPtr();
IMGUIManager& GetIMGUIManager();
