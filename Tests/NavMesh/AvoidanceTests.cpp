// The velocity sampler on its own: a circle or a wall next to an agent at the origin.

#include "Runtime/NavMesh/Tiles/AvoidanceSampler.h"
#include "Tests/NavMesh/NavTestSupport.h"

#include <cmath>

namespace
{
// Value-initialising zeroes gridSize, so a test that calls sampleGrid has to set it first. The
// depth is the number of adaptive passes allowed; 0 leaves the sampler without a single one.
dtAvoidanceParams DefaultParams(uint8_t depth = 3)
{
    dtAvoidanceParams p = {};
    p.velBias = 0.7f;
    p.weightDesVel = 0.2f;
    p.weightCurVel = 0.1f;
    p.weightSide = 0.8f;
    p.weightToi = 1.0f;
    p.horizTime = 2.0f;
    p.adaptiveDivs = 7;
    p.adaptiveRings = 3;
    p.adaptiveDepth = depth;
    return p;
}

class AvoidanceTest : public NavMeshTest
{
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the sampler lives within its
        // lifetime. A fatal failure in SetUp makes gtest skip the test body but still run
        // TearDown.
        NavMeshTest::SetUp();
        sampler = allocAvoidanceSampler();
        ASSERT_NE(sampler, nullptr);
        ASSERT_TRUE(sampler->init(8, 8));
    }
    void TearDown() override
    {
        freeAvoidanceSampler(sampler);
        NavMeshTest::TearDown();
    }

    dtAvoidanceSampler* sampler = nullptr;
    const float pos[3] = { 0, 0, 0 };
    const float zero[3] = { 0, 0, 0 };
};

TEST_F(AvoidanceTest, NothingToAvoidKeepsTheDesiredVelocityWithoutSampling)
{
    const float dvel[3] = { 1.5f, 0.25f, -0.5f };
    const float vel[3] = { 0.3f, 0, 0 };
    float nvel[3] = { 9, 9, 9 };
    const dtAvoidanceParams params = DefaultParams();
    // With no obstacle added, the result is dvel itself and not velBias times dvel, so the three
    // components are compared exactly. The 9s put into nvel beforehand show that each one was
    // really written, y included.
    EXPECT_EQ(sampler->sampleAdaptive(pos, 0.5f, 2.0f, vel, dvel, dvel, nvel, &params), 0);
    EXPECT_EQ(nvel[0], dvel[0]);
    EXPECT_EQ(nvel[1], dvel[1]);
    EXPECT_EQ(nvel[2], dvel[2]);
    dtAvoidanceParams grid = params;
    grid.gridSize = 9;
    EXPECT_EQ(sampler->sampleGrid(pos, 0.5f, 2.0f, vel, dvel, dvel, nvel, &grid), 0);
    EXPECT_EQ(nvel[0], dvel[0]);
}

TEST_F(AvoidanceTest, ZeroSpeedAndZeroDepthAgainstACircle)
{
    const float circle[3] = { 2, 0, 0 };
    const float dvel[3] = { 1, 0, 0.5f };
    sampler->addCircle(circle, 0.5f, 0.5f, zero, zero);

    struct Case
    {
        const char* name;
        float vmax;
        uint8_t depth;
        float expected[3];
        // When false, the sampler must return 0 and give the expected vector: velBias 0.7 times
        // dvel (1, 0, 0.5) is (0.7, 0, 0.35). When true, expected is not read, because only the
        // sample count and the speed are bounded.
        bool samples;
    } cases[] = {
        { "desired speed 0", 0.0f, 3, { 0, 0, 0 }, false },
        { "depth 0: the biased desired velocity", 2.0f, 0, { 0.7f, 0, 0.35f }, false },
        { "depth 3 samples", 2.0f, 3, { 0, 0, 0 }, true },
    };
    for (const Case& c : cases)
    {
        const dtAvoidanceParams params = DefaultParams(c.depth);
        float nvel[3] = { 9, 9, 9 };
        const int n = sampler->sampleAdaptive(pos, 0.5f, c.vmax, zero, dvel, dvel, nvel, &params);
        if (!c.samples)
        {
            EXPECT_EQ(n, 0) << c.name;
            EXPECT_FLOAT_EQ(nvel[0], c.expected[0]) << c.name;
            EXPECT_FLOAT_EQ(nvel[1], c.expected[1]) << c.name;
            EXPECT_FLOAT_EQ(nvel[2], c.expected[2]) << c.name;
        }
        else
        {
            // 1 + 7 x 3 pattern points per pass, all within reach of the biased centre.
            EXPECT_GT(n, 0) << c.name;
            EXPECT_LE(n, 3 * 22) << c.name;
            // Squared xz speed against vmax 2, with 0.001 of slack for rounding.
            EXPECT_LE(nvel[0] * nvel[0] + nvel[2] * nvel[2], 2.001f * 2.001f) << c.name;
        }
    }
}

TEST_F(AvoidanceTest, AnOverlappingCircleGivesHalfItsExitTime)
{
    // The circle sits on the agent: the exit time of a candidate of speed 1 is the sum of radii.
    sampler->addCircle(pos, 0.5f, 1.0f, zero, zero);
    const dtAvoidanceParams params = DefaultParams();
    // This test scores one candidate directly instead of sampling, so it runs prepare and
    // setParams itself, after the obstacle is added and before the score.
    sampler->prepare(pos, zero);
    sampler->setParams(params, 2.0f);
    dtAvoidanceDebugData debug;
    ASSERT_TRUE(debug.init(4));
    const float cand[3] = { 1, 0, 0 };
    sampler->scoreCandidate(cand, 0.1f, pos, 0.5f, zero, zero, zero, &debug);
    ASSERT_EQ(debug.count(), 1);
    const float tmin = 0.5f; // exit at 1.0 s, halved
    // The impact time is taken as a share of the horizon: 0.5 / 2 = 0.25, so the penalty is 1 /
    // 0.35, about 2.86. The 0.1 in the divisor keeps it finite when the impact time is 0.
    EXPECT_FLOAT_EQ(debug.toiPenalty(0), 1.0f / (0.1f + tmin / params.horizTime));
}

TEST_F(AvoidanceTest, ATouchedWallBlocksOnlyCandidatesPointingIntoIt)
{
    // A wall along x through the agent; its normal (-(dz), 0, dx) is +z.
    const float a[3] = { -5, 0, 0 };
    const float b[3] = { 5, 0, 0 };
    sampler->addSegment(a, b);
    const dtAvoidanceParams params = DefaultParams();
    sampler->prepare(pos, zero);
    ASSERT_EQ(sampler->segment(0)->touch, 1);
    sampler->setParams(params, 2.0f);
    dtAvoidanceDebugData debug;
    ASSERT_TRUE(debug.init(8));

    struct Case
    {
        float vz;
        bool blocked;
    } cases[] = { { 1.0f, true }, { -1.0f, false }, { 0.0f, true } };
    // Only a candidate moving against the normal gets through. With vz 0 it merely slides along
    // the wall, and that counts as blocked too.
    for (const Case& c : cases)
    {
        // Empties the sample list, so that index 0 below is this case's sample and not the first
        // one's.
        debug.reset();
        const float cand[3] = { 0.5f, 0, c.vz };
        sampler->scoreCandidate(cand, 0.1f, pos, 0.5f, zero, zero, zero, &debug);
        // Blocked means an impact time of 0 and a penalty of 1 / 0.1 = 10. A free candidate gets
        // the whole horizon, 2 / 2 = 1, and so 1 / 1.1, about 0.91.
        const float expected = c.blocked ? 1.0f / 0.1f : 1.0f / (0.1f + 1.0f);
        EXPECT_FLOAT_EQ(debug.toiPenalty(0), expected) << "vz " << c.vz;
    }
}

TEST_F(AvoidanceTest, AWallAheadIsHitAtTwiceTheRayParameter)
{
    const float a[3] = { 1, 0, -5 };
    const float b[3] = { 1, 0, 5 };
    sampler->addSegment(a, b);
    const dtAvoidanceParams params = DefaultParams();
    sampler->prepare(pos, zero);
    sampler->setParams(params, 4.0f);
    dtAvoidanceDebugData debug;
    ASSERT_TRUE(debug.init(2));
    const float cand[3] = { 4, 0, 0 }; // reaches the wall at a quarter of the ray
    sampler->scoreCandidate(cand, 0.1f, pos, 0.5f, zero, zero, zero, &debug);
    // The ray parameter 1 / 4 is doubled to 0.5, and 0.5 / 2 again gives 1 / 0.35. The agent's
    // radius of 0.5 does not shorten the distance to the wall.
    EXPECT_FLOAT_EQ(debug.toiPenalty(0), 1.0f / (0.1f + 0.5f / params.horizTime));
}

TEST_F(AvoidanceTest, AHeadOnCircleIsPassedOnOneSide)
{
    const float circle[3] = { 1.5f, 0, 0 };
    const float cvel[3] = { -1, 0, 0 };
    const float dvel[3] = { 1, 0, 0 };
    sampler->addCircle(circle, 0.5f, 0.5f, cvel, cvel);
    // Both samplers meet the same circle, which is added once before the loop and stays in place
    // between the calls.
    for (bool grid : { false, true })
    {
        dtAvoidanceParams params = DefaultParams();
        params.gridSize = grid ? 33 : 0;
        float nvel[3];
        const int n = grid ? sampler->sampleGrid(pos, 0.5f, 1.0f, dvel, dvel, dvel, nvel, &params)
                           : sampler->sampleAdaptive(pos, 0.5f, 1.0f, dvel, dvel, dvel, nvel, &params);
        EXPECT_GT(n, 0);
        // The scene is symmetric about the x axis, so either side is a right answer and only the
        // size of the sideways part counts.
        EXPECT_GT(std::fabs(nvel[2]), 0.05f) << (grid ? "grid" : "adaptive");
        EXPECT_LE(nvel[0] * nvel[0] + nvel[2] * nvel[2], 1.1f * 1.1f);
    }
}

TEST_F(AvoidanceTest, DebugSamplesNormaliseToTheUnitRange)
{
    dtAvoidanceDebugData debug;
    ASSERT_TRUE(debug.init(3));
    const float v[3] = { 0, 0, 0 };
    debug.addSample(v, 1, 2.0f, 5, 1, 0, 3);
    debug.addSample(v, 1, 4.0f, 5, 1, 0, 3.0005f);
    debug.addSample(v, 1, 3.0f, 5, 1, 0, 3);
    debug.addSample(v, 1, 9.0f, 5, 1, 0, 3); // no room
    ASSERT_EQ(debug.count(), 3);
    // Each kind of penalty is mapped on its own by (value - min) / (max - min): 2, 4 and 3 become
    // 0, 1 and 0.5. Had the refused 9 been kept, the 4 would come out as 2 / 7. Equal values, such
    // as the three 5s, must give 0 and not a division by zero.
    debug.normalizeSamples();
    EXPECT_FLOAT_EQ(debug.penalty(0), 0.0f);
    EXPECT_FLOAT_EQ(debug.penalty(1), 1.0f);
    EXPECT_FLOAT_EQ(debug.penalty(2), 0.5f);
    // A range of at most 0.001 is not stretched.
    EXPECT_NEAR(debug.toiPenalty(1), 0.0005f, 1e-5f);
    EXPECT_FLOAT_EQ(debug.desVelPenalty(0), 0.0f);
}
}
