#pragma once
// The engine classes of the managed API tests: stand-ins of the component classes the component
// rules name (rigid bodies, joints, colliders, renderers, mesh filters, audio behaviours, cameras),
// and a probe behaviour that records its completions, holds one object reference and can destroy
// its own game object from its OnDisable.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/UsersList.h"

#include <vector>

enum
{
    CLASS_ProbeBehaviour = 10,
};

class ProbeBehaviour : public Behaviour
{
    REGISTER_DERIVED_CLASS(ProbeBehaviour, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    ProbeBehaviour(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    void CompleteLoad(int mode) override;
    void Deactivate(int mode) override;
    void EnterUpdateList() override {}
    void LeaveUpdateList() override {}

    // One completion: its mode, the probe, its transform's child count then, and whether its
    // reference resolved.
    struct Awake
    {
        int mode;
        SInt32 instanceID;
        int childCount;
        bool linkResolves;
    };
    static std::vector<Awake>& AwakeLog();

    static void InitializeClass();
    // The probes that received "OnLayersChanged", in order, since the log was last cleared.
    static std::vector<SInt32>& MessageLog();

    PPtr<Object> m_Link;
    bool m_DestroyOwnerOnDisable = false;
    // A user of one asset's list; with m_UnlinkOnMessage it leaves the list when messaged.
    UserListNode m_UserNode{this};
    bool m_UnlinkOnMessage = false;
};

int RegisterClass_ProbeBehaviour();
// The class-registration hook of the test environment; also enters the built-in tags.
void RegisterManagedAPITestClasses();
