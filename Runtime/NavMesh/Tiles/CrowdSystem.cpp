/*
 * Moves a crowd of agents over a navigation mesh and owns the memory for it, from member and
 * obstacle records to the grid, the query and the path queue. After init, members and obstacles
 * live in slots that grow by reallocation, so pointers to them do not outlast an add. Each update
 * lists the active members, and positions in that list, followed by the obstacle slots, are the
 * ids used by grid, neighbours and pairs. The step then services requests, gathers surroundings,
 * steers, samples velocities, integrates, separates overlapping bodies and settles the agents on
 * their corridors.
 */
#include "Runtime/NavMesh/Tiles/CrowdSystem.h"

#include "Runtime/NavMesh/Tiles/NavMeshAlloc.h"
#include "Runtime/NavMesh/Tiles/NavMeshMath.h"
#include "Runtime/NavMesh/Tiles/NeighbourGrid.h"

#include <cmath>
#include <cstring>
#include <new>

using namespace dtnav;

namespace
{
const int kMaxSamplerCircles = 8;
const int kMaxSamplerSegments = 8;
const int kQueueSearchNodes = 4096;
const int kQueryNodes = 512;
// Size of the id buffers for grid queries, shared by collectNeighbours and resolveOverlaps.
const int kMaxGridQuery = 64;
// Overlap passes a step; each pushes every overlapping pair apart once.
const int kCollisionIterations = 8;
// Candidate pairs an agent starts the overlap pass with, on average over the crowd.
const int kPairsPerMember = 16;
// Neighbours are ranked by the time until contact; farther than this they do not count (s).
const float kNeighbourHorizon = 2.0f;

// Asks for at least one element, so a null result means failure even for n of 0 or less. The
// memory is raw: callers construct or clear it.
template <typename T>
T* AllocArray(int n)
{
    return static_cast<T*>(dtNavAlloc(sizeof(T) * static_cast<size_t>(n > 0 ? n : 1)));
}

inline float Len(const float* v) { return std::sqrt(Dot(v, v)); }

// Weight of a neighbour's priority value against ours: equal, yielded to (larger), ignored (smaller).
inline float PriorityFactor(float own, float other, float equal, float larger)
{
    // With 0.5 for equal and 1 for larger, the factors of both sides add up to one: priorities 1
    // and 2 give 1 for the first and 0 for the second. The avoidance weights and the overlap
    // shares build on this.
    if (other == own)
        return equal;
    return other > own ? larger : 0.0f;
}

// Box in x and z (index 1 holds z) around a disc on its way over two seconds at velocity u. With p
// at 0, u at 1 and r of 0.5 it spans -0.5 to 2.5. The factor 2 goes with kNeighbourHorizon: a
// shorter sweep would miss contacts that the horizon still admits.
void SweepBox(const float* p, const float* u, float r, float* bmin, float* bmax)
{
    bmin[0] = Min(p[0], p[0] + 2.0f * u[0]) - r;
    bmin[1] = Min(p[2], p[2] + 2.0f * u[2]) - r;
    bmax[0] = Max(p[0], p[0] + 2.0f * u[0]) + r;
    bmax[1] = Max(p[2], p[2] + 2.0f * u[2]) + r;
}

void InitAvoidanceDefaults(dtAvoidanceParams& p)
{
    std::memset(&p, 0, sizeof(p));
    p.velBias = 0.7f;
    p.weightDesVel = 0.2f;
    p.weightCurVel = 0.1f;
    p.weightSide = 0.8f;
    p.weightToi = 1.0f;
    p.weightGoal = 0.0f;
    p.horizTime = 2.0f;
    // update uses the adaptive sampler for a grid size below 2, so with these defaults the three
    // adaptive fields below take effect.
    p.gridSize = 0;
    p.adaptiveDivs = 7;
    p.adaptiveRings = 3;
    p.adaptiveDepth = 3;
}

// Turns raw memory into an inactive member. The clearing has to come first, as it would wipe out
// what the two constructors set up; it also leaves active at 0, which marks the slot as free for
// addMember.
void ConstructMember(dtCrowdMember* ag)
{
    std::memset(static_cast<void*>(ag), 0, sizeof(dtCrowdMember));
    new (&ag->corridor) dtCorridor;
    new (&ag->boundary) dtWallBoundary;
}

// Starts the timer on construction and stops it on leaving the scope, so a continue inside a timed
// block cannot leave it running. Nested spans stop in reverse order. The context must not be null,
// which update checks before creating one.
class TimerSpan
{
public:
    TimerSpan(dtContext* ctx, dtTimerLabel label) : m_Ctx(ctx), m_Label(label) { m_Ctx->startTimer(m_Label); }
    ~TimerSpan() { m_Ctx->stopTimer(m_Label); }

private:
    dtContext* m_Ctx;
    dtTimerLabel m_Label;
};
}

// Allocates nothing; null pointers and zero counts let purge run on a crowd that was never
// initialised.
dtCrowdSystem::dtCrowdSystem()
    : m_Capacity(0), m_PathItersPerStep(0), m_Members(nullptr), m_ActiveMembers(nullptr), m_Traversals(nullptr),
      m_Filters(nullptr), m_Sampler(nullptr), m_Grid(nullptr), m_PathBuffer(nullptr), m_Pairs(nullptr), m_PairCapacity(0), m_ObstacleCapacity(0),
      m_ObstacleCount(0), m_ObstacleInUse(nullptr), m_Obstacles(nullptr), m_SampleCount(0), m_MoveRequests(nullptr),
      m_MoveRequestCount(0), m_Query(nullptr), m_Mesh(nullptr), m_ActiveCount(0)
{
    Set(m_Ext, 0, 0, 0);
    for (dtAvoidanceParams& p : m_AvoidanceParams)
        std::memset(&p, 0, sizeof(p));
}

dtCrowdSystem::~dtCrowdSystem()
{
    purge();
}

// Serves both the destructor and the start of init. Pointers and counts are reset along with each
// release, so a second call finds nothing left to free.
void dtCrowdSystem::purge()
{
    // The members were built by placement new, so their destructors have to be run by hand, and
    // before m_Capacity, which bounds the loop, is cleared.
    if (m_Members != nullptr)
        for (int i = 0; i < m_Capacity; ++i)
            m_Members[i].~dtCrowdMember();
    dtNavFree(m_Members);
    m_Members = nullptr;
    dtNavFree(m_ActiveMembers);
    m_ActiveMembers = nullptr;
    dtNavFree(m_Pairs);
    m_Pairs = nullptr;
    m_PairCapacity = 0;
    dtNavFree(m_Traversals);
    m_Traversals = nullptr;
    dtNavFree(m_Filters);
    m_Filters = nullptr;
    dtNavFree(m_MoveRequests);
    m_MoveRequests = nullptr;
    m_MoveRequestCount = 0;
    m_Capacity = 0;
    m_ActiveCount = 0;

    freeAvoidanceSampler(m_Sampler);
    m_Sampler = nullptr;
    freeNeighbourGrid(m_Grid);
    m_Grid = nullptr;
    dtNavFree(m_PathBuffer);
    m_PathBuffer = nullptr;

    dtNavFree(m_ObstacleInUse);
    m_ObstacleInUse = nullptr;
    dtNavFree(m_Obstacles);
    m_Obstacles = nullptr;
    m_ObstacleCapacity = 0;
    m_ObstacleCount = 0;

    freeNavQuery(m_Query);
    m_Query = nullptr;
    // The queue's searches and buffers go too.
    m_PathQueue.~dtPathRequestQueue();
    // Rebuilt in place because the queue is a direct member: it has to be a live object when init
    // sets it up again and when the crowd's own destructor finally destroys it.
    new (&m_PathQueue) dtPathRequestQueue;
    m_Mesh = nullptr;
}

// Drops whatever an earlier init built, then sets up the crowd from nothing. After a false result
// the pieces already made stay owned and go with the next purge. The initial capacity must be at
// least 1, since growMembers refuses a size that is not larger than the current 0.
bool dtCrowdSystem::init(int initialCapacity, float maxAgentRadius, const dtTiledNavMesh* mesh, int pathItersPerStep)
{
    purge();
    m_Mesh = mesh;
    m_PathItersPerStep = pathItersPerStep;
    // Search extents with which addMember looks for the polygon under a new agent. A maximum
    // radius of 0.5 gives 1.0, 0.75 and 1.0.
    Set(m_Ext, maxAgentRadius * 2.0f, maxAgentRadius * 1.5f, maxAgentRadius * 2.0f);

    m_Sampler = allocAvoidanceSampler();
    if (m_Sampler == nullptr || !m_Sampler->init(kMaxSamplerCircles, kMaxSamplerSegments))
        return false;

    for (dtAvoidanceParams& p : m_AvoidanceParams)
        InitAvoidanceDefaults(p);

    m_PathBuffer = AllocArray<dtNavPolyRef>(DT_CROWD_MAX_PATH);
    if (m_PathBuffer == nullptr)
        return false;
    if (!m_PathQueue.init(DT_CROWD_MAX_PATH, kQueueSearchNodes, mesh))
        return false;

    m_ObstacleInUse = AllocArray<uint8_t>(4);
    m_Obstacles = AllocArray<dtCrowdObstacle>(4);
    // Obstacles are optional: if either array cannot be had, both are released and init goes on.
    // The capacity of 0 then makes addObstacle answer -1.
    if (m_ObstacleInUse != nullptr && m_Obstacles != nullptr)
    {
        std::memset(m_ObstacleInUse, 0, 4);
        std::memset(m_Obstacles, 0, sizeof(dtCrowdObstacle) * 4);
        m_ObstacleCapacity = 4;
    }
    else
    {
        dtNavFree(m_ObstacleInUse);
        dtNavFree(m_Obstacles);
        m_ObstacleInUse = nullptr;
        m_Obstacles = nullptr;
        m_ObstacleCapacity = 0;
    }

    m_Query = allocNavQuery();
    if (m_Query == nullptr || dtNavStatusFailed(m_Query->init(mesh, kQueryNodes)))
        return false;

    m_MoveRequestCount = 0;
    return growMembers(initialCapacity);
}

// The new grid is built before the old one is released, so on failure the old one stays in use.
// There is room for four entries per object, in line with buildGrid, whose cells are as large as
// the biggest swept box, so that a box reaches into at most two cells along each axis.
bool dtCrowdSystem::rebuildGrid(int agentCapacity, int obstacleCapacity)
{
    dtNeighbourGrid* grid = allocNeighbourGrid();
    if (grid == nullptr || !grid->init(4 * (agentCapacity + obstacleCapacity)))
    {
        freeNeighbourGrid(grid);
        return false;
    }
    freeNeighbourGrid(m_Grid);
    m_Grid = grid;
    return true;
}

// Gets all the new arrays first and replaces the old ones only when every allocation has
// succeeded, so a failed call leaves the members as they were. Agents and obstacles together may
// not exceed DT_CROWD_MAX_OBJECTS, which keeps their shared numbering bounded.
bool dtCrowdSystem::growMembers(int capacity)
{
    if (capacity <= m_Capacity || capacity + m_ObstacleCapacity > DT_CROWD_MAX_OBJECTS)
        return false;
    dtCrowdMember* members = AllocArray<dtCrowdMember>(capacity);
    dtTargetRequest* requests = AllocArray<dtTargetRequest>(capacity);
    dtNavFilter* filters = AllocArray<dtNavFilter>(capacity);
    dtOffMeshTraversal* traversals = AllocArray<dtOffMeshTraversal>(capacity);
    dtCrowdMember** active = AllocArray<dtCrowdMember*>(capacity);
    // Two ids per pair: a capacity of 10 gives 160 pairs in 320 entries.
    uint16_t* pairs = AllocArray<uint16_t>(2 * kPairsPerMember * capacity);
    if (!members || !requests || !filters || !traversals || !active || !pairs)
    {
        dtNavFree(pairs);
        dtNavFree(members);
        dtNavFree(requests);
        dtNavFree(filters);
        dtNavFree(traversals);
        dtNavFree(active);
        return false;
    }
    // The result is not checked: growth succeeds with the former grid if the new one fails, and
    // with no grid at all update returns at once.
    rebuildGrid(capacity, m_ObstacleCapacity);

    // The records move whole: each corridor's path block goes with it.
    const int old = m_Capacity;
    if (old > 0)
    {
        std::memcpy(static_cast<void*>(members), m_Members, sizeof(dtCrowdMember) * static_cast<size_t>(old));
        std::memcpy(static_cast<void*>(requests), m_MoveRequests, sizeof(dtTargetRequest) * static_cast<size_t>(old));
        std::memcpy(static_cast<void*>(filters), m_Filters, sizeof(dtNavFilter) * static_cast<size_t>(old));
        std::memcpy(static_cast<void*>(traversals), m_Traversals, sizeof(dtOffMeshTraversal) * static_cast<size_t>(old));
        // These pointers still refer to the old member block. update refills the list through
        // getActiveMembers before reading it.
        std::memcpy(static_cast<void*>(active), m_ActiveMembers, sizeof(dtCrowdMember*) * static_cast<size_t>(old));
    }
    std::memset(static_cast<void*>(requests + old), 0, sizeof(dtTargetRequest) * static_cast<size_t>(capacity - old));
    // Only the added slots are constructed; the ones before them arrived as bytes of objects that
    // already exist.
    for (int i = old; i < capacity; ++i)
    {
        new (&filters[i]) dtNavFilter;
        ConstructMember(&members[i]);
        std::memset(&traversals[i], 0, sizeof(dtOffMeshTraversal));
        active[i] = nullptr;
    }
    // Freed without running destructors, because the corridors and boundaries now live on in the
    // new block and still use what they own.
    dtNavFree(m_Members);
    dtNavFree(m_MoveRequests);
    dtNavFree(m_Filters);
    dtNavFree(m_Traversals);
    dtNavFree(m_ActiveMembers);
    dtNavFree(m_Pairs);
    m_Pairs = pairs;
    m_PairCapacity = kPairsPerMember * capacity;
    m_Members = members;
    m_MoveRequests = requests;
    m_Filters = filters;
    m_Traversals = traversals;
    m_ActiveMembers = active;
    m_Capacity = capacity;
    return true;
}

void dtCrowdSystem::setAvoidanceParams(int idx, const dtAvoidanceParams* params)
{
    if (idx >= 0 && idx < DT_CROWD_MAX_AVOIDANCE_PARAMS && params != nullptr)
        m_AvoidanceParams[idx] = *params;
}

const dtAvoidanceParams* dtCrowdSystem::getAvoidanceParams(int idx) const
{
    if (idx >= 0 && idx < DT_CROWD_MAX_AVOIDANCE_PARAMS)
        return &m_AvoidanceParams[idx];
    return nullptr;
}

const dtCrowdMember* dtCrowdSystem::getMember(int idx) const
{
    return idx >= 0 && idx < m_Capacity ? &m_Members[idx] : nullptr;
}

dtCrowdMember* dtCrowdSystem::getMember(int idx)
{
    return idx >= 0 && idx < m_Capacity ? &m_Members[idx] : nullptr;
}

const dtOffMeshTraversal* dtCrowdSystem::getTraversal(int idx) const
{
    return idx >= 0 && idx < m_Capacity ? &m_Traversals[idx] : nullptr;
}

// Filters sit at the same index as their members. The mask is copied from the parameters on every
// call, so a change made through updateMemberParams reaches the next query without further work.
dtNavFilter* dtCrowdSystem::filterOf(const dtCrowdMember* ag) const
{
    dtNavFilter* filter = &m_Filters[indexOf(ag)];
    filter->setIncludeMask(ag->params.walkableMask);
    return filter;
}

const dtNavFilter* dtCrowdSystem::memberFilter(const dtCrowdMember* ag) const
{
    return filterOf(ag);
}

// Takes the first free slot, or grows the crowd when there is none, and answers the slot index.
// The polygon is looked up first, so a position off the mesh costs no growth. Any failure answers
// -1.
int dtCrowdSystem::addMember(const float* pos, const dtCrowdMemberParams* params)
{
    if (m_Query == nullptr || params == nullptr)
        return -1;
    int idx = -1;
    for (int i = 0; i < m_Capacity; ++i)
    {
        if (!m_Members[i].active)
        {
            idx = i;
            break;
        }
    }
    // A temporary filter, because the slot that will hold the member's own may not exist yet.
    dtNavFilter probe(params->walkableMask);
    dtNavPolyRef ref = 0;
    float nearest[3];
    m_Query->findNearestPoly(pos, m_Ext, &probe, &ref, nearest);
    if (ref == 0)
        return -1;
    if (idx == -1)
    {
        const int old = m_Capacity;
        // Growth doubles the capacity (1, 2, 4, 8), and the old capacity is the index of the first
        // new slot.
        if (!growMembers(old > 0 ? old * 2 : 1))
            return -1;
        idx = old;
    }

    // Taken only now, since growMembers may just have replaced the array.
    dtCrowdMember* ag = &m_Members[idx];
    m_Filters[idx].setIncludeMask(params->walkableMask);
    // A failure here leaves the slot free, as active is set only near the end.
    if (!ag->corridor.init(m_Mesh, DT_CROWD_MAX_PATH))
        return -1;
    ag->corridor.reset(ref, nearest);
    ag->boundary.reset();
    ag->params = *params;

    ag->neiCount = 0;
    ag->cornerCount = 0;
    Set(ag->disp, 0, 0, 0);
    Set(ag->dvel, 0, 0, 0);
    Set(ag->vel, 0, 0, 0);
    Set(ag->nvel, 0, 0, 0);
    Set(ag->avel, 0, 0, 0);
    // The agent starts at the point found on the mesh rather than at pos, in agreement with its
    // corridor.
    Copy(ag->npos, nearest);
    ag->topologyTime = 0.0f;
    ag->desiredSpeed = 0.0f;
    ag->state = DT_CROWDMEMBER_STATE_IDLE;
    ag->active = 1;
    ag->stopped = 0;
    ag->braking = 0;
    ag->requestPending = 0;
    return idx;
}

// The traversal is finished first, while the corridor still exists, so that a link being crossed
// becomes free for others. The empty corridor put in place keeps the slot valid for reuse and for
// purge. A pending move request is dropped by updateTargetRequests once it finds the member
// inactive.
void dtCrowdSystem::removeMember(int idx)
{
    if (idx < 0 || idx >= m_Capacity)
        return;
    finishTraversal(idx);
    dtCrowdMember* ag = &m_Members[idx];
    ag->active = 0;
    ag->corridor.~dtCorridor();
    new (&ag->corridor) dtCorridor;
}

void dtCrowdSystem::updateMemberParams(int idx, const dtCrowdMemberParams* params)
{
    if (idx < 0 || idx >= m_Capacity || params == nullptr)
        return;
    m_Members[idx].params = *params;
}

// Changes npos alone; the corridor follows when the next update moves it there. moveMember does
// both at once.
void dtCrowdSystem::setMemberPosition(int idx, const float* pos)
{
    if (idx >= 0 && idx < m_Capacity)
        Copy(m_Members[idx].npos, pos);
}

void dtCrowdSystem::setMemberVelocity(int idx, const float* vel)
{
    if (idx >= 0 && idx < m_Capacity)
        Copy(m_Members[idx].vel, vel);
}

// Drags the corridor towards pos and takes over the position it reached, which may differ from pos
// where the mesh ends.
void dtCrowdSystem::moveMember(int idx, const float* pos)
{
    if (idx < 0 || idx >= m_Capacity || m_Query == nullptr)
        return;
    dtCrowdMember* ag = &m_Members[idx];
    ag->corridor.movePosition(pos, m_Query, filterOf(ag));
    Copy(ag->npos, ag->corridor.position());
}

// Only a flag: update gives a stopped member a desired speed of zero and pauses its link
// traversal, while path and requests stay for resumeMember.
void dtCrowdSystem::stopMember(int idx)
{
    if (idx >= 0 && idx < m_Capacity)
        m_Members[idx].stopped = 1;
}

void dtCrowdSystem::resumeMember(int idx)
{
    if (idx >= 0 && idx < m_Capacity)
        m_Members[idx].stopped = 0;
}

// Ends a link crossing and lets other agents use the link again. Without an active traversal it
// just sets the state to MOVING. Both removeMember and the traversal loop of update come through
// here.
void dtCrowdSystem::finishTraversal(int idx)
{
    if (idx < 0 || idx >= m_Capacity)
        return;
    dtCrowdMember* ag = &m_Members[idx];
    dtOffMeshTraversal* tr = &m_Traversals[idx];
    ag->state = DT_CROWDMEMBER_STATE_MOVING;
    if (tr->active && m_Mesh != nullptr)
        const_cast<dtTiledNavMesh*>(m_Mesh)->setOffMeshOccupied(tr->polyRef, false);
    // The crossed connection leaves the corridor: a slide cannot leave an off-mesh polygon, so the
    // agent would otherwise stay pinned to the connection's end point.
    dtCorridor& cor = ag->corridor;
    // The test for more than one polygon keeps the corridor from ending up empty. With L the link
    // just crossed, L B C becomes B C.
    if (tr->active && cor.pathCount() > 1 && cor.firstPoly() == tr->polyRef)
    {
        // Dropping the link polygon says nothing about the rest of the path, so the valid flag is
        // carried over setPath.
        const bool valid = cor.isValid();
        cor.setPath(cor.target(), cor.path() + 1, cor.pathCount() - 1, cor.isPartial());
        cor.setValid(valid);
    }
    // Cleared last, since both tests above read it.
    tr->active = 0;
}

// Answers the nearest corner, or the corridor's target while there are no corners. The pointer
// refers into the member and changes with it.
const float* dtCrowdSystem::steeringTarget(const dtCrowdMember* ag) const
{
    return ag->cornerCount > 0 ? &ag->cornerVerts[0] : ag->corridor.target();
}

// Lists the active members in slot order, so a list index is not a slot index: with slots 0 and 2
// in use, slot 2 is at index 1. Use indexOf to get from a member to its filter or traversal.
int dtCrowdSystem::getActiveMembers(dtCrowdMember** agents, int maxAgents)
{
    int n = 0;
    for (int i = 0; i < m_Capacity && n < maxAgents; ++i)
        if (m_Members[i].active)
            agents[n++] = &m_Members[i];
    return n;
}

// Works like growMembers: both arrays are allocated before the old ones are given up. The new grid
// stays empty until buildGrid fills it in the next step.
bool dtCrowdSystem::growObstacles(int capacity)
{
    if (capacity + m_Capacity > DT_CROWD_MAX_OBJECTS)
        return false;
    uint8_t* inUse = AllocArray<uint8_t>(capacity);
    dtCrowdObstacle* obstacles = AllocArray<dtCrowdObstacle>(capacity);
    if (inUse == nullptr || obstacles == nullptr)
    {
        dtNavFree(inUse);
        dtNavFree(obstacles);
        return false;
    }
    std::memset(inUse, 0, static_cast<size_t>(capacity));
    std::memset(obstacles, 0, sizeof(dtCrowdObstacle) * static_cast<size_t>(capacity));
    std::memcpy(inUse, m_ObstacleInUse, static_cast<size_t>(m_ObstacleCapacity));
    std::memcpy(obstacles, m_Obstacles, sizeof(dtCrowdObstacle) * static_cast<size_t>(m_ObstacleCapacity));
    dtNavFree(m_ObstacleInUse);
    dtNavFree(m_Obstacles);
    m_ObstacleInUse = inUse;
    m_Obstacles = obstacles;
    m_ObstacleCapacity = capacity;
    rebuildGrid(m_Capacity, m_ObstacleCapacity);
    return true;
}

// Reuses a free slot or doubles the capacity, so a fifth obstacle in four slots gets index 4. The
// record starts zeroed, and the caller sets its position, velocity and shape afterwards.
int dtCrowdSystem::addObstacle()
{
    // With no capacity there are no arrays to copy from, and doubling 0 would not make room
    // either.
    if (m_ObstacleCapacity == 0)
        return -1;
    int idx = -1;
    if (m_ObstacleCount < m_ObstacleCapacity)
    {
        for (int i = 0; i < m_ObstacleCapacity; ++i)
        {
            if (!m_ObstacleInUse[i])
            {
                idx = i;
                break;
            }
        }
    }
    if (idx == -1)
    {
        const int old = m_ObstacleCapacity;
        if (!growObstacles(old * 2))
            return -1;
        idx = old;
    }
    std::memset(&m_Obstacles[idx], 0, sizeof(dtCrowdObstacle));
    m_ObstacleInUse[idx] = 1;
    m_ObstacleCount++;
    return idx;
}

void dtCrowdSystem::removeObstacle(int idx)
{
    if (!isObstacleInUse(idx))
        return;
    m_ObstacleInUse[idx] = 0;
    m_ObstacleCount--;
}

void dtCrowdSystem::setObstaclePosition(int idx, const float* pos)
{
    if (isObstacleInUse(idx))
        Copy(m_Obstacles[idx].pos, pos);
}

void dtCrowdSystem::setObstacleVelocity(int idx, const float* vel)
{
    if (isObstacleInUse(idx))
        Copy(m_Obstacles[idx].vel, vel);
}

void dtCrowdSystem::setObstacleShape(int idx, float radius, float height)
{
    if (!isObstacleInUse(idx))
        return;
    m_Obstacles[idx].radius = radius;
    m_Obstacles[idx].height = height;
}

// Null for a slot that is not in use. The pointer is good until addObstacle grows the array.
const dtCrowdObstacle* dtCrowdSystem::getObstacle(int idx) const
{
    return isObstacleInUse(idx) ? &m_Obstacles[idx] : nullptr;
}

// Straight-line distance in xz, capped at range, so a result equal to range means the goal is not
// known to be nearer.
float dtCrowdSystem::distanceToGoal(const dtCrowdMember* ag, float range) const
{
    if (ag->cornerCount > 1)
    {
        const int last = ag->cornerCount - 1;
        // The last known corner is not the end of the path, so the goal lies beyond the corners
        // and counts as out of range.
        if ((ag->cornerFlags[last] & DT_PATH_END) == 0)
            return range;
        return Min(range, Dist2D(ag->npos, &ag->cornerVerts[last * 3]));
    }
    return Min(range, Dist2D(ag->npos, ag->corridor.target()));
}

// Tests the stretch just ahead, from the first polygon through that of the next corner, and keeps
// the corridor's valid flag in step with it. The flag comes back once the stretch is passable
// again. Polygons farther on are not looked at until the agent gets nearer.
void dtCrowdSystem::checkPathPassable(dtCrowdMember* ag)
{
    const int count = ag->corridor.pathCount();
    if (count <= 0)
        return;
    const dtNavPolyRef* path = ag->corridor.path();
    dtNavPolyRef stop;
    if (ag->cornerCount > 0 && ag->cornerPolys[0] != 0)
        stop = ag->cornerPolys[0];
    else
        stop = count > 1 ? path[1] : path[0];
    const dtNavFilter* filter = filterOf(ag);
    for (int i = 0; i < count; ++i)
    {
        if (!m_Query->isPassable(path[i], filter))
        {
            if (ag->corridor.isValid())
                ag->corridor.setValid(false);
            return;
        }
        if (path[i] == stop)
            break;
    }
    if (!ag->corridor.isValid())
        ag->corridor.setValid(true);
}

// Fills the grid with the swept boxes of agents and obstacles. Cells take the size of the largest
// box per axis: a radius of 0.5 and a speed of 1.5 along x need 1 + 3 = 4. The sweep has to match
// the one in collectNeighbours, or approaching pairs would be missed.
void dtCrowdSystem::buildGrid()
{
    float csx = 0.0f, csz = 0.0f;
    for (int i = 0; i < m_ActiveCount; ++i)
    {
        const dtCrowdMember* ag = m_ActiveMembers[i];
        csx = Max(csx, 2.0f * ag->params.radius + 2.0f * std::fabs(ag->vel[0]));
        csz = Max(csz, 2.0f * ag->params.radius + 2.0f * std::fabs(ag->vel[2]));
    }
    for (int i = 0; i < m_ObstacleCapacity; ++i)
    {
        if (!m_ObstacleInUse[i])
            continue;
        const dtCrowdObstacle& ob = m_Obstacles[i];
        csx = Max(csx, 2.0f * ob.radius + 2.0f * std::fabs(ob.vel[0]));
        csz = Max(csz, 2.0f * ob.radius + 2.0f * std::fabs(ob.vel[2]));
    }
    m_Grid->clear(csx, csz);
    float bmin[2], bmax[2];
    for (int i = 0; i < m_ActiveCount && i < 0xFFFF; ++i)
    {
        const dtCrowdMember* ag = m_ActiveMembers[i];
        SweepBox(ag->npos, ag->vel, ag->params.radius, bmin, bmax);
        m_Grid->addItem(static_cast<uint16_t>(i), bmin[0], bmin[1], bmax[0], bmax[1]);
    }
    for (int i = 0; i < m_ObstacleCapacity; ++i)
    {
        // Obstacles are numbered after the active agents by slot, free slots included: with 3
        // agents, slot 1 has id 4. Subtracting the agent count gives the slot back. Ids are 16
        // bits wide, hence the limit.
        const int id = m_ActiveCount + i;
        if (id >= 0xFFFF)
            break;
        if (!m_ObstacleInUse[i])
            continue;
        const dtCrowdObstacle& ob = m_Obstacles[i];
        SweepBox(ob.pos, ob.vel, ob.radius, bmin, bmax);
        m_Grid->addItem(static_cast<uint16_t>(id), bmin[0], bmin[1], bmax[0], bmax[1]);
    }
}

// Fills the agent's neighbour list with the objects it will touch soonest, sorted by time until
// contact. It reads positions and velocities from before this step's integration, the same ones
// buildGrid used.
void dtCrowdSystem::collectNeighbours(dtCrowdMember* ag)
{
    uint16_t ids[kMaxGridQuery];
    float bmin[2], bmax[2];
    SweepBox(ag->npos, ag->vel, ag->params.radius, bmin, bmax);
    const int nids = m_Grid->queryItems(bmin[0], bmin[1], bmax[0], bmax[1], ids, kMaxGridQuery);

    dtCrowdNeighbour* neis = ag->neis;
    int count = 0;
    for (int i = 0; i < nids; ++i)
    {
        const int id = ids[i];
        const float* pos;
        const float* vel;
        float radius, height;
        if (id < m_ActiveCount)
        {
            const dtCrowdMember* other = m_ActiveMembers[id];
            // Agents with a smaller priority value are left out, so the agent neither avoids them
            // nor keeps apart from them. Obstacles have no priority and are considered regardless.
            if (other == ag || other->params.priority < ag->params.priority)
                continue;
            pos = other->npos;
            vel = other->vel;
            radius = other->params.radius;
            height = other->params.height;
        }
        else
        {
            const int slot = id - m_ActiveCount;
            if (slot >= m_ObstacleCapacity || !m_ObstacleInUse[slot])
                continue;
            const dtCrowdObstacle& ob = m_Obstacles[slot];
            pos = ob.pos;
            vel = ob.vel;
            radius = ob.radius;
            height = ob.height;
        }
        // Objects whose vertical extents do not meet, such as agents on different floors, are no
        // neighbours.
        if (ag->npos[1] + ag->params.height < pos[1] || pos[1] + height < ag->npos[1])
            continue;

        const float centreDist = Dist2D(ag->npos, pos);
        const float gap = centreDist - radius - ag->params.radius;
        float key;
        // Touching or overlapping objects rank first, whatever their velocities.
        if (gap < 0.00001f)
            key = 0.0f;
        else
        {
            const float rv[2] = { ag->vel[0] - vel[0], ag->vel[2] - vel[2] };
            const float closing = rv[0] * (pos[0] - ag->npos[0]) + rv[1] * (pos[2] - ag->npos[2]);
            // Gap divided by closing speed, where the closing speed is the dot product over the
            // centre distance. With centres 3 apart, radii of 0.5 and a relative speed of 4, the
            // gap is 2, closing is 12 and the key is 2 * 3 / 12 = 0.5 seconds. Objects moving
            // apart give a negative key and are rejected below.
            key = gap * centreDist / closing;
            // Also rejects NaN from a zero closing speed at no gap.
            if (!(key >= 0.0f && key <= kNeighbourHorizon))
                continue;
        }

        if (count == DT_CROWD_MAX_NEIGHBOURS && key >= neis[count - 1].dist)
            continue;
        // Insertion into the sorted list. When it is full, the search starts at the last entry,
        // which the new one replaces.
        int at = count < DT_CROWD_MAX_NEIGHBOURS ? count : DT_CROWD_MAX_NEIGHBOURS - 1;
        while (at > 0 && neis[at - 1].dist > key)
        {
            neis[at] = neis[at - 1];
            at--;
        }
        neis[at].idx = id;
        // Holds the time until contact in seconds, not a length.
        neis[at].dist = key;
        if (count < DT_CROWD_MAX_NEIGHBOURS)
            count++;
    }
    ag->neiCount = count;
}

// Advances the crowd by dt seconds. The order matters: neighbours and walls feed the steering, the
// desired velocities of all agents must be ready before avoidance reads them from neighbours, and
// the new positions must exist before overlaps are resolved. Without members, query, grid or
// context nothing is done.
void dtCrowdSystem::update(float dt, DebugInfo* debug, dtContext* ctx)
{
    m_SampleCount = 0;
    const int debugIdx = debug != nullptr ? debug->idx : -1;
    if (m_Members == nullptr || m_Query == nullptr || m_Grid == nullptr || ctx == nullptr)
        return;

    dtCrowdMember** agents = m_ActiveMembers;
    // The list fixes the ids for this step. buildGrid and collectNeighbours read it through
    // m_ActiveMembers and m_ActiveCount, so both must be set before they run.
    const int nagents = getActiveMembers(agents, m_Capacity);
    m_ActiveCount = nagents;
    if (nagents == 0)
        return;

    {
        TimerSpan span(ctx, DT_TIMER_PATH_REQUESTS);
        // Comes first so that a path arriving in this step is already steered along.
        updateTargetRequests();
        updateTopology(agents, nagents, dt);
    }

    {
        TimerSpan proximity(ctx, DT_TIMER_PROXIMITY);
        {
            TimerSpan grid(ctx, DT_TIMER_BUILD_GRID);
            buildGrid();
        }
        TimerSpan neighbours(ctx, DT_TIMER_NEIGHBOURS);
        for (int i = 0; i < nagents; ++i)
        {
            dtCrowdMember* ag = agents[i];
            if (ag->state == DT_CROWDMEMBER_STATE_OFFMESH || (ag->params.updateFlags & DT_CROWD_AVOIDANCE) == 0)
                continue;
            collectNeighbours(ag);
        }
        for (int i = 0; i < nagents; ++i)
        {
            dtCrowdMember* ag = agents[i];
            if (ag->state == DT_CROWDMEMBER_STATE_OFFMESH || (ag->params.updateFlags & DT_CROWD_AVOIDANCE) == 0)
                continue;
            const dtCorridor& cor = ag->corridor;
            // Walls are dropped when the corridor starts and ends on one polygon, or when the next
            // corner is the goal or a link, so they do not hold the agent off its last stretch.
            if (cor.pathCount() == 0 || cor.lastPoly() == cor.firstPoly() ||
                (ag->cornerCount > 0 && (ag->cornerFlags[0] & (DT_PATH_END | DT_PATH_OFFMESH)) != 0))
            {
                ag->boundary.reset();
                continue;
            }
            const float range = ag->params.radius + 2.0f * Len(ag->vel);
            const float u = range * 0.25f;
            // Walls are gathered again only after the agent has moved a quarter of the range from
            // where they were last collected. With a radius of 0.5 and a speed of 1 the range is
            // 2.5, so that happens after 0.625.
            if (Dist2DSqr(ag->npos, ag->boundary.center()) >= u * u)
                ag->boundary.update(cor.firstPoly(), ag->npos, range, m_Query, filterOf(ag));
        }
    }

    {
        TimerSpan span(ctx, DT_TIMER_STEER_AND_MOVE);
        for (int i = 0; i < nagents; ++i)
        {
            dtCrowdMember* ag = agents[i];
            if (ag->state != DT_CROWDMEMBER_STATE_MOVING)
                continue;
            ag->cornerCount = ag->corridor.corners(ag->cornerVerts, ag->cornerFlags, ag->cornerPolys, DT_CROWD_MAX_CORNERS, m_Query);
            if (ag->cornerCount == 0 || (ag->params.updateFlags & DT_CROWD_OPTIMIZE_VISIBILITY) == 0)
                continue;
            const float* target = nullptr;
            const dtNavFilter* filter = filterOf(ag);
            if (ag->cornerCount == 1)
                target = &ag->cornerVerts[0];
            else
            {
                float t = 0.0f, costA = 0.0f, costB = 0.0f, costC = 0.0f, normal[3];
                uint32_t flags = 0;
                const float* pos = ag->corridor.position();
                // Tries to skip the first corner with a ray straight to the second one. Only if it
                // gets there, with t at 1, are costs compared: a direct cost of 5 beats 3 + 3 by
                // way of the corner, whereas a direct line over expensive ground leaves the path
                // alone.
                m_Query->raycastWithCost(ag->corridor.firstPoly(), pos, &ag->cornerVerts[3], filter, &t, normal, &flags, &costA);
                if (t == 1.0f)
                {
                    m_Query->raycastWithCost(ag->corridor.firstPoly(), pos, &ag->cornerVerts[0], filter, &t, normal, &flags, &costB);
                    m_Query->raycastWithCost(ag->cornerPolys[0], &ag->cornerVerts[0], &ag->cornerVerts[3], filter, &t, normal, &flags, &costC);
                    if (costA < costB + costC)
                        target = &ag->cornerVerts[3];
                }
            }
            if (target != nullptr)
                ag->corridor.shortcutVisible(target, Dist2D(ag->corridor.position(), target), m_Query, filter);
        }

        // Runs after the shortcuts, so it judges the path that will really be followed in this
        // step.
        for (int i = 0; i < nagents; ++i)
            checkPathPassable(agents[i]);

        for (int i = 0; i < nagents; ++i)
        {
            dtCrowdMember* ag = agents[i];
            if (ag->state == DT_CROWDMEMBER_STATE_OFFMESH)
                continue;
            bool trigger = false;
            if (ag->cornerCount > 0)
            {
                const int last = ag->cornerCount - 1;
                // A link is entered from within 2.25 radii of its start: a radius of 0.4 gives
                // 0.9.
                const float r = 2.25f * ag->params.radius;
                trigger = (ag->cornerFlags[last] & DT_PATH_OFFMESH) != 0 && Dist2DSqr(ag->npos, &ag->cornerVerts[last * 3]) < r * r;
                if (trigger)
                {
                    // The agent first counts as waiting and becomes OFFMESH only if the link can
                    // be taken. If the link is inactive or occupied, it stands there and tries
                    // again at the next step.
                    ag->state = DT_CROWDMEMBER_STATE_WAITING_OFFMESH;
                    const int idx = indexOf(ag);
                    dtOffMeshTraversal* tr = &m_Traversals[idx];
                    const dtNavPolyRef ref = ag->cornerPolys[last];
                    uint16_t linkState = 0;
                    // Crossing the link comes last in the condition, so the corridor and the
                    // traversal points are touched only once the link is known to be active and
                    // free.
                    if (dtNavStatusSucceeded(m_Mesh->getOffMeshLinkState(ref, &linkState)) && (linkState & DT_LINK_ACTIVE) != 0 &&
                        (linkState & DT_LINK_OCCUPIED) == 0 && ag->corridor.crossOffMeshLink(ref, tr->startPos, tr->endPos, m_Query))
                    {
                        // Keeps other agents waiting at this link until finishTraversal releases
                        // it.
                        const_cast<dtTiledNavMesh*>(m_Mesh)->setOffMeshOccupied(ref, true);
                        Copy(tr->initPos, ag->npos);
                        tr->polyRef = ref;
                        tr->active = 1;
                        tr->t = 0.0f;
                        // The length along the link itself: a link straight up or down has no
                        // length in xz, and would be crossed in no time.
                        tr->tmax = Dist(tr->startPos, tr->endPos);
                        ag->state = DT_CROWDMEMBER_STATE_OFFMESH;
                        ag->cornerCount = 0;
                        ag->neiCount = 0;
                    }
                }
            }
            // An agent that waited but is no longer near a link, for instance after a new path,
            // resumes walking.
            if (!trigger && ag->state == DT_CROWDMEMBER_STATE_WAITING_OFFMESH)
                ag->state = DT_CROWDMEMBER_STATE_MOVING;
        }

        // Braking holds for a single step and is decided anew below.
        for (int i = 0; i < nagents; ++i)
            agents[i]->braking = 0;
        for (int i = 0; i < nagents; ++i)
        {
            dtCrowdMember* ag = agents[i];
            if (ag->state != DT_CROWDMEMBER_STATE_MOVING && ag->state != DT_CROWDMEMBER_STATE_WAITING_OFFMESH)
                continue;
            float dir[3] = { 0.0f, 0.0f, 0.0f };
            if ((ag->params.updateFlags & DT_CROWD_ANTICIPATE_TURNS) != 0)
            {
                if (ag->cornerCount > 0)
                {
                    const float* p0 = &ag->cornerVerts[0];
                    const float* p1 = &ag->cornerVerts[Min(1, ag->cornerCount - 1) * 3];
                    float d0[3], d1[3];
                    Sub(d0, p0, ag->npos);
                    Sub(d1, p1, ag->npos);
                    d0[1] = 0.0f;
                    d1[1] = 0.0f;
                    const float len0 = Len(d0);
                    const float len1 = Len(d1);
                    if (len1 > 0.001f)
                        for (float& c : d1)
                            c /= len1;
                    // Subtracting half of the direction to the second corner swings the agent wide
                    // before the turn. With the first corner at (0, 4) and the second at (3, 4) in
                    // xz, the result is (0 - 1.2, 4 - 1.6) = (-1.2, 2.4), to the left ahead of a
                    // right turn. With a single corner the direction is unchanged.
                    dir[0] = d0[0] - d1[0] * len0 * 0.5f;
                    dir[2] = d0[2] - d1[2] * len0 * 0.5f;
                    Normalize(dir);
                }
            }
            else if (ag->state == DT_CROWDMEMBER_STATE_MOVING)
            {
                if (ag->cornerCount > 0)
                    Sub(dir, &ag->cornerVerts[0], ag->npos);
                else if (ag->corridor.pathCount() > 0)
                    Sub(dir, ag->corridor.target(), ag->npos);
                dir[1] = 0.0f;
                Normalize(dir);
            }

            // A stopped or waiting agent keeps its direction but wants no speed.
            float speed = (ag->stopped || ag->state == DT_CROWDMEMBER_STATE_WAITING_OFFMESH) ? 0.0f : ag->params.maxSpeed;
            if ((ag->params.updateFlags & DT_CROWD_AUTO_BRAKE) != 0)
            {
                const float slowRadius = ag->params.radius * 2.0f;
                const float dist = distanceToGoal(ag, slowRadius);
                const float step = Len(ag->vel) * dt;
                // The goal counts as reached when this step's travel would cover the distance.
                // dist is capped at the slow radius, so when a step is longer than that radius the
                // distance is measured again with the step as the cap.
                const bool arrived = (dist < step + 0.0001f && dist < slowRadius) || (slowRadius < step && distanceToGoal(ag, step) < step);
                if (arrived)
                {
                    speed = 0.0f;
                    // Puts the agent exactly on the target and takes its speed away, so it does
                    // not overshoot and turn back.
                    ag->corridor.collapseToTarget();
                    Copy(ag->npos, ag->corridor.position());
                    Set(ag->vel, 0, 0, 0);
                }
                else if (dist < slowRadius)
                    speed *= Min(1.0f, 3.0f * dist / slowRadius);
                if (arrived || dist < slowRadius)
                {
                    ag->boundary.reset();
                    // A braking agent takes its desired velocity as it is when integrating,
                    // without avoidance or the acceleration limit, either of which could carry it
                    // past the goal.
                    ag->braking = 1;
                }
            }
            ag->desiredSpeed = speed;
            Set(ag->dvel, dir[0] * speed, dir[1] * speed, dir[2] * speed);

            if ((ag->params.updateFlags & DT_CROWD_SEPARATION) != 0 && ag->neiCount > 0)
            {
                const float sepDist = ag->params.radius * 2.5f;
                float disp[3] = { 0.0f, 0.0f, 0.0f };
                float w = 0.0f;
                for (int j = 0; j < ag->neiCount; ++j)
                {
                    // Separation applies between agents only; ids from nagents on are obstacles.
                    if (ag->neis[j].idx >= nagents)
                        continue;
                    const dtCrowdMember* nei = agents[ag->neis[j].idx];
                    float diff[3];
                    Sub(diff, ag->npos, nei->npos);
                    diff[1] = 0.0f;
                    const float distSqr = Dot(diff, diff);
                    if (distSqr < 0.00001f || distSqr > sepDist * sepDist)
                        continue;
                    const float d = std::sqrt(distSqr);
                    const float f = PriorityFactor(static_cast<float>(ag->params.priority), static_cast<float>(nei->params.priority), 1.0f, 2.0f);
                    // The push falls from 0.7 at close range to 0 at 2.5 radii. A radius of 0.4
                    // makes that distance 1, so an equal neighbour at 0.5 weighs 0.7 * 0.75 =
                    // 0.525, and one with a larger priority value twice as much.
                    const float weight = f * 0.7f * (1.0f - (d / sepDist) * (d / sepDist));
                    Mad(disp, disp, diff, weight / d);
                    w += 1.0f;
                }
                if (w > 0.0001f)
                {
                    Mad(ag->dvel, ag->dvel, disp, 1.0f / w);
                    const float lenSqr = Dot(ag->dvel, ag->dvel);
                    const float desSqr = speed * speed;
                    // Scaling by the ratio of the squares makes the result shorter than the
                    // desired speed: speed 2 and a blended length of 2.5 give a factor of 0.64 and
                    // a length of 1.6.
                    if (lenSqr > desSqr)
                        for (float& c : ag->dvel)
                            c *= desSqr / lenSqr;
                }
            }
        }
    }

    {
        TimerSpan span(ctx, DT_TIMER_AVOIDANCE);
        for (int i = 0; i < nagents; ++i)
        {
            dtCrowdMember* ag = agents[i];
            if (ag->state == DT_CROWDMEMBER_STATE_OFFMESH)
                continue;
            if ((ag->params.updateFlags & DT_CROWD_AVOIDANCE) == 0)
            {
                Copy(ag->nvel, ag->dvel);
                continue;
            }
            // One sampler serves all agents in turn, so the circles and walls of the previous one
            // have to go first.
            m_Sampler->reset();
            for (int j = 0; j < ag->neiCount; ++j)
            {
                const int id = ag->neis[j].idx;
                if (id < nagents)
                {
                    const dtCrowdMember* nei = agents[id];
                    // Neighbours of equal priority share the avoidance by halves; to one with a
                    // larger value the agent yields fully.
                    const float weight = PriorityFactor(static_cast<float>(ag->params.priority), static_cast<float>(nei->params.priority), 0.5f, 1.0f);
                    m_Sampler->addCircle(nei->npos, nei->params.radius, weight, nei->vel, nei->dvel);
                }
                else
                {
                    const dtCrowdObstacle& ob = m_Obstacles[id - nagents];
                    // An obstacle does not react, so the agent takes all of the avoidance, and the
                    // obstacle's velocity stands in for a desired one too.
                    m_Sampler->addCircle(ob.pos, ob.radius, 1.0f, ob.vel, ob.vel);
                }
            }
            for (int j = 0; j < ag->boundary.segmentCount(); ++j)
            {
                const float* s = ag->boundary.segment(j).s;
                // Walls are directed: the sign of the area tells on which side the agent stands,
                // and those it is behind are left out.
                if (TriArea2D(ag->npos, s, s + 3) < 0.0f)
                    continue;
                m_Sampler->addSegment(s, s + 3);
            }
            const float* goal = ag->cornerCount > 0 ? &ag->cornerVerts[0] : ag->corridor.target();
            // The mask keeps the index between 0 and 7; type 9, for example, selects set 1.
            const dtAvoidanceParams* params = &m_AvoidanceParams[ag->params.avoidanceType & 7];
            dtAvoidanceDebugData* vod = (debug != nullptr && indexOf(ag) == debugIdx) ? debug->vod : nullptr;
            TimerSpan sample(ctx, DT_TIMER_SAMPLE_VELOCITY);
            // Both samplers get the desired speed as the upper limit, so an agent told to stop or
            // slow down is not sent off faster by avoidance.
            if (params->gridSize < 2)
                m_SampleCount += m_Sampler->sampleAdaptive(ag->npos, ag->params.radius, ag->desiredSpeed, ag->vel, ag->dvel, goal, ag->nvel, params, vod);
            else
                m_SampleCount += m_Sampler->sampleGrid(ag->npos, ag->params.radius, ag->desiredSpeed, ag->vel, ag->dvel, goal, ag->nvel, params, vod);
        }
    }

    {
        TimerSpan span(ctx, DT_TIMER_INTEGRATE);
        for (int i = 0; i < nagents; ++i)
        {
            dtCrowdMember* ag = agents[i];
            // avel holds the starting position for the rest of the step; the last loops turn it
            // into the velocity really achieved. Agents on links are included, hence the copy
            // before the state test.
            Copy(ag->avel, ag->npos);
            if (ag->state == DT_CROWDMEMBER_STATE_OFFMESH)
                continue;
            if (ag->braking)
            {
                Copy(ag->nvel, ag->dvel);
                Copy(ag->vel, ag->dvel);
                Mad(ag->npos, ag->npos, ag->dvel, dt);
                continue;
            }
            // Moves with the velocity from the previous step and updates it afterwards, so the
            // avoiding velocity found above affects the position from the next step on.
            Mad(ag->npos, ag->npos, ag->vel, dt);
            const float maxDelta = ag->params.maxAcceleration * dt;
            float dv[3];
            Sub(dv, ag->nvel, ag->vel);
            const float ds = Len(dv);
            // Limits the change of velocity to the maximum acceleration: 8 over 0.05 seconds
            // allows 0.4, so a wanted change of 1.0 is scaled to 0.4 in the same direction.
            if (ds > maxDelta)
                for (float& c : dv)
                    c *= maxDelta / ds;
            Add(ag->vel, ag->vel, dv);
        }

        resolveOverlaps(agents, nagents);
    }

    {
        TimerSpan span(ctx, DT_TIMER_STEER_AND_MOVE);
        for (int i = 0; i < nagents; ++i)
        {
            dtCrowdMember* ag = agents[i];
            const int idx = indexOf(ag);
            dtOffMeshTraversal* tr = &m_Traversals[idx];
            if (ag->stopped || !tr->active || (ag->params.updateFlags & DT_CROWD_AUTO_TRAVERSE) == 0)
                continue;
            // Progress is a length along the link, at twice the walking speed: a maximum speed of
            // 3 and dt of 0.1 add 0.6 per step.
            tr->t += ag->params.maxSpeed * dt * 2.0f;
            if (tr->t > tr->tmax)
                finishTraversal(idx);
            // The first stretch takes the agent from where it stood to the start of the link, the
            // rest from start to end. A link of length 4 and a radius of 0.4 give min(0.6, 0.9) =
            // 0.6 for the first part.
            const float ta = Min(tr->tmax * 0.15f, ag->params.radius * 2.25f);
            if (tr->t < ta)
                Lerp(ag->npos, tr->initPos, tr->startPos, tr->t / ta);
            else if (tr->tmax - ta > 0.0f)
                Lerp(ag->npos, tr->startPos, tr->endPos, (tr->t - ta) / (tr->tmax - ta));
            else
                Copy(ag->npos, tr->endPos);
        }
        // Brings position and corridor into agreement once more, including agents that have just
        // left a link. Those still crossing are skipped, as their positions do not follow the
        // corridor.
        for (int i = 0; i < nagents; ++i)
        {
            dtCrowdMember* ag = agents[i];
            if (ag->state == DT_CROWDMEMBER_STATE_OFFMESH)
                continue;
            ag->corridor.movePosition(ag->npos, m_Query, filterOf(ag));
            Copy(ag->npos, ag->corridor.position());
        }
        if (dt > 0.0f)
        {
            for (int i = 0; i < nagents; ++i)
            {
                dtCrowdMember* ag = agents[i];
                float d[3];
                // The velocity comes from the distance really covered, so it includes pushes and
                // corrections on the mesh. A zero dt cannot be divided by and gives zero instead.
                Sub(d, ag->npos, ag->avel);
                Set(ag->avel, d[0] / dt, d[1] / dt, d[2] / dt);
            }
        }
        else
        {
            for (int i = 0; i < nagents; ++i)
                Set(agents[i]->avel, 0, 0, 0);
        }
    }
}

// Gathers the pairs close enough to touch once, then goes over them in up to kCollisionIterations
// passes of pushing apart and settling back on the mesh. Positions are changed directly, so later
// pairs in a pass already see earlier pushes, while disp sums each agent's pushes for the wall
// test.
void dtCrowdSystem::resolveOverlaps(dtCrowdMember** agents, int nagents)
{
    float maxRadius = 0.0f;
    for (int i = 0; i < nagents; ++i)
        maxRadius = Max(maxRadius, agents[i]->params.radius);
    for (int i = 0; i < m_ObstacleCapacity; ++i)
        if (m_ObstacleInUse[i])
            maxRadius = Max(maxRadius, m_Obstacles[i].radius);

    for (int i = 0; i < nagents; ++i)
    {
        dtCrowdMember* ag = agents[i];
        // An agent found held by a wall stays so for the remaining passes of this step.
        ag->held = 0;
        if (ag->state == DT_CROWDMEMBER_STATE_OFFMESH)
            continue;
        // Settles the integrated position on the mesh first, so that the wall test below measures
        // the pushes alone.
        ag->corridor.movePosition(ag->npos, m_Query, filterOf(ag));
        Copy(ag->npos, ag->corridor.position());
    }

    // Pairs within reach of touching, each once from its first member; obstacles after the agents.
    // The grid holds the boxes swept from the positions before integration, so the query reaches
    // farther than any two bodies to cover the step's movement.
    const float slack = 0.5f * maxRadius;
    int npairs = 0;
    uint16_t ids[kMaxGridQuery];
    for (int i = 0; i < nagents && i < 0xFFFF && npairs < m_PairCapacity; ++i)
    {
        const dtCrowdMember* ag = agents[i];
        if (ag->state == DT_CROWDMEMBER_STATE_OFFMESH)
            continue;
        const float reach = ag->params.radius + 2.0f * maxRadius;
        const int nids = m_Grid->queryItems(ag->npos[0] - reach, ag->npos[2] - reach, ag->npos[0] + reach, ag->npos[2] + reach, ids, kMaxGridQuery);
        for (int k = 0; k < nids && npairs < m_PairCapacity; ++k)
        {
            const int id = ids[k];
            const float* pos;
            float radius;
            if (id < nagents)
            {
                // Skipping ids up to the agent's own leaves out the agent itself and pairs already
                // stored from the other side.
                if (id <= i || agents[id]->state == DT_CROWDMEMBER_STATE_OFFMESH)
                    continue;
                pos = agents[id]->npos;
                radius = agents[id]->params.radius;
            }
            else
            {
                const int slot = id - nagents;
                if (slot >= m_ObstacleCapacity || !m_ObstacleInUse[slot])
                    continue;
                pos = m_Obstacles[slot].pos;
                radius = m_Obstacles[slot].radius;
            }
            // The slack takes in pairs that do not overlap yet but may be pushed together during
            // the passes. With all radii at 0.5, the limit is 1.25 instead of 1.
            const float within = ag->params.radius + radius + slack;
            if (Dist2DSqr(ag->npos, pos) >= within * within)
                continue;
            m_Pairs[2 * npairs] = static_cast<uint16_t>(i);
            m_Pairs[2 * npairs + 1] = static_cast<uint16_t>(id);
            npairs++;
        }
    }

    for (int iter = 0; iter < kCollisionIterations; ++iter)
    {
        bool moved = false;
        for (int i = 0; i < nagents; ++i)
            Set(agents[i]->disp, 0, 0, 0);
        for (int p = 0; p < npairs; ++p)
        {
            dtCrowdMember* ag = agents[m_Pairs[2 * p]];
            const int id = m_Pairs[2 * p + 1];
            dtCrowdMember* other = nullptr;
            const float* pos;
            float radius, height;
            if (id < nagents)
            {
                other = agents[id];
                pos = other->npos;
                radius = other->params.radius;
                height = other->params.height;
            }
            else
            {
                pos = m_Obstacles[id - nagents].pos;
                radius = m_Obstacles[id - nagents].radius;
                height = m_Obstacles[id - nagents].height;
            }
            if (ag->npos[1] + ag->params.height < pos[1] || pos[1] + height < ag->npos[1])
                continue;
            float n[3];
            Sub(n, ag->npos, pos);
            n[1] = 0.0f;
            const float distSqr = Dot(n, n);
            const float sumR = ag->params.radius + radius;
            if (distSqr >= sumR * sumR)
                continue;
            float d = std::sqrt(distSqr);
            if (d < 0.0001f)
            {
                // Coincident: part sideways to the first one's desired velocity.
                Set(n, ag->dvel[2], 0.0f, -ag->dvel[0]);
                d = 0.0f;
            }
            const float len = Len(n);
            // Two agents on one spot without a desired velocity give no direction at all, so x is
            // used to get them apart.
            if (len < 1e-6f)
                Set(n, 1.0f, 0.0f, 0.0f);
            else
                for (float& c : n)
                    c /= len;
            // The depth to be undone: radii of 0.5 and centres 0.8 apart leave 0.2, of which two
            // agents of equal priority take 0.1 each.
            const float pen = sumR - d;
            // The shares sum to one: equal priorities split the push, the smaller value takes it
            // all, one a wall holds passes it to the other, and what the first half of the
            // passes left (an agent pressed from both sides) is split whatever the priorities.
            float own = 1.0f;
            if (other != nullptr)
            {
                float theirs;
                if (ag->held != other->held)
                {
                    // Full push for the free agent and none for the held one, whatever their
                    // priorities.
                    own = ag->held ? 0.0f : 1.0f;
                    theirs = 1.0f - own;
                }
                else if (iter >= kCollisionIterations / 2)
                {
                    own = 0.5f;
                    theirs = 0.5f;
                }
                else
                {
                    own = PriorityFactor(static_cast<float>(ag->params.priority), static_cast<float>(other->params.priority), 0.5f, 1.0f);
                    theirs = PriorityFactor(static_cast<float>(other->params.priority), static_cast<float>(ag->params.priority), 0.5f, 1.0f);
                }
                Mad(other->npos, other->npos, n, -pen * theirs);
                Mad(other->disp, other->disp, n, -pen * theirs);
            }
            Mad(ag->npos, ag->npos, n, pen * own);
            Mad(ag->disp, ag->disp, n, pen * own);
            moved = true;
        }
        // A pass without overlaps would repeat itself, so the remaining ones are skipped.
        if (!moved)
            break;
        // Back onto the mesh: an agent a wall holds leaves the rest of the push to the other.
        for (int i = 0; i < nagents; ++i)
        {
            dtCrowdMember* ag = agents[i];
            if (ag->state == DT_CROWDMEMBER_STATE_OFFMESH || (ag->disp[0] == 0.0f && ag->disp[2] == 0.0f))
                continue;
            float from[3], went[3];
            // Position before this pass's pushes, from which the ground really gained is measured.
            Sub(from, ag->npos, ag->disp);
            ag->corridor.movePosition(ag->npos, m_Query, filterOf(ag));
            Copy(ag->npos, ag->corridor.position());
            Sub(went, ag->npos, from);
            went[1] = 0.0f;
            // Held means that less than half of the push came through along its direction. Pushed
            // by 0.2 and let through by 0.06, the dot product is 0.012 against a limit of 0.02, so
            // the next passes leave the push to the other agent.
            if (Dot(went, ag->disp) < 0.5f * Dot(ag->disp, ag->disp))
                ag->held = 1;
        }
    }
}

// Answers null when memory is short. The crowd comes from dtNavAlloc and has to go back through
// freeCrowdSystem rather than delete; it needs init before it can take members.
dtCrowdSystem* allocCrowdSystem()
{
    void* mem = dtNavAlloc(sizeof(dtCrowdSystem));
    if (mem == nullptr)
        return nullptr;
    return new (mem) dtCrowdSystem;
}

// Runs the destructor by hand, as placement new requires, before giving the memory back. Null is
// ignored.
void freeCrowdSystem(dtCrowdSystem* crowd)
{
    if (crowd == nullptr)
        return;
    crowd->~dtCrowdSystem();
    dtNavFree(crowd);
}
