// Projectors: the corrected frustum values, the queue they join, which renderers they draw again
// (layers, shaders that ignore projectors, the camera's mask, replacement shaders), and a blob
// shadow darkening the ground beneath it on the headless device.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Projector.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Misc/LineRenderer.h"
#include "Runtime/Filters/Renderer/MeshFilter.h"
#include "Runtime/Filters/Renderer/MeshRenderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Effects/EffectsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// Tests projectors at two levels: by counting the draws they issue, and by reading the pixels of a
// rendered frame. The small shaders below differ in queue, tags and blending, and these
// differences decide what each test expects. ProjectorTest builds orthographic projectors and
// lines and counts captured chunks around a direct Render call. ProjectorPixelTest derives from
// it, turns the capture off and adds quads, so that whole frames can be rendered and single pixels
// compared. Projectors have to be enabled again after their material is set, which MakeProjector
// takes care of.
const char kProjectedShader[] =
    "Shader \"Test/Projected\" { SubShader { Tags { \"Queue\" = \"Transparent\" } Pass { ZWrite Off Cull Off Blend DstColor Zero "
    "SetTexture [_Dummy] { constantColor (0.25, 0.25, 0.25, 1) combine constant } } } }";
const char kOpaqueQueueShader[] =
    "Shader \"Test/OpaqueQueue\" { SubShader { Tags { \"Queue\" = \"Geometry\" } Pass { SetTexture [_Dummy] { constantColor (1, 1, 1, 1) combine constant } } } }";
// The shader is plain white apart from its IgnoreProjector tag, so a slot that uses it differs
// from a kWhiteShader slot in whether a projector draws it again.
const char kIgnoringShader[] =
    "Shader \"Test/Ignoring\" { SubShader { Tags { \"IgnoreProjector\" = \"True\" } Pass { SetTexture [_Dummy] { constantColor (1, 1, 1, 1) combine constant } } } }";
const char kWhiteShader[] =
    "Shader \"Test/White\" { SubShader { Pass { Cull Off SetTexture [_Dummy] { constantColor (1, 1, 1, 1) combine constant } } } }";

// The projector's texture through its "_Projector" matrix over the object-space positions.
const char kProjectedTextureShader[] =
    "Shader \"Test/ProjectedTexture\" { Properties { _ShadowTex (\"Cookie\", 2D) = \"white\" { TexGen ObjectLinear } } "
    "SubShader { Tags { \"Queue\" = \"Transparent\" } Pass { ZWrite Off Cull Off Blend DstColor Zero "
    "SetTexture [_ShadowTex] { matrix [_Projector] combine texture } } } }";

class ProjectorTest : public EffectsTest
{
protected:
    Projector& MakeProjector(Material* material)
    {
        GameObject& gameObject = Make({"Transform", "Projector"});
        Projector& projector = *gameObject.QueryComponent<Projector>();
        projector.SetMaterial(PPtr<Material>(material));
        projector.SetOrthographic(true);
        projector.SetOrthographicSize(2);
        // The queue is taken when it enters its update list.
        projector.SetEnabled(false);
        projector.SetEnabled(true);
        return projector;
    }
    LineRenderer& MakeLine(const Vector3f& at, int layer, std::vector<Material*> materials)
    {
        GameObject& gameObject = Make({"Transform", "LineRenderer"}, at);
        gameObject.SetLayer(layer);
        LineRenderer& line = *gameObject.QueryComponent<LineRenderer>();
        // Points are taken relative to the object, so the position passed in places the line.
        line.SetUseWorldSpace(false);
        // The material count is set before the slots are filled, and each slot is one possible
        // draw for a projector: two materials can give two draws.
        line.SetMaterialCount(int(materials.size()));
        for (size_t i = 0; i < materials.size(); ++i)
            line.SetMaterial(PPtr<Material>(materials[i]), int(i));
        return line;
    }
    // The projector's draws for the current camera, counted as captured chunks.
    size_t Draws(Projector& projector, bool replacement = false)
    {
        // Renderer changes are flushed first, so that lines made or moved just before are counted.
        // The result is the growth of the captured list, so earlier draws do not matter. It
        // depends on chunk capture being on.
        Renderer::UpdateRenderersOnList();
        const size_t before = device->chunks.draws.size();
        projector.Render(replacement);
        return device->chunks.draws.size() - before;
    }
};
} // namespace

TEST_F(ProjectorTest, DegenerateFrustumValuesAreCorrected)
{
    Projector& projector = *Make({"Transform", "Projector"}).QueryComponent<Projector>();
    struct Case { bool ortho; float near, far, expectNear, expectFar; };
    // Near and far must lie at least 0.01 apart, and it is far that gives way, on the side where
    // it already lies: with near at 2, a far of 1.995 becomes 1.99 and one of 2.005 becomes 2.01.
    // Equal planes at 5 push far up to 5.01. A perspective projector also needs near to be at
    // least 0.01, while an orthographic one may keep a near of -1.
    const Case cases[] = {
        {false, 0.0f, 10.0f, 0.01f, 10.0f},
        {false, 5.0f, 5.0f, 5.0f, 5.01f},
        {true, 2.0f, 1.995f, 2.0f, 1.99f},
        {true, 2.0f, 2.005f, 2.0f, 2.01f},
        {true, -1.0f, 4.0f, -1.0f, 4.0f},
    };
    for (const Case& c : cases)
    {
        // One projector serves all the cases, so each sets the mode and both planes; a value left
        // over from the case before would change the outcome.
        projector.SetOrthographic(c.ortho);
        projector.SetNearClipPlane(c.near);
        projector.SetFarClipPlane(c.far);
        projector.CheckConsistency();
        EXPECT_FLOAT_EQ(projector.GetNearClipPlane(), c.expectNear) << c.near << " " << c.far;
        EXPECT_FLOAT_EQ(projector.GetFarClipPlane(), c.expectFar) << c.near << " " << c.far;
    }
    projector.SetFieldOfView(0.0f);
    // The aspect ratio is kept away from zero without losing its sign: -1e-9 becomes -1e-8, not
    // 1e-8. A field of view of exactly zero becomes 1e-8.
    projector.SetAspectRatio(-1e-9f);
    projector.CheckConsistency();
    EXPECT_EQ(projector.GetFieldOfView(), 1e-8f);
    EXPECT_EQ(projector.GetAspectRatio(), -1e-8f);

    const TransferNameConversions::FieldRenames& renames = TransferNameConversions::Get().m_FieldRenames;
    // Each lookup uses the class and the current field name; the set found must hold the former
    // spelling, or older data would lose the value.
    auto ortho = renames.find(std::make_pair("Projector", "m_Orthographic"));
    ASSERT_NE(ortho, renames.end());
    EXPECT_EQ(ortho->second.count("m_IsOrthoGraphic"), 1u);
    auto size = renames.find(std::make_pair("Projector", "m_OrthographicSize"));
    ASSERT_NE(size, renames.end());
    EXPECT_EQ(size->second.count("m_OrthoGraphicSize"), 1u);
}

TEST_F(ProjectorTest, ItJoinsTheRenderablesAfterTheOpaqueGeometry)
{
    struct Case { const char* shader; int queue; };
    // 2501 is the lowest queue a projector takes, since it draws over geometry that must already
    // be there. A shader in the Geometry queue and a missing material both end up at 2501, while a
    // Transparent shader keeps its own 3000.
    for (const Case& c : {Case{kOpaqueQueueShader, 2501}, Case{nullptr, 2501}, Case{kProjectedShader, 3000}})
    {
        Projector& projector = MakeProjector(c.shader != nullptr ? MakeMaterial(c.shader) : nullptr);
        EXPECT_EQ(projector.GetRegisteredQueue(), c.queue);
        bool listed = false;
        // Both parts of the entry have to match: being listed under another queue would draw the
        // projector at the wrong time.
        for (const auto& entry : manager->GetRenderables())
            listed = listed || (entry.first == c.queue && entry.second == &projector);
        EXPECT_TRUE(listed) << c.queue;
        // Disabling must take the projector out of the list completely, whatever its queue,
        // because the list holds plain pointers.
        projector.SetEnabled(false);
        for (const auto& entry : manager->GetRenderables())
            EXPECT_NE(entry.second, &projector);
    }
}

TEST_F(ProjectorTest, LayersIgnoringShadersAndTheCameraDecideWhatIsDrawnAgain)
{
    Material* plain = MakeMaterial(kWhiteShader);
    Material* ignoring = MakeMaterial(kIgnoringShader);
    Projector& projector = MakeProjector(MakeMaterial(kProjectedShader));
    // Counting by slot: this line gives two draws, the next gives one because its second material
    // ignores projectors, and the one on layer 4 gives one, four in all.
    MakeLine(Vector3f(0, 0, 10), 0, {plain, plain});
    MakeLine(Vector3f(0, 1, 10), 0, {plain, ignoring});
    MakeLine(Vector3f(0, -1, 10), 4, {plain});
    // Outside the frustum: never drawn.
    MakeLine(Vector3f(20, 0, 10), 0, {plain});
    // Two slots, one slot (the other ignores projectors), one on layer 4.
    EXPECT_EQ(Draws(projector), 4u);
    // The mask has one bit per layer, and a set bit excludes that layer. Bit 4 removes the third
    // line's single draw, so 4 becomes 3.
    projector.SetIgnoreLayers(1u << 4);
    EXPECT_EQ(Draws(projector), 3u);
    EXPECT_EQ(Draws(projector, true), 0u) << "a replacement-shader render";
    // ~1u clears bit 0, the projector's own layer. This step comes last because the mask stays on
    // the camera and would bring every later count to zero.
    camera->SetCullingMask(~1u);
    EXPECT_EQ(Draws(projector), 0u) << "the camera does not render the projector's layer";
}

class ProjectorPixelTest : public ProjectorTest
{
protected:
    // These tests read the finished frame, so draws are not captured as chunks here. Draws counts
    // captured chunks and is therefore of no use in this fixture.
    bool CaptureChunks() const override { return false; }
    MeshRenderer& MakeQuad(const Vector3f& position, float size, Material* material)
    {
        // The mesh is made on first use and shared by all the quads of a test. It is added to the
        // fixture's object list just once, here, while each quad gets its own game object and
        // material.
        if (quad == nullptr)
        {
            quad = static_cast<Mesh*>(Object::CreateByClassID(ClassID(Mesh)));
            quad->Reset();
            // The square has sides of length 1 around the origin, so the scale set below is the
            // quad's width in units: size 2 at x = 0 covers x from -1 to 1.
            const Vector3f positions[4] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
            quad->SetVertices(positions, 4);
            // Both triangles run clockwise for a viewer looking along +z, which is how the camera
            // sees them.
            const UInt32 triangles[6] = {0, 2, 1, 0, 3, 2};
            // EXPECT is used because ASSERT returns without a value and would not compile in a
            // function that returns a reference.
            EXPECT_TRUE(quad->SetIndices(triangles, 6, 0, kPrimitiveTriangles));
            objects.push_back(quad);
        }
        GameObject& gameObject = Make({"Transform", "MeshFilter", "MeshRenderer"}, position);
        TransformOf(gameObject).SetLocalScale(Vector3f(size, size, 1));
        gameObject.QueryComponent<MeshFilter>()->SetSharedMesh(PPtr<Mesh>(quad));
        MeshRenderer& renderer = *gameObject.QueryComponent<MeshRenderer>();
        renderer.SetMaterial(PPtr<Material>(material), 0);
        return renderer;
    }
    Mesh* quad = nullptr;
};

TEST_F(ProjectorPixelTest, ABlobShadowDarkensTheGroundBeneathItOnly)
{
    camera->SetClearFlags(2);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    Material* white = MakeMaterial(kWhiteShader);
    MakeQuad(Vector3f(0, 0, 10), 2, white);
    // This quad covers x from 2.5 to 3.5, outside the area the projector reaches, and serves as
    // the unchanged comparison.
    MakeQuad(Vector3f(3, 0, 10), 1, white);
    MakeProjector(MakeMaterial(kProjectedShader));
    const std::vector<unsigned char> pixels = RenderFrame("projector_blob");
    // The ground beneath the projector is drawn again at a quarter; the other stays white.
    EXPECT_NEAR(At(pixels, 32, 32)[0], 64, 2);
    EXPECT_EQ(At(pixels, 49, 32)[0], 255);
    // This corner lies off both quads and must still show the black background: multiplying black
    // gives black, so a projector drawing there would not brighten it.
    EXPECT_EQ(At(pixels, 2, 2)[0], 0);
}

// A 2 x 2 texture projected straight ahead onto the white ground: each quadrant lands on its side of
// the projector's axes, the texture's u along the projector's right and v along its up, as the
// camera behind it sees them.
TEST_F(ProjectorPixelTest, AProjectedTextureKeepsItsLeftRightAndUpDown)
{
    camera->SetClearFlags(2);
    camera->SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    MakeQuad(Vector3f(0, 0, 10), 2, MakeMaterial(kWhiteShader));
    Texture2D* cookie = static_cast<Texture2D*>(Object::CreateByClassID(ClassID(Texture2D)));
    cookie->Reset();
    // The texture joins the fixture's object list before the first assertion, which may leave the
    // test early.
    objects.push_back(cookie);
    ASSERT_TRUE(cookie->InitTexture(2, 2, kTexFormatRGBA32, 0, 1));
    // Nearest filtering keeps the four texels from blending into each other, so the checks below
    // can ask for exact colours.
    cookie->SetFilterMode(kTexFilterNearest);
    cookie->SetWrapMode(kTexWrapClamp);
    // Rows from the bottom: red, green; then blue, white.
    const UInt8 texels[16] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    std::copy(texels, texels + 16, cookie->GetRawImageData());
    // The copy above changes the image data in memory alone; this call passes it on to the texture
    // used for drawing.
    cookie->UpdateImageDataDontTouchMipmap();
    Material* projected = MakeMaterial(kProjectedTextureShader);
    // The property name must match the one declared in the shader; left unset, the texture would
    // fall back to white and the ground would stay white everywhere.
    projected->SetTexture(FastPropertyName("_ShadowTex"), cookie);
    MakeProjector(projected);
    const std::vector<unsigned char> pixels = RenderFrame("projector_texture");
    // The ground spans pixels 27 to 37 each way; the projector's square of size 2 covers it, its
    // centre at pixel 32.
    struct Case
    {
        int x, y;
        UInt8 r, g, b;
    };
    // Each point lies three pixels from the centre at 32 in both directions, well inside its
    // quadrant. White ground times a texel gives the texel itself. Pixel rows count upwards, so
    // (29, 29) is the lower left and shows the first texel, red, while (29, 35) is the upper left
    // and shows the third, blue. A mirrored or flipped projection would swap these colours.
    const Case cases[] = {{29, 29, 255, 0, 0}, {35, 29, 0, 255, 0}, {29, 35, 0, 0, 255}, {35, 35, 255, 255, 255}};
    for (const Case& c : cases)
    {
        const unsigned char* p = At(pixels, c.x, c.y);
        EXPECT_EQ(p[0], c.r) << c.x << " " << c.y;
        EXPECT_EQ(p[1], c.g) << c.x << " " << c.y;
        EXPECT_EQ(p[2], c.b) << c.x << " " << c.y;
    }
}
