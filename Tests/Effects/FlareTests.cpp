// Lens flares: the flare manager's handles, per-camera fades driven by the view and a Bullet ray
// through the physics world (time from the time manager at 50 frames a second), the quads of a
// flare's elements and the atlas cells of the texture layouts.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/DynamicsModule.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Effects/EffectsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using effectstest::CapturedChunks;

namespace
{
// Assigned during static initialisation, so the hook is in place before the first SetUp registers
// classes. The constant exists to make the lambda run.
const bool kPhysicsRegistered = [] {
    effectstest::gExtraClasses = &RegisterDynamicsClasses;
    return true;
}();

const char kFlareShader[] =
    "Shader \"Hidden/Internal-Flare\" { SubShader { Pass { ZWrite Off ZTest Always Cull Off Blend One One "
    "BindChannels { Bind \"vertex\", vertex Bind \"color\", color Bind \"texcoord\", texcoord } "
    "SetTexture [_FlareTexture] { combine primary * texture } } } }";

// The finder is a plain function pointer and cannot capture the fixture, so the shader reaches it
// through this global. It is set anew for each test and belongs to the fixture's object list.
Shader* gFlareShader = nullptr;
Object* FindFlareShader(int, const std::string& name)
{
    return name == "Internal-Flare.shader" ? gFlareShader : nullptr;
}

// Adds physics, a one-texture flare and a camera with a flare layer to the base fixture. Tests
// move time with Frames and read the fade of a source with Brightness.
class FlareTest : public EffectsTest
{
protected:
    void SetUp() override
    {
        EffectsTest::SetUp();
        if (IsSkipped())
            return;
        ASSERT_TRUE(kPhysicsRegistered);
        gFlareShader = MakeShader(kFlareShader);
        // The shader has to exist before the finder is installed, as the finder hands out whatever
        // the global holds at that moment.
        SetBuiltinResourceFinder(&FindFlareShader);
        physics = static_cast<PhysicsManager*>(Object::CreateByClassID(ClassID(PhysicsManager)));
        SetManagerSlot(ManagerContext::kPhysicsManager, physics);
        physics->CompleteLoad(0);
        texture = static_cast<Texture2D*>(Object::CreateByClassID(ClassID(Texture2D)));
        objects.push_back(texture);
        texture->Reset();
        texture->InitTexture(64, 32, kTexFormatRGBA32, 0, 1);
        flare = static_cast<Flare*>(Object::CreateByClassID(ClassID(Flare)));
        objects.push_back(flare);
        flare->Reset();
        flare->SetTexture(texture);
        flare->SetUseFog(false);
        viewer = &MakeFlareCamera(Vector3f(0, 0, 0));
        // Replaces the fixture's own camera, which has no flare layer, as the current one.
        manager->SetCurrentCamera(viewer);
    }
    void TearDown() override
    {
        // Physics is still null when the test was skipped, and then there is nothing of this
        // fixture to undo.
        if (physics != nullptr)
        {
            // Colliders and flare sources go while the physics manager is still in its slot; the
            // base class would destroy them too late for that.
            for (GameObject* gameObject : made)
                DestroyGameObjectHierarchy(*gameObject);
            // The base TearDown walks the same list, so leaving the pointers in would destroy each
            // object twice.
            made.clear();
            SetManagerSlot(ManagerContext::kPhysicsManager, nullptr);
            DestroySingleObject(physics);
            // Flare entries must not carry over to the next test, where the first source is
            // expected to get handle 0.
            ResetFlareManager();
            SetBuiltinResourceFinder(nullptr);
        }
        EffectsTest::TearDown();
    }
    Camera& MakeFlareCamera(const Vector3f& position)
    {
        return *Make({"Transform", "Camera", "FlareLayer"}, position).QueryComponent<Camera>();
    }
    LensFlare& MakeSource(const Vector3f& position)
    {
        LensFlare& source = *Make({"Transform", "LensFlare"}, position).QueryComponent<LensFlare>();
        source.SetFlare(flare);
        return source;
    }
    GameObject& MakeBlocker(const Vector3f& position, int layer)
    {
        GameObject& blocker = Make({"Transform", "BoxCollider"}, position);
        blocker.SetLayer(layer);
        TransformOf(blocker).SetLocalScale(Vector3f(4, 4, 0.5f));
        return blocker;
    }
    // Frames rendered by the viewer (time first, then the flares).
    void Frames(int count, Camera* camera = nullptr)
    {
        for (int i = 0; i < count; ++i)
        {
            // Time moves before the flares are rendered, so each pass sees a step of 1/50 s: 3 *
            // 0.02 = 0.06 of fade-in or 1.5 * 0.02 = 0.03 of fade-out.
            NextFrame();
            manager->SetCurrentCamera(camera != nullptr ? camera : viewer);
            GetFlareManager().RenderFlares();
        }
        // Puts the viewer back, so a run with another camera does not leak into the checks that
        // follow.
        manager->SetCurrentCamera(viewer);
    }
    // Gives -1 when the camera has no brightness list, which keeps that case apart from a flare
    // faded to 0. The source must hold a handle, because it is used as the index and -1 would fall
    // far outside the list.
    float Brightness(const LensFlare& source, const Camera* camera = nullptr)
    {
        const std::vector<float>* values = GetFlareManager().GetBrightness(camera != nullptr ? *camera : *viewer);
        return values != nullptr ? (*values)[size_t(source.GetHandle())] : -1.0f;
    }

    PhysicsManager* physics = nullptr;
    Texture2D* texture = nullptr;
    Flare* flare = nullptr;
    Camera* viewer = nullptr;
};
} // namespace

TEST_F(FlareTest, FreedHandlesAreReusedWithBrightnessZeroForEveryCamera)
{
    LensFlare& a = MakeSource(Vector3f(0, 0, 10));
    LensFlare& b = MakeSource(Vector3f(1, 0, 10));
    EXPECT_EQ(a.GetHandle(), 0);
    EXPECT_EQ(b.GetHandle(), 1);
    Camera& other = MakeFlareCamera(Vector3f(0, 0, 0));
    // Both cameras fade the source in first, so a brightness left behind in either list would show
    // up once the handle is reused.
    Frames(5);
    Frames(5, &other);
    EXPECT_GT(Brightness(a), 0.0f);
    EXPECT_GT(Brightness(a, &other), 0.0f);
    a.SetEnabled(false);
    EXPECT_EQ(a.GetHandle(), -1);
    LensFlare& c = MakeSource(Vector3f(0, 1, 10));
    EXPECT_EQ(c.GetHandle(), 0) << "the first freed entry";
    // No frame has run since the handle was reused, so this is the value the new entry starts
    // with.
    EXPECT_EQ(Brightness(c), 0.0f);
    EXPECT_EQ(Brightness(c, &other), 0.0f);
    // Three sources were made, yet there are two entries: the freed one was taken again instead of
    // a third being added.
    EXPECT_EQ(GetFlareManager().GetEntries().size(), 2u);
}

TEST_F(FlareTest, ABlockerFadesTheFlareOutAndBackUnlessItsLayerIsIgnored)
{
    LensFlare& source = MakeSource(Vector3f(0, 0, 10));
    // 17 frames of 0.06 reach 1.02, held at 1; 16 frames would stop at 0.96.
    Frames(17);
    EXPECT_FLOAT_EQ(Brightness(source), 1.0f) << "fade-in 3 per second";
    // A collider on layer 1 (ignored by default): the ray passes through it.
    GameObject& ignored = MakeBlocker(Vector3f(0, 0, 5), 1);
    Frames(5);
    EXPECT_FLOAT_EQ(Brightness(source), 1.0f);
    DestroyGameObjectHierarchy(ignored);
    // The object is already destroyed, so its pointer has to leave the list before TearDown goes
    // through it.
    made.erase(std::find(made.begin(), made.end(), &ignored));
    // On layer 0 it hides the source: 1.5 per second out (0.03 a frame) ...
    GameObject& blocker = MakeBlocker(Vector3f(0, 0, 5), 0);
    Frames(10);
    // Ten frames take 10 * 0.03 = 0.3 off the full brightness.
    EXPECT_NEAR(Brightness(source), 0.7f, 1e-4f);
    // Another 30 frames would take 0.9 off the remaining 0.7, so the fade has to stop at exactly
    // 0.
    Frames(30);
    EXPECT_EQ(Brightness(source), 0.0f) << "gone after 1/1.5 s";
    // ... and 3 per second back in.
    TransformOf(blocker).SetPosition(Vector3f(20, 0, 5));
    Frames(10);
    // Ten frames back in from 0 give 10 * 0.06 = 0.6.
    EXPECT_NEAR(Brightness(source), 0.6f, 1e-4f);
}

TEST_F(FlareTest, TheViewEdgeAndTheFarPlaneHideTheSourceAndCamerasFadeApart)
{
    viewer->SetOrthographic(true);
    viewer->SetOrthographicSize(5);
    viewer->SetAspect(1);
    // With half height 5 and aspect 1 the view runs from x = -5 to 5, so this source sits right on
    // the edge and the next one just within it.
    LensFlare& edge = MakeSource(Vector3f(5, 0, 10));
    LensFlare& inside = MakeSource(Vector3f(4.9f, 0, 10));
    LensFlare& far = MakeSource(Vector3f(0, 0, viewer->GetFar() + 10));
    Camera& other = MakeFlareCamera(Vector3f(0, 0, 0));
    Frames(3);
    EXPECT_EQ(Brightness(edge), 0.0f) << "x = 1 is outside";
    EXPECT_GT(Brightness(inside), 0.0f);
    EXPECT_EQ(Brightness(far), 0.0f) << "beyond the far plane";
    // The expected value is 0 and not -1: the second camera already has a list, but none of the
    // frames was rendered through it.
    EXPECT_EQ(Brightness(inside, &other), 0.0f) << "the other camera did not render";
}

TEST_F(FlareTest, AnElementAtPositionOneIsDrawnAtTheViewCentre)
{
    FlareElement& element = flare->GetElements()[0];
    element.m_Position = 1.0f;
    element.m_UseLightColor = false;
    element.m_Color = ColorRGBAf(1, 1, 1, 1);
    element.m_Zoom = false;
    // A copy, not a reference: push_back may move the elements and leave `element` dangling, so it
    // is not used after that.
    FlareElement second = element;
    second.m_Position = 0.0f;
    flare->GetElements().push_back(second);
    LensFlare& source = MakeSource(Vector3f(2, 1, 10));
    // Full brightness is needed for the colour check at the end, where white has to arrive as 255
    // in each byte.
    Frames(17);
    ASSERT_FLOAT_EQ(Brightness(source), 1.0f);
    const CapturedChunks::Draw& draw = device->chunks.draws.back();
    // Two elements of four corners share one draw, in element order: vertices 0 to 3 belong to
    // position 1 and 4 to 7 to position 0.
    ASSERT_EQ(draw.vertexCount, 8u);
    EXPECT_EQ(draw.mode, kDrawQuads);
    Vector3f centre(0, 0, 0), onSource(0, 0, 0);
    // The mean of a quad's four corners is its centre, so each corner adds a quarter.
    for (int i = 0; i < 4; ++i)
    {
        centre = centre + CapturedChunks::Position(draw, i) * 0.25f;
        onSource = onSource + CapturedChunks::Position(draw, 4 + i) * 0.25f;
    }
    EXPECT_NEAR(centre.x, 0.0f, 1e-4f);
    EXPECT_NEAR(centre.y, 0.0f, 1e-4f);
    // Positions are in view space, which looks down -z, so a source at world z = 10 comes out at
    // -10.
    EXPECT_NEAR(centre.z, -10.0f, 1e-4f);
    EXPECT_NEAR(onSource.x, 2.0f, 1e-4f);
    EXPECT_NEAR(onSource.y, 1.0f, 1e-4f);
    // Half size 0.5 x depth x 0.01 (negative in front of the camera).
    EXPECT_NEAR(CapturedChunks::Position(draw, 0).x - centre.x, 0.05f, 1e-4f);
    EXPECT_EQ(CapturedChunks::Color(draw, 0), ColorRGBA32(255, 255, 255, 255));
}

TEST(FlareAtlas, TheLayoutsCutTheTextureIntoCells)
{
    // One cell to look up and the texture rectangle expected for it. In layout 5 image 5 is one
    // row up and one column in on a grid of four by four, hence 0.25 to 0.5 both ways.
    struct Case { int layout; UInt32 image; float uMin, uMax, vMin, vMax; };
    const Case cases[] = {
        {0, 0, 0, 1, 0, 0.5f},     {0, 1, 0, 0.5f, 0.5f, 0.75f},      {0, 4, 0.5f, 1, 0.75f, 1},
        {1, 0, 0, 1, 0, 0.5f},     {1, 2, 0, 0.5f, 0.75f, 1},         {1, 4, 0.75f, 1, 0.5f, 0.625f},
        {3, 3, 0.5f, 1, 0.5f, 1},  {5, 5, 0.25f, 0.5f, 0.25f, 0.5f},
    };
    for (const Case& c : cases)
    {
        float uMin, uMax, vMin, vMax;
        Flare::GetImageCell(c.layout, c.image, Vector2f(0, 0), uMin, uMax, vMin, vMax);
        EXPECT_FLOAT_EQ(uMin, c.uMin) << c.layout << " " << c.image;
        EXPECT_FLOAT_EQ(uMax, c.uMax) << c.layout << " " << c.image;
        EXPECT_FLOAT_EQ(vMin, c.vMin) << c.layout << " " << c.image;
        EXPECT_FLOAT_EQ(vMax, c.vMax) << c.layout << " " << c.image;
    }
    // The half texel insets every cell.
    float uMin, uMax, vMin, vMax;
    // The inset moves each side inwards: u runs from 0.01 to 1 - 0.01 = 0.99, and v from 0.02 to
    // 0.5 - 0.02 = 0.48.
    Flare::GetImageCell(0, 0, Vector2f(0.01f, 0.02f), uMin, uMax, vMin, vMax);
    EXPECT_FLOAT_EQ(uMin, 0.01f);
    EXPECT_FLOAT_EQ(uMax, 0.99f);
    EXPECT_FLOAT_EQ(vMin, 0.02f);
    EXPECT_FLOAT_EQ(vMax, 0.48f);
}

TEST_F(FlareTest, ACameraWithAnEnabledFlareLayerDrawsFlaresAfterItsScene)
{
    LensFlare& source = MakeSource(Vector3f(0, 0, 10));
    const auto renderedFlareQuads = [&] {
        // Captured draws pile up over the whole test, so only those after this index belong to the
        // new frame.
        const size_t before = device->chunks.draws.size();
        NextFrame();
        manager->UpdateAllRenderers();
        manager->RenderCameras();
        size_t quads = 0;
        for (size_t i = before; i < device->chunks.draws.size(); ++i)
            quads += device->chunks.draws[i].mode == kDrawQuads && device->chunks.draws[i].vertexCount == 4 ? 1 : 0;
        return quads;
    };
    // The first frame merely starts the fade-in from 0, so its count is dropped; the flare is
    // counted from the second frame on.
    renderedFlareQuads();
    EXPECT_GT(Brightness(source), 0.0f);
    EXPECT_EQ(renderedFlareQuads(), 1u) << "the viewer's flare; the fixture's camera has no flare layer";
    viewer->GetGameObject()->QueryComponent<FlareLayer>()->SetEnabled(false);
    EXPECT_EQ(renderedFlareQuads(), 0u);
}
