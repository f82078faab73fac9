/*
 * Picks a velocity for one agent by trying candidates in the xz plane and keeping the one with the
 * lowest penalty. The caller adds circles (moving neighbours) and segments (walls), then calls
 * sampleGrid or sampleAdaptive. Both pass through begin, which works out the obstacle data that
 * depends only on the agent, and rate candidates with scoreCandidate. Obstacles stay until reset,
 * so the order for each agent is reset, add, sample. An optional debug recorder collects the
 * scored candidates with the parts of their penalties.
 */
#include "Runtime/NavMesh/Tiles/AvoidanceSampler.h"

#include "Runtime/NavMesh/Tiles/NavMeshAlloc.h"
#include "Runtime/NavMesh/Tiles/NavMeshMath.h"

#include <cmath>
#include <cstring>
#include <new>

using namespace dtnav;

namespace
{
const float kPi = 3.14159265f;

inline float Dot2D(const float* a, const float* b) { return a[0] * b[0] + a[2] * b[2]; }
inline float Len2D(const float* v) { return std::sqrt(v[0] * v[0] + v[2] * v[2]); }

// Both roots of the sweep of circle c (radius r) moving at v against the origin-centred circle at
// relative position s.
bool SweepCircleCircle(const float* s, float r, const float* v, float& t0, float& t1)
{
    // Solves |v * t - s| = r as a quadratic with b halved. For s = (5, 0, 0), r = 1, v = (2, 0,
    // 0): a = 4, b = 10, c = 24, d = 4, so contact begins at t0 = 2 and ends at t1 = 3. A relative
    // speed below 0.01 counts as no hit, which also keeps the divisor away from zero.
    const float a = Dot2D(v, v);
    if (a < 0.0001f)
        return false;
    const float b = Dot2D(v, s);
    const float c = Dot2D(s, s) - r * r;
    const float d = b * b - a * c;
    if (d < 0.0f)
        return false;
    const float rd = std::sqrt(d);
    t0 = (b - rd) / a;
    t1 = (b + rd) / a;
    return true;
}

float* AllocFloats(int n)
{
    return static_cast<float*>(dtNavAlloc(sizeof(float) * static_cast<size_t>(n)));
}

// Stretches the values to 0..1 in place: 2, 4, 6 become 0, 0.5, 1. When the spread is 0.001 or
// less they are only shifted by the minimum, which avoids dividing by almost nothing.
void NormalizeArray(float* arr, int n)
{
    if (n <= 0)
        return;
    float minV = arr[0], maxV = arr[0];
    for (int i = 1; i < n; ++i)
    {
        minV = Min(minV, arr[i]);
        maxV = Max(maxV, arr[i]);
    }
    const float range = maxV - minV;
    const float s = range > 0.001f ? 1.0f / range : 1.0f;
    for (int i = 0; i < n; ++i)
        arr[i] = Clamp((arr[i] - minV) * s, 0.0f, 1.0f);
}
}

// t is measured in lengths of u and must lie in 0..1, so a velocity passed as u finds only walls
// reached within one time unit. From the origin with u = (2, 0, 0), a wall from (1, 0, -1) to (1,
// 0, 1) gives t = 0.5. Parallel lines count as a miss and leave t unwritten; use t only after a
// true result.
bool raySegmentHit2D(const float* p, const float* u, const float* a, const float* b, float& t)
{
    float w[3], d0[3];
    Sub(w, b, a);
    Sub(d0, p, a);
    const float d = Perp2D(u, w);
    if (std::fabs(d) < 0.000001f)
        return false;
    const float inv = 1.0f / d;
    t = Perp2D(w, d0) * inv;
    if (t < 0.0f || t > 1.0f)
        return false;
    const float s = Perp2D(u, d0) * inv;
    return s >= 0.0f && s <= 1.0f;
}

dtAvoidanceDebugData::dtAvoidanceDebugData()
    : m_Count(0), m_Capacity(0), m_Vel(nullptr), m_SampleSize(nullptr), m_Penalty(nullptr),
      m_DesVelPenalty(nullptr), m_CurVelPenalty(nullptr), m_SidePenalty(nullptr), m_ToiPenalty(nullptr)
{
}

dtAvoidanceDebugData::~dtAvoidanceDebugData()
{
    freeAll();
}

// Works through the members' addresses so that each pointer is nulled as well, which makes a
// second call harmless and lets init start afresh.
void dtAvoidanceDebugData::freeAll()
{
    float** arrays[] = { &m_Vel, &m_SampleSize, &m_Penalty, &m_DesVelPenalty, &m_CurVelPenalty, &m_SidePenalty, &m_ToiPenalty };
    for (float** a : arrays)
    {
        dtNavFree(*a);
        *a = nullptr;
    }
    m_Count = 0;
    m_Capacity = 0;
}

// All arrays or none: one failed allocation releases the rest and leaves capacity 0, with which
// addSample stores nothing.
bool dtAvoidanceDebugData::init(int maxSamples)
{
    freeAll();
    if (maxSamples <= 0)
        return false;
    m_Vel = AllocFloats(maxSamples * 3);
    m_SampleSize = AllocFloats(maxSamples);
    m_Penalty = AllocFloats(maxSamples);
    m_DesVelPenalty = AllocFloats(maxSamples);
    m_CurVelPenalty = AllocFloats(maxSamples);
    m_SidePenalty = AllocFloats(maxSamples);
    m_ToiPenalty = AllocFloats(maxSamples);
    if (!m_Vel || !m_SampleSize || !m_Penalty || !m_DesVelPenalty || !m_CurVelPenalty || !m_SidePenalty || !m_ToiPenalty)
    {
        freeAll();
        return false;
    }
    m_Capacity = maxSamples;
    return true;
}

void dtAvoidanceDebugData::addSample(const float* vel, float sampleSize, float penalty, float desVelPenalty, float curVelPenalty, float sidePenalty, float toiPenalty)
{
    // Samples beyond the capacity are dropped silently.
    if (m_Count >= m_Capacity)
        return;
    Copy(&m_Vel[m_Count * 3], vel);
    m_SampleSize[m_Count] = sampleSize;
    m_Penalty[m_Count] = penalty;
    m_DesVelPenalty[m_Count] = desVelPenalty;
    m_CurVelPenalty[m_Count] = curVelPenalty;
    m_SidePenalty[m_Count] = sidePenalty;
    m_ToiPenalty[m_Count] = toiPenalty;
    m_Count++;
}

// Each penalty array is scaled by its own range, so afterwards values can be compared within an
// array but no longer between arrays. Velocities and sample sizes stay as recorded.
void dtAvoidanceDebugData::normalizeSamples()
{
    NormalizeArray(m_Penalty, m_Count);
    NormalizeArray(m_DesVelPenalty, m_Count);
    NormalizeArray(m_CurVelPenalty, m_Count);
    NormalizeArray(m_SidePenalty, m_Count);
    NormalizeArray(m_ToiPenalty, m_Count);
}

dtAvoidanceSampler::dtAvoidanceSampler()
    : m_InvHorizTime(0.0f), m_InvVmax(0.0f), m_MaxCircles(0), m_Circles(nullptr), m_CircleCount(0),
      m_MaxSegments(0), m_Segments(nullptr), m_SegmentCount(0)
{
    std::memset(&m_Params, 0, sizeof(m_Params));
}

dtAvoidanceSampler::~dtAvoidanceSampler()
{
    freeAll();
}

void dtAvoidanceSampler::freeAll()
{
    dtNavFree(m_Circles);
    m_Circles = nullptr;
    m_MaxCircles = 0;
    m_CircleCount = 0;
    dtNavFree(m_Segments);
    m_Segments = nullptr;
    m_MaxSegments = 0;
    m_SegmentCount = 0;
}

bool dtAvoidanceSampler::init(int maxCircles, int maxSegments)
{
    freeAll();
    if (maxCircles < 0 || maxSegments < 0)
        return false;
    // At least one element is requested, so a capacity of 0 still gets a real block and a null
    // pointer can only mean failure. The capacities keep the requested values, so that spare
    // element is never filled.
    m_Circles = static_cast<dtAvoidanceCircle*>(dtNavAlloc(sizeof(dtAvoidanceCircle) * static_cast<size_t>(Max(maxCircles, 1))));
    m_Segments = static_cast<dtAvoidanceSegment*>(dtNavAlloc(sizeof(dtAvoidanceSegment) * static_cast<size_t>(Max(maxSegments, 1))));
    if (m_Circles == nullptr || m_Segments == nullptr)
    {
        freeAll();
        return false;
    }
    std::memset(m_Circles, 0, sizeof(dtAvoidanceCircle) * static_cast<size_t>(Max(maxCircles, 1)));
    std::memset(m_Segments, 0, sizeof(dtAvoidanceSegment) * static_cast<size_t>(Max(maxSegments, 1)));
    m_MaxCircles = maxCircles;
    m_MaxSegments = maxSegments;
    return true;
}

// Empties the lists but keeps the buffers, ready for the next agent's obstacles.
void dtAvoidanceSampler::reset()
{
    m_CircleCount = 0;
    m_SegmentCount = 0;
}

void dtAvoidanceSampler::addCircle(const float* pos, float rad, float weight, const float* vel, const float* dvel)
{
    if (m_CircleCount >= m_MaxCircles)
        return;
    dtAvoidanceCircle& c = m_Circles[m_CircleCount++];
    Copy(c.p, pos);
    c.rad = rad;
    c.weight = weight;
    Copy(c.vel, vel);
    Copy(c.dvel, dvel);
    // The directions are placeholders until prepare computes them from the agent's position.
    Set(c.dp, 0, 0, 0);
    Set(c.np, 0, 0, 0);
}

void dtAvoidanceSampler::addSegment(const float* p, const float* q)
{
    if (m_SegmentCount >= m_MaxSegments)
        return;
    dtAvoidanceSegment& s = m_Segments[m_SegmentCount++];
    Copy(s.p, p);
    Copy(s.q, q);
    s.touch = 0;
}

void dtAvoidanceSampler::prepare(const float* pos, const float* dvel)
{
    for (int i = 0; i < m_CircleCount; ++i)
    {
        dtAvoidanceCircle& c = m_Circles[i];
        Sub(c.dp, c.p, pos);
        // Coincident centres have no direction, so the x axis stands in before a near-zero vector
        // is normalized.
        if (Dot(c.dp, c.dp) < 0.00001f)
            c.dp[0] = 1.0f;
        Normalize(c.dp);
        float dv[3];
        Sub(dv, c.dvel, dvel);
        // The sign tells on which side the relative desired velocity passes, and np is the
        // perpendicular to be discouraged. Near ties below 0.01 take the first branch: head-on
        // along x, an agent with dp = (1, 0, 0) gets np = (0, 0, 1) and its opposite gets (0, 0,
        // -1), so the two swerve to opposite sides of the line.
        const float a = dv[0] * c.dp[2] - c.dp[0] * dv[2];
        if (a < 0.01f)
            Set(c.np, -c.dp[2], 0.0f, c.dp[0]);
        else
            Set(c.np, c.dp[2], 0.0f, -c.dp[0]);
    }
    for (int i = 0; i < m_SegmentCount; ++i)
    {
        dtAvoidanceSegment& s = m_Segments[i];
        float t;
        // The limit is a squared distance: closer than 0.01 counts as touching.
        s.touch = DistPtSegSqr2D(pos, s.p, s.q, t) < 0.0001f ? 1 : 0;
    }
}

// Divides by horizTime and vmax, so both must be nonzero; begin has turned away a tiny vmax by
// then.
void dtAvoidanceSampler::setParams(const dtAvoidanceParams& params, float vmax)
{
    m_Params = params;
    m_InvHorizTime = 1.0f / m_Params.horizTime;
    m_InvVmax = 1.0f / vmax;
}

float dtAvoidanceSampler::scoreCandidate(const float* vcand, float cs, const float* pos, float rad, const float* vel, const float* dvel, const float* goal, dtAvoidanceDebugData* debug)
{
    const float horiz = m_Params.horizTime;
    // Starts at the horizon, so impacts later than that do not change the score.
    float tmin = horiz;
    float side = 0.0f;
    for (int i = 0; i < m_CircleCount; ++i)
    {
        const dtAvoidanceCircle& c = m_Circles[i];
        float shared[3], vab[3];
        Sub(shared, c.vel, vel);
        // The weight shares out the avoidance: at 0.5 the reference velocity lies halfway between
        // the agent's and the circle's, at 1 it is the circle's own. Velocities of 2 and -2 along
        // x with weight 0.5 give 0.
        Mad(shared, vel, shared, c.weight);
        Sub(vab, vcand, shared);
        // High only when the candidate heads for the circle and also toward np. With dp = (1, 0,
        // 0) and np = (0, 0, 1), a relative velocity of (1, 0, 0.25) adds 0.5 and (1, 0, -0.25)
        // adds 0.
        side += Clamp(Min(Dot2D(c.dp, vab) * 0.5f + 0.5f, Dot2D(c.np, vab) * 2.0f), 0.0f, 1.0f);

        float s[3];
        Sub(s, c.p, pos);
        float t0, t1;
        if (!SweepCircleCircle(s, rad + c.rad, vab, t0, t1))
            continue;
        // Already overlapping: half the exit time, so that overlapping agents move apart.
        if (t0 < 0.0f && t1 > 0.0f)
            t0 = -t0 * 0.5f;
        // In an overlap t0 is now half the time since entry. A heading that leaves the circle has
        // the longer time since entry, so it gets the later impact and the lower penalty.
        if (t0 >= 0.0f && t0 < tmin)
            tmin = t0;
    }
    // Averaged so that the side term does not grow with the number of neighbours; the test avoids
    // dividing by zero when there are only walls.
    if (m_CircleCount > 0)
        side /= static_cast<float>(m_CircleCount);

    for (int i = 0; i < m_SegmentCount; ++i)
    {
        const dtAvoidanceSegment& sg = m_Segments[i];
        float t;
        if (sg.touch)
        {
            // The order of p and q decides the blocked side. For p = (0, 0, 0) and q = (1, 0, 0)
            // the normal is (0, 0, 1): a candidate with negative z ignores the wall, while the
            // others, even one sliding along it, count as an immediate hit.
            const float n[3] = { -(sg.q[2] - sg.p[2]), 0.0f, sg.q[0] - sg.p[0] };
            if (Dot2D(n, vcand) < 0.0f)
                continue;
            t = 0.0f;
        }
        else
        {
            if (!raySegmentHit2D(pos, vcand, sg.p, sg.q, t))
                continue;
        }
        // Doubling makes walls less urgent than circles: a wall hit at 0.5 competes as 1.
        t *= 2.0f;
        if (t < tmin)
            tmin = t;
    }

    float d[3];
    Sub(d, vcand, dvel);
    const float vpen = m_Params.weightDesVel * Len2D(d) * m_InvVmax;
    Sub(d, vcand, vel);
    const float vcpen = m_Params.weightCurVel * Len2D(d) * m_InvVmax;
    const float spen = m_Params.weightSide * side;
    // The added 0.1 bounds the term: an immediate impact gives 10 times the weight, none within
    // the horizon about 0.91 times.
    const float tpen = m_Params.weightToi * (1.0f / (0.1f + tmin * m_InvHorizTime));

    float gpen = 0.0f;
    if (m_Params.weightGoal > 0.0f)
    {
        const float speed = std::sqrt(Dot(dvel, dvel));
        const float dist = Dist2D(pos, goal);
        // Skipped when the goal is within reach inside the horizon; the speed test also protects
        // the divisions below.
        if (speed > 0.001f && dist > horiz * speed)
        {
            float ahead[3];
            Mad(ahead, pos, vcand, horiz);
            const float p = Dist2D(ahead, goal);
            const float s2 = speed * speed;
            // Compares effort plus remaining distance with going straight at the desired speed.
            // With speed 2, horizon 2 and the goal 10 away, moving straight at it at speed 2 gives
            // (4 + 6) / 10 = 1, and standing still gives (2 + 10) / 10 = 1.2.
            gpen = m_Params.weightGoal * (((Dot(vcand, vcand) + s2) / s2) * horiz + 2.0f * p / speed) / (2.0f * dist / speed);
        }
    }

    const float penalty = vpen + vcpen + spen + tpen + gpen;
    if (debug != nullptr)
        debug->addSample(vcand, cs, penalty, vpen, vcpen, spen, tpen);
    return penalty;
}

// False means nvel is already final: the desired velocity when there are no obstacles, or zero
// when vmax is almost zero. Otherwise nvel is zeroed, and the obstacles and m_Params are ready for
// scoring.
bool dtAvoidanceSampler::begin(const float* pos, float vmax, const float* dvel, float* nvel, const dtAvoidanceParams* params, dtAvoidanceDebugData* debug)
{
    if (m_CircleCount == 0 && m_SegmentCount == 0)
    {
        Copy(nvel, dvel);
        return false;
    }
    Set(nvel, 0, 0, 0);
    if (vmax < 0.00001f)
        return false;
    prepare(pos, dvel);
    setParams(*params, vmax);
    if (debug != nullptr)
        debug->reset();
    return true;
}

int dtAvoidanceSampler::sampleGrid(const float* pos, float rad, float vmax, const float* vel, const float* dvel, const float* goal, float* nvel, const dtAvoidanceParams* params, dtAvoidanceDebugData* debug)
{
    if (!begin(pos, vmax, dvel, nvel, params, debug))
        return 0;
    const int gs = m_Params.gridSize;
    // Needs a gridSize of at least 2 because of the division. For vmax 2, velBias 0.5 and gridSize
    // 5 the step is 0.5 and the grid reaches 1 to each side of the biased centre.
    const float cs = vmax * 2.0f * (1.0f - m_Params.velBias) / static_cast<float>(gs - 1);
    const float half = static_cast<float>(gs - 1) * cs * 0.5f;
    const float cx = dvel[0] * m_Params.velBias;
    const float cz = dvel[2] * m_Params.velBias;
    // Half a cell of slack keeps cells on the rim of the speed circle, so the result can slightly
    // exceed vmax.
    const float limit = (vmax + cs / 2.0f) * (vmax + cs / 2.0f);

    float best = kLargestFloat;
    int ns = 0;
    for (int y = 0; y < gs; ++y)
    {
        for (int x = 0; x < gs; ++x)
        {
            const float vcand[3] = { cx + static_cast<float>(x) * cs - half, 0.0f, cz + static_cast<float>(y) * cs - half };
            if (vcand[0] * vcand[0] + vcand[2] * vcand[2] > limit)
                continue;
            const float penalty = scoreCandidate(vcand, cs, pos, rad, vel, dvel, goal, debug);
            ns++;
            // The strict comparison lets the first of equal candidates win. If no candidate passes
            // the limit, nvel keeps the zero from begin.
            if (penalty < best)
            {
                best = penalty;
                Copy(nvel, vcand);
            }
        }
    }
    return ns;
}

int dtAvoidanceSampler::sampleAdaptive(const float* pos, float rad, float vmax, const float* vel, const float* dvel, const float* goal, float* nvel, const dtAvoidanceParams* params, dtAvoidanceDebugData* debug)
{
    if (!begin(pos, vmax, dvel, nvel, params, debug))
        return 0;

    static const int kMaxPatternDivs = 32;
    static const int kMaxPatternRings = 4;
    float pattern[(1 + kMaxPatternDivs * kMaxPatternRings) * 2];
    // The clamps keep the pattern within its fixed buffer and the divisors at least 1.
    const int ndivs = Min(Max(static_cast<int>(m_Params.adaptiveDivs), 1), kMaxPatternDivs);
    const int nrings = Min(Max(static_cast<int>(m_Params.adaptiveRings), 1), kMaxPatternRings);
    const int depth = m_Params.adaptiveDepth;
    const float da = (1.0f / static_cast<float>(ndivs)) * kPi * 2.0f;
    const float dang = std::atan2(dvel[2], dvel[0]);

    int npat = 0;
    pattern[npat * 2 + 0] = 0.0f;
    pattern[npat * 2 + 1] = 0.0f;
    npat++;
    for (int j = 0; j < nrings; ++j)
    {
        const float r = static_cast<float>(nrings - j) / static_cast<float>(nrings);
        // The pattern is turned to the desired velocity, and odd rings shift by half a step so
        // that their points fall between those of their neighbours. With two rings the radii are 1
        // and 0.5.
        float a = dang + ((j & 1) ? 0.5f : 0.0f) * da;
        for (int i = 0; i < ndivs; ++i)
        {
            pattern[npat * 2 + 0] = std::cos(a) * r;
            pattern[npat * 2 + 1] = std::sin(a) * r;
            npat++;
            a += da;
        }
    }

    // The search begins around the biased desired velocity and narrows: vmax 2 with velBias 0.5
    // searches radii 1, 0.5, 0.25 and so on. A depth of 0 returns that starting centre unscored.
    float cr = vmax * (1.0f - m_Params.velBias);
    float res[3] = { dvel[0] * m_Params.velBias, 0.0f, dvel[2] * m_Params.velBias };
    const float limit = (vmax + 0.001f) * (vmax + 0.001f);
    int ns = 0;
    for (int k = 0; k < depth; ++k)
    {
        float best[3] = { 0.0f, 0.0f, 0.0f };
        float minPenalty = kLargestFloat;
        for (int i = 0; i < npat; ++i)
        {
            const float vcand[3] = { res[0] + pattern[i * 2 + 0] * cr, 0.0f, res[2] + pattern[i * 2 + 1] * cr };
            if (vcand[0] * vcand[0] + vcand[2] * vcand[2] > limit)
                continue;
            const float penalty = scoreCandidate(vcand, cr / 10.0f, pos, rad, vel, dvel, goal, debug);
            ns++;
            if (penalty < minPenalty)
            {
                minPenalty = penalty;
                Copy(best, vcand);
            }
        }
        // The winner becomes the next centre. The pattern's first point is the centre itself, so
        // the next, finer round scores it again and can keep it.
        Copy(res, best);
        cr *= 0.5f;
    }
    Copy(nvel, res);
    return ns;
}

dtAvoidanceSampler* allocAvoidanceSampler()
{
    // Built in memory from the library's allocator, so it must be released with
    // freeAvoidanceSampler, not with delete.
    void* mem = dtNavAlloc(sizeof(dtAvoidanceSampler));
    if (mem == nullptr)
        return nullptr;
    return new (mem) dtAvoidanceSampler;
}

void freeAvoidanceSampler(dtAvoidanceSampler* sampler)
{
    if (sampler == nullptr)
        return;
    // The destructor has to run first, since it frees the obstacle buffers that the sampler owns.
    sampler->~dtAvoidanceSampler();
    dtNavFree(sampler);
}
