// Halos: the manager's handles, the exact strip it writes for the current camera (fade near the
// camera, culling by depth and layer, the cap on the count), lights with halos, and a halo drawn by
// a camera frame on the headless device.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Halo.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Effects/EffectsTestSupport.h"

#include <gtest/gtest.h>

using effectstest::CapturedChunks;

namespace
{
// Additive vertex colour, brightest at the centre (texture coordinate (0.5, 0.5)) through the
// vertex colours alone.
const char kHaloShader[] =
    "Shader \"Hidden/Internal-Halo\" { SubShader { Pass { ZWrite Off ZTest Always Cull Off Blend One One "
    "BindChannels { Bind \"vertex\", vertex Bind \"color\", color } } } }";

// Read by the finder below, which is a plain function pointer and cannot reach the fixture's
// members.
Shader* gHaloShader = nullptr;
Object* FindHaloShader(int, const std::string& name)
{
    return name == "Internal-Halo.shader" ? gHaloShader : nullptr;
}

// Puts a halo manager in its slot on top of the base fixture. Tests make halos, call Draw and
// inspect the captured strip.
class HaloTest : public EffectsTest
{
protected:
    void SetUp() override
    {
        EffectsTest::SetUp();
        if (IsSkipped())
            return;
        // The shader and its finder come before the manager, so a lookup of the halo shader by
        // name finds it from the start.
        gHaloShader = MakeShader(kHaloShader);
        SetBuiltinResourceFinder(&FindHaloShader);
        halos = static_cast<HaloManager*>(Object::CreateByClassID(ClassID(HaloManager)));
        SetManagerSlot(ManagerContext::kHaloManager, halos);
        halos->CompleteLoad(0);
    }
    void TearDown() override
    {
        if (halos != nullptr)
        {
            // Halos and lights are destroyed while the manager is still in its slot, since they
            // hold handles into it.
            for (GameObject* gameObject : made)
                DestroyGameObjectHierarchy(*gameObject);
            // Emptied so the base TearDown does not destroy the same objects a second time.
            made.clear();
            SetManagerSlot(ManagerContext::kHaloManager, nullptr);
            DestroySingleObject(halos);
            // Comes before the base TearDown, which destroys the shader behind the halo material.
            ResetHaloMaterial();
            SetBuiltinResourceFinder(nullptr);
        }
        EffectsTest::TearDown();
    }
    Halo& MakeHalo(const Vector3f& position, float size)
    {
        Halo& halo = *Make({"Transform", "Halo"}, position).QueryComponent<Halo>();
        halo.SetSize(size);
        return halo;
    }
    // Renders the halos and returns the draw this caused, or null if there was none. A draw with
    // no vertices is still returned. The pointer leads into a growing vector, so it is good until
    // the next draw.
    const CapturedChunks::Draw* Draw(bool replacement = false)
    {
        const size_t before = device->chunks.draws.size();
        halos->Render(replacement);
        return device->chunks.draws.size() > before ? &device->chunks.draws.back() : nullptr;
    }
    HaloManager* halos = nullptr;
};

void ExpectNear(const Vector3f& actual, const Vector3f& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}
} // namespace

TEST_F(HaloTest, HandlesAscendAndSurviveRemovalOfOthers)
{
    Halo& first = MakeHalo(Vector3f(0, 0, 10), 1);
    Halo& second = MakeHalo(Vector3f(0, 0, 10), 1);
    Halo& third = MakeHalo(Vector3f(0, 0, 10), 1);
    EXPECT_EQ(first.GetHandle(), 1);
    EXPECT_EQ(second.GetHandle(), 2);
    EXPECT_EQ(third.GetHandle(), 3);
    first.SetEnabled(false);
    EXPECT_EQ(first.GetHandle(), 0);
    // Disabling removes the entry and closes the gap, yet the other handles stay as they were: a
    // handle is not an index.
    ASSERT_EQ(halos->GetEntries().size(), 2u);
    EXPECT_EQ(second.GetHandle(), 2);
    EXPECT_EQ(third.GetHandle(), 3);
    first.SetEnabled(true);
    // Enabling again gives a fresh number instead of the old 1, unlike flare handles, which are
    // reused.
    EXPECT_EQ(first.GetHandle(), 4);
    // Entries follow their transform.
    TransformOf(*third.GetGameObject()).SetPosition(Vector3f(1, 2, 3));
    // Index 1 is the third halo: the entries now carry the handles 2, 3 and 4.
    EXPECT_EQ(halos->GetEntries()[1].position, Vector3f(1, 2, 3));
    EXPECT_EQ(halos->GetEntries()[1].color, ColorRGBA32(128, 128, 128, 255));
}

TEST_F(HaloTest, AHaloAtOneAndAHalfRadiiIsAHalfBrightFan)
{
    // The distance of 7.5 is 1.5 times the size of 5, halfway between one radius, where a halo
    // vanishes, and two, where it has its full colour.
    Halo& halo = MakeHalo(Vector3f(1, 2, 7.5f), 5);
    halo.SetColor(ColorRGBA32(128, 255, 0, 255));
    const CapturedChunks::Draw* draw = Draw();
    ASSERT_NE(draw, nullptr);
    // 13 is bits 0, 2 and 3, the 24-byte layout that Position, Color and UV read.
    EXPECT_EQ(draw->channelMask, 13u);
    EXPECT_EQ(draw->mode, kDrawTriangleStrip);
    ASSERT_EQ(draw->vertexCount, 21u);
    // k = 128: every byte times 129/256.
    for (int i = 0; i < 21; ++i)
        EXPECT_EQ(CapturedChunks::Color(*draw, i), ColorRGBA32(64, 128, 0, 128)) << i;
    // The centre is pulled a third of the size towards the camera, to -7.5 + 1.665 = -5.835, while
    // the rim stays at the halo's depth.
    const Vector3f centre(1, 2, -7.5f + 0.333f * 5);
    // The strip keeps returning to the centre between rim points, and doubles it at both ends. The
    // rim uses the even vertices from 2 on and is back at its start at 18.
    for (int i : {0, 1, 3, 5, 19, 20})
    {
        ExpectNear(CapturedChunks::Position(*draw, i), centre, "centre");
        EXPECT_EQ(CapturedChunks::UV(*draw, i).x, 0.5f);
    }
    ExpectNear(CapturedChunks::Position(*draw, 2), Vector3f(-4, 2, -7.5f), "left");
    ExpectNear(CapturedChunks::Position(*draw, 4), Vector3f(-4, -3, -7.5f), "lower left");
    // A corner lies the full size away along both axes, 1 + 5 and 2 + 5, so the outline is a
    // square and not a circle.
    ExpectNear(CapturedChunks::Position(*draw, 12), Vector3f(6, 7, -7.5f), "upper right");
    EXPECT_EQ(CapturedChunks::UV(*draw, 12).x, 1.0f);
    EXPECT_EQ(CapturedChunks::UV(*draw, 12).y, 1.0f);
    ExpectNear(CapturedChunks::Position(*draw, 18), Vector3f(-4, 2, -7.5f), "back to the left");
    // Two radii and farther: the colour unchanged.
    TransformOf(*halo.GetGameObject()).SetPosition(Vector3f(0, 0, 10));
    draw = Draw();
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(CapturedChunks::Color(*draw, 0), ColorRGBA32(128, 255, 0, 255));
}

TEST_F(HaloTest, HalosTooCloseOutsideTheMaskOrUnderAReplacementShaderAreNotDrawn)
{
    Halo& close = MakeHalo(Vector3f(0, 0, 4.9f), 5);
    Halo& far = MakeHalo(Vector3f(0, 0, 20), 1);
    far.GetGameObject()->SetLayer(3);
    // The layer is kept in the manager's entry, so it is passed on by hand after SetLayer.
    far.UpdateHaloData();
    camera->SetCullingMask(~(1u << 3));
    const CapturedChunks::Draw* draw = Draw();
    ASSERT_NE(draw, nullptr);
    // One halo is nearer than its own size and the other is masked out, yet a draw is still
    // issued, with nothing in it.
    EXPECT_EQ(draw->vertexCount, 0u);
    camera->SetCullingMask(~0u);
    draw = Draw();
    ASSERT_NE(draw, nullptr);
    EXPECT_EQ(draw->vertexCount, 21u) << "only the far one";
    EXPECT_EQ(Draw(true), nullptr) << "a replacement shader draws no halos";
    (void)close;
}

TEST_F(HaloTest, Only3120HalosAreDrawn)
{
    // Runs one past the limit. The extra halo, added last, stands at x = 50 so it can be told from
    // the others at x = 0.
    for (int i = 0; i <= kMaxHalos; ++i)
    {
        const int handle = halos->AddHalo();
        halos->UpdateHalo(handle, Vector3f(i == kMaxHalos ? 50.0f : 0.0f, 0, 100), ColorRGBA32(255, 255, 255, 255), 1, 1);
    }
    const CapturedChunks::Draw* draw = Draw();
    ASSERT_NE(draw, nullptr);
    // With the limit at 3120 this is 65520 vertices, still within 16-bit indices; one more halo
    // would make 65541.
    ASSERT_EQ(draw->vertexCount, UInt32(kMaxHalos * 21));
    // Halos of size 1 at x = 0 reach no further than x = 1, while the extra one would start at 49.
    for (UInt32 i = 0; i < draw->vertexCount; ++i)
        ASSERT_LT(CapturedChunks::Position(*draw, int(i)).x, 40.0f);
}

TEST_F(HaloTest, ALightWithAHaloKeepsAnEntryWhileEnabled)
{
    GameObject& lightObject = Make({"Transform", "Light"}, Vector3f(0, 0, 30));
    Light& light = *lightObject.QueryComponent<Light>();
    light.SetColor(ColorRGBAf(1, 0.5f, 0, 1));
    light.SetRange(8);
    light.SetDrawHalo(true);
    // Handle 0 means no entry, as for a halo that is disabled.
    ASSERT_NE(light.GetHaloHandle(), 0);
    ASSERT_EQ(halos->GetEntries().size(), 1u);
    // Without render settings the strength is 0.5: colour x 0.5 x intensity, size 0.5 x range.
    const HaloManager::Entry& entry = halos->GetEntries()[0];
    // Half the range of 8.
    EXPECT_EQ(entry.size, 4.0f);
    EXPECT_EQ(entry.position, Vector3f(0, 0, 30));
    EXPECT_EQ(entry.color, ColorRGBA32(ColorRGBAf(0.5f, 0.25f, 0, 0.5f) * light.GetIntensity()));
    // Removes the entry, so the reference taken above must not be read from here on.
    light.SetEnabled(false);
    EXPECT_EQ(light.GetHaloHandle(), 0);
    EXPECT_TRUE(halos->GetEntries().empty());
}

// The real device draws here, so nothing is captured and the checks go by pixels instead of Draw.
class HaloPixelTest : public HaloTest
{
protected:
    bool CaptureChunks() const override { return false; }
};

TEST_F(HaloPixelTest, ACameraFrameDrawsTheHaloGlowingAtItsCentre)
{
    camera->SetClearFlags(2);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    // At 20 units a halo of size 3 is well past two radii, so its colour is not faded. With a 60
    // degree view it reaches about 3 / 11.55 * 32 = 8 pixels from the middle, far from the corners
    // checked below.
    MakeHalo(Vector3f(0, 0, 20), 3).SetColor(ColorRGBA32(255, 200, 0, 255));
    const std::vector<unsigned char> pixels = RenderFrame("halo");
    EXPECT_GT(At(pixels, 32, 32)[0], 200);
    EXPECT_GT(At(pixels, 32, 32)[1], 150);
    EXPECT_EQ(At(pixels, 2, 2)[0], 0);
    EXPECT_EQ(At(pixels, 61, 61)[0], 0);
}
