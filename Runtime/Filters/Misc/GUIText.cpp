/*
 * Lays out a string through a cached text mesh and draws it in screen space, or reports the
 * rectangle it covers. Draw settles the font and material, gets the mesh and its anchor offset
 * from GetTextMesh, builds a placement matrix and draws each material pass between saving and
 * restoring the device matrices. GetScreenRect repeats the placement arithmetic on the CPU for hit
 * tests, so a change to the scale, snapping or offset in one must be carried over to the other.
 */
#include "Runtime/Filters/Misc/GUIText.h"

#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/IMGUI/TextMeshGenerator.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cmath>

namespace
{
// Rounds halves upward, also below zero: 2.5 gives 3 and -2.5 gives -2, unlike std::round.
float Snap(float value)
{
    return std::floor(value + 0.5f);
}
// The built-in font is looked up (and its absence reported) once per run.
bool gDefaultFontLookedUp = false;
} // namespace

void ResetGUITextDefaultFontLookup()
{
    gDefaultFontLookedUp = false;
}

// Text, font, material, font size, font style and rich text are not assigned here.
void GUIText::Reset()
{
    Super::Reset();
    m_PixelCorrect = true;
    m_Anchor = 0;
    m_Alignment = 0;
    m_LineSpacing = 1.0f;
    m_TabSize = 4.0f;
    m_PixelOffset = Vector2f(0.0f, 0.0f);
}

template<class TransferFunction>
void GUIText::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_Text, "m_Text", 0x800);
    transfer.Transfer(m_Anchor, "m_Anchor", 0x800);
    transfer.Transfer(m_Alignment, "m_Alignment", 0x800);
    transfer.Transfer(m_PixelOffset, "m_PixelOffset");
    transfer.Transfer(m_LineSpacing, "m_LineSpacing");
    transfer.Transfer(m_TabSize, "m_TabSize");
    transfer.Transfer(m_Font, "m_Font");
    transfer.Transfer(m_Material, "m_Material");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    transfer.Transfer(m_PixelCorrect, "m_PixelCorrect");
    transfer.Transfer(m_RichText, "m_RichText");
    // Pads after the two bools so that whatever follows starts aligned.
    transfer.Align();
}

void GUIText::SetFont(Font* font)
{
    m_Font = PPtr<Font>(font);
}

void GUIText::SetMaterial(Material* material)
{
    m_Material = PPtr<Material>(material);
}

// Tries the text's own font and material, then that font's material, and turns to the built-in
// font only for what is still missing. A text with a material but no font keeps its material.
bool GUIText::GetFontAndMaterial(Font*& font, Material*& material)
{
    font = m_Font;
    material = m_Material;
    if (font != nullptr && material == nullptr)
        material = font->GetMaterial();
    if (font != nullptr && material != nullptr)
        return true;
    Font* builtin = GetBuiltinFont();
    // The flag is shared by all texts, so a missing font or material is logged once instead of on
    // every draw.
    if (!gDefaultFontLookedUp)
    {
        gDefaultFontLookedUp = true;
        if (builtin == nullptr)
        {
            LogString("Couldn't load default font!");
            font = nullptr;
            material = nullptr;
            return false;
        }
        if (builtin->GetMaterial().Deref() == nullptr)
        {
            LogString("Couldn't load default font material!");
            font = nullptr;
            material = nullptr;
            return false;
        }
    }
    if (builtin == nullptr)
    {
        font = nullptr;
        material = nullptr;
        return false;
    }
    if (font == nullptr)
        font = builtin;
    if (material == nullptr)
        material = builtin->GetMaterial();
    return true;
}

// Unlike GetFontAndMaterial, this neither logs nor needs a material.
Font* GUIText::GetFont()
{
    Font* font = m_Font;
    return font != nullptr ? font : GetBuiltinFont();
}

Material* GUIText::GetMaterial()
{
    Font* font = nullptr;
    Material* material = nullptr;
    GetFontAndMaterial(font, material);
    return material;
}

// The record is used without a null test; Draw and GetScreenRect both return on empty text or a
// null font before calling.
CachedTextMesh* GUIText::GetTextMesh(Font* font, Vector2f& offset)
{
    const UTF16String text(m_Text.c_str());
    CachedTextMesh* record = CachedTextMesh::Get(text, font, m_Anchor, m_Alignment, 0.0f, m_TabSize, m_LineSpacing, m_RichText,
                                                 m_PixelCorrect, m_FontSize, m_FontStyle);
    const float w = record->GetRect().width, h = record->GetRect().height;
    // The rectangle is built from the text's own size: 100 by 20 gives width -100 and height 40.
    offset = record->GetTextOffset(Rectf(0.0f, 0.0f, -w, 2.0f * h));
    return record;
}

void GUIText::Draw(const Rectf& cameraRect)
{
    Font* font = nullptr;
    Material* material = nullptr;
    if (m_Text.empty() || !GetFontAndMaterial(font, material) || font == nullptr || material == nullptr)
        return;
    Vector2f offset;
    CachedTextMesh* record = GetTextMesh(font, offset);
    // Nothing may return between here and the restore, or later drawing would inherit the
    // screen-space matrices.
    const SavedDeviceMatrices saved = SaveDeviceMatrices();
    const float w = record->GetRect().width;
    // Alignment 1 shifts by half the width, 2 by all of it. A width of 101 gives 51 when
    // pixel-correct, which keeps the shift whole, and 50.5 otherwise.
    if (m_Alignment == 1)
        offset.x += m_PixelCorrect ? Snap(w * 0.5f) : w * 0.5f;
    else if (m_Alignment == 2)
        offset.x += w;

    Transform* transform = GetTransform();
    const Vector3f position = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
    GfxDevice& device = GetGfxDevice();
    Matrix4x4f matrix;
    if (!m_PixelCorrect)
    {
        Matrix4x4f projection;
        projection.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
        device.SetProjectionMatrix(projection);
        device.SetWorldMatrix(Matrix4x4f::identity);
        Vector3f k = transform != nullptr ? transform->GetLossyScale() : Vector3f(1, 1, 1);
        // With pixel scale 0.1 and transform scale 1, x scales by 0.005, so 100 units of text span
        // half the 0 to 1 screen. The negative y scale turns the downward-running text for a y-up
        // projection.
        k.x *= font->GetPixelScale() * 0.05f;
        k.y *= font->GetPixelScale() * -0.05f;
        k.z = 1.0f;
        Vector3f p = position;
        p.x += k.x * offset.x;
        p.y -= k.y * offset.y;
        Matrix4x4f translate, scale;
        translate.SetTranslate(p);
        scale.SetScale(k);
        matrix = translate * scale;
    }
    else
    {
        LoadPixelMatrix(Rectf(0.0f, 0.0f, cameraRect.width, cameraRect.height));
        const float px = Snap(cameraRect.width * position.x + m_PixelOffset.x);
        const float py = Snap(cameraRect.height * position.y + m_PixelOffset.y);
        Matrix4x4f translate, flip, shift;
        translate.SetTranslate(Vector3f(px, py, 0.0f));
        flip.SetScale(Vector3f(1.0f, -1.0f, 1.0f));
        shift.SetTranslate(Vector3f(offset.x, -offset.y, 0.0f));
        // The rightmost matrix applies first: a vertex at y v ends at py + offset.y - v. With py
        // 300, offset 10 and v 4 that is 306.
        matrix = translate * flip * shift;
    }
    // Placement goes in as the view matrix over an identity world, so it must follow
    // LoadPixelMatrix, which resets the view.
    device.SetViewMatrix(matrix);
    const int passes = material->GetPassCount();
    for (int pass = 0; pass < passes; ++pass)
    {
        const ChannelAssigns* channels = material->SetPass(pass);
        if (channels != nullptr)
            record->DrawMesh(*channels);
    }
    RestoreDeviceMatrices(saved);
}

// Ignores the camera rectangle and measures in window pixels, the space in which GUILayer::HitTest
// builds its point.
Rectf GUIText::GetScreenRect(const Rectf&)
{
    Font* font = GetFont();
    if (m_Text.empty() || font == nullptr)
        return Rectf(0, 0, 0, 0);
    const Rectf& window = GetRenderManager().GetWindowRect();
    const float W = window.width, H = window.height;
    Vector2f offset;
    CachedTextMesh* record = GetTextMesh(font, offset);
    const float w = record->GetRect().width, h = record->GetRect().height;
    Transform* transform = GetTransform();
    const Vector3f p = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
    Rectf rect;
    if (!m_PixelCorrect)
    {
        Vector3f k = transform != nullptr ? transform->GetLossyScale() : Vector3f(1, 1, 1);
        k.x *= font->GetPixelScale() * 0.05f;
        k.y *= font->GetPixelScale() * -0.05f;
        rect = Rectf((p.x + k.x * offset.x) * W, (p.y - k.y * offset.y) * H, w * k.x * W, h * k.y * H);
    }
    else
    {
        const float px = Snap(p.x * W + m_PixelOffset.x), py = Snap(p.y * H + m_PixelOffset.y);
        rect = Rectf(px + offset.x, py + offset.y, w, -h);
    }
    // Text extends downward from its origin, so the height starts out negative: y 300 with height
    // -20 becomes y 280 with height 20, as HitTest needs.
    if (rect.height < 0.0f)
    {
        rect.y += rect.height;
        rect.height = -rect.height;
    }
    return rect;
}

IMPLEMENT_CLASS(GUIText)
IMPLEMENT_OBJECT_SERIALIZE(GUIText)
