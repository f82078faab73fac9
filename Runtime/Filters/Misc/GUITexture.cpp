/*
 * Builds pixel-snapped, coloured quads in the device's dynamic vertex buffer and draws them with
 * materials made from one shader. An element goes from Draw through GetScreenRect to DrawNineSlice
 * with a material of its own, which UpdatePropertySheet rebuilds when the texture's size or mip
 * limit has changed. The immediate path, DrawGUITexture, sets the texture on the material passed
 * in or on the shared one. Both paths release the filled chunk first and then draw it pass by
 * pass. The shader and shared material are globals that LoadGUITextureShader fills on demand.
 */
#include "Runtime/Filters/Misc/GUITexture.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Misc/Cursor.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Made for the class's own use: hidden and not saved.
const int kGUIHideFlags = 13;
const UInt32 kGUIVertexChannels = 13; // position, colour, first texture coordinate

Shader* gGUITextureShader = nullptr;
Material* gGUITextureMaterial = nullptr;
bool gShaderLookedUp = false;

struct GUIVertex
{
    Vector3f position;
    ColorRGBA32 color;
    Vector2f uv;
};
static_assert(sizeof(GUIVertex) == 24, "position, colour bytes, one texture coordinate");

// The nine cells of a 4 x 4 grid, row by row.
const UInt16 kNineSliceIndices[54] = {
    0, 4, 1, 1, 4, 5,   1, 5, 2, 2, 5, 6,    2, 6, 3, 3, 6, 7,
    4, 8, 5, 5, 8, 9,   5, 9, 6, 6, 9, 10,   6, 10, 7, 7, 10, 11,
    8, 12, 9, 9, 12, 13, 9, 13, 10, 10, 13, 14, 10, 14, 11, 11, 14, 15,
};

// Rounds to the nearest whole pixel, halves upward: 10.5 gives 11 and -0.5 gives 0. Callers snap
// the edges, not the size, so rectangles that share an edge meet without a gap; x 10.4 with width
// 5.3 runs from 10 to 16.
float SnapToPixel(float value)
{
    return std::floor(value + 0.5f);
}

bool IsPowerOfTwo(int value)
{
    // A power of two shares no bit with the number below it: 64 & 63 is 0, while 96 & 95 is 64.
    // Zero would pass that test too, so it is excluded first.
    return value > 0 && (value & (value - 1)) == 0;
}

// Whether the device samples the texture's image at its stored size.
bool NeedsPaddedScale(Texture& texture)
{
    if (texture.GetDimension() != kTexDim2D)
        return false;
    const int w = texture.GetDataWidth(), h = texture.GetDataHeight();
    if (IsPowerOfTwo(w) && IsPowerOfTwo(h))
        return false;
    // Mip maps ask for a higher support level, so at npotLevel 1 a plain 100 x 100 texture needs
    // no padded scale and a mip-mapped one does.
    const int needed = texture.HasMipMap() ? 2 : 1;
    return gGraphicsCaps.npotLevel < needed;
}

Vector2f PaddedRatio(Texture& texture)
{
    // Both sizes are shifted by the mip limit before dividing, and the lost bits can change the
    // ratio: 100 in 128 gives 0.78125 at limit 0, but 12 / 16 = 0.75 at limit 3. The clamp keeps
    // the shift count valid for a 32-bit int.
    const int k = texture.HasMipMap() ? std::clamp(Texture::GetMasterTextureLimit(), 0, 31) : 0;
    auto ratio = [k](int image, int padded) {
        const int divisor = padded >> k;
        // A padded size shifted down to nothing would divide by zero, so that axis stays unscaled.
        return divisor < 1 ? 1.0f : float(image >> k) / float(divisor);
    };
    return Vector2f(ratio(texture.GetDataWidth(), texture.GetGLWidth()), ratio(texture.GetDataHeight(), texture.GetGLHeight()));
}

// The same chunk is drawn again for each pass, so ReleaseChunk must come before this call. A pass
// for which SetPass returns null is skipped and the later ones still run.
void DrawChunkWithMaterial(Material& material, DynamicVBO& vbo)
{
    const int passes = material.GetPassCount();
    for (int pass = 0; pass < passes; ++pass)
    {
        const ChannelAssigns* channels = material.SetPass(pass);
        if (channels != nullptr)
            vbo.DrawChunk(*channels);
    }
}

// A 4 x 4 vertex grid: columns xs with us, rows ys with vs.
bool CommitNineSlice(DynamicVBO& vbo, const float xs[4], const float us[4], const float ys[4], const float vs[4], const ColorRGBA32& color)
{
    void* vertices = nullptr;
    void* indices = nullptr;
    // Sixteen shared corners, and nine cells of two triangles: 9 * 6 = 54 indices. After a failure
    // the caller must not draw.
    if (!vbo.AcquireChunk(kGUIVertexChannels, 16, 54, kDrawIndexedTriangles, &vertices, &indices))
        return false;
    GUIVertex* out = static_cast<GUIVertex*>(vertices);
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            out[4 * row + column] = GUIVertex{Vector3f(xs[column], ys[row], 0.0f), color, Vector2f(us[column], vs[row])};
    std::memcpy(indices, kNineSliceIndices, sizeof(kNineSliceIndices));
    vbo.ReleaseChunk(16, 54);
    return true;
}

// Lets the cursor code draw through the immediate path. Begin and End have to be paired: m_Saved
// holds one set of matrices, and a second Begin before End would overwrite the ones to restore.
class GUITextureCursorDrawing : public CursorDrawing
{
public:
    void BeginPixelCoordinates() override
    {
        m_Saved = SaveDeviceMatrices();
        const Rectf& window = GetRenderManager().GetWindowRect();
        LoadPixelMatrix(Rectf(0.0f, 0.0f, window.width, window.height));
    }
    // The leading :: is needed because this method hides the free functions of the same name. The
    // null material selects the shared one.
    void DrawGUITexture(const Rectf& rect, Texture& texture, const ColorRGBA32& color) override
    {
        ::DrawGUITexture(rect, &texture, color, nullptr);
    }
    void EndPixelCoordinates() override { RestoreDeviceMatrices(m_Saved); }

private:
    SavedDeviceMatrices m_Saved;
};
} // namespace

// Makes the shared material as soon as there is a shader without one. gShaderLookedUp remembers a
// failed search too, so a missing resource is not searched for at every draw; the result is then
// null and callers must check it.
Shader* LoadGUITextureShader()
{
    if (gGUITextureShader == nullptr && !gShaderLookedUp)
    {
        gShaderLookedUp = true;
        gGUITextureShader =
            static_cast<Shader*>(ResourceManager::GetBuiltinResource(GetResourceManager(), ClassID(Shader), "Internal-GUITexture.shader"));
    }
    if (gGUITextureShader != nullptr && gGUITextureMaterial == nullptr)
        gGUITextureMaterial = Material::CreateMaterial(*gGUITextureShader, kGUIHideFlags);
    return gGUITextureShader;
}

// Drops the shared material, which was made from the former shader; the next LoadGUITextureShader
// makes a new one. Passing null also clears gShaderLookedUp, so the built-in shader is looked up
// again.
void SetGUITextureShader(Shader* shader)
{
    if (gGUITextureMaterial != nullptr)
        DestroySingleObject(gGUITextureMaterial);
    gGUITextureMaterial = nullptr;
    gGUITextureShader = shader;
    gShaderLookedUp = shader != nullptr;
}

Vector2f GetGUITextureScale(Texture& texture)
{
    Vector2f scale(texture.GetUVScaleX(), texture.GetUVScaleY());
    if (NeedsPaddedScale(texture))
    {
        const Vector2f ratio = PaddedRatio(texture);
        scale = Vector2f(scale.x * ratio.x, scale.y * ratio.y);
    }
    return scale;
}

GUITexture::GUITexture(MemLabelIdentifier label, ObjectCreationMode mode) : GUIElement(label, mode) {}

GUITexture::~GUITexture()
{
    DestroySingleObject(m_Material);
}

void GUITexture::Reset()
{
    Super::Reset();
    m_Color = ColorRGBAf(0.5f, 0.5f, 0.5f, 0.5f);
    m_PixelInset = Rectf(0, 0, 0, 0);
    m_LeftBorder = m_RightBorder = m_TopBorder = m_BottomBorder = 0;
}

// The material and the cached sizes are derived from these fields, so they are not saved;
// CompleteLoad and Draw make them again.
template<class TransferFunction>
void GUITexture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Texture, "m_Texture", 0x800);
    transfer.Transfer(m_Color, "m_Color", 0x800);
    transfer.Transfer(m_PixelInset, "m_PixelInset");
    transfer.Transfer(m_LeftBorder, "m_LeftBorder");
    transfer.Transfer(m_RightBorder, "m_RightBorder");
    transfer.Transfer(m_TopBorder, "m_TopBorder");
    transfer.Transfer(m_BottomBorder, "m_BottomBorder");
}

void GUITexture::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    UpdatePropertySheet();
}

void GUITexture::SetTexture(Texture* texture)
{
    m_Texture = PPtr<Texture>(texture);
    // Recording the size and mip limit here spares the next Draw a second rebuild. The -1 stands
    // for a texture without mip maps.
    if (texture != nullptr)
    {
        m_CachedWidth = texture->GetDataWidth();
        m_CachedHeight = texture->GetDataHeight();
        m_CachedMipLimit = texture->HasMipMap() ? Texture::GetMasterTextureLimit() : -1;
    }
    UpdatePropertySheet();
}

Texture* GUITexture::GetTexture() const
{
    return m_Texture;
}

void GUITexture::SetColor(const ColorRGBAf& color)
{
    m_Color = color;
    UpdatePropertySheet();
}

void GUITexture::SetBorders(int left, int right, int top, int bottom)
{
    m_LeftBorder = left;
    m_RightBorder = right;
    m_TopBorder = top;
    m_BottomBorder = bottom;
}

// Replaces the element's material by a new one, so a pointer from GetElementMaterial must not be
// kept across SetTexture, SetColor or Draw.
void GUITexture::UpdatePropertySheet()
{
    Shader* shader = LoadGUITextureShader();
    Texture* texture = m_Texture;
    // Leaves before the destroy below, so an element without a texture or shader keeps the
    // material it had.
    if (texture == nullptr || shader == nullptr)
        return;
    DestroySingleObject(m_Material);
    m_Material = Material::CreateMaterial(*shader, kGUIHideFlags);
    const FastPropertyName mainTex("_MainTex");
    m_Material->SetTexture(mainTex, texture);
    Vector2f scale(1.0f, 1.0f);
    if (NeedsPaddedScale(*texture))
    {
        const Vector2f ratio = PaddedRatio(*texture);
        scale = Vector2f(ratio.x * texture->GetUVScaleX(), ratio.y * texture->GetUVScaleY());
    }
    m_Material->SetTextureScale(mainTex, scale);
    m_Material->SetTextureOffset(mainTex, Vector2f(0.0f, 0.0f));
}

// Position and scale are fractions of the camera rectangle's size; the inset is in pixels. With W
// 800, p.x 0.5, s.x 0.25 and an inset of x 10 and width 20, left is 10 + 800 * 0.375 = 310 and
// right is 800 * 0.625 + 30 = 530. Without a Transform the inset alone is the rectangle.
Rectf GUITexture::GetScreenRect(const Rectf& cameraRect)
{
    const float W = cameraRect.width, H = cameraRect.height;
    Transform* transform = GetTransform();
    const Vector3f p = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
    const Vector3f s = transform != nullptr ? transform->GetLossyScale() : Vector3f(0, 0, 0);
    const float left = m_PixelInset.x + W * (p.x - s.x / 2.0f);
    const float right = W * (p.x + s.x / 2.0f) + m_PixelInset.x + m_PixelInset.width;
    const float bottom = H * (p.y - s.y / 2.0f) + m_PixelInset.y;
    const float top = H * (p.y + s.y / 2.0f) + m_PixelInset.y + m_PixelInset.height;
    return Rectf(left, bottom, right - left, top - bottom);
}

void GUITexture::Draw(const Rectf& cameraRect)
{
    Texture* texture = m_Texture;
    if (texture == nullptr)
        return;
    const int mipLimit = texture->HasMipMap() ? Texture::GetMasterTextureLimit() : -1;
    // The padded ratio depends on these three values, so a change in one of them makes the
    // material's texture scale stale.
    if (texture->GetDataWidth() != m_CachedWidth || texture->GetDataHeight() != m_CachedHeight || mipLimit != m_CachedMipLimit ||
        m_Material == nullptr)
    {
        m_CachedWidth = texture->GetDataWidth();
        m_CachedHeight = texture->GetDataHeight();
        m_CachedMipLimit = mipLimit;
        UpdatePropertySheet();
    }
    const SavedDeviceMatrices saved = SaveDeviceMatrices();
    LoadPixelMatrix(Rectf(0.0f, 0.0f, cameraRect.width, cameraRect.height));
    DrawNineSlice(GetScreenRect(cameraRect));
    RestoreDeviceMatrices(saved);
}

void GUITexture::DrawNineSlice(const Rectf& rect)
{
    Texture* texture = m_Texture;
    if (texture == nullptr || m_Material == nullptr)
        return;
    const ColorRGBA32 color(m_Color);
    const float Tw = float(texture->GetDataWidth()), Th = float(texture->GetDataHeight());
    const float x0 = SnapToPixel(rect.x), x3 = SnapToPixel(rect.x + rect.width), y0 = SnapToPixel(rect.y), y3 = SnapToPixel(rect.y + rect.height);
    // Border cells keep their pixel size and the middle takes the rest. For x 100 to 300, a
    // 64-wide texture and borders of 16 left and 8 right, xs is 100, 116, 292, 300 and us is 0,
    // 0.25, 0.875, 1.
    const float xs[4] = {x0, x0 + float(m_LeftBorder), x3 - float(m_RightBorder), x3};
    const float ys[4] = {y0, y0 + float(m_BottomBorder), y3 - float(m_TopBorder), y3};
    const float us[4] = {0.0f, float(m_LeftBorder) / Tw, 1.0f - float(m_RightBorder) / Tw, 1.0f};
    const float vs[4] = {0.0f, float(m_BottomBorder) / Th, 1.0f - float(m_TopBorder) / Th, 1.0f};
    DynamicVBO& vbo = GetGfxDevice().GetDynamicVBO();
    if (!CommitNineSlice(vbo, xs, us, ys, vs, color))
        return;
    DrawChunkWithMaterial(*m_Material, vbo);
}

// The other overloads end here. A material passed in is changed: its _MainTex, scale and offset
// stay set after the call.
void DrawGUITexture(const Rectf& rect, Texture* texture, const Rectf& source, int leftBorder, int rightBorder, int topBorder,
                    int bottomBorder, const ColorRGBA32& color, Material* material)
{
    // Makes the shared material, if it can, before the fallback for a null material reads it.
    LoadGUITextureShader();
    if (texture == nullptr)
    {
        ErrorString("DrawGUITexture: texture is null");
        return;
    }
    const float x0 = SnapToPixel(rect.x), x1 = SnapToPixel(rect.x + rect.width), y0 = SnapToPixel(rect.y), y1 = SnapToPixel(rect.y + rect.height);
    const float uMin = source.x, uMax = source.x + source.width, vMin = source.y, vMax = source.y + source.height;
    DynamicVBO& vbo = GetGfxDevice().GetDynamicVBO();
    if (leftBorder == 0 && rightBorder == 0 && topBorder == 0 && bottomBorder == 0)
    {
        void* vertices = nullptr;
        void* indices = nullptr;
        if (!vbo.AcquireChunk(kGUIVertexChannels, 4, 6, kDrawIndexedTriangles, &vertices, &indices))
            return;
        GUIVertex* out = static_cast<GUIVertex*>(vertices);
        // In GUI pixels y grows downward, so y1 is the lower edge on screen and takes vMin.
        out[0] = GUIVertex{Vector3f(x0, y1, 0.0f), color, Vector2f(uMin, vMin)};
        out[1] = GUIVertex{Vector3f(x1, y1, 0.0f), color, Vector2f(uMax, vMin)};
        out[2] = GUIVertex{Vector3f(x0, y0, 0.0f), color, Vector2f(uMin, vMax)};
        out[3] = GUIVertex{Vector3f(x1, y0, 0.0f), color, Vector2f(uMax, vMax)};
        const UInt16 quad[6] = {0, 2, 1, 1, 2, 3};
        std::memcpy(indices, quad, sizeof(quad));
        vbo.ReleaseChunk(4, 6);
    }
    else
    {
        const float Tw = float(texture->GetDataWidth()), Th = float(texture->GetDataHeight());
        const float xs[4] = {x0, x0 + float(leftBorder), x1 - float(rightBorder), x1};
        const float us[4] = {uMin, uMin + float(leftBorder) / Tw, uMax - float(rightBorder) / Tw, uMax};
        // Rows run from the lower edge up, so y falls: y 10, height 50 and borders of 5 bottom and
        // 8 top give 60, 55, 18, 10.
        const float ys[4] = {y1, y1 - float(bottomBorder), y0 + float(topBorder), y0};
        const float vs[4] = {vMin, vMin + float(bottomBorder) / Th, vMax - float(topBorder) / Th, vMax};
        if (!CommitNineSlice(vbo, xs, us, ys, vs, color))
            return;
    }
    if (material == nullptr)
        material = gGUITextureMaterial;
    if (material == nullptr)
        return;
    const FastPropertyName mainTex("_MainTex");
    material->SetTexture(mainTex, texture);
    material->SetTextureScale(mainTex, GetGUITextureScale(*texture));
    material->SetTextureOffset(mainTex, Vector2f(0.0f, 0.0f));
    DrawChunkWithMaterial(*material, vbo);
}

void DrawGUITexture(const Rectf& rect, Texture* texture, const ColorRGBA32& color, Material* material)
{
    DrawGUITexture(rect, texture, Rectf(0, 0, 1, 1), 0, 0, 0, 0, color, material);
}

void DrawGUITexture(const Rectf& rect, Texture* texture, int leftBorder, int rightBorder, int topBorder, int bottomBorder,
                    const ColorRGBA32& color, Material* material)
{
    DrawGUITexture(rect, texture, Rectf(0, 0, 1, 1), leftBorder, rightBorder, topBorder, bottomBorder, color, material);
}

void InstallGUITextureCursorDrawing()
{
    // Static, because SetCursorDrawing is given its address and the object must outlive this call.
    static GUITextureCursorDrawing drawing;
    SetCursorDrawing(&drawing);
}

namespace
{
// Forgets the pointers without destroying the objects; a later LoadGUITextureShader starts from
// the beginning.
void CleanupGUITextureClass()
{
    gGUITextureShader = nullptr;
    gGUITextureMaterial = nullptr;
    gShaderLookedUp = false;
}
} // namespace

IMPLEMENT_CLASS_WITH_INIT(GUITexture, nullptr, nullptr, &CleanupGUITextureClass)
IMPLEMENT_OBJECT_SERIALIZE(GUITexture)
