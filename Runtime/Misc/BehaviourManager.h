#pragma once
// The update lists of behaviours: one global manager per phase of the frame, each an ordered map
// from execution order to a (main, pending) pair of lists. A pass calls the phase's operation on
// every behaviour, lowest execution order first and, within one order, in the order they joined.
// Behaviours may join, leave, be enabled, disabled or destroyed by the very calls a pass makes:
// one that joins during a pass waits in the pending list for the next pass, one removed before its
// turn is not called. Main thread only; no locks.

#include "Runtime/Misc/LinkedList.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

class Behaviour;

// A behaviour embeds one node for every manager it can join; the node's data is the behaviour.
typedef ListNode<Behaviour> BehaviourListNode;

class BaseBehaviourManager
{
public:
    BaseBehaviourManager() = default;
    // Unlinks every node of every list, so no behaviour keeps a link into a freed list.
    virtual ~BaseBehaviourManager();
    BaseBehaviourManager(const BaseBehaviourManager&) = delete;
    BaseBehaviourManager& operator=(const BaseBehaviourManager&) = delete;

    // The pass: every behaviour of the manager gets the phase's operation.
    virtual void Update() = 0;

    // Appends the node to the pending list of its order (made on first use of the order); a node
    // linked anywhere is unlinked first. The only map lookup of the lists. Outside a pass it also
    // makes room for the next pass's prefetch hints (amortized constant time).
    void AddBehaviour(BehaviourListNode& node, int executionOrder);
    // Unlinks the node from whatever list holds it (main, pending or a running pass's cursor);
    // nothing when it is in none. Constant time; it does not look at the manager.
    void RemoveBehaviour(BehaviourListNode& node) { node.RemoveFromList(); }
    // Moves every pending node to the end of its order's main list, keeping their order.
    void IntegrateLists();

    // Behaviours of the manager, pending ones included.
    int GetBehaviourCount() const;

protected:
    // The pass shared by all managers, calling the phase's operation (a direct virtual call); no
    // allocation happens in it.
    template<void (Behaviour::*Phase)()>
    void CommonUpdate();

private:
    typedef List<Behaviour> BehaviourList;
    struct Lists
    {
        BehaviourList* main;
        BehaviourList* pending;
    };
    // Where a pass found what each call reads, in call order. The list itself tells one node at a
    // time, each a load that depends on the one before; from the hints the next pass asks for the
    // lines of calls several places ahead at once. Plain addresses (0: none): they are prefetched,
    // never read through, so the entry of a behaviour gone since is harmless (and merely useless).
    struct PrefetchHint
    {
        uintptr_t node;
        uintptr_t behaviour;
        uintptr_t gameObjectState;
        uintptr_t instance;
    };

    // Orders are never erased while the manager lives: a pass may keep iterating while behaviours
    // join new orders, which it then visits when they come after the current one.
    std::map<int, Lists> m_Lists;
    // One entry for each place of a pass, then a few empty ones that the last places look ahead
    // to; places beyond go without hints. Grown only by AddBehaviour outside a pass, so a pass
    // never allocates.
    std::vector<PrefetchHint> m_PrefetchHints;
    // Nodes the last pass visited, and joins since that pass began: their sum bounds the places of
    // the next pass.
    size_t m_LastPassNodes = 0;
    size_t m_JoinedSincePass = 0;
    // Passes running (a call may run another pass of the same manager).
    int m_PassDepth = 0;
};

// `Update` of every behaviour, in the per-frame update.
class BehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

// `FixedUpdate`, once in each fixed step.
class FixedBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

// `LateUpdate`, in the late update.
class LateBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

// `Update` again, after the native plug-ins' messages and before rendering.
class UpdateManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

// The four managers live from Behaviour's class initialization to its clean-up; the accessors
// are valid in between.
BehaviourManager& GetBehaviourManager();
FixedBehaviourManager& GetFixedBehaviourManager();
LateBehaviourManager& GetLateBehaviourManager();
UpdateManager& GetUpdateManager();

// Creates the four managers in the order above; deleting runs in the same order.
void CreateBehaviourManagers();
void DestroyBehaviourManagers();
// Hands the two routines above to Behaviour's initialize and clean-up class callbacks. Called once
// at start-up, before the class initialization pass.
void RegisterBehaviourManagerCallbacks();
