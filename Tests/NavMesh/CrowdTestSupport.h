/*
 * Builds crowds for the tests, sends agents to targets and steps the crowds while their timer
 * calls are recorded. Each crowd is listed as soon as it is allocated, and teardown frees the list
 * before the base class runs its own. A test usually takes a crowd on a loaded mesh, adds members,
 * requests targets and then steps.
 */
#pragma once
// Crowds on the fixture meshes, freed before the counting allocator checks its blocks.

#include "Runtime/NavMesh/Tiles/CrowdSystem.h"
#include "Tests/NavMesh/NavTestSupport.h"

#include <utility>
#include <vector>

// Records the crowd's timer calls: +label on start, -label on stop.
class RecordingContext : public dtContext
{
public:
    std::vector<int> events;

protected:
    void doStartTimer(dtTimerLabel label) override { events.push_back(static_cast<int>(label)); }
    void doStopTimer(dtTimerLabel label) override { events.push_back(-static_cast<int>(label)); }
};

class CrowdTest : public NavMeshTest
{
protected:
    void TearDown() override
    {
        for (dtCrowdSystem* c : m_Crowds)
            freeCrowdSystem(c);
        m_Crowds.clear();
        NavMeshTest::TearDown();
    }

    dtCrowdSystem* Crowd(const dtTiledNavMesh* mesh, int pathIters = 100, float maxRadius = 0.5f)
    {
        dtCrowdSystem* crowd = allocCrowdSystem();
        // Listed before init, so a crowd whose init fails is freed as well.
        m_Crowds.push_back(crowd);
        // Four slots to begin with, a number the capacity tests count on. EXPECT is used because
        // ASSERT can't return from a function with a result.
        EXPECT_TRUE(crowd->init(4, maxRadius, mesh, pathIters));
        return crowd;
    }

    static dtCrowdMemberParams Params(uint8_t flags, float maxSpeed = 2.0f, int priority = 50)
    {
        dtCrowdMemberParams p = {};
        p.radius = 0.5f;
        p.height = 2.0f;
        p.maxAcceleration = 8.0f;
        p.maxSpeed = maxSpeed;
        p.priority = priority;
        p.updateFlags = flags;
        p.avoidanceType = 0;
        p.walkableMask = 0xFFFFFFFFu;
        return p;
    }

    // Requests a target at the polygon under the point.
    bool Request(dtCrowdSystem* crowd, int idx, float x, float y, float z)
    {
        const float pos[3] = { x, y, z };
        return crowd->requestTarget(idx, PolyAt(crowd->getNavQuery(), x, y, z), pos);
    }

    void Steps(dtCrowdSystem* crowd, int n, float dt)
    {
        for (int i = 0; i < n; ++i)
            crowd->update(dt, nullptr, &context);
    }

    RecordingContext context;

private:
    std::vector<dtCrowdSystem*> m_Crowds;
};
