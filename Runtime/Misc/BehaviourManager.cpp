#include "Runtime/Misc/BehaviourManager.h"

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameObject.h"

#include <algorithm>

namespace
{
BehaviourManager* gBehaviourManager = nullptr;
FixedBehaviourManager* gFixedBehaviourManager = nullptr;
LateBehaviourManager* gLateBehaviourManager = nullptr;
UpdateManager* gUpdateManager = nullptr;

// Bytes of a behaviour's start that an update call reads: its virtual table, instance and game
// object, and for a script component its start flag, script cache and update node.
constexpr size_t kBehaviourBytes = 128;
constexpr size_t kCacheLine = 64;
// How many places ahead of its call a pass asks for the lines the hints name: enough calls for a
// line to come from memory. The hints themselves are asked for further ahead still.
constexpr size_t kHintDistance = 8;
constexpr size_t kHintReadAhead = 32;

void Prefetch(uintptr_t address)
{
    __builtin_prefetch(reinterpret_cast<const void*>(address));
}

void PrefetchStart(uintptr_t object, size_t bytes)
{
    for (size_t offset = 0; offset < bytes; offset += kCacheLine)
        Prefetch(object + offset);
}

// A node may straddle two lines.
void PrefetchNode(uintptr_t node)
{
    Prefetch(node);
    Prefetch(node + sizeof(BehaviourListNode) - 1);
}

uintptr_t AddressOf(const void* object)
{
    return reinterpret_cast<uintptr_t>(object);
}

const GameObject* ResolvedGameObject(const Behaviour& behaviour)
{
    return behaviour.GetGameObjectReference().GetResolvedPointer();
}

// Without hints for the place, the pass asks for what the next calls read by walking the cursor,
// each a step after the object holding its address: the node three ahead, the behaviour two
// ahead, the game object's active state and the instance one ahead. Only nodes still in the
// cursor are read; `end` is the cursor's end.
void PrefetchAlongList(const BehaviourListNode& node, const BehaviourListNode* end)
{
    const BehaviourListNode* next = node.GetNext();
    if (next == end)
        return;
    const Behaviour* behaviour = next->GetData();
    if (const GameObject* gameObject = ResolvedGameObject(*behaviour))
        Prefetch(AddressOf(gameObject->GetActiveStateAddress()));
    if (const void* instance = behaviour->GetCachedScriptingObject())
        Prefetch(AddressOf(instance));
    const BehaviourListNode* second = next->GetNext();
    if (second == end)
        return;
    PrefetchStart(AddressOf(second->GetData()), kBehaviourBytes);
    const BehaviourListNode* third = second->GetNext();
    if (third != end)
        PrefetchNode(AddressOf(third));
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

    // The hints of every place, and after them those the last places look ahead to (left empty).
    const size_t places = m_LastPassNodes + ++m_JoinedSincePass;
    if (m_PassDepth == 0 && places + kHintDistance > m_PrefetchHints.size())
        m_PrefetchHints.resize(std::max(places, 2 * m_PrefetchHints.size()) + kHintDistance, PrefetchHint{});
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

template<void (Behaviour::*Phase)()>
void BaseBehaviourManager::CommonUpdate()
{
    IntegrateLists();
    m_JoinedSincePass = 0;
    ++m_PassDepth;
    // No pass resizes the hints (nor, then, one that a call runs inside this one).
    PrefetchHint* const hints = m_PrefetchHints.data();
    const size_t hintPlaces = m_PrefetchHints.size() > kHintDistance ? m_PrefetchHints.size() - kHintDistance : 0;
    for (size_t place = 0; place < kHintDistance && place < hintPlaces && hints[place].node != 0; ++place)
    {
        PrefetchNode(hints[place].node);
        PrefetchStart(hints[place].behaviour, kBehaviourBytes);
    }
    size_t place = 0;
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
            Behaviour& behaviour = *node.GetData();
            if (place < hintPlaces)
            {
                // While the lists stay as the last pass left them, the hint of this place names this
                // node, and those ahead name the next ones. A node's behaviour and game object stay
                // the same; a new instance only makes the hint miss its line until the node moves.
                PrefetchHint& hint = hints[place];
                if (hint.node == AddressOf(&node))
                {
                    Prefetch(AddressOf(hints) + (place + kHintReadAhead) * sizeof(PrefetchHint));
                    const PrefetchHint& ahead = hints[place + kHintDistance];
                    PrefetchNode(ahead.node);
                    PrefetchStart(ahead.behaviour, kBehaviourBytes);
                    Prefetch(ahead.gameObjectState);
                    Prefetch(ahead.instance);
                }
                else
                {
                    PrefetchAlongList(node, cursor.End());
                    // A game object not resolved yet: the node is left out, so that the next pass
                    // writes the hint again.
                    const GameObject* gameObject = ResolvedGameObject(behaviour);
                    hint = PrefetchHint{gameObject != nullptr ? AddressOf(&node) : 0, AddressOf(&behaviour),
                                        gameObject != nullptr ? AddressOf(gameObject->GetActiveStateAddress()) : 0,
                                        AddressOf(behaviour.GetCachedScriptingObject())};
                }
            }
            else
                PrefetchAlongList(node, cursor.End());
            ++place;
            cursor.MoveFrontToBackOf(main);
            (behaviour.*Phase)();
        }
    }
    --m_PassDepth;
    m_LastPassNodes = place;
}

void BehaviourManager::Update()
{
    CommonUpdate<&Behaviour::Update>();
}

void FixedBehaviourManager::Update()
{
    CommonUpdate<&Behaviour::FixedUpdate>();
}

void LateBehaviourManager::Update()
{
    CommonUpdate<&Behaviour::LateUpdate>();
}

void UpdateManager::Update()
{
    CommonUpdate<&Behaviour::Update>();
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
