#pragma once
// GUI styles: how an immediate-mode control looks. One background image and text colour per
// interaction state, four rect offsets (border, margin, padding, overflow), the font with its size
// and style, alignment, wrapping, rich text, clipping, image placement, content offset and fixed
// sizes. A style chooses the state to draw, draws its nine-slice background and then the content
// (text and image) inside the padding, clipped on the GPU; it measures content for layout and draws
// the selection, cursor and composition underline of text fields. The records keep the serialized
// layout that script fields store; drawing and measuring read the current GUI state. Main thread.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/IMGUI/TextMeshGenerator.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Serialize/SerializeMathTypes.h"

#include <string>
#include <vector>

class CachedTextMesh;
class Font;
class Texture;
struct GUIState;

// A reference to an object of a class this header does not know, under its class's type name.
template<const char* TypeName>
struct NamedClassReference
{
    SInt32 instanceID = 0;

    static const char* GetTypeString() { return TypeName; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { TransferPPtrInstanceID(instanceID, transfer); }
};

inline constexpr char kTexture2DReferenceType[] = "PPtr<Texture2D>";
inline constexpr char kFontReferenceType[] = "PPtr<Font>";

// Four pixel insets; 16 bytes.
struct RectOffset
{
    SInt32 m_Left = 0;
    SInt32 m_Right = 0;
    SInt32 m_Top = 0;
    SInt32 m_Bottom = 0;

    // Summed in 64 bits and held to the int range: a script's offsets at the int extremes overflowed.
    int GetHorizontal() const { return SaturatedSum(m_Left, m_Right); }
    int GetVertical() const { return SaturatedSum(m_Top, m_Bottom); }
    static int SaturatedSum(SInt32 a, SInt32 b)
    {
        const long long sum = static_cast<long long>(a) + b;
        return sum > 2147483647LL ? 2147483647 : (sum < -2147483647LL - 1 ? -2147483647 - 1 : static_cast<int>(sum));
    }

    DECLARE_SERIALIZED_TYPE(RectOffset)
};

template<class TransferFunction>
void RectOffset::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Left, "m_Left");
    transfer.Transfer(m_Right, "m_Right");
    transfer.Transfer(m_Top, "m_Top");
    transfer.Transfer(m_Bottom, "m_Bottom");
}

struct GUIStyleState
{
    NamedClassReference<kTexture2DReferenceType> m_Background;
    ColorRGBAf m_TextColor = ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);

    // The background when it resolves to a live texture.
    Texture* GetBackground() const;

    DECLARE_SERIALIZED_TYPE(GUIStyleState)
};

template<class TransferFunction>
void GUIStyleState::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Background, "m_Background");
    transfer.Transfer(m_TextColor, "m_TextColor");
}

// What a control shows: a text, a tooltip and an image (a texture's instance ID, 0 = none).
struct GUIContent
{
    UTF16String m_Text;
    UTF16String m_Tooltip;
    SInt32 m_Image = 0;

    bool HasText() const { return m_Text.length > 0; }
    bool HasTooltip() const { return m_Tooltip.text != nullptr && m_Tooltip.length > 0; }
    Texture* GetImage() const;
};

// Where the image and the text of a content go, and the size of both together.
struct GUIContentPlacement
{
    Rectf imageRect{0, 0, 0, 0};
    Rectf textRect{0, 0, 0, 0};
    Vector2f total{0, 0};
};

// Content alignments 0-8 as (horizontal, vertical) factors; any other value (0, 0).
Vector2f GetAlignmentFactors(int alignment);
GUIContentPlacement PlaceImageAndText(const Rectf& contentRect, float imageWidth, float imageHeight, float textWidth,
                                      float textHeight, int imagePosition, int alignment, const Vector2f& contentOffset);

// The rects of a selection between the cursor positions p1 (the earlier) and p2 in lines of height
// lineHeight within lineRect: one on a single line, else the first line's tail, the lines between and,
// unless p2 starts a line, the last line's head.
std::vector<Rectf> GetSelectionRects(const Vector2f& p1, const Vector2f& p2, const Rectf& lineRect, float lineHeight);
// The composition underline between p1 and p2, one rect per line; every line advances at least one
// pixel.
std::vector<Rectf> GetCompositionUnderlineRects(const Vector2f& p1, const Vector2f& p2, const Rectf& lineRect, float lineHeight);

struct GUIStyle
{
    enum
    {
        kStateCount = 8
    };
    enum StateIndex
    {
        kNormal = 0,
        kHover,
        kActive,
        kFocused,
        kOnNormal,
        kOnHover,
        kOnActive,
        kOnFocused,
    };
    enum ImagePosition
    {
        kImageLeft = 0,
        kImageAbove = 1,
        kImageOnly = 2,
        kTextOnly = 3,
    };

    std::string m_Name;
    // Normal, hover, active, focused, then the four "on" states.
    GUIStyleState m_States[kStateCount];
    RectOffset m_Border;
    RectOffset m_Margin;
    RectOffset m_Padding;
    RectOffset m_Overflow;
    NamedClassReference<kFontReferenceType> m_Font;
    SInt32 m_FontSize = 0;
    SInt32 m_FontStyle = 0;
    SInt32 m_Alignment = 0;
    bool m_WordWrap = false;
    bool m_RichText = true;
    SInt32 m_TextClipping = 0; // 0 overflow, else clip to the content rect
    SInt32 m_ImagePosition = 0;
    Vector2f m_ContentOffset = Vector2f(0.0f, 0.0f);
    float m_FixedWidth = 0.0f;
    float m_FixedHeight = 0.0f;
    bool m_StretchWidth = true;
    bool m_StretchHeight = false;
    // Not serialized: set by the text editor while it scrolls a field.
    Vector2f m_ClipOffset = Vector2f(0.0f, 0.0f);

    DECLARE_SERIALIZED_TYPE(GUIStyle)

    // Drawing. The first form works hover, active and focus out for the control and records its
    // tooltips; the second takes them from the caller.
    void Draw(GUIState& state, const Rectf& rect, const GUIContent& content, int controlID, bool on) const;
    void Draw(GUIState& state, const Rectf& rect, const GUIContent& content, bool isHover, bool isActive, bool on,
              bool hasKeyboardFocus) const;
    void DrawStyleBackground(GUIState& state, const Rectf& rect, const GUIStyleState& styleState) const;
    void DrawStyleContent(GUIState& state, const Rectf& rect, const GUIContent& content, const GUIStyleState& styleState) const;
    // The whole-pixel rect a draw covers: fixed sizes first, then each edge rounded.
    Rectf GetDrawnRect(const Rectf& rect) const;
    Rectf GetContentRect(const Rectf& rect) const;
    CachedTextMesh* GetCachedTextMesh(const Rectf& rect, const GUIContent& content) const;

    // The style's font, else the default font, else the built-in one; null when none resolves.
    Font* ResolveFont() const;
    Font* GetOwnFont() const;
    // A null font selects the built-in font.
    static void SetDefaultFont(Font* font);
    static Font* GetDefaultFont();

    // Measuring.
    Vector2f CalcSize(const GUIContent& content) const;
    float CalcHeight(const GUIContent& content, float width) const;
    void CalcMinMaxWidth(const GUIContent& content, float* minWidth, float* maxWidth) const;
    float GetLineHeight() const;
    Vector2f GetCursorPixelPosition(const Rectf& rect, const GUIContent& content, int index) const;
    int GetCursorStringIndex(const Rectf& rect, const GUIContent& content, const Vector2f& point) const;
    int GetNumCharactersThatFitWithinWidth(const UTF16String& text, float width) const;

    // Text fields.
    void DrawWithTextSelection(GUIState& state, const Rectf& rect, const GUIContent& content, bool isHover, bool isActive, bool on,
                               bool hasKeyboardFocus, bool drawSelectionAsComposition, int firstPos, int lastPos,
                               const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor) const;
    void DrawSelectionHighlight(GUIState& state, const Rectf& rect, const GUIContent& content, int firstPos, int lastPos,
                                const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor) const;
    void DrawCompositionUnderline(GUIState& state, const Rectf& rect, const GUIContent& content, int firstPos, int lastPos,
                                  const GUIStyleState& styleState) const;
    void DrawCursor(GUIState& state, const Rectf& rect, const GUIContent& content, int position, const ColorRGBAf& cursorColor) const;

private:
    CachedTextMesh* GetTextMesh(const GUIContent& content, float wrapWidth) const;
    // The rect the selection drawing lines up with (the clip rect when clipping), loading the clip.
    Rectf BeginSelectionClip(GUIState& state, const Rectf& rect) const;
    void EndSelectionClip(GUIState& state) const;
};

template<class TransferFunction>
void GUIStyle::Transfer(TransferFunction& transfer)
{
    static const char* const kStateNames[kStateCount] = {"m_Normal", "m_Hover", "m_Active", "m_Focused",
                                                         "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"};
    transfer.Transfer(m_Name, "m_Name");
    transfer.Align();
    for (int i = 0; i < kStateCount; ++i)
        transfer.Transfer(m_States[i], kStateNames[i]);
    transfer.Transfer(m_Border, "m_Border");
    transfer.Transfer(m_Margin, "m_Margin");
    transfer.Transfer(m_Padding, "m_Padding");
    transfer.Transfer(m_Overflow, "m_Overflow");
    transfer.Transfer(m_Font, "m_Font");
    transfer.Transfer(m_FontSize, "m_FontSize");
    transfer.Transfer(m_FontStyle, "m_FontStyle");
    transfer.Transfer(m_Alignment, "m_Alignment");
    transfer.Transfer(m_WordWrap, "m_WordWrap");
    transfer.Transfer(m_RichText, "m_RichText");
    transfer.Align();
    transfer.Transfer(m_TextClipping, "m_TextClipping");
    transfer.Transfer(m_ImagePosition, "m_ImagePosition");
    transfer.Transfer(m_ContentOffset, "m_ContentOffset");
    transfer.Transfer(m_FixedWidth, "m_FixedWidth");
    transfer.Transfer(m_FixedHeight, "m_FixedHeight");
    transfer.Transfer(m_StretchWidth, "m_StretchWidth");
    transfer.Transfer(m_StretchHeight, "m_StretchHeight");
    transfer.Align();
}

// The state to draw: hover, focus and active in their order, normal when none is usable (has a
// background) or the GUI is disabled; the on variants likewise.
const GUIStyleState& ChooseStyleState(const GUIState& state, const GUIStyle& style, bool isHover, bool isActive, bool on,
                                      bool hasKeyboardFocus);

// Sets the mouse tooltip to a copy of the content's.
void SetMouseTooltip(GUIState& state, const GUIContent& content);
