#pragma once
// A text drawn in screen space (class 132): placed by its Transform in normalized screen
// coordinates, laid out by the text-mesh generator and drawn with every pass of its material,
// pixel-exact (the default) or scaled by the font's pixel scale and the transform. Main thread only.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Filters/Misc/GUIElement.h"
#include "Runtime/Math/Vector2.h"

#include <string>

class CachedTextMesh;
class Font;
class Material;

class GUIText : public GUIElement
{
    REGISTER_DERIVED_CLASS(GUIText, GUIElement)
    DECLARE_OBJECT_SERIALIZE()
public:
    GUIText(MemLabelIdentifier label, ObjectCreationMode mode) : GUIElement(label, mode) {}

    void Reset() override;
    void Draw(const Rectf& cameraRect) override;
    Rectf GetScreenRect(const Rectf& cameraRect) override;

    // The font and material to draw with, falling back to the built-in font and its material;
    // false (both null) when the built-in font is needed but missing.
    bool GetFontAndMaterial(Font*& font, Material*& material);
    Font* GetFont();
    Material* GetMaterial();

    void SetText(const std::string& text) { m_Text = text; }
    const std::string& GetText() const { return m_Text; }
    void SetFont(Font* font);
    void SetMaterial(Material* material);
    void SetAnchor(int anchor) { m_Anchor = SInt16(anchor); }
    int GetAnchor() const { return m_Anchor; }
    void SetAlignment(int alignment) { m_Alignment = SInt16(alignment); }
    int GetAlignment() const { return m_Alignment; }
    void SetPixelOffset(const Vector2f& offset) { m_PixelOffset = offset; }
    const Vector2f& GetPixelOffset() const { return m_PixelOffset; }
    void SetLineSpacing(float spacing) { m_LineSpacing = spacing; }
    float GetLineSpacing() const { return m_LineSpacing; }
    void SetTabSize(float size) { m_TabSize = size; }
    float GetTabSize() const { return m_TabSize; }
    void SetFontSize(int size) { m_FontSize = size; }
    int GetFontSize() const { return m_FontSize; }
    void SetFontStyle(int style) { m_FontStyle = style; }
    int GetFontStyle() const { return m_FontStyle; }
    void SetPixelCorrect(bool pixelCorrect) { m_PixelCorrect = pixelCorrect; }
    bool GetPixelCorrect() const { return m_PixelCorrect; }
    void SetRichText(bool richText) { m_RichText = richText; }
    bool GetRichText() const { return m_RichText; }

    // The generator record and the anchor offset of the current settings (null without text).
    CachedTextMesh* GetTextMesh(Font* font, Vector2f& offset);

private:
    std::string m_Text;
    SInt16 m_Anchor = 0;
    SInt16 m_Alignment = 0;
    Vector2f m_PixelOffset{0.0f, 0.0f};
    float m_LineSpacing = 1.0f;
    float m_TabSize = 4.0f;
    PPtr<Font> m_Font;
    PPtr<Material> m_Material;
    int m_FontSize = 0;
    int m_FontStyle = 0;
    bool m_PixelCorrect = true;
    bool m_RichText = true;
};

// Tests: the next fallback to the built-in font looks it up (and reports its absence) again.
void ResetGUITextDefaultFontLookup();

int RegisterClass_GUIText();
