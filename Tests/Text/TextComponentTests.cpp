// Text meshes, GUI text, GUI textures and the GUI layer: placement, rebuilds, screen rectangles,
// hit tests and the geometry drawn, over a headless device whose dynamic chunks are captured.
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Misc/GUIText.h"
#include "Runtime/Filters/Misc/GUITexture.h"
#include "Runtime/Filters/Misc/TextMesh.h"
#include "Runtime/Filters/Renderer/MeshRenderer.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Text/TextTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace texttest;

namespace
{
// One blended pass that ignores depth and culling, so neither the order in depth nor the winding
// of a quad can hide an element.
const char kTextureShader[] =
    "Shader \"Test/GUI\" { Properties { _MainTex (\"Base\", 2D) = \"white\" {} } "
    "SubShader { Pass { ZTest Always Cull Off ZWrite Off Blend SrcAlpha OneMinusSrcAlpha SetTexture [_MainTex] { combine texture } } } }";

// Dynamic chunks are kept (vertices and indices of every draw), not drawn.
class CapturedChunks : public DynamicVBO
{
public:
    // A copy of what one DrawChunk call would have drawn, with vertices as raw bytes in the layout
    // of the chunk's channel mask.
    struct Draw
    {
        std::vector<UInt8> vertices;
        std::vector<UInt16> indices;
        UInt32 vertexCount;
    };
    // Lends this object's own buffers in place of GPU memory. The stride is the sum of the sizes
    // of the channels in the mask: channels 0, 2 and 3 give 12 + 4 + 8 = 24 bytes, the layout
    // Position and Color expect.
    bool AcquireChunk(UInt32 channelMask, UInt32 maxVertices, UInt32 maxIndices, DynamicChunkMode, void** outVertices,
                      void** outIndices) override
    {
        // Returns before the out pointers are written, so a caller must check the result before it
        // fills the chunk.
        if (refuse)
            return false;
        UInt32 stride = 0;
        const UInt32 sizes[] = {12, 12, 4, 8, 8, 16};
        for (int channel = 0; channel < 6; ++channel)
            stride += (channelMask & (1u << channel)) ? sizes[channel] : 0;
        chunkStride = stride;
        // This overwrites the previous chunk, and zero filling makes vertices the caller leaves
        // unwritten read as zero.
        vertices.assign(size_t(maxVertices) * stride, 0);
        indices.assign(maxIndices, 0);
        *outVertices = vertices.data();
        *outIndices = indices.data();
        lendedChunk = true;
        return true;
    }
    // The counts may be lower than the maxima asked for in AcquireChunk; DrawChunk copies just
    // this used part.
    void ReleaseChunk(UInt32 actualVertices, UInt32 actualIndices) override
    {
        lastChunkVertices = actualVertices;
        lastChunkIndices = actualIndices;
        lendedChunk = false;
    }
    // The data is copied because the next AcquireChunk reuses the same buffers. The chunk itself
    // is left in place, so drawing it twice records two draws.
    void DrawChunk(const ChannelAssigns&) override
    {
        Draw draw;
        draw.vertices.assign(vertices.begin(), vertices.begin() + std::ptrdiff_t(lastChunkVertices * chunkStride));
        draw.indices.assign(indices.begin(), indices.begin() + std::ptrdiff_t(lastChunkIndices));
        draw.vertexCount = lastChunkVertices;
        draws.push_back(draw);
    }
    // Assumes 24-byte vertices with the position first, whatever stride the chunk really had, so
    // use it just on draws of that layout. The memcpy avoids reading floats through a byte
    // pointer.
    Vector3f Position(const Draw& draw, int vertex) const
    {
        Vector3f p;
        std::memcpy(&p, &draw.vertices[size_t(vertex) * 24], sizeof(p));
        return p;
    }
    // The colour follows the 12 bytes of position; a mask that put another channel between them
    // would break this offset.
    ColorRGBA32 Color(const Draw& draw, int vertex) const
    {
        ColorRGBA32 c;
        std::memcpy(&c, &draw.vertices[size_t(vertex) * 24 + 12], 4);
        return c;
    }

    std::vector<UInt8> vertices;
    std::vector<UInt16> indices;
    std::vector<Draw> draws;
    bool refuse = false;
};

// Swaps in the capturing buffer and logs view matrices, while the rest of the device behaves as
// the GLES 2.0 one.
class CapturingDevice : public GfxDeviceGLES20
{
public:
    DynamicVBO& GetDynamicVBO() override { return chunks; }
    void SetViewMatrix(const Matrix4x4f& matrix) override
    {
        // Logged and then forwarded, so the device's own state stays right for the code that draws
        // afterwards.
        views.push_back(matrix);
        GfxDeviceGLES20::SetViewMatrix(matrix);
    }
    CapturedChunks chunks;
    std::vector<Matrix4x4f> views;
};

class TextComponentTest : public TextDeviceTest
{
protected:
    void SetUp() override
    {
        TextDeviceTest::SetUp();
        // The base fixture may skip the test. Leaving here keeps device null, which tells TearDown
        // that there is nothing of this fixture to undo.
        if (IsSkipped())
            return;
        fonts.push_back(MakeFixedFont());
        fixed = fonts.back();
        SetBuiltinFontForTests(fixed);
        // The outcome of the default font lookup is remembered across calls, so it is reset
        // whenever the built-in font is changed.
        ResetGUITextDefaultFontLookup();
        // Kept so that TearDown can put it back; the capturing device replaces it for the length
        // of one test.
        realDevice = &GetGfxDevice();
        device = new CapturingDevice();
        SetGfxDevice(device);
        manager = static_cast<RenderManager*>(Object::CreateByClassID(ClassID(RenderManager)));
        SetManagerSlot(ManagerContext::kRenderManager, manager);
        // Expected pixel positions derive from this size: (0.5, 0.5) is pixel (240, 160).
        manager->SetWindowRect(Rectf(0, 0, 480, 320));
        shader = static_cast<Shader*>(Object::CreateByClassID(ClassID(Shader)));
        shader->Reset();
        shader->SetScript(kTextureShader);
        SetGUITextureShader(shader);
        material = Material::CreateMaterial(*shader, 0);
        fixed->SetMaterial(PPtr<Material>(material));
    }
    // Users go before what they use: game objects first, then textures and materials, then the
    // shader and manager, and the device last. Global pointers are cleared before their objects
    // are destroyed.
    void TearDown() override
    {
        if (device != nullptr)
        {
            for (GameObject* gameObject : made)
                DestroyGameObjectHierarchy(*gameObject);
            // Element changes are queued until applied, so this settles the ones left by the
            // destroyed game objects before the next test starts.
            ApplyPendingGUIElementChanges();
            for (Object* object : objects)
                DestroySingleObject(object);
            SetGUITextureShader(nullptr);
            DestroySingleObject(material);
            DestroySingleObject(shader);
            SetManagerSlot(ManagerContext::kRenderManager, nullptr);
            DestroySingleObject(manager);
            SetBuiltinFontForTests(nullptr);
            ClearCachedTextMeshes();
            // The global device has to point back at the real one before the capturing device is
            // deleted, or it would dangle.
            SetGfxDevice(realDevice);
            delete device;
            device = nullptr;
        }
        TextDeviceTest::TearDown();
    }
    // The object is recorded in made, so TearDown destroys it and tests must not. For GUI elements
    // the position is a fraction of the viewport, not pixels.
    GameObject& Make(const std::vector<std::string>& components, const Vector3f& position = Vector3f(0, 0, 0))
    {
        GameObject* gameObject = CreateGameObject("Made", components);
        made.push_back(gameObject);
        static_cast<Transform*>(gameObject->GetTransformComponent())->SetLocalPosition(position);
        return *gameObject;
    }
    GUITexture& MakeTexture(const Vector3f& position, const Rectf& inset, Texture* texture = nullptr)
    {
        GameObject& gameObject = Make({"Transform", "GUITexture"}, position);
        // With zero scale the transform adds nothing to the size, so the rectangle is the inset
        // about the position: a 20 x 20 inset gives 20 x 20 pixels.
        static_cast<Transform*>(gameObject.GetTransformComponent())->SetLocalScale(Vector3f(0, 0, 0));
        GUITexture& element = *gameObject.QueryComponent<GUITexture>();
        element.SetPixelInset(inset);
        element.SetTexture(texture != nullptr ? texture : Texture2x2());
        return element;
    }
    // Created on first use and shared by the elements of one test; objects owns it until TearDown.
    Texture2D* Texture2x2()
    {
        if (white == nullptr)
        {
            white = static_cast<Texture2D*>(Object::CreateByClassID(ClassID(Texture2D)));
            white->Reset();
            white->InitTexture(2, 2, kTexFormatRGBA32, 0, 1);
            // 2 x 2 pixels of 4 bytes make 16 bytes, all opaque white.
            std::memset(white->GetRawImageData(), 255, 16);
            white->Apply(false, false);
            objects.push_back(white);
        }
        return white;
    }
    Camera& MakeCamera(GUILayer*& layer)
    {
        GameObject& gameObject = Make({"Transform", "Camera", "GUILayer"});
        layer = gameObject.QueryComponent<GUILayer>();
        return *gameObject.QueryComponent<Camera>();
    }

    Font* fixed = nullptr;
    GfxDevice* realDevice = nullptr;
    // Also marks whether SetUp ran to its end, as TearDown does its work just when this is set.
    CapturingDevice* device = nullptr;
    RenderManager* manager = nullptr;
    Shader* shader = nullptr;
    Material* material = nullptr;
    Texture2D* white = nullptr;
    std::vector<GameObject*> made;
    // Assets the tests create, destroyed after the game objects that refer to them.
    std::vector<Object*> objects;
};

// The mesh must have at least one vertex, since an empty one would leave no element 0 to return.
Vector3f FirstVertex(Mesh& mesh)
{
    std::vector<Vector3f> positions(mesh.GetVertexCount());
    mesh.GetVertices(positions.data());
    return positions[0];
}
} // namespace

TEST_F(TextComponentTest, TextMeshesPlaceTheBlockByAnchorAndAlignment)
{
    GameObject& gameObject = Make({"Transform", "TextMesh"});
    TextMesh& text = *gameObject.QueryComponent<TextMesh>();
    // Ten glyphs of 10 pixels on one 20-pixel line: w = 100, h = 20, s = 0.1. The first glyph's
    // first corner lies at (1, -12) in the block.
    text.SetText("aaaaaaaaaa");
    // Anchor 8 moves the block by its full scaled size, 100 x 0.1 = 10 left and 20 x 0.1 = 2 up;
    // anchor 4 moves it by half of that. Right alignment shifts 10 to the right, which cancels the
    // line's start at -100.
    const struct
    {
        int anchor, alignment;
        Vector3f translation;
    } cases[] = {
        {0, 0, {0, 0, 0}},
        {8, 0, {-10, 2, 0}},
        {4, 0, {-5, 1, 0}},
        {0, 2, {10, 0, 0}},
    };
    for (const auto& c : cases)
    {
        text.SetAnchor(c.anchor);
        text.SetAlignment(c.alignment);
        // Right alignment lays the line out at x = -100 first.
        const float blockX = c.alignment == 2 ? -100.0f : 0.0f;
        const Vector3f first = FirstVertex(*text.GetMesh());
        // For right alignment this is 10 + 0.1 x (1 - 100) = 0.1, the same place as with left
        // alignment.
        EXPECT_NEAR(first.x, c.translation.x + 0.1f * (1.0f + blockX), 1e-4f) << c.anchor << "/" << c.alignment;
        // The block's y runs down and the mesh's runs up, so the corner at -12 lands at -0.1 x -12
        // = 1.2.
        EXPECT_NEAR(first.y, c.translation.y + 1.2f, 1e-4f) << c.anchor << "/" << c.alignment;
    }
    // Equal values do not rebuild.
    const int rebuilds = text.GetRebuildCount();
    // The last case left anchor 0 set, so these three setters repeat the current values.
    text.SetText("aaaaaaaaaa");
    text.SetCharacterSize(1.0f);
    text.SetAnchor(0);
    EXPECT_EQ(text.GetRebuildCount(), rebuilds);
    text.SetOffsetZ(3.0f);
    EXPECT_EQ(text.GetRebuildCount(), rebuilds + 1);
    EXPECT_FLOAT_EQ(FirstVertex(*text.GetMesh()).z, 3.0f);

    // A renderer added later shows the text.
    MeshRenderer& renderer = *static_cast<MeshRenderer*>(AddComponent(gameObject, ClassID(MeshRenderer)));
    // The renderer shares the very mesh the text rebuilds, not a copy, so later edits show without
    // assigning it again.
    EXPECT_EQ(renderer.GetSharedMesh().Deref(), text.GetMesh());
    EXPECT_EQ(text.GetMesh()->GetVertexCount(), 44u);
}

TEST_F(TextComponentTest, AFontTextureRebuildRefreshesEveryTextMesh)
{
    fonts.push_back(MakeDynamicFont(kDejaVuSans));
    Font& dejavu = *fonts.back();
    TextMesh& dynamicText = *Make({"Transform", "TextMesh"}).QueryComponent<TextMesh>();
    dynamicText.SetFont(PPtr<Font>(&dejavu));
    dynamicText.SetText("glyphs");
    TextMesh& staticText = *Make({"Transform", "TextMesh"}).QueryComponent<TextMesh>();
    staticText.SetText("fixed");
    const int dynamicBuilds = dynamicText.GetRebuildCount(), staticBuilds = staticText.GetRebuildCount();
    // More large glyphs than the texture holds: it is rebuilt, the cache emptied, and every text
    // mesh (whatever its font) rebuilt, the dynamic one with glyphs back in the new texture.
    const std::vector<uint16_t> many = Units("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
    // The glyphs are requested straight from the font, not through a text mesh, so any rebuild
    // counted below comes from the texture change.
    ASSERT_TRUE(dejavu.RequestCharactersInTexture(many.data(), int(many.size()), 64, 0, nullptr));
    EXPECT_GT(dynamicText.GetRebuildCount(), dynamicBuilds);
    EXPECT_GT(staticText.GetRebuildCount(), staticBuilds);
    EXPECT_TRUE(dejavu.HasCharacterInTexture('g', 0, 0));
    // The rebuild empties the cache, so an entry here shows that the text meshes laid their text
    // out again afterwards.
    EXPECT_GE(CachedTextMesh::GetCacheSize(), 1u);
}

TEST_F(TextComponentTest, GUITextIsPlacedInPixels)
{
    GameObject& gameObject = Make({"Transform", "GUIText"}, Vector3f(0.5f, 0.5f, 0));
    GUIText& text = *gameObject.QueryComponent<GUIText>();
    // Ten glyphs of 10 pixels and a bar 1 pixel wide: the odd width of 101 exposes the rounding in
    // the centred case below.
    text.SetText("aaaaaaaaaa|");
    text.SetPixelOffset(Vector2f(0.3f, 0));
    // The screen rect: the block (w = 101, h = 20) hangs down from (240, 160).
    EXPECT_EQ(text.GetScreenRect(Rectf()), Rectf(240, 140, 101, 20));
    device->views.clear();
    text.Draw(Rectf(0, 0, 480, 320));
    ASSERT_GE(device->views.size(), 2u);
    const Matrix4x4f& view = device->views[1];
    // 0.5 x 480 plus the offset of 0.3 is 240.3, which pixel correction rounds to 240. The text's
    // own matrix is the second one set.
    EXPECT_FLOAT_EQ(view.Get(0, 3), 240.0f);
    EXPECT_FLOAT_EQ(view.Get(1, 3), 160.0f);
    EXPECT_FLOAT_EQ(view.Get(1, 1), -1.0f);

    // Centred: the drawing shifts by the rounded half width; the screen rect does not.
    text.SetAlignment(1);
    device->views.clear();
    text.Draw(Rectf(0, 0, 480, 320));
    // Half of 101 is 50.5, and the drawing rounds it up to 51.
    EXPECT_FLOAT_EQ(device->views[1].Get(0, 3), 240.0f + 51.0f);
    EXPECT_EQ(text.GetScreenRect(Rectf()).x, 240.0f);
    text.SetPixelCorrect(false);
    device->views.clear();
    text.Draw(Rectf(0, 0, 480, 320));
    const float k = 0.1f * 0.05f;
    // Without pixel correction the half width stays at 50.5 and is scaled into viewport units: 0.5
    // + 0.005 x 50.5 = 0.7525. The pixel offset plays no part, and the matrix is now the first one
    // set.
    EXPECT_NEAR(device->views[0].Get(0, 3), 0.5f + k * 50.5f, 1e-6f);

    // Anchor 0 at (10, 300): the rect (10, 280, 100, 20).
    manager->SetWindowRect(Rectf(0, 0, 1000, 1000));
    GUIText& other = *Make({"Transform", "GUIText"}, Vector3f(0.01f, 0.3f, 0)).QueryComponent<GUIText>();
    other.SetText("aaaaaaaaaa");
    EXPECT_EQ(other.GetScreenRect(Rectf()), Rectf(10, 280, 100, 20));
    other.SetText("");
    // Empty text gives a zero rectangle at the origin, not an empty one at the element's position.
    EXPECT_EQ(other.GetScreenRect(Rectf()), Rectf(0, 0, 0, 0));
}

TEST_F(TextComponentTest, GUITextFallsBackToTheBuiltInFont)
{
    GUIText& text = *Make({"Transform", "GUIText"}).QueryComponent<GUIText>();
    Font* font = nullptr;
    Material* used = nullptr;
    // No font: the built-in one with its material; a font without material: the font's.
    ASSERT_TRUE(text.GetFontAndMaterial(font, used));
    EXPECT_EQ(font, fixed);
    EXPECT_EQ(used, material);
    Material* own = Material::CreateMaterial(*shader, 0);
    objects.push_back(own);
    text.SetMaterial(own);
    ASSERT_TRUE(text.GetFontAndMaterial(font, used));
    EXPECT_EQ(font, fixed);
    EXPECT_EQ(used, own);

    SetBuiltinFontForTests(nullptr);
    // Without the reset, the font found by the calls above could still be returned from memory.
    ResetGUITextDefaultFontLookup();
    LogMessages log;
    EXPECT_FALSE(text.GetFontAndMaterial(font, used));
    EXPECT_EQ(font, nullptr);
    EXPECT_EQ(log.Count("Couldn't load default font!"), 1);
    text.SetText("x");
    device->chunks.draws.clear();
    text.Draw(Rectf(0, 0, 480, 320));
    // The failed lookup is remembered too, so drawing tries again without repeating the message.
    EXPECT_EQ(log.Count("Couldn't load default font!"), 1);
}

TEST_F(TextComponentTest, GUILayerHitTests)
{
    // A window whose sides divide exactly: edge points stay exact through the viewport.
    manager->SetWindowRect(Rectf(0, 0, 512, 256));
    GUILayer* layer = nullptr;
    Camera& camera = MakeCamera(layer);
    // 20 x 20 pixels about the centre: (246, 118) to (266, 138).
    GUITexture& a = MakeTexture(Vector3f(0.5f, 0.5f, 1), Rectf(-10, -10, 20, 20));
    // Not in the registry before a layer draws.
    EXPECT_EQ(layer->HitTest(Vector2f(256, 128)), nullptr);
    layer->Render();
    // The rectangle is half open: its low edges at 246 and 118 hit, its high edges at 266 and 138
    // miss, so elements side by side do not both claim a shared edge.
    const struct
    {
        Vector2f point;
        bool hit;
    } cases[] = {
        {{246, 118}, true}, {{256, 128}, true}, {{265.5f, 137.5f}, true}, {{266, 128}, false}, {{256, 138}, false}, {{245.5f, 128}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(layer->HitTest(c.point) == &a, c.hit) << c.point.x << ", " << c.point.y;

    // The higher z wins; on equal z the lower instance ID.
    GUITexture& b = MakeTexture(Vector3f(0.5f, 0.5f, 2), Rectf(-10, -10, 20, 20));
    GUITexture& c = MakeTexture(Vector3f(0.5f, 0.5f, 2), Rectf(-10, -10, 20, 20));
    // Rendering is what registers the two new elements; without it the hit test would still see
    // just the first.
    layer->Render();
    EXPECT_EQ(layer->HitTest(Vector2f(256, 128)), b.GetInstanceID() < c.GetInstanceID() ? &b : &c);

    // Layer 2 is drawn but never hit; a layer outside the culling mask is neither.
    b.GetGameObject()->SetLayer(2);
    c.GetGameObject()->SetLayer(2);
    // The layer change counts at once, with no render in between, and the hit falls through to the
    // lower element.
    EXPECT_EQ(layer->HitTest(Vector2f(256, 128)), &a);
    device->chunks.draws.clear();
    layer->Render();
    EXPECT_EQ(device->chunks.draws.size(), 3u);
    // ~4u clears bit 2, the bit of layer 2, so one of the three elements is left to draw.
    camera.SetCullingMask(~4u);
    device->chunks.draws.clear();
    layer->Render();
    EXPECT_EQ(device->chunks.draws.size(), 1u);

    // A camera over the lower-left quarter: outside its viewport nothing is hit.
    camera.SetCullingMask(~0u);
    camera.SetNormalizedViewportRect(Rectf(0, 0, 0.5f, 0.5f));
    // Position (1, 1) is the top right corner of the camera's 256 x 128 pixels, so the element
    // spans (251, 123) to (261, 133).
    GUITexture& corner = MakeTexture(Vector3f(1, 1, 0), Rectf(-5, -5, 10, 10));
    layer->Render();
    EXPECT_EQ(layer->HitTest(Vector2f(300, 200)), nullptr);
    // Inside, the viewport point is scaled by the window's size while the elements lie in the
    // camera's 256 x 128 pixels: (128, 64) tests (256, 128), the corner element; (64, 32) tests
    // (128, 64), the centre of the camera, where the first element lies.
    EXPECT_EQ(layer->HitTest(Vector2f(128, 64)), &corner);
    // Both elements on layer 2 lie at the same place with a higher z, but they are passed over
    // again although the culling mask now lets them draw.
    EXPECT_EQ(layer->HitTest(Vector2f(64, 32)), &a);

    // The camera draws its layer while the layer is enabled; the hit test works either way.
    device->chunks.draws.clear();
    EXPECT_TRUE(RenderCameraGUILayer(camera));
    EXPECT_FALSE(device->chunks.draws.empty());
    layer->SetEnabled(false);
    EXPECT_FALSE(RenderCameraGUILayer(camera));
    EXPECT_EQ(layer->HitTest(Vector2f(64, 32)), &a);
}

TEST_F(TextComponentTest, GUITexturesDrawNineSlices)
{
    GUITexture& element = MakeTexture(Vector3f(0.5f, 0.5f, 0), Rectf(-32, -32, 64, 64));
    EXPECT_EQ(element.GetScreenRect(Rectf(0, 0, 480, 320)), Rectf(208, 128, 64, 64));
    device->chunks.draws.clear();
    element.Draw(Rectf(0, 0, 480, 320));
    ASSERT_EQ(device->chunks.draws.size(), 1u);
    const CapturedChunks::Draw& grid = device->chunks.draws[0];
    // A grid of 4 x 4 vertices encloses nine cells, each of two triangles: 9 x 6 = 54 indices.
    EXPECT_EQ(grid.vertexCount, 16u);
    EXPECT_EQ(grid.indices.size(), 54u);
    EXPECT_EQ(device->chunks.Position(grid, 0), Vector3f(208, 128, 0));
    // Vertex 15 is the corner opposite vertex 0: 208 + 64 = 272 and 128 + 64 = 192.
    EXPECT_EQ(device->chunks.Position(grid, 15), Vector3f(272, 192, 0));
    EXPECT_EQ(device->chunks.Color(grid, 0).GetUInt32(), ColorRGBA32(128, 128, 128, 128).GetUInt32());
    EXPECT_EQ(grid.indices[0], 0);
    // Rows hold four vertices, so index 4 is the one directly above vertex 0, and the first
    // triangle is 0, 4, 1.
    EXPECT_EQ(grid.indices[1], 4);
    EXPECT_EQ(grid.indices[2], 1);

    // Edges snap to whole pixels.
    device->chunks.draws.clear();
    DrawGUITexture(Rectf(10.5f, -0.5f, 20, 20), Texture2x2(), ColorRGBA32(255, 255, 255, 255));
    ASSERT_EQ(device->chunks.draws.size(), 1u);
    EXPECT_EQ(device->chunks.draws[0].indices.size(), 6u);
    // Halves round up: the sides 10.5 and 30.5 become 11 and 31, and -0.5 and 19.5 become 0 and
    // 20. A plain quad starts at the high y, unlike the grid above.
    EXPECT_EQ(device->chunks.Position(device->chunks.draws[0], 0), Vector3f(11, 20, 0));
    EXPECT_EQ(device->chunks.Position(device->chunks.draws[0], 3), Vector3f(31, 0, 0));
    device->chunks.draws.clear();
    DrawGUITexture(Rectf(0, 0, 20, 20), Texture2x2(), 1, 0, 0, 0, ColorRGBA32(255, 255, 255, 255));
    ASSERT_EQ(device->chunks.draws.size(), 1u);
    // A border on a single side is enough to switch from the plain quad to the full grid, even
    // though some cells then have no width or height.
    EXPECT_EQ(device->chunks.draws[0].indices.size(), 54u);

    LogMessages log;
    device->chunks.draws.clear();
    DrawGUITexture(Rectf(0, 0, 20, 20), nullptr, ColorRGBA32(255, 255, 255, 255));
    EXPECT_EQ(log.Count("DrawGUITexture: texture is null"), 1);
    EXPECT_TRUE(device->chunks.draws.empty());
    // A refused chunk draws nothing.
    device->chunks.refuse = true;
    // The element is the one that drew a grid above, so the empty list is due to the refused chunk
    // alone.
    element.Draw(Rectf(0, 0, 480, 320));
    EXPECT_TRUE(device->chunks.draws.empty());
}

TEST_F(TextComponentTest, PaddedTexturesScaleWithoutNonPowerOfTwoSupport)
{
    // The capability level is global to the process, so it is saved here and put back at the end
    // for the tests that follow.
    const int savedLevel = gGraphicsCaps.npotLevel;
    gGraphicsCaps.npotLevel = 0;
    Texture2D* padded = static_cast<Texture2D*>(Object::CreateByClassID(ClassID(Texture2D)));
    objects.push_back(padded);
    padded->Reset();
    ASSERT_TRUE(padded->InitTexture(100, 50, kTexFormatRGBA32, 0, 1));
    padded->Apply(false, false);
    // Without support for other sizes, 100 x 50 is stored in the next powers of two, 128 x 64, and
    // the image fills part of it.
    ASSERT_EQ(padded->GetGLWidth(), 128);
    ASSERT_EQ(padded->GetGLHeight(), 64);
    // The share of the stored texture that the image covers: 100 / 128 and 50 / 64 are both
    // 0.78125.
    EXPECT_EQ(GetGUITextureScale(*padded), Vector2f(0.78125f, 0.78125f));
    gGraphicsCaps.npotLevel = 2;
    // The scale depends on the level at the time of the call: the same padded texture now gives 1
    // without being created again.
    EXPECT_EQ(GetGUITextureScale(*padded), Vector2f(1, 1));
    gGraphicsCaps.npotLevel = savedLevel;
}
