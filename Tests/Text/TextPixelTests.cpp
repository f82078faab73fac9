// On the headless device (llvmpipe): a GUI texture, a GUI text and a text mesh drawn over a cleared
// frame change the pixels inside their boxes and nothing outside them.
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Misc/GUIElement.h"
#include "Runtime/Filters/Misc/GUIText.h"
#include "Runtime/Filters/Misc/GUITexture.h"
#include "Runtime/Filters/Misc/TextMesh.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/GfxDevice/opengles20/GLES2Functions.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Text/TextTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace texttest;

namespace
{
// The colour comes from the primary colour alone and the font texture adds nothing but its alpha.
// With SrcAlpha blending over black, white text leaves a pixel value equal to the glyph's coverage
// there, which the coverage sums below rely on.
const char kTextShader[] =
    "Shader \"Test/Text\" { Properties { _MainTex (\"Font Texture\", 2D) = \"white\" { } _Color (\"Text Color\", Color) = (1, 1, 1, 1) } "
    "SubShader { Lighting Off Cull Off ZWrite Off ZTest Always Blend SrcAlpha OneMinusSrcAlpha "
    "Pass { Color [_Color] SetTexture [_MainTex] { combine primary, texture * primary } } } }";
// The pass writes the texel as it is, with no blending and no primary colour, so a white texture
// gives exactly 255 wherever its quad covers a pixel.
const char kTextureShader[] =
    "Shader \"Test/GUI\" { Properties { _MainTex (\"Base\", 2D) = \"white\" {} } "
    "SubShader { Pass { ZTest Always Cull Off ZWrite Off SetTexture [_MainTex] { combine texture } } } }";

// Half-open on both axes, so neighbouring boxes share no pixel and the size is the plain
// difference: {8, 40, 24, 56} holds x from 8 to 23 and y from 40 to 55, which is 256 pixels.
struct Box
{
    int x0, y0, x1, y1; // pixels, inclusive minimum, exclusive maximum
    bool Holds(int x, int y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// Keeps what a test creates in two lists, so that TearDown can release it in a workable order even
// when an assertion ends the test early. A test must add each new object to one of them as soon as
// it exists.
class TextPixelTest : public TextDeviceTest
{
protected:
    // The shader is listed in objects before it is returned. A material built from it is therefore
    // listed later and, with the reverse walk in TearDown, destroyed earlier.
    Shader* MakeShader(const char* text)
    {
        Shader* shader = static_cast<Shader*>(Object::CreateByClassID(ClassID(Shader)));
        shader->Reset();
        shader->SetScript(text);
        objects.push_back(shader);
        return shader;
    }
    // Game objects go first because their components refer to the fonts, textures and materials
    // that are released after them. The base class is torn down last, and also when the guarded
    // part is skipped.
    void TearDown() override
    {
        if (time != nullptr)
        {
            for (GameObject* gameObject : made)
                DestroyGameObjectHierarchy(*gameObject);
            ApplyPendingGUIElementChanges();
            // Dropped before the loop below destroys the shader, so the GUI code is not left
            // holding a dead one.
            SetGUITextureShader(nullptr);
            // Newest first: users such as materials go before the shaders they were made from.
            for (auto it = objects.rbegin(); it != objects.rend(); ++it)
                DestroySingleObject(*it);
            SetManagerSlot(ManagerContext::kRenderManager, nullptr);
            ClearCachedTextMeshes();
        }
        TextDeviceTest::TearDown();
    }
    // Roots handed to DestroyGameObjectHierarchy, which takes their components along; components
    // must not be listed in objects as well.
    std::vector<GameObject*> made;
    // Objects that belong to no game object, in order of creation.
    std::vector<Object*> objects;
};
} // namespace

// Draws three things through three different paths into one frame, reads it back once and sorts
// each pixel into the box it belongs to. Drawing in one frame means that stray output from any of
// them shows up in the same count.
TEST_F(TextPixelTest, TextAndTexturesDrawInsideTheirBoxesOnly)
{
    RenderManager* manager = static_cast<RenderManager*>(Object::CreateByClassID(ClassID(RenderManager)));
    objects.push_back(manager);
    SetManagerSlot(ManagerContext::kRenderManager, manager);
    // The window, the camera rect and the area read back are all 64 x 64, so viewport fractions
    // turn into pixels by multiplying by 64.
    manager->SetWindowRect(Rectf(0, 0, 64, 64));
    fonts.push_back(MakeDynamicFont(kDejaVuSans, 16, 12));
    Font& font = *fonts.back();
    Material* textMaterial = Material::CreateMaterial(*MakeShader(kTextShader), 0);
    objects.push_back(textMaterial);
    // The material samples the font's own texture, and the font in turn is given the material, so
    // the GUI text and the hand-drawn mesh can share both.
    textMaterial->SetTexture(FastPropertyName("_MainTex"), font.GetTexture());
    font.SetMaterial(PPtr<Material>(textMaterial));
    SetGUITextureShader(MakeShader(kTextureShader));
    Texture2D* white = static_cast<Texture2D*>(Object::CreateByClassID(ClassID(Texture2D)));
    objects.push_back(white);
    white->Reset();
    ASSERT_TRUE(white->InitTexture(2, 2, kTexFormatRGBA32, 0, 1));
    // 2 x 2 texels of 4 bytes each are 16 bytes, all set to opaque white before Apply.
    std::memset(white->GetRawImageData(), 255, 16);
    white->Apply(false, false);

    GfxDevice& device = GetGfxDevice();
    BeginPlainFrameOn(device);
    const Rectf camera(0, 0, 64, 64);

    // A 16 x 16 texture about (16, 48).
    GameObject* textureObject = CreateGameObject("Texture", {"Transform", "GUITexture"});
    made.push_back(textureObject);
    Transform& textureTransform = *static_cast<Transform*>(textureObject->GetTransformComponent());
    textureTransform.SetLocalPosition(Vector3f(0.25f, 0.75f, 0));
    // With a scale of zero the size comes from the pixel inset alone: the centre is (0.25 * 64,
    // 0.75 * 64) = (16, 48), and an inset from -8 to 8 covers x 8 to 24 and y 40 to 56.
    textureTransform.SetLocalScale(Vector3f(0, 0, 0));
    GUITexture& texture = *textureObject->QueryComponent<GUITexture>();
    texture.SetPixelInset(Rectf(-8, -8, 16, 16));
    texture.SetTexture(white);
    texture.SetColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
    texture.Draw(camera);
    const Box textureBox{8, 40, 24, 56};

    // A GUI text hanging down from (36, 40).
    GameObject* textObject = CreateGameObject("Text", {"Transform", "GUIText"});
    made.push_back(textObject);
    static_cast<Transform*>(textObject->GetTransformComponent())->SetLocalPosition(Vector3f(36.0f / 64.0f, 40.0f / 64.0f, 0));
    GUIText& text = *textObject->QueryComponent<GUIText>();
    text.SetFont(&font);
    text.SetText("Hi");
    text.Draw(camera);
    const Rectf screen = text.GetScreenRect(camera);
    // The casts drop fractions, and antialiased glyph edges may reach past the layout rect, so the
    // box is widened by 2 pixels sideways and 4 vertically.
    const Box textBox{int(screen.x) - 2, int(screen.y) - 4, int(screen.x + screen.width) + 2, int(screen.y + screen.height) + 4};

    // A text mesh of one font pixel per screen pixel at (4, 20).
    GameObject* meshObject = CreateGameObject("Mesh", {"Transform", "TextMesh"});
    made.push_back(meshObject);
    TextMesh& textMesh = *meshObject->QueryComponent<TextMesh>();
    textMesh.SetFont(PPtr<Font>(&font));
    textMesh.SetCharacterSize(10.0f);
    textMesh.SetText("ok");
    Mesh& mesh = *textMesh.GetMesh();
    // The pixel matrix and the translation replace the device's matrices for this draw; they are
    // put back right after it.
    const SavedDeviceMatrices saved = SaveDeviceMatrices();
    LoadPixelMatrix(camera);
    Matrix4x4f world;
    world.SetTranslate(Vector3f(4, 20, 0));
    device.SetWorldMatrix(world);
    // SetPass has to come before the draw: it applies the material's state, and the channels it
    // returns decide which vertex data the buffer must hold.
    const ChannelAssigns* channels = textMaterial->SetPass(0);
    ASSERT_NE(channels, nullptr);
    VBO* vbo = mesh.GetSharedVBO(channels->GetSourceMap());
    ASSERT_NE(vbo, nullptr);
    const SubMesh& subMesh = mesh.GetSubMesh(0);
    vbo->DrawIndexed(*channels, subMesh.firstByte, subMesh.indexCount, GfxPrimitiveType(subMesh.topology), subMesh.firstVertex,
                     subMesh.vertexCount);
    RestoreDeviceMatrices(saved);
    const AABB& bounds = mesh.GetBounds();
    // The bounds are in the mesh's own space, so the translation (4, 20) is added by hand. The
    // margins absorb the casts, which round toward zero.
    const Box meshBox{4 + int(bounds.GetMin().x) - 2, 20 + int(bounds.GetMin().y) - 4, 4 + int(bounds.GetMax().x) + 2,
                      20 + int(bounds.GetMax().y) + 4};

    std::vector<unsigned char> pixels(64 * 64 * 4);
    // OpenGL returns the bottom row first, so y grows upward here just as in the boxes.
    gGL.ReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // Setting the variable saves the frame for viewing; the checks do not depend on it.
    if (const char* out = std::getenv("ILVAR_TEXT_PNG"))
        WriteFramePNG(out, pixels);
    int inTexture = 0, inText = 0, inMesh = 0, strayPixels = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
        {
            const unsigned char* p = &pixels[size_t(y * 64 + x) * 4];
            // Alpha is left out, since the cleared background may carry any alpha; lit means some
            // colour on black.
            const bool lit = p[0] != 0 || p[1] != 0 || p[2] != 0;
            // The first matching box takes the pixel, so none is counted twice. The texture
            // demands full 255, while text accepts any colour because its edges are blended.
            if (textureBox.Holds(x, y))
                inTexture += p[0] == 255 ? 1 : 0;
            else if (textBox.Holds(x, y))
                inText += lit ? 1 : 0;
            else if (meshBox.Holds(x, y))
                inMesh += lit ? 1 : 0;
            else
                strayPixels += lit ? 1 : 0;
        }
    // An exact count: a quad shifted by one pixel would leave a row or column of the box unfilled.
    EXPECT_EQ(inTexture, 16 * 16);
    EXPECT_GT(inText, 20);
    EXPECT_GT(inMesh, 20);
    EXPECT_EQ(strayPixels, 0);
}

// A small label of a dynamic font drawn at a fifth of its rasterised size (as the built-in font is:
// glyph quads padded by 3 texels, the texture mipmapped and sampled trilinearly): every thin glyph
// leaves its stroke at any sub-pixel place, and the label's coverage is its rasterised glyphs'
// coverage at that scale. Sampled at level 0 a minified column falls between the samples, and a quad
// narrower than a pixel draws no pixel at all.
TEST_F(TextPixelTest, ASmallLabelKeepsTheCoverageOfItsRasterisedGlyphs)
{
    fonts.push_back(MakeDynamicFont(kDejaVuSans, 32, 24));
    Font& font = *fonts.back();
    font.SetCharacterPadding(3);
    font.SetCharacterSpacing(1);
    Material* textMaterial = Material::CreateMaterial(*MakeShader(kTextShader), 0);
    objects.push_back(textMaterial);
    textMaterial->SetTexture(FastPropertyName("_MainTex"), font.GetTexture());
    font.SetMaterial(PPtr<Material>(textMaterial));
    // One for each 'l' in the label; the spaces keep neighbouring strokes from merging into one
    // run.
    const int kStrokes = 6;
    GameObject* meshObject = CreateGameObject("Label", {"Transform", "TextMesh"});
    made.push_back(meshObject);
    TextMesh& textMesh = *meshObject->QueryComponent<TextMesh>();
    textMesh.SetFont(PPtr<Font>(&font));
    // One font pixel is a fifth of a screen pixel.
    const float scale = 0.2f;
    textMesh.SetCharacterSize(10.0f * scale);
    textMesh.SetText("l l l l l l");
    double glyphCoverage = 0.0;
    Font::GlyphBitmap glyph;
    ASSERT_TRUE(font.RenderGlyph('l', 32, 0, glyph));
    // Rows are pitch bytes apart, which need not equal the width. The sum counts texels, with a
    // half-covered one adding about 0.5.
    for (int y = 0; y < glyph.height; ++y)
        for (int x = 0; x < glyph.width; ++x)
            glyphCoverage += glyph.pixels[size_t(y) * size_t(glyph.pitch) + size_t(x)] / 255.0;
    // Scaling shrinks area by the square, 0.2 * 0.2 = 0.04. A glyph covering 75 texels would give
    // 3 pixels, and six of them 18.
    const double expected = kStrokes * glyphCoverage * scale * scale;

    GfxDevice& device = GetGfxDevice();
    const Rectf camera(0, 0, 64, 64);
    // Steps of a fifth of a pixel, applied to both x and y, move the strokes across the pixel
    // grid. Each step has its own frame, as the ink is summed over the whole image.
    for (float offset : {0.0f, 0.2f, 0.4f, 0.6f, 0.8f})
    {
        SCOPED_TRACE(offset);
        BeginPlainFrameOn(device);
        Mesh& mesh = *textMesh.GetMesh();
        const SavedDeviceMatrices saved = SaveDeviceMatrices();
        LoadPixelMatrix(camera);
        Matrix4x4f world;
        world.SetTranslate(Vector3f(4.0f + offset, 30.0f + offset, 0));
        device.SetWorldMatrix(world);
        const ChannelAssigns* channels = textMaterial->SetPass(0);
        ASSERT_NE(channels, nullptr);
        VBO* vbo = mesh.GetSharedVBO(channels->GetSourceMap());
        ASSERT_NE(vbo, nullptr);
        const SubMesh& subMesh = mesh.GetSubMesh(0);
        vbo->DrawIndexed(*channels, subMesh.firstByte, subMesh.indexCount, GfxPrimitiveType(subMesh.topology), subMesh.firstVertex,
                         subMesh.vertexCount);
        RestoreDeviceMatrices(saved);
        std::vector<unsigned char> pixels(64 * 64 * 4);
        gGL.ReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        if (const char* out = std::getenv("ILVAR_TEXT_PNG"))
            WriteFramePNG(out, pixels);
        // The strokes: runs of columns that hold ink.
        double coverage = 0.0;
        int strokes = 0;
        bool inStroke = false;
        for (int x = 0; x < 64; ++x)
        {
            int column = 0;
            for (int y = 0; y < 64; ++y)
            {
                // The brightest pixel decides whether a column holds ink, while the coverage adds
                // up every pixel. Red is enough, as the text is white.
                column = std::max(column, int(pixels[size_t(y * 64 + x) * 4]));
                coverage += pixels[size_t(y * 64 + x) * 4] / 255.0;
            }
            // Columns fainter than 24 of 255 count as gaps, so a weak blended fringe does not join
            // two strokes.
            const bool ink = column >= 24;
            // Counts where a run begins: column peaks of 0, 90, 40, 0, 80 give two strokes.
            strokes += ink && !inStroke ? 1 : 0;
            inStroke = ink;
        }
        EXPECT_EQ(strokes, kStrokes);
        // For an expected 18 this accepts 11.7 to 24.3, leaving room for filtering while still
        // catching lost or doubled ink.
        EXPECT_NEAR(coverage, expected, expected * 0.35);
    }
}

// A camera with a GUI layer draws the GUI textures after its scene.
TEST_F(TextPixelTest, ACameraDrawsItsGUILayerAfterItsScene)
{
    RenderManager* manager = static_cast<RenderManager*>(Object::CreateByClassID(ClassID(RenderManager)));
    objects.push_back(manager);
    SetManagerSlot(ManagerContext::kRenderManager, manager);
    manager->SetWindowRect(Rectf(0, 0, 64, 64));
    SetGUITextureShader(MakeShader(kTextureShader));
    Texture2D* white = static_cast<Texture2D*>(Object::CreateByClassID(ClassID(Texture2D)));
    objects.push_back(white);
    white->Reset();
    ASSERT_TRUE(white->InitTexture(2, 2, kTexFormatRGBA32, 0, 1));
    std::memset(white->GetRawImageData(), 255, 16);
    white->Apply(false, false);

    GameObject* textureObject = CreateGameObject("Texture", {"Transform", "GUITexture"});
    // The test never calls Draw on this texture itself, so any white in the frame must come from
    // the camera's render.
    made.push_back(textureObject);
    Transform& textureTransform = *static_cast<Transform*>(textureObject->GetTransformComponent());
    textureTransform.SetLocalPosition(Vector3f(0.25f, 0.75f, 0));
    textureTransform.SetLocalScale(Vector3f(0, 0, 0));
    GUITexture& texture = *textureObject->QueryComponent<GUITexture>();
    texture.SetPixelInset(Rectf(-8, -8, 16, 16));
    texture.SetTexture(white);

    GameObject* cameraObject = CreateGameObject("Camera", {"Transform", "Camera", "GUILayer"});
    made.push_back(cameraObject);
    Camera& camera = *cameraObject->QueryComponent<Camera>();
    camera.SetClearFlags(2);
    camera.SetBackgroundColor(ColorRGBAf(0, 0, 0, 1));
    InstallGUILayerRendering();
    GfxDevice& device = GetGfxDevice();
    BeginPlainFrameOn(device);
    camera.Render(0, nullptr, std::string());
    SetGUILayerRenderFunction(nullptr);

    std::vector<unsigned char> pixels(64 * 64 * 4);
    gGL.ReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // Grey 0.5 drawn twice over: white inside the texture's 16 x 16 pixels about (16, 48), black elsewhere.
    EXPECT_EQ(pixels[size_t(48 * 64 + 16) * 4], 255);
    // The same two coordinates swapped, (48, 16) instead of (16, 48), so a frame filled with white
    // or mirrored across its diagonal fails.
    EXPECT_EQ(pixels[size_t(16 * 64 + 48) * 4], 0);
    cameraObject->QueryComponent<GUILayer>()->SetEnabled(false);
    BeginPlainFrameOn(device);
    camera.Render(0, nullptr, std::string());
    gGL.ReadPixels(0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    EXPECT_EQ(pixels[size_t(48 * 64 + 16) * 4], 0) << "a disabled layer draws nothing";
}
