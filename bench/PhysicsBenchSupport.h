#pragma once
// What the physics benchmarks share: the engine's classes and physics manager once per process,
// and passes of 300 fixed steps timed in blocks whose fastest times over the repetitions are kept.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Dynamics/DynamicsModule.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Misc/BehaviourManager.h"

#include <algorithm>
#include <ctime>
#include <vector>

namespace physicsbench
{
constexpr int kSteps = 300;
constexpr float kStep = 0.02f;

inline void EnsureEngine()
{
    static const bool done = [] {
        RegisterBehaviourManagerCallbacks();
        AddModuleClassRegistration(&RegisterDynamicsClasses);
        RegisterAllClasses();
        InitializeAllClasses();
        InitializeManagerContext();
        GameObject::InitializeMessageHandlers();
        CallInitializeClass();
        CallPostInitializeClass();
        GameObject::InitializeMessageIdentifiers();
        PhysicsManager* manager = static_cast<PhysicsManager*>(Object::CreateByClassID(ClassID(PhysicsManager)));
        SetManagerSlot(ManagerContext::kPhysicsManager, manager);
        manager->CompleteLoad(0);
        return true;
    }();
    (void)done;
}

// Seconds of processor time of this thread: time the thread spends waiting for a processor, on a
// machine other work shares, is not the world's.
inline double ThreadSeconds()
{
    timespec now;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

// Each pass is timed in blocks of steps, and over the repetitions each block keeps its fastest
// time: whatever else the machine did at one moment then weighs on none of the sums, while every
// world still steps on its own, as it would in a game.
constexpr int kBlockSteps = 10;
constexpr int kBlocks = kSteps / kBlockSteps;

struct BlockTimes
{
    std::vector<double> fastest = std::vector<double>(kBlocks, 1e30);
    double Sum() const
    {
        double sum = 0.0;
        for (double seconds : fastest)
            sum += seconds;
        return sum;
    }
};

// Seconds of the pass.
template <class World>
double StepPass(BlockTimes& times)
{
    World world;
    double total = 0.0;
    for (int block = 0; block < kBlocks; ++block)
    {
        const double start = ThreadSeconds();
        for (int step = 0; step < kBlockSteps; ++step)
            world.Step();
        const double seconds = ThreadSeconds() - start;
        times.fastest[size_t(block)] = std::min(times.fastest[size_t(block)], seconds);
        total += seconds;
    }
    return total;
}

} // namespace physicsbench
