#include "Runtime/Misc/BehaviourManager.h"

#include "Runtime/BaseClasses/Behaviour.h"

namespace
{
BehaviourManager* gBehaviourManager = nullptr;
FixedBehaviourManager* gFixedBehaviourManager = nullptr;
LateBehaviourManager* gLateBehaviourManager = nullptr;
UpdateManager* gUpdateManager = nullptr;

// Bytes of an object's start that an update call reads: a game object's reach its cached activity;
// a behaviour's its virtual table, its game object and instance, and for a script component its
// update node, script cache and start flags.
constexpr size_t kGameObjectBytes = 128;
constexpr size_t kBehaviourBytes = 320;
constexpr size_t kCacheLine = 64;

void PrefetchStart(const void* object, size_t bytes)
{
    for (size_t offset = 0; offset < bytes; offset += kCacheLine)
        __builtin_prefetch(static_cast<const char*>(object) + offset);
}

// Each call reads its behaviour, the behaviour's game object and script instance, all scattered over
// the heap. Before a call the pass asks for what the later calls read, each a step after the object
// holding its address: the node three ahead, the behaviour two ahead, the game object and instance
// one ahead. Only nodes still in the cursor are read; `end` is the cursor's end.
void PrefetchAhead(const BehaviourListNode& node, const BehaviourListNode* end)
{
    const BehaviourListNode* next = node.GetNext();
    if (next == end)
        return;
    const Behaviour* behaviour = next->GetData();
    if (const GameObject* gameObject = behaviour->GetGameObjectReference().GetResolvedPointer())
        PrefetchStart(gameObject, kGameObjectBytes);
    if (const void* instance = behaviour->GetCachedScriptingObject())
        __builtin_prefetch(instance);
    const BehaviourListNode* second = next->GetNext();
    if (second == end)
        return;
    PrefetchStart(second->GetData(), kBehaviourBytes);
    const BehaviourListNode* third = second->GetNext();
    // A node may straddle two lines.
    if (third != end)
    {
        __builtin_prefetch(third);
        __builtin_prefetch(reinterpret_cast<const char*>(third + 1) - 1);
    }
}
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
            PrefetchAhead(node, cursor.End());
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
