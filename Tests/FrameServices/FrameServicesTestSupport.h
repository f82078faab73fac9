#pragma once
// The object model with the frame services for tests: a behaviour that records its phase calls, a
// clock moved by hand for the time manager, and a small frame loop that runs the managers' passes
// in the player's order. Include it in one source file per test executable: it defines classes.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/BehaviourManager.h"
#include "Runtime/Misc/DelayedCallManager.h"
#include "Tests/BaseClasses/ObjectModelTestSupport.h"

#include <functional>
#include <string>
#include <vector>

int RegisterClass_TimeManager();
int RegisterClass_DelayedCallManager();

namespace frameservicestest
{
using namespace objectmodeltest;

enum
{
    CLASS_RecordingBehaviour = 7,
};

// What the recording behaviours and the delayed-call callbacks did, in order.
inline std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}

// Joins the update, fixed-update and late-update lists with its own execution order; each phase
// call records "<name>.<phase>" and then runs the behaviour's action, if any.
class RecordingBehaviour : public Behaviour
{
    REGISTER_DERIVED_CLASS(RecordingBehaviour, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    RecordingBehaviour(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    void Update() override { Record("Update"); }
    void FixedUpdate() override { Record("FixedUpdate"); }
    void LateUpdate() override { Record("LateUpdate"); }
    void EnterUpdateList() override
    {
        const int order = m_ExecutionOrder;
        GetBehaviourManager().AddBehaviour(m_UpdateNode, order);
        GetFixedBehaviourManager().AddBehaviour(m_FixedNode, order);
        GetLateBehaviourManager().AddBehaviour(m_LateNode, order);
    }
    void LeaveUpdateList() override
    {
        GetBehaviourManager().RemoveBehaviour(m_UpdateNode);
        GetFixedBehaviourManager().RemoveBehaviour(m_FixedNode);
        GetLateBehaviourManager().RemoveBehaviour(m_LateNode);
    }

    int m_ExecutionOrder = 0;
    // Run after every Update call is recorded.
    std::function<void(RecordingBehaviour&)> m_OnUpdate;

private:
    void Record(const char* phase)
    {
        Calls().push_back(std::string(GetName()) + "." + phase);
        if (m_OnUpdate && std::string(phase) == "Update")
        {
            // The action may destroy this behaviour: move it out first.
            std::function<void(RecordingBehaviour&)> action = m_OnUpdate;
            action(*this);
        }
    }

    BehaviourListNode m_UpdateNode{this};
    BehaviourListNode m_FixedNode{this};
    BehaviourListNode m_LateNode{this};
};

template<class TransferFunction>
void RecordingBehaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

IMPLEMENT_CLASS(RecordingBehaviour)
IMPLEMENT_OBJECT_SERIALIZE(RecordingBehaviour)

inline void RegisterFrameServiceClasses()
{
    RegisterBehaviourManagerCallbacks();
    RegisterClass_RecordingBehaviour();
    RegisterClass_TimeManager();
    RegisterClass_DelayedCallManager();
}

inline void StartFrameServices()
{
    StartObjectModel(&RegisterFrameServiceClasses);
}

// Real time as the tests set it, in seconds.
inline double& ManualClock()
{
    static double seconds = 0.0;
    return seconds;
}

inline double ReadManualClock()
{
    return ManualClock();
}

// The pass that is running in the harness: "4", "1", "2u" (after Update), "2l" (after LateUpdate),
// "32" or "16".
inline std::string& CurrentPass()
{
    static std::string pass;
    return pass;
}

// A time manager and a delayed-call manager in their slots, reading the manual clock, and the
// player's frame order over them and the behaviour managers.
class FrameLoopHarness
{
public:
    FrameLoopHarness()
    {
        StartFrameServices();
        ManualClock() = 100.0;
        m_Time = static_cast<TimeManager*>(Object::CreateByClassID(ClassID(TimeManager)));
        m_Time->SetRealtimeSource(&ReadManualClock);
        m_Time->ResetTime();
        m_DelayedCalls = static_cast<DelayedCallManager*>(Object::CreateByClassID(ClassID(DelayedCallManager)));
        SetManagerSlot(ManagerContext::kTimeManager, m_Time);
        SetManagerSlot(ManagerContext::kDelayedCallManager, m_DelayedCalls);
        Calls().clear();
    }
    ~FrameLoopHarness()
    {
        DestroySingleObject(m_DelayedCalls);
        DestroySingleObject(m_Time);
        Calls().clear();
    }
    FrameLoopHarness(const FrameLoopHarness&) = delete;
    FrameLoopHarness& operator=(const FrameLoopHarness&) = delete;

    TimeManager& Time() { return *m_Time; }
    DelayedCallManager& DelayedCalls() { return *m_DelayedCalls; }

    // One frame after the given real seconds; answers the number of fixed steps it ran.
    int RunFrame(double realSeconds)
    {
        ManualClock() += realSeconds;
        m_Time->Update();
        RunDelayedCalls(DelayedCallManager::kRunStartupFrame, "4");
        int steps = 0;
        while (m_Time->StepFixedTime())
        {
            ++steps;
            GetFixedBehaviourManager().Update();
            RunDelayedCalls(DelayedCallManager::kRunFixedFrameRate, "1");
        }
        GetBehaviourManager().Update();
        RunDelayedCalls(DelayedCallManager::kRunDynamicFrameRate, "2u");
        GetLateBehaviourManager().Update();
        RunDelayedCalls(DelayedCallManager::kRunDynamicFrameRate, "2l");
        GetUpdateManager().Update();
        RunDelayedCalls(DelayedCallManager::kEndOfFrame, "32");
        return steps;
    }
    // What a completed level load runs.
    void FinishLevelLoad()
    {
        m_Time->DidFinishLoadingLevel();
        RunDelayedCalls(DelayedCallManager::kAfterLoadingCompleted, "16");
    }
    void RunDelayedCalls(int passBit, const char* name)
    {
        CurrentPass() = name;
        m_DelayedCalls->Update(passBit);
        CurrentPass().clear();
    }

private:
    TimeManager* m_Time;
    DelayedCallManager* m_DelayedCalls;
};
} // namespace frameservicestest
