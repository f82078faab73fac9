#pragma once
// Velocity sampling against moving circles (neighbour agents, crowd obstacles) and wall segments:
// the cheapest candidate velocity of a regular grid or of refined rings of directions.
// Nothing allocates while sampling.

#include <cstdint>

struct dtAvoidanceParams
{
    float velBias;
    float weightDesVel;
    float weightCurVel;
    float weightSide;
    float weightToi;
    float weightGoal;
    float horizTime; // seconds
    uint8_t gridSize; // 0 selects adaptive sampling
    uint8_t adaptiveDivs;
    uint8_t adaptiveRings;
    uint8_t adaptiveDepth;
};

struct dtAvoidanceCircle
{
    float p[3];
    float vel[3];
    float rad;
    // Candidates are judged against velocity + (circle velocity - velocity) * weight: 0.5 shares
    // the avoidance equally, 1 leaves all of it to the agent.
    float weight;
    float dvel[3];
    float dp[3];  // unit direction from the agent to the circle
    float np[3];  // side normal
};

struct dtAvoidanceSegment
{
    float p[3];
    float q[3];
    uint8_t touch;
};

class dtAvoidanceDebugData
{
public:
    dtAvoidanceDebugData();
    ~dtAvoidanceDebugData();
    dtAvoidanceDebugData(const dtAvoidanceDebugData&) = delete;
    dtAvoidanceDebugData& operator=(const dtAvoidanceDebugData&) = delete;

    bool init(int maxSamples);
    void reset() { m_Count = 0; }
    void addSample(const float* vel, float sampleSize, float penalty, float desVelPenalty, float curVelPenalty, float sidePenalty, float toiPenalty);
    void normalizeSamples();

    int count() const { return m_Count; }
    int capacity() const { return m_Capacity; }
    const float* sampleVelocity(int i) const { return &m_Vel[i * 3]; }
    float sampleSize(int i) const { return m_SampleSize[i]; }
    float penalty(int i) const { return m_Penalty[i]; }
    float desVelPenalty(int i) const { return m_DesVelPenalty[i]; }
    float curVelPenalty(int i) const { return m_CurVelPenalty[i]; }
    float sidePenalty(int i) const { return m_SidePenalty[i]; }
    float toiPenalty(int i) const { return m_ToiPenalty[i]; }

private:
    void freeAll();

    int m_Count;
    int m_Capacity;
    float* m_Vel;
    float* m_SampleSize;
    float* m_Penalty;
    float* m_DesVelPenalty;
    float* m_CurVelPenalty;
    float* m_SidePenalty;
    float* m_ToiPenalty;
};

class dtAvoidanceSampler
{
public:
    dtAvoidanceSampler();
    ~dtAvoidanceSampler();
    dtAvoidanceSampler(const dtAvoidanceSampler&) = delete;
    dtAvoidanceSampler& operator=(const dtAvoidanceSampler&) = delete;

    bool init(int maxCircles, int maxSegments);
    void reset();
    // Ignored when full.
    void addCircle(const float* pos, float rad, float weight, const float* vel, const float* dvel);
    void addSegment(const float* p, const float* q);

    // Both answer the number of candidates scored.
    int sampleGrid(const float* pos, float rad, float vmax, const float* vel, const float* dvel, const float* goal, float* nvel, const dtAvoidanceParams* params, dtAvoidanceDebugData* debug = nullptr);
    int sampleAdaptive(const float* pos, float rad, float vmax, const float* vel, const float* dvel, const float* goal, float* nvel, const dtAvoidanceParams* params, dtAvoidanceDebugData* debug = nullptr);

    int circleCount() const { return m_CircleCount; }
    const dtAvoidanceCircle* circle(int i) const { return &m_Circles[i]; }
    int segmentCount() const { return m_SegmentCount; }
    const dtAvoidanceSegment* segment(int i) const { return &m_Segments[i]; }

    // Exposed for tests: preparation must have run for the current position.
    void prepare(const float* pos, const float* dvel);
    float scoreCandidate(const float* vcand, float cs, const float* pos, float rad, const float* vel, const float* dvel, const float* goal, dtAvoidanceDebugData* debug);
    void setParams(const dtAvoidanceParams& params, float vmax);

private:
    bool begin(const float* pos, float vmax, const float* dvel, float* nvel, const dtAvoidanceParams* params, dtAvoidanceDebugData* debug);
    void freeAll();

    dtAvoidanceParams m_Params;
    float m_InvHorizTime;
    float m_InvVmax;
    int m_MaxCircles;
    dtAvoidanceCircle* m_Circles;
    int m_CircleCount;
    int m_MaxSegments;
    dtAvoidanceSegment* m_Segments;
    int m_SegmentCount;
};

// Null on failure; free with freeAvoidanceSampler (null is ignored).
dtAvoidanceSampler* allocAvoidanceSampler();
void freeAvoidanceSampler(dtAvoidanceSampler* sampler);

// Ray from p along u against segment a-b in xz: t along u and the hit, both in [0, 1].
bool raySegmentHit2D(const float* p, const float* u, const float* a, const float* b, float& t);
