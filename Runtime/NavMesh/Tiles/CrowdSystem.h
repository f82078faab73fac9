#pragma once
// Many agents walking one tiled mesh at once: move targets become corridors through the shared
// path queue, agents steer toward their next corner, avoid each other, walls and crowd obstacles
// by velocity sampling, resolve overlaps, traverse off-mesh connections and are re-anchored on
// the surface each step. Main thread only; nothing allocates during a step.

#include "Runtime/NavMesh/Tiles/AvoidanceSampler.h"
#include "Runtime/NavMesh/Tiles/CrowdContext.h"
#include "Runtime/NavMesh/Tiles/PathCorridor.h"
#include "Runtime/NavMesh/Tiles/PathRequestQueue.h"
#include "Runtime/NavMesh/Tiles/WallBoundary.h"

class dtNeighbourGrid;

enum dtCrowdUpdateFlags
{
    DT_CROWD_ANTICIPATE_TURNS = 0x1,
    DT_CROWD_AVOIDANCE = 0x2,
    DT_CROWD_SEPARATION = 0x4,
    DT_CROWD_OPTIMIZE_VISIBILITY = 0x8,
    DT_CROWD_OPTIMIZE_TOPOLOGY = 0x10,
    DT_CROWD_AUTO_TRAVERSE = 0x20,
    DT_CROWD_AUTO_BRAKE = 0x40,
};

enum dtCrowdMemberState
{
    DT_CROWDMEMBER_STATE_IDLE = 0,
    DT_CROWDMEMBER_STATE_MOVING = 1,
    DT_CROWDMEMBER_STATE_OFFMESH = 2,
    DT_CROWDMEMBER_STATE_WAITING_OFFMESH = 3,
};

enum dtTargetRequestState
{
    DT_TARGET_FAILED = 0,
    DT_TARGET_VALID = 1,
    DT_TARGET_REQUESTING = 2,
    DT_TARGET_WAITING_FOR_PATH = 3,
    DT_TARGET_ADJUSTING = 4,
};

static const int DT_CROWD_MAX_NEIGHBOURS = 8;
static const int DT_CROWD_MAX_CORNERS = 4;
static const int DT_CROWD_MAX_AVOIDANCE_PARAMS = 8;
static const int DT_CROWD_MAX_PATH = 256;
static const int DT_CROWD_MAX_ADJUST_PATH = 32;
// Grid ids are 16 bits and every object takes up to 4 pool items.
static const int DT_CROWD_MAX_OBJECTS = 16383;

struct dtCrowdMemberParams
{
    float radius;
    float height;
    float maxAcceleration;
    float maxSpeed;
    // A neighbour with a smaller value is ignored, a larger one is yielded to.
    int32_t priority;
    uint8_t updateFlags;
    uint8_t avoidanceType; // parameter set 0..7
    uint32_t walkableMask;
    void* userData;
};

struct dtCrowdNeighbour
{
    // Below the active count an index into the step's active list, else an obstacle slot plus it.
    int32_t idx;
    float dist;
};

struct dtCrowdMember
{
    dtCorridor corridor;
    dtWallBoundary boundary;
    dtCrowdMemberParams params;
    dtCrowdNeighbour neis[DT_CROWD_MAX_NEIGHBOURS];
    int32_t neiCount;
    dtNavPolyRef cornerPolys[DT_CROWD_MAX_CORNERS];
    float cornerVerts[DT_CROWD_MAX_CORNERS * 3];
    uint8_t cornerFlags[DT_CROWD_MAX_CORNERS];
    int32_t cornerCount;
    float npos[3];
    float disp[3];
    float dvel[3];
    float vel[3];
    float nvel[3];
    // (position - previous position) / dt of the last step; the previous position during a step.
    float avel[3];
    float topologyTime; // seconds
    float desiredSpeed;
    uint8_t state;
    uint8_t active;
    uint8_t stopped;
    uint8_t braking;
    uint8_t requestPending;
    // Set during the overlap pass once a wall stopped a push.
    uint8_t held;
};

struct dtOffMeshTraversal
{
    float initPos[3];
    float startPos[3];
    float endPos[3];
    dtNavPolyRef polyRef;
    float t;    // distance travelled
    float tmax; // xz length from start to end
    uint8_t active;
};

struct dtTargetRequest
{
    uint8_t state;
    int32_t idx;
    dtNavPolyRef ref;
    float pos[3];
    dtPathRequestHandle handle;
    dtNavPolyRef aref;
    float apos[3];
    dtNavPolyRef apath[DT_CROWD_MAX_ADJUST_PATH];
    int32_t npath;
};

struct dtCrowdObstacle
{
    float pos[3];
    float vel[3];
    float radius;
    float height;
};

class dtCrowdSystem
{
public:
    dtCrowdSystem();
    ~dtCrowdSystem();
    dtCrowdSystem(const dtCrowdSystem&) = delete;
    dtCrowdSystem& operator=(const dtCrowdSystem&) = delete;

    bool init(int initialCapacity, float maxAgentRadius, const dtTiledNavMesh* mesh, int pathItersPerStep);
    void purge();

    void setAvoidanceParams(int idx, const dtAvoidanceParams* params);
    const dtAvoidanceParams* getAvoidanceParams(int idx) const;

    int getMemberCapacity() const { return m_Capacity; }
    const dtCrowdMember* getMember(int idx) const;
    dtCrowdMember* getMember(int idx);
    const dtOffMeshTraversal* getTraversal(int idx) const;

    int addMember(const float* pos, const dtCrowdMemberParams* params);
    void removeMember(int idx);
    void updateMemberParams(int idx, const dtCrowdMemberParams* params);
    const dtNavFilter* memberFilter(const dtCrowdMember* ag) const;
    void setMemberPosition(int idx, const float* pos);
    void setMemberVelocity(int idx, const float* vel);
    void moveMember(int idx, const float* pos);
    void stopMember(int idx);
    void resumeMember(int idx);
    void finishTraversal(int idx);
    const float* steeringTarget(const dtCrowdMember* ag) const;
    int getActiveMembers(dtCrowdMember** agents, int maxAgents);

    int addObstacle();
    void removeObstacle(int idx);
    void setObstaclePosition(int idx, const float* pos);
    void setObstacleVelocity(int idx, const float* vel);
    void setObstacleShape(int idx, float radius, float height);
    int getObstacleCapacity() const { return m_ObstacleCapacity; }
    int getObstacleCount() const { return m_ObstacleCount; }
    const dtCrowdObstacle* getObstacle(int idx) const;
    bool isObstacleInUse(int idx) const { return idx >= 0 && idx < m_ObstacleCapacity && m_ObstacleInUse[idx] != 0; }

    // Move requests and path installation.
    bool requestTarget(int idx, dtNavPolyRef ref, const float* pos);
    bool adjustTarget(int idx, dtNavPolyRef ref, const float* pos);
    void setMemberPath(int idx, const float* startPos, const float* goalPos, const dtNavPolyRef* path, int count, bool partial);
    void resetMemberPath(int idx);
    void markPathStale(int idx);
    int getRequestCount() const { return m_MoveRequestCount; }
    const dtTargetRequest* getRequest(int i) const { return i >= 0 && i < m_MoveRequestCount ? &m_MoveRequests[i] : nullptr; }

    struct DebugInfo
    {
        int idx;
        dtAvoidanceDebugData* vod;
    };
    void update(float dt, DebugInfo* debug, dtContext* ctx);

    const float* getQueryExtents() const { return m_Ext; }
    int getSampleCount() const { return m_SampleCount; }
    const dtNeighbourGrid* getGrid() const { return m_Grid; }
    const dtPathRequestQueue* getPathQueue() const { return &m_PathQueue; }
    dtNavQuery* getNavQuery() const { return m_Query; }
    int getActiveCount() const { return m_ActiveCount; }

    // The step's pieces, in the order update calls them.
    void updateTargetRequests();
    void updateTopology(dtCrowdMember** agents, int nagents, float dt);

private:
    bool growMembers(int capacity);
    bool growObstacles(int capacity);
    bool rebuildGrid(int agentCapacity, int obstacleCapacity);
    int indexOf(const dtCrowdMember* ag) const { return static_cast<int>(ag - m_Members); }
    dtNavFilter* filterOf(const dtCrowdMember* ag) const;
    float distanceToGoal(const dtCrowdMember* ag, float range) const;
    void checkPathPassable(dtCrowdMember* ag);
    void buildGrid();
    void collectNeighbours(dtCrowdMember* ag);
    // Pushes overlapping agents apart and out of crowd obstacles, keeping them on the mesh.
    void resolveOverlaps(dtCrowdMember** agents, int nagents);
    int findRequest(int idx) const;

    int m_Capacity;
    int m_PathItersPerStep;
    dtCrowdMember* m_Members;
    dtCrowdMember** m_ActiveMembers;
    dtOffMeshTraversal* m_Traversals;
    dtNavFilter* m_Filters;
    dtPathRequestQueue m_PathQueue;
    dtAvoidanceParams m_AvoidanceParams[DT_CROWD_MAX_AVOIDANCE_PARAMS];
    dtAvoidanceSampler* m_Sampler;
    dtNeighbourGrid* m_Grid;
    dtNavPolyRef* m_PathBuffer;
    uint16_t* m_Pairs; // the overlap pass's candidate pairs: agent index, agent or obstacle id
    int m_PairCapacity;
    int m_ObstacleCapacity;
    int m_ObstacleCount;
    uint8_t* m_ObstacleInUse;
    dtCrowdObstacle* m_Obstacles;
    float m_Ext[3];
    int m_SampleCount;
    dtTargetRequest* m_MoveRequests;
    int m_MoveRequestCount;
    dtNavQuery* m_Query;
    const dtTiledNavMesh* m_Mesh;
    int m_ActiveCount;
};

// Null on failure; free with freeCrowdSystem (null is ignored).
dtCrowdSystem* allocCrowdSystem();
void freeCrowdSystem(dtCrowdSystem* crowd);
