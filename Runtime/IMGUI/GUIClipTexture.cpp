/*
 * Draws GUI textures and text through materials that carry a small clip texture, opaque inside and
 * transparent along its rim. LoadClipTextureMatrix sets the matrix that lays the visible rect over
 * the opaque part, so what falls outside the rect meets the rim. The texture, the materials and
 * the font are made on first use, kept in PPtr caches and made again once the cached object is
 * gone. Built-in resources come from the table given to SetGUIResourceTable, or from the global
 * manager when there is none.
 */
#include "Runtime/IMGUI/GUIClipTexture.h"

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Filters/Misc/GUIElement.h"
#include "Runtime/Filters/Misc/GUITexture.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/TextMeshGenerator.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/QuorselGlobals.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/TexEnv.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cmath>
#include <limits>

namespace
{
// Not saved, not shown, not unloaded with scenes.
const int kGUIHideFlags = 13;
// MakeClipTextureMatrix has this size built into its factors, 14/16 and 1/16, so the two must
// change together.
const int kClipTextureSize = 16;

PPtr<Texture2D> gClipTexture;
PPtr<Material> gBlitMaterial;
PPtr<Material> gBlendMaterial;
PPtr<Material> gClipTextMaterial;
BuiltinResourceManager* gResourceTable = nullptr;

int GetClipMatrixIndex()
{
    // Only a found index is kept; while it is negative, each call looks the name up again.
    static int index = -1;
    if (index < 0)
        IsMatrixBuiltinParam("_GUIClipTextureMatrix", &index);
    return index;
}


// Names are looked up on every use: the shader runtime's clean-up forgets interned names.
FastPropertyName ClipTextureName()
{
    return FastPropertyName("_GUIClipTexture");
}

FastPropertyName ColorName()
{
    return FastPropertyName("_Color");
}

FastPropertyName MainTexName()
{
    return FastPropertyName("_MainTex");
}

// A material of the built-in shader, with the clip texture made and bound.
Material* GetGUIMaterial(PPtr<Material>& cache, const char* shaderName)
{
    if (Material* made = cache.Deref())
        return made;
    Texture2D* clip = InitializeGUIClipTexture();
    Shader* shader = static_cast<Shader*>(ResourceManager::GetBuiltinResource(GetGUIResourceTable(), ClassID(Shader), shaderName));
    // Nothing is cached on this path, so a later call tries again once the shader can be found.
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(*shader, kGUIHideFlags);
    // The shader declares the clip texture as a property, so the material's own environment would
    // hide the global one: bind the same texture there too.
    if (clip != nullptr)
        material->SetTexture(ClipTextureName(), clip);
    cache = PPtr<Material>(material);
    return material;
}
} // namespace

Matrix4x4f MakeClipTextureMatrix(const Rectf& rect)
{
    Matrix4x4f m = Matrix4x4f::identity;
    if (rect.width <= 0.0f || rect.height <= 0.0f)
    {
        // No area: every point lands on texel (0, 0) of the transparent frame.
        m.Get(0, 0) = 0.0f;
        m.Get(1, 1) = 0.0f;
        m.Get(0, 3) = 0.0f;
        m.Get(1, 3) = 0.0f;
    }
    else
    {
        // The rect is laid over the 14 opaque texels of 16: 0.875 of the texture, starting at
        // 0.0625. For x 100 and width 200 the scale is 0.004375 and the offset -0.375, so x 100
        // gives 0.0625 and x 300 gives 0.9375, where the transparent rim begins.
        m.Get(0, 0) = 0.875f / rect.width;
        m.Get(1, 1) = 0.875f / rect.height;
        m.Get(0, 3) = 0.0625f - m.Get(0, 0) * rect.x;
        m.Get(1, 3) = 0.0625f - m.Get(1, 1) * rect.y;
    }
    // The third coordinate is a constant 1, whatever the depth of the point.
    m.Get(2, 2) = 0.0f;
    m.Get(2, 3) = 1.0f;
    m.Get(3, 3) = 1.0f;
    return m;
}

void LoadClipTextureMatrix(const Rectf& rect)
{
    const int index = GetClipMatrixIndex();
    if (index >= 0 && IsGfxDevice())
        GetGfxDevice().GetBuiltinParamValues().SetMatrixParam(index, MakeClipTextureMatrix(rect));
}

Texture2D* InitializeGUIClipTexture()
{
    if (Texture2D* made = gClipTexture.Deref())
        return made;
    Texture2D* texture = static_cast<Texture2D*>(Object::CreateByClassID(ClassID(Texture2D)));
    // Without the texture class (a process that registered no graphics classes) there is none.
    if (texture == nullptr)
        return nullptr;
    texture->Reset();
    texture->SetHideFlags(kGUIHideFlags);
    if (!texture->InitTexture(kClipTextureSize, kClipTextureSize, kTexFormatAlpha8, 0, 1))
    {
        // The cache does not hold the texture yet, so it must be destroyed here or it would be
        // left behind.
        DestroySingleObject(texture);
        return nullptr;
    }
    UInt8* data = texture->GetRawImageData();
    for (int y = 0; y < kClipTextureSize; ++y)
    {
        for (int x = 0; x < kClipTextureSize; ++x)
        {
            const bool frame = x == 0 || y == 0 || x == kClipTextureSize - 1 || y == kClipTextureSize - 1;
            data[y * kClipTextureSize + x] = frame ? 0 : 255;
        }
    }
    // Clamping carries the zero rim on to all coordinates beyond the texture; repeating would show
    // the opaque part again. Nearest filtering keeps the edge hard instead of blending 0 with 255.
    texture->SetFilterMode(kTexFilterNearest);
    texture->SetWrapMode(kTexWrapClamp);
    texture->UpdateImageDataDontTouchMipmap();
    gClipTexture = PPtr<Texture2D>(texture);

    if (Quorsel::PropertySheet* globals = GetGlobalProperties())
    {
        globals->SetTexture(ClipTextureName(), texture);
        TexEnv* env = globals->GetOrCreateTexEnv(ClipTextureName()).texEnv;
        if (env != nullptr)
        {
            // Coordinates are generated from the eye-space position and go through the matrix that
            // LoadClipTextureMatrix sets, so GUI meshes need no coordinates of their own for the
            // clip texture.
            env->SetMatrixName(FastPropertyName("_GUIClipTextureMatrix"));
            env->SetTexGen(kTexGenEyeLinear);
        }
    }
    return texture;
}

Material* GetBlitMaterial()
{
    return GetGUIMaterial(gBlitMaterial, "Internal-GUITextureBlit.shader");
}

Material* GetBlendMaterial()
{
    return GetGUIMaterial(gBlendMaterial, "Internal-GUITextureClip.shader");
}

Material* GetClipTextMaterial()
{
    return GetGUIMaterial(gClipTextMaterial, "Internal-GUITextureClipText.shader");
}

namespace
{
// A border as whole pixels, held to the int range (a style's border at the int extremes came as a
// float of 2^31, whose conversion is undefined); NaN gives none.
int BorderPixels(float value)
{
    // The tests are negated because NaN fails every comparison and so ends up in this branch. The
    // lowest int is written as a difference since 2147483648 does not fit an int literal.
    if (!(value > -2147483648.0f))
        return std::isnan(value) ? 0 : -2147483647 - 1;
    if (!(value < 2147483648.0f))
        return 2147483647;
    return static_cast<int>(value);
}
} // namespace

void DrawClippedTexture(const Rectf& rect, Texture* texture, const ColorRGBAf& color, float left, float right, float top, float bottom)
{
    Material* material = GetBlendMaterial();
    // Without the clip material nothing is drawn, rather than a texture that ignores the clip
    // region.
    if (material == nullptr || texture == nullptr)
        return;
    DrawGUITexture(rect, texture, Rectf(0, 0, 1, 1), BorderPixels(left), BorderPixels(right), BorderPixels(top), BorderPixels(bottom),
                   ColorRGBA32(color), material);
}

void DrawClippedText(const GUIStyle& style, const Rectf& textRect, CachedTextMesh& generator, const ColorRGBAf& color)
{
    Font* font = style.ResolveFont();
    Material* material = GetClipTextMaterial();
    if (material == nullptr)
        return;
    // The material is shared by all text, so colour and texture are set for each draw, and before
    // SetPass, which puts them to use.
    material->SetColor(ColorName(), color);
    Texture* fontTexture = font != nullptr ? font->GetTexture().Deref() : nullptr;
    // A font without a texture of its own falls back to the main texture of its material.
    if (fontTexture == nullptr && font != nullptr)
    {
        if (Material* fontMaterial = font->GetMaterial().Deref())
            fontTexture = fontMaterial->GetTexture(MainTexName());
    }
    material->SetTexture(MainTexName(), fontTexture);

    GfxDevice& device = GetGfxDevice();
    // The matrices are copied out because the device's own are replaced below, and both are put
    // back at the end so that later drawing finds them unchanged.
    Matrix4x4f savedWorld, savedView;
    std::copy(device.GetWorldMatrix(), device.GetWorldMatrix() + 16, savedWorld.GetPtr());
    std::copy(device.GetViewMatrix(), device.GetViewMatrix() + 16, savedView.GetPtr());
    const Vector2f origin = generator.GetBlockOrigin(textRect);
    Matrix4x4f world = Matrix4x4f::identity;
    // The block's position goes into the world matrix, so the mesh itself need not change when the
    // text moves.
    world.SetPosition(Vector3f(origin.x, origin.y, 0.0f));
    device.SetWorldMatrix(world);
    const int passes = material->GetPassCount();
    for (int pass = 0; pass < passes; ++pass)
    {
        if (const ChannelAssigns* channels = material->SetPass(pass))
            generator.DrawMesh(*channels);
    }
    device.SetWorldMatrix(savedWorld);
    device.SetViewMatrix(savedView);
}

Font* GetGUIBuiltinFont(bool logMissing)
{
    static PPtr<Font> builtin;
    if (Font* font = builtin.Deref())
        return font;
    Font* font = static_cast<Font*>(ResourceManager::GetBuiltinResource(GetGUIResourceTable(), ClassID(Font), "Arial.ttf"));
    // A null result is stored too, but it does not count as cached: the next call looks again, and
    // logs again if asked to.
    builtin = PPtr<Font>(font);
    if (font == nullptr && logMissing)
        LogString("Couldn't load default font or font material!");
    return font;
}

BuiltinResourceManager& GetGUIResourceTable()
{
    return gResourceTable != nullptr ? *gResourceTable : GetResourceManager();
}

void SetGUIResourceTable(BuiltinResourceManager* table)
{
    // Only the pointer is kept, so the table must outlive its use; null goes back to the global
    // manager. Materials and a font already cached stay as they are after a change.
    gResourceTable = table;
}
