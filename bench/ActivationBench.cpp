// Activating and deactivating a hierarchy of game objects against its depth: a chain of N game
// objects (each the only child of the one before) against the floor, the same N game objects under
// one root (depth 1), which does the same work per object without any depth. Linear activation
// keeps the ratio near 1 at every N.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Transform/Transform.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

namespace
{
void StartObjectModel()
{
    static const bool started = [] {
        RegisterAllClasses();
        InitializeAllClasses();
        GameObject::InitializeMessageHandlers();
        InitializeManagerContext();
        CallInitializeClass();
        CallPostInitializeClass();
        GameObject::InitializeMessageIdentifiers();
        return true;
    }();
    (void)started;
}

// N game objects with transforms, linked as a chain or all under the first, inactive.
class Hierarchy
{
public:
    Hierarchy(int count, bool chain)
    {
        StartObjectModel();
        for (int i = 0; i < count; ++i)
        {
            GameObject* gameObject = static_cast<GameObject*>(Object::CreateByClassID(ClassID(GameObject)));
            gameObject->Reset();
            Transform* transform = static_cast<Transform*>(AddComponent(*gameObject, ClassID(Transform)));
            if (i > 0)
                (chain ? m_Transforms.back() : m_Transforms.front())->AppendChildInternal(*transform);
            m_Transforms.push_back(transform);
            m_Objects.push_back(gameObject);
        }
        // Every own flag set; only the root's decides.
        m_Objects.front()->SetActiveRecursively(true);
        m_Objects.front()->Deactivate();
    }
    ~Hierarchy() { DestroyObjectChecked(m_Objects.front()); }

    GameObject& Root() { return *m_Objects.front(); }

private:
    std::vector<GameObject*> m_Objects;
    std::vector<Transform*> m_Transforms;
};

double SecondsToToggle(Hierarchy& hierarchy)
{
    const auto start = std::chrono::steady_clock::now();
    hierarchy.Root().Activate();
    hierarchy.Root().Deactivate();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One activation and one deactivation of each hierarchy per iteration; the reported time is the
// chain's, the counters give both per object and their ratio.
void BM_ActivateAndDeactivate(benchmark::State& state)
{
    const int count = int(state.range(0));
    Hierarchy chain(count, true);
    Hierarchy flat(count, false);
    double chainSeconds = 0;
    double flatSeconds = 0;
    for (auto _ : state)
    {
        const double pass = SecondsToToggle(chain);
        chainSeconds += pass;
        flatSeconds += SecondsToToggle(flat);
        state.SetIterationTime(pass);
    }
    const double objects = double(state.iterations()) * count;
    state.counters["chain_ns_per_object"] = chainSeconds / objects * 1e9;
    state.counters["flat_floor_ns_per_object"] = flatSeconds / objects * 1e9;
    state.counters["chain_to_floor_ratio"] = chainSeconds / flatSeconds;
}
} // namespace

BENCHMARK(BM_ActivateAndDeactivate)->Arg(1000)->Arg(10000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond);
