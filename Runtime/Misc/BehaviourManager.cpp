#include "Runtime/Misc/BehaviourManager.h"

#include "Runtime/BaseClasses/Behaviour.h"

namespace
{
BehaviourManager* gBehaviourManager = nullptr;
FixedBehaviourManager* gFixedBehaviourManager = nullptr;
LateBehaviourManager* gLateBehaviourManager = nullptr;
UpdateManager* gUpdateManager = nullptr;
} // namespace

BaseBehaviourManager::~BaseBehaviourManager()
{
    for (auto& entry : m_Lists)
    {
        delete entry.second.main;
        delete entry.second.pending;
    }
}

void BaseBehaviourManager::AddBehaviour(BehaviourListNode& node, int executionOrder)
{
    auto found = m_Lists.find(executionOrder);
    if (found == m_Lists.end())
        found = m_Lists.emplace(executionOrder, Lists{new BehaviourList(), new BehaviourList()}).first;
    found->second.pending->PushBack(node);
}

void BaseBehaviourManager::IntegrateLists()
{
    for (auto& entry : m_Lists)
        entry.second.main->AppendAllFrom(*entry.second.pending);
}

int BaseBehaviourManager::GetBehaviourCount() const
{
    int count = 0;
    for (const auto& entry : m_Lists)
    {
        for (const BehaviourList* list : {entry.second.main, entry.second.pending})
        {
            for (const BehaviourListNode* node = list->Begin(); node != list->End(); node = node->GetNext())
                ++count;
        }
    }
    return count;
}

void BaseBehaviourManager::CommonUpdate(PhaseFunction phase)
{
    IntegrateLists();
    for (auto& entry : m_Lists)
    {
        // The behaviours still to be called sit in the cursor; each goes back to the main list just
        // before its call, so whatever the call does to the lists only ever touches linked nodes and
        // the main list ends in its old order.
        BehaviourList& main = *entry.second.main;
        BehaviourList cursor;
        cursor.AppendAllFrom(main);
        while (!cursor.IsEmpty())
        {
            BehaviourListNode& node = cursor.Front();
            main.PushBack(node);
            (node.GetData()->*phase)();
        }
    }
}

void BehaviourManager::Update()
{
    CommonUpdate(&Behaviour::Update);
}

void FixedBehaviourManager::Update()
{
    CommonUpdate(&Behaviour::FixedUpdate);
}

void LateBehaviourManager::Update()
{
    CommonUpdate(&Behaviour::LateUpdate);
}

void UpdateManager::Update()
{
    CommonUpdate(&Behaviour::Update);
}

BehaviourManager& GetBehaviourManager()
{
    return *gBehaviourManager;
}

FixedBehaviourManager& GetFixedBehaviourManager()
{
    return *gFixedBehaviourManager;
}

LateBehaviourManager& GetLateBehaviourManager()
{
    return *gLateBehaviourManager;
}

UpdateManager& GetUpdateManager()
{
    return *gUpdateManager;
}

void CreateBehaviourManagers()
{
    gBehaviourManager = new BehaviourManager();
    gFixedBehaviourManager = new FixedBehaviourManager();
    gLateBehaviourManager = new LateBehaviourManager();
    gUpdateManager = new UpdateManager();
}

void DestroyBehaviourManagers()
{
    delete gBehaviourManager;
    gBehaviourManager = nullptr;
    delete gFixedBehaviourManager;
    gFixedBehaviourManager = nullptr;
    delete gLateBehaviourManager;
    gLateBehaviourManager = nullptr;
    delete gUpdateManager;
    gUpdateManager = nullptr;
}

void RegisterBehaviourManagerCallbacks()
{
    SetBehaviourManagerLifetime(&CreateBehaviourManagers, &DestroyBehaviourManagers);
}
