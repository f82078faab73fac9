// Wind zones over a box (directional and spherical, pulse, falloff, the zone list) and the terrain
// noise.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/PerlinNoise.h"
#include "Runtime/Particles/WindZone.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/BaseClasses/ObjectModelTestSupport.h"
#include "Tests/Terrain/TerrainTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using objectmodeltest::MakeGameObject;
using objectmodeltest::TransformOf;
using terraintest::TerrainTest;

namespace
{
class WindTest : public TerrainTest
{
protected:
    // Position and mode are set before Activate, which puts the zone on the WindManager's list.
    // Zones are therefore listed in the order of the NewZone calls.
    WindZone* NewZone(const Vector3f& position, int mode)
    {
        GameObject* gameObject = MakeGameObject("Wind");
        m_Objects.push_back(gameObject->GetInstanceID());
        WindZone* zone = static_cast<WindZone*>(AddComponent(*gameObject, ClassID(WindZone)));
        TransformOf(*gameObject).SetPosition(position);
        zone->SetMode(mode);
        gameObject->Activate();
        return zone;
    }
};

// x, y and z are the direction times the strength, and w is the strength alone, so w can be
// non-zero where the direction vanishes.
void ExpectWind(const Vector4f& actual, const Vector4f& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-5f) << what;
    EXPECT_NEAR(actual.w, expected.w, 1e-5f) << what;
}

const AABB kOriginBox(Vector3f(0, 0, 0), Vector3f(0.5f, 0.5f, 0.5f));

TEST_F(WindTest, DefaultDirectionalZoneAtTimeZero)
{
    ExpectWind(WindManager::GetInstance().ComputeWindForce(kOriginBox), Vector4f(0, 0, 0, 0), "no zones");
    WindZone* zone = NewZone(Vector3f(3, 4, 5), WindZone::kDirectional);
    // At time 0 and x 0 all three cosines of the pulse are 1, which gives their sum of 3. The
    // position of a directional zone plays no part, so (3, 4, 5) changes nothing.
    const float pulse = 0.5f * 3 * 0.333f + 1;
    EXPECT_FLOAT_EQ(pulse, 1.4995f);
    ExpectWind(zone->ComputeWindForce(kOriginBox, 0), Vector4f(0, 0, pulse, pulse), "facing +Z");
    // Turned to face +X, pulsing at another phase 10 units along x.
    TransformOf(*zone->GetGameObject()).SetLocalEulerAngles(Vector3f(0, 90, 0));
    const AABB away(Vector3f(10, 0, 0), Vector3f(1, 1, 1));
    // The phase grows by 0.1 per unit along x, so a box centred at 10 gives 1. The pulse is then
    // about 1.411 instead of 1.4995.
    const float phase = 1.0f;
    const float moved = 0.5f * (std::cos(phase) + std::cos(0.375f * phase) + std::cos(0.05f * phase)) * 0.333f + 1;
    ExpectWind(zone->ComputeWindForce(away, 0), Vector4f(moved, 0, 0, moved), "facing +X");
}

TEST_F(WindTest, SphericalZoneFallsOffToItsRadius)
{
    WindZone* zone = NewZone(Vector3f(0, 0, 0), WindZone::kSpherical);
    // Without the pulse the strength is exactly 1, so the numbers below show the falloff alone: 1
    // - d * d / (r * r), with a radius of 20.
    zone->SetWindPulseMagnitude(0);
    const struct
    {
        const char* what;
        AABB box;
        Vector4f wind;
    } cases[] = {
        // Nearest point 20 away: nothing; 10 away: 1 - 100 / 400.
        {"at the radius", AABB(Vector3f(21, 0, 0), Vector3f(1, 1, 1)), Vector4f(0, 0, 0, 0)},
        {"beyond", AABB(Vector3f(0, 0, -40), Vector3f(1, 1, 1)), Vector4f(0, 0, 0, 0)},
        {"halfway", AABB(Vector3f(11, 0, 0), Vector3f(1, 0, 1)), Vector4f(0.75f, 0, 0, 0.75f)},
        // Aimed at the point halfway up the box: (0, 1, 0) above a box of extent 2 at the origin.
        {"containing the zone", AABB(Vector3f(0, 0, 0), Vector3f(2, 2, 2)), Vector4f(0, 1, 0, 1)},
        {"zone halfway up the box", AABB(Vector3f(0, -1, 0), Vector3f(2, 2, 2)), Vector4f(0, 0, 0, 1)},
    };
    for (const auto& c : cases)
        ExpectWind(zone->ComputeWindForce(c.box, 0), c.wind, c.what);

    // The box contains the zone, so distance and radius are both 0 and the falloff would be 0 / 0.
    // The result has to be no wind and not a NaN.
    zone->SetRadius(0);
    ExpectWind(zone->ComputeWindForce(AABB(Vector3f(0, 0, 0), Vector3f(2, 2, 2)), 0), Vector4f(0, 0, 0, 0), "radius 0");
}

TEST_F(WindTest, ZonesAddUpAndDisabledOnesDropOut)
{
    WindZone* first = NewZone(Vector3f(0, 0, 0), WindZone::kDirectional);
    WindZone* second = NewZone(Vector3f(0, 0, 0), WindZone::kDirectional);
    // Both zones face +Z and see the same box, so their vectors and strengths simply add.
    const float pulse = 1.4995f;
    WindManager& manager = WindManager::GetInstance();
    ExpectWind(manager.ComputeWindForce(kOriginBox), Vector4f(0, 0, 2 * pulse, 2 * pulse), "two zones");
    EXPECT_EQ(manager.GetZones(), (std::vector<WindZone*>{first, second}));
    first->SetEnabled(false);
    ExpectWind(manager.ComputeWindForce(kOriginBox), Vector4f(0, 0, pulse, pulse), "one disabled");
    // Entering again puts a zone at the end.
    first->SetEnabled(true);
    EXPECT_EQ(manager.GetZones(), (std::vector<WindZone*>{second, first}));
    // Deactivating the object takes its zone off the list just as disabling the zone does.
    second->GetGameObject()->Deactivate(0);
    EXPECT_EQ(manager.GetZones(), (std::vector<WindZone*>{first}));
}

TEST(TerrainNoise, ZeroAtIntegersMirroredAndPeriodic)
{
    // Steps from -3 to 298, so negative coordinates and ones past the period of 256 are both
    // covered. At whole coordinates the noise is exactly 0, hence no tolerance.
    for (int x = -3; x <= 300; x += 7)
        EXPECT_EQ(PerlinNoise::Noise(float(x), float(x / 2)), 0.0f) << x;
    const float points[][2] = {{0.3f, 0.7f}, {12.25f, 3.5f}, {100.1f, 7.9f}};
    for (const auto& p : points)
    {
        const float n = PerlinNoise::Noise(p[0], p[1]);
        EXPECT_NE(n, 0.0f);
        EXPECT_EQ(PerlinNoise::Noise(-p[0], p[1]), n);
        EXPECT_EQ(PerlinNoise::Noise(p[0], -p[1]), n);
        // Mirroring is exact, but adding 256 costs a float some of its low fraction bits: 100.1 +
        // 256 is rounded more coarsely than 100.1, so the period needs a tolerance.
        EXPECT_NEAR(PerlinNoise::Noise(p[0] + 256, p[1]), n, 2e-4f);
        EXPECT_NEAR(PerlinNoise::Noise(p[0], p[1] + 256), n, 2e-4f);
    }
}
} // namespace
