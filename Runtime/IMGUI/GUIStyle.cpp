/*
 * Draws and measures an image and a text in a style. A draw snaps the rect to pixels, chooses one
 * state look, paints its background, then places image and text inside the padding. The clip
 * matrix is device state shared by all these steps: a step that narrows it must set it back to the
 * visible rect. CalcSize, CalcHeight and the caret queries get their text through the same
 * GetCachedTextMesh as the content draw, so wrapping and font follow the same rules. Text fields
 * put selection, composition and caret marks between background and content.
 */
#include "Runtime/IMGUI/GUIStyle.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Filters/Misc/GUITexture.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/IMGUI/GUIClipTexture.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>

namespace
{
// May hold no live font; ResolveFont then falls through to the built-in one.
PPtr<Font> gDefaultFont;

// Halves go up for negative values too: 2.5 gives 3 and -2.5 gives -2, so a rect keeps its shape
// when it moves across zero.
float RoundPixel(float value)
{
    return std::floor(value + 0.5f);
}

bool StyleRectContains(const Rectf& rect, const Vector2f& point)
{
    return point.x >= rect.x && point.x < rect.x + rect.width && point.y >= rect.y && point.y < rect.y + rect.height;
}

// x and y the larger starts, width and height never negative.
Rectf Intersect(const Rectf& a, const Rectf& b)
{
    // Rects apart from each other give size zero, not a negative one: spans 0 to 10 and 20 to 30
    // give x 20, right 10 and width 0. DrawStyleContent tests for exactly zero.
    const float x = std::max(a.x, b.x), y = std::max(a.y, b.y);
    const float right = std::min(a.x + a.width, b.x + b.width), bottom = std::min(a.y + a.height, b.y + b.height);
    return Rectf(x, y, std::max(0.0f, right - x), std::max(0.0f, bottom - y));
}

Vector2f ImageSize(const GUIContent& content)
{
    Texture* image = content.GetImage();
    // Size zero is how the layout code recognises a missing image.
    if (image == nullptr)
        return Vector2f(0.0f, 0.0f);
    return Vector2f(static_cast<float>(image->GetDataWidth()), static_cast<float>(image->GetDataHeight()));
}

Vector2f TextSize(const CachedTextMesh* generator)
{
    if (generator == nullptr)
        return Vector2f(0.0f, 0.0f);
    return Vector2f(generator->GetRect().width, generator->GetRect().height);
}

void DrawWhiteRect(const Rectf& rect, const ColorRGBAf& color)
{
    Material* material = GetBlendMaterial();
    Texture2D* white = GetWhiteTexture();
    if (material == nullptr || white == nullptr)
        return;
    DrawGUITexture(rect, white, Rectf(0, 0, 1, 1), 0, 0, 0, 0, ColorRGBA32(color), material);
}

// A state look counts only if it has a background, so a look with nothing but its own text colour
// is passed over.
bool Usable(const GUIStyle& style, int index)
{
    return style.m_States[index].GetBackground() != nullptr;
}
} // namespace

Texture* GUIStyleState::GetBackground() const
{
    // Looked up by instance ID on each call; an ID with no object behind it, or with an object of
    // another type, gives null.
    return dynamic_cast<Texture*>(InstanceIDToObject(m_Background.instanceID));
}

Texture* GUIContent::GetImage() const
{
    return dynamic_cast<Texture*>(InstanceIDToObject(m_Image));
}

// Alignments run row by row from the upper left, three to a row: 5 gives column 2 and row 1, hence
// factors 1.0 and 0.5. Values outside 0 to 8 fall back to the upper left.
Vector2f GetAlignmentFactors(int alignment)
{
    if (alignment < 0 || alignment > 8)
        return Vector2f(0.0f, 0.0f);
    return Vector2f(static_cast<float>(alignment % 3) * 0.5f, static_cast<float>(alignment / 3) * 0.5f);
}

// Shrinks the image to the room the text leaves, aligns the two as one block, then places each
// inside it. Content 100 x 20 at the origin, image 40 x 40 on the left, text 70 x 16, alignment 4:
// the scale is min(20/40, 30/40) = 0.5, the image 20 x 20 and the total 90 x 20. The block starts
// at x 5, the text at 5 + 20 + 1 = 26 and y 2.
GUIContentPlacement PlaceImageAndText(const Rectf& contentRect, float imageWidth, float imageHeight, float textWidth,
                                      float textHeight, int imagePosition, int alignment, const Vector2f& contentOffset)
{
    GUIContentPlacement out;
    float iw = imageWidth, ih = imageHeight;
    if (iw > 0.0f)
    {
        float s = 1.0f;
        switch (imagePosition)
        {
        case GUIStyle::kImageLeft:
            s = std::min(contentRect.height / ih, (contentRect.width - textWidth) / iw);
            // Text wider than the content makes the remaining room negative; the image then
            // shrinks to nothing. The upper limit of 1 keeps small images from being enlarged.
            s = s < 0.0f ? 0.0f : std::min(s, 1.0f);
            break;
        case GUIStyle::kImageAbove:
            s = std::min(contentRect.width / iw, (contentRect.height - textHeight) / ih);
            s = s < 0.0f ? 0.0f : std::min(s, 1.0f);
            break;
        case GUIStyle::kImageOnly:
            s = std::min(1.0f, std::min(contentRect.height / ih, contentRect.width / iw));
            break;
        default:
            break;
        }
        if (imagePosition >= GUIStyle::kImageLeft && imagePosition <= GUIStyle::kImageOnly)
        {
            iw = RoundPixel(iw * s);
            ih = RoundPixel(ih * s);
        }
    }
    switch (imagePosition)
    {
    case GUIStyle::kImageLeft:
        out.total = Vector2f(textWidth + iw, std::max(ih, textHeight));
        break;
    case GUIStyle::kImageAbove:
        out.total = Vector2f(std::max(iw, textWidth), ih + textHeight);
        break;
    case GUIStyle::kImageOnly:
        out.total = Vector2f(iw, ih);
        break;
    case GUIStyle::kTextOnly:
        out.total = Vector2f(textWidth, textHeight);
        break;
    default:
        // An unknown image position leaves before any rect is filled in.
        return out;
    }
    const Vector2f factors = GetAlignmentFactors(alignment);
    // The factors share out the free space, which is negative for a block that is too large: 120
    // in 100, centred, starts 10 pixels before the content rect.
    const float x0 = RoundPixel(contentRect.x + (contentRect.width - out.total.x) * factors.x + contentOffset.x);
    const float y0 = RoundPixel(contentRect.y + (contentRect.height - out.total.y) * factors.y + contentOffset.y);
    switch (imagePosition)
    {
    case GUIStyle::kImageLeft:
        if (iw > 0.0f)
            out.imageRect = Rectf(x0, y0 + (out.total.y - ih) * 0.5f, iw, ih);
        if (textWidth > 0.0f)
        {
            // The one-pixel gap after an image lies outside the total.
            const float x = iw > 0.0f ? x0 + iw + 1.0f : x0;
            out.textRect = Rectf(x, y0 + (out.total.y - textHeight) * 0.5f, textWidth, textHeight);
        }
        break;
    case GUIStyle::kImageAbove:
        if (iw > 0.0f)
            out.imageRect = Rectf(RoundPixel(x0 + (out.total.x - iw) * 0.5f), y0, iw, ih);
        if (textWidth > 0.0f)
            out.textRect = Rectf(RoundPixel(x0 + (out.total.x - textWidth) * 0.5f), y0 + ih, textWidth, textHeight);
        break;
    case GUIStyle::kImageOnly:
        if (iw > 0.0f)
            out.imageRect = Rectf(RoundPixel(x0 + (out.total.x - iw) * 0.5f), y0, iw, ih);
        break;
    default:
        if (textWidth > 0.0f)
            out.textRect = Rectf(x0, y0, textWidth, textHeight);
        break;
    }
    return out;
}

// A selection within one line is one rect; across lines it is the rest of the first line, the full
// lines between, and the start of the last. With a line rect at x 10 and width 100, line height
// 16, p1 (40, 0) and p2 (30, 32), the parts are (40, 0, 70, 16), (10, 16, 100, 16) and (10, 32,
// 21, 16). For neighbouring lines the middle part has height zero. p1 must be the earlier
// position.
std::vector<Rectf> GetSelectionRects(const Vector2f& p1, const Vector2f& p2, const Rectf& lineRect, float lineHeight)
{
    std::vector<Rectf> rects;
    if (p1.y == p2.y)
    {
        rects.emplace_back(p1.x, p1.y, p2.x - p1.x + 1.0f, lineHeight);
        return rects;
    }
    rects.emplace_back(p1.x, p1.y, lineRect.x + lineRect.width - p1.x, lineHeight);
    rects.emplace_back(lineRect.x, p1.y + lineHeight, lineRect.width, p2.y - p1.y - lineHeight);
    // A selection that ends right at the start of a line adds no sliver there.
    if (p2.x != lineRect.x)
        rects.emplace_back(lineRect.x, p2.y, p2.x - lineRect.x + 1.0f, lineHeight);
    return rects;
}

std::vector<Rectf> GetCompositionUnderlineRects(const Vector2f& p1, const Vector2f& p2, const Rectf& lineRect, float lineHeight)
{
    std::vector<Rectf> rects;
    // The bar ends at 95 % of the line height and is at least one pixel thick: height 20 gives
    // thickness 1 at offset 18, height 100 gives thickness 3 at offset 92.
    const float thickness = std::max(1.0f, lineHeight * 0.03f);
    const float yOffset = lineHeight * 0.95f - thickness;
    // A line height below one pixel (negative font sizes) still moves on to the next line.
    const float step = std::max(1.0f, std::ceil(lineHeight));
    float x = p1.x, y = p1.y;
    // A y within a hundredth of p2.y counts as the last line, so float rounding in the steps does
    // not add one more.
    while (static_cast<double>(y) < static_cast<double>(p2.y) - 0.01)
    {
        rects.emplace_back(x, y + yOffset, lineRect.x + lineRect.width - x + 1.0f, thickness);
        const float next = y + step;
        // At very large coordinates a float can absorb the step (16777216 + 1 stays 16777216);
        // without this test the loop would not end.
        if (next == y)
            break;
        y = next;
        x = lineRect.x;
    }
    rects.emplace_back(x, y + yOffset, p2.x - x + 1.0f, thickness);
    return rects;
}

// Later tests override earlier ones: hover, then keyboard focus, then pressed. A disabled GUI or a
// look without a background falls back to normal.
const GUIStyleState& ChooseStyleState(const GUIState& state, const GUIStyle& style, bool isHover, bool isActive, bool on,
                                      bool hasKeyboardFocus)
{
    // The index arithmetic relies on each set being stored in the order normal, hover, active,
    // focused.
    const int base = on ? GUIStyle::kOnNormal : GUIStyle::kNormal;
    const int hover = base + 1, active = base + 2, focused = base + 3;
    int candidate = -1;
    if (isHover && Usable(style, hover))
        candidate = hover;
    if (hasKeyboardFocus)
    {
        if (Usable(style, focused))
            candidate = focused;
        else if (Usable(style, hover))
            candidate = hover;
    }
    // Pressed also needs hover, so dragging off a held button drops its pressed look.
    if (isActive && isHover && Usable(style, active))
        candidate = active;
    if (!on)
    {
        if (!state.enabled || candidate < 0 || !Usable(style, candidate))
            candidate = GUIStyle::kNormal;
    }
    else if (!state.enabled || candidate < 0 || !Usable(style, candidate))
    {
        // The normal look is the last resort and is not tested for a background;
        // DrawStyleBackground skips a missing one.
        candidate = Usable(style, GUIStyle::kOnNormal) ? GUIStyle::kOnNormal : GUIStyle::kNormal;
    }
    return style.m_States[candidate];
}

void SetMouseTooltip(GUIState& state, const GUIContent& content)
{
    state.mouseTooltip = std::u16string(reinterpret_cast<const char16_t*>(content.m_Tooltip.text), content.m_Tooltip.length);
}

// ---- Drawing ----

Rectf GUIStyle::GetDrawnRect(const Rectf& rect) const
{
    // Zero means not fixed; any other value replaces the size the caller gave.
    const float width = m_FixedWidth != 0.0f ? m_FixedWidth : rect.width;
    const float height = m_FixedHeight != 0.0f ? m_FixedHeight : rect.height;
    // Rounds the edges, not the size, so neighbours meet without a gap: x 0.4 with width 10.2
    // gives edges 0 and 11, and a rect that starts at 10.6 begins at 11 as well.
    const float x0 = RoundPixel(rect.x), y0 = RoundPixel(rect.y);
    const float x1 = RoundPixel(rect.x + width), y1 = RoundPixel(rect.y + height);
    return Rectf(x0, y0, x1 - x0, y1 - y0);
}

// The size turns negative when the padding exceeds the rect: width 10 with 8 on both sides gives
// -6. Callers have to cope with that, as Intersect does by stopping at zero.
Rectf GUIStyle::GetContentRect(const Rectf& rect) const
{
    const float left = rect.x + static_cast<float>(m_Padding.m_Left);
    const float top = rect.y + static_cast<float>(m_Padding.m_Top);
    const float right = rect.x + rect.width - static_cast<float>(m_Padding.m_Right);
    const float bottom = rect.y + rect.height - static_cast<float>(m_Padding.m_Bottom);
    return Rectf(left, top, right - left, bottom - top);
}

// Derives the look flags from the mouse, the hot control and the keyboard control, draws, then
// sets the tooltips. The mouse is tested against the caller's rect, not the one GetDrawnRect makes
// from a fixed size.
void GUIStyle::Draw(GUIState& state, const Rectf& rect, const GUIContent& content, int controlID, bool on) const
{
    const GUIRunState& run = *state.runState;
    const bool inside = StyleRectContains(rect, state.GetCurrentEvent().mousePosition);
    const bool overClip = inside && state.clipStack.IsMouseInside();
    bool isHover = false;
    if (overClip)
    {
        state.mouseUsed = true;
        // While another control is hot, this one shows no hover; mouseUsed is set all the same.
        isHover = run.hotControl == controlID || run.hotControl == 0;
    }
    const bool isActive = state.enabled && run.hotControl == controlID && inside;
    const bool hasKeyboardFocus = state.keyboardControl == controlID && state.enabled && state.showKeyboardFocus;
    Draw(state, rect, content, isHover, isActive, on, hasKeyboardFocus);
    if (content.HasTooltip())
    {
        const std::u16string tooltip(reinterpret_cast<const char16_t*>(content.m_Tooltip.text), content.m_Tooltip.length);
        // The hot control keeps its tooltip even when the mouse has been dragged off it.
        if (overClip || run.hotControl == controlID)
            state.mouseTooltip = tooltip;
        if (hasKeyboardFocus)
            state.keyboardTooltip = tooltip;
    }
}

void GUIStyle::Draw(GUIState& state, const Rectf& rect, const GUIContent& content, bool isHover, bool isActive, bool on,
                    bool hasKeyboardFocus) const
{
    const Rectf drawn = GetDrawnRect(rect);
    const Rectf visible = state.clipStack.GetVisibleRect();
    // Only vertical culling: controls left or right of the view are cut by the clip texture.
    if (drawn.y + drawn.height < visible.y || drawn.y > visible.y + visible.height)
        return;
    // hoverAllowed switches hover off for the whole run state; since the pressed look needs hover,
    // it goes too.
    const GUIStyleState& chosen = ChooseStyleState(state, *this, isHover && state.runState->hoverAllowed, isActive, on, hasKeyboardFocus);
    DrawStyleBackground(state, drawn, chosen);
    DrawStyleContent(state, drawn, content, chosen);
}

void GUIStyle::DrawStyleBackground(GUIState& state, const Rectf& rect, const GUIStyleState& styleState) const
{
    // Loaded ahead of the early return, so the matrix matches the visible rect whether or not
    // there is a background.
    LoadClipTextureMatrix(state.clipStack.GetVisibleRect());
    Texture* background = styleState.GetBackground();
    if (background == nullptr)
        return;
    ColorRGBAf color = state.color * state.backgroundColor;
    if (!state.enabled)
        color.a *= 0.5f;
    // Overflow enlarges only the painted background, not the layout: x 10 and width 50 with
    // overflow 3 left and 4 right paint from x 7 with width 57.
    const Rectf target(rect.x - m_Overflow.m_Left, rect.y - m_Overflow.m_Top, rect.width + m_Overflow.GetHorizontal(),
                       rect.height + m_Overflow.GetVertical());
    DrawClippedTexture(target, background, color, m_Border.m_Left, m_Border.m_Right, m_Border.m_Top, m_Border.m_Bottom);
}

// Lays the text out first, since its size decides how far the image shrinks, then draws text and
// image under one clip matrix.
void GUIStyle::DrawStyleContent(GUIState& state, const Rectf& rect, const GUIContent& content, const GUIStyleState& styleState) const
{
    CachedTextMesh* generator = nullptr;
    if (m_ImagePosition != kImageOnly && content.HasText())
        generator = GetCachedTextMesh(rect, content);
    const Vector2f textSize = TextSize(generator);
    Texture* image = m_ImagePosition != kTextOnly ? content.GetImage() : nullptr;
    const Vector2f imageSize = image != nullptr ? ImageSize(content) : Vector2f(0.0f, 0.0f);
    const Rectf contentRect = GetContentRect(rect);
    const GUIContentPlacement placed =
        PlaceImageAndText(contentRect, imageSize.x, imageSize.y, textSize.x, textSize.y, m_ImagePosition, m_Alignment, m_ContentOffset);

    ColorRGBAf imageColor = state.color * state.contentColor;
    // The text takes the colour of the chosen look as well; the image gets only the GUI tints.
    ColorRGBAf textColor = styleState.m_TextColor * state.color * state.contentColor;
    if (!state.enabled)
    {
        imageColor.a *= 0.5f;
        textColor.a *= 0.5f;
    }

    const Rectf visible = state.clipStack.GetVisibleRect();
    bool clipped = false;
    // The extra clip is set up only if the block really exceeds the content rect; otherwise the
    // visible rect alone cuts it.
    if (m_TextClipping != 0 && (placed.total.x > contentRect.width || placed.total.y > contentRect.height))
    {
        Rectf moved = contentRect;
        moved.x += m_ContentOffset.x + m_ClipOffset.x;
        moved.y += m_ContentOffset.y + m_ClipOffset.y;
        const Rectf clipRect = Intersect(moved, visible);
        // Nothing would show, and leaving before the load keeps the matrix that the earlier steps
        // set.
        if (clipRect.width == 0.0f || clipRect.height == 0.0f)
            return;
        LoadClipTextureMatrix(clipRect);
        clipped = true;
    }
    else
    {
        LoadClipTextureMatrix(visible);
    }
    if (placed.textRect.width != 0.0f && generator != nullptr)
        DrawClippedText(*this, placed.textRect, *generator, textColor);
    if (placed.imageRect.width != 0.0f && image != nullptr)
        DrawClippedTexture(placed.imageRect, image, imageColor, 0, 0, 0, 0);
    // Without this, later draws that rely on the visible rect would be cut to this content's clip.
    if (clipped)
        LoadClipTextureMatrix(visible);
}

CachedTextMesh* GUIStyle::GetTextMesh(const GUIContent& content, float wrapWidth) const
{
    Font* font = ResolveFont();
    // Without any font the text is not laid out at all.
    if (font == nullptr)
        return nullptr;
    return CachedTextMesh::Get(content.m_Text, font, m_Alignment, 3, wrapWidth, 16.0f, 1.0f, m_RichText, true, m_FontSize, m_FontStyle);
}

// Decides the wrap width before the mesh is fetched: 0 without word wrap, else the content width
// less a left image. Content 100 x 20 with a 40 x 40 image scales by min(20/40, 100/40) = 0.5, so
// the text wraps at 80.
CachedTextMesh* GUIStyle::GetCachedTextMesh(const Rectf& rect, const GUIContent& content) const
{
    if (!m_WordWrap)
        return GetTextMesh(content, 0.0f);
    if (m_ImagePosition == kImageOnly)
        return nullptr;
    const Rectf contentRect = GetContentRect(rect);
    float wrapWidth = contentRect.width;
    if (m_ImagePosition == kImageLeft)
    {
        const Vector2f image = ImageSize(content);
        if (image.x > 0.0f)
        {
            // Unlike PlaceImageAndText this cannot subtract the text width, because the text is
            // laid out only afterwards.
            float s = std::min(contentRect.height / image.y, contentRect.width / image.x);
            s = s < 0.0f ? 0.0f : std::min(s, 1.0f);
            wrapWidth -= RoundPixel(image.x * s);
        }
    }
    return GetTextMesh(content, wrapWidth);
}

// ---- Fonts ----

Font* GUIStyle::GetOwnFont() const
{
    return dynamic_cast<Font*>(InstanceIDToObject(m_Font.instanceID));
}

// The style's own font comes first, then the default font, then the built-in one; the result is
// null if all three are missing, and callers test for that.
Font* GUIStyle::ResolveFont() const
{
    if (Font* own = GetOwnFont())
        return own;
    if (Font* fallback = gDefaultFont.Deref())
        return fallback;
    return GetGUIBuiltinFont(true);
}

void GUIStyle::SetDefaultFont(Font* font)
{
    // Null selects the built-in font, without a log line if that is missing; ResolveFont looks it
    // up again later and does log.
    gDefaultFont = PPtr<Font>(font != nullptr ? font : GetGUIBuiltinFont(false));
}

Font* GUIStyle::GetDefaultFont()
{
    return gDefaultFont.Deref();
}

// ---- Measuring ----

float GUIStyle::GetLineHeight() const
{
    Font* font = ResolveFont();
    return font != nullptr ? font->GetLineSpacing(m_FontSize) : 0.0f;
}

// Natural size with the image unscaled, plus padding. A fixed width or height replaces its axis
// outright, with no padding added, and with both set no text is laid out.
Vector2f GUIStyle::CalcSize(const GUIContent& content) const
{
    if (m_FixedWidth != 0.0f && m_FixedHeight != 0.0f)
        return Vector2f(m_FixedWidth, m_FixedHeight);
    Vector2f text(0.0f, 0.0f);
    if (content.HasText() && m_ImagePosition != kImageOnly)
        text = TextSize(GetCachedTextMesh(Rectf(0, 0, 0, 0), content));
    const Vector2f image = m_ImagePosition != kTextOnly ? ImageSize(content) : Vector2f(0.0f, 0.0f);
    Vector2f size(0.0f, 0.0f);
    switch (m_ImagePosition)
    {
    case kImageLeft:
        // The one-pixel gap that PlaceImageAndText puts after a left image is not counted: text 50
        // and image 16 give 66.
        size = Vector2f(text.x + image.x, std::max(text.y, image.y));
        break;
    case kImageAbove:
        size = Vector2f(std::max(text.x, image.x), text.y + image.y);
        break;
    case kImageOnly:
        size = image;
        break;
    case kTextOnly:
        size = text;
        break;
    default:
        break;
    }
    // Empty content still gets the height of one line, so an empty control does not collapse to
    // its padding.
    if (m_ImagePosition != kImageOnly && !content.HasText() && content.GetImage() == nullptr)
        size.y = GetLineHeight();
    return Vector2f(m_FixedWidth != 0.0f ? m_FixedWidth : size.x + m_Padding.GetHorizontal(),
                    m_FixedHeight != 0.0f ? m_FixedHeight : size.y + m_Padding.GetVertical());
}

float GUIStyle::CalcHeight(const GUIContent& content, float width) const
{
    if (m_FixedHeight != 0.0f)
        return m_FixedHeight;
    const float imageHeight = ImageSize(content).y;
    // The width decides the wrapping; the height of this rect matters only for scaling a left
    // image in GetCachedTextMesh.
    const float textHeight = content.HasText() ? TextSize(GetCachedTextMesh(Rectf(0, 0, width, 1000), content)).y : 0.0f;
    float height = 0.0f;
    switch (m_ImagePosition)
    {
    case kImageLeft:
        height = std::max(textHeight, imageHeight);
        break;
    case kImageAbove:
        height = textHeight + imageHeight;
        break;
    case kImageOnly:
        height = imageHeight;
        break;
    case kTextOnly:
        height = textHeight;
        break;
    default:
        break;
    }
    return height + m_Padding.GetVertical();
}

// Measures the text unwrapped for the upper bound; with word wrap the lower bound is at most 32
// before image and padding. Wrapping text 200 wide, a left image of 16 and padding 8 in all give
// 32 + 16 + 8 = 56 and 200 + 16 + 8 = 224. A fixed width is both bounds, without padding.
void GUIStyle::CalcMinMaxWidth(const GUIContent& content, float* minWidth, float* maxWidth) const
{
    float low = 0.0f, high = 0.0f;
    if (m_FixedWidth != 0.0f)
    {
        low = high = m_FixedWidth;
    }
    else
    {
        Font* font = ResolveFont();
        if (font != nullptr && content.HasText())
        {
            const bool own = GetOwnFont() != nullptr;
            CachedTextMesh* generator = CachedTextMesh::Get(content.m_Text, font, m_Alignment, 3, 0.0f, 16.0f, 1.0f, m_RichText, true,
                                                            own ? m_FontSize : 0, own ? m_FontStyle : 0);
            high = TextSize(generator).x;
        }
        low = m_WordWrap ? std::min(high, 32.0f) : high;
        const float imageWidth = ImageSize(content).x;
        if (content.GetImage() != nullptr)
        {
            switch (m_ImagePosition)
            {
            case kImageOnly:
                low = high = imageWidth;
                break;
            case kImageAbove:
                low = std::max(low, imageWidth);
                high = std::max(high, imageWidth);
                break;
            case kImageLeft:
                low += imageWidth;
                high += imageWidth;
                break;
            default:
                break;
            }
        }
        low += m_Padding.GetHorizontal();
        high += m_Padding.GetHorizontal();
    }
    // Either pointer may be null if the caller wants just one bound.
    if (minWidth != nullptr)
        *minWidth = low;
    if (maxWidth != nullptr)
        *maxWidth = high;
}

Vector2f GUIStyle::GetCursorPixelPosition(const Rectf& rect, const GUIContent& content, int index) const
{
    CachedTextMesh* generator = GetCachedTextMesh(rect, content);
    if (generator == nullptr)
        return Vector2f(0.0f, 0.0f);
    const Vector2f caret = generator->GetCaretPosition(GetContentRect(rect), index);
    // Both offsets are included here; the selection, underline and caret draws take the clip
    // offset off again.
    return Vector2f(caret.x + m_ContentOffset.x + m_ClipOffset.x, caret.y + m_ContentOffset.y + m_ClipOffset.y);
}

int GUIStyle::GetCursorStringIndex(const Rectf& rect, const GUIContent& content, const Vector2f& point) const
{
    CachedTextMesh* generator = GetCachedTextMesh(rect, content);
    if (generator == nullptr)
        return 0;
    // Takes off the offsets that GetCursorPixelPosition adds, so a point from there leads back to
    // the same caret place. Change the two together.
    const Vector2f local(point.x - (m_ContentOffset.x + m_ClipOffset.x), point.y - (m_ContentOffset.y + m_ClipOffset.y));
    return generator->GetCaretIndexAtPoint(GetContentRect(rect), local);
}

int GUIStyle::GetNumCharactersThatFitWithinWidth(const UTF16String& text, float width) const
{
    // Only the style's own font will do; the default and built-in fonts are not tried.
    Font* font = GetOwnFont();
    if (font == nullptr)
    {
        LogString("Cannot calculate num characters that fit within width when no font is assigned");
        return -1;
    }
    font->RequestCharactersInTexture(text.text, text.length, 0, 0, nullptr);
    const float available = width - static_cast<float>(m_Padding.GetHorizontal());
    float sum = 0.0f;
    for (int i = 0; i < text.length; ++i)
    {
        const float advance = font->GetCharacterWidth(text.text[i], m_FontSize, static_cast<unsigned>(m_FontStyle));
        // A character without width makes the whole answer -1, not a shorter count.
        if (advance == 0.0f)
            return -1;
        sum += advance;
        // A sum equal to the available width still fits. With 20 available and advances of 6, the
        // sums are 6, 12, 18 and 24, so the answer is 3; empty text gives 0.
        if (sum > available)
            return i;
    }
    return text.length;
}

// ---- Text fields ----

void GUIStyle::DrawWithTextSelection(GUIState& state, const Rectf& rect, const GUIContent& content, bool isHover, bool isActive,
                                     bool on, bool hasKeyboardFocus, bool drawSelectionAsComposition, int firstPos, int lastPos,
                                     const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor) const
{
    const float width = m_FixedWidth != 0.0f ? m_FixedWidth : rect.width;
    const float height = m_FixedHeight != 0.0f ? m_FixedHeight : rect.height;
    // Position and size are rounded separately here, unlike in GetDrawnRect: x 0.4 with width 10.2
    // gives width 10, not 11.
    const Rectf drawn(RoundPixel(rect.x), RoundPixel(rect.y), RoundPixel(width), RoundPixel(height));
    const GUIStyleState& chosen = ChooseStyleState(state, *this, isHover, isActive, on, hasKeyboardFocus);
    // The order is the layering: background, then selection or underline, then the text on top so
    // that the highlight does not cover the glyphs.
    DrawStyleBackground(state, drawn, chosen);
    if (hasKeyboardFocus)
    {
        if (drawSelectionAsComposition)
        {
            DrawCompositionUnderline(state, drawn, content, firstPos, lastPos, chosen);
            // Passing lastPos twice makes an empty selection, which draws just the caret at the
            // end of the composition.
            DrawSelectionHighlight(state, drawn, content, lastPos, lastPos, cursorColor, selectionColor);
        }
        else
        {
            DrawSelectionHighlight(state, drawn, content, firstPos, lastPos, cursorColor, selectionColor);
        }
    }
    DrawStyleContent(state, drawn, content, chosen);
}

// Loads the clip for selection marks and returns the rect that full-line parts span. Without text
// clipping that is the plain content rect under the visible matrix. Each call needs
// EndSelectionClip after the marks are drawn.
Rectf GUIStyle::BeginSelectionClip(GUIState& state, const Rectf& rect) const
{
    const Rectf visible = state.clipStack.GetVisibleRect();
    LoadClipTextureMatrix(visible);
    const Rectf contentRect = GetContentRect(rect);
    if (m_TextClipping == 0)
        return contentRect;
    // Cut first, then moved (the content draw moves first).
    Rectf clipRect = Intersect(contentRect, visible);
    clipRect.x += m_ContentOffset.x + m_ClipOffset.x;
    clipRect.y += m_ContentOffset.y + m_ClipOffset.y;
    LoadClipTextureMatrix(clipRect);
    return clipRect;
}

// Without text clipping BeginSelectionClip left the visible matrix loaded, so there is nothing to
// undo.
void GUIStyle::EndSelectionClip(GUIState& state) const
{
    if (m_TextClipping != 0)
        LoadClipTextureMatrix(state.clipStack.GetVisibleRect());
}

void GUIStyle::DrawSelectionHighlight(GUIState& state, const Rectf& rect, const GUIContent& content, int firstPos, int lastPos,
                                      const ColorRGBAf& cursorColor, const ColorRGBAf& selectionColor) const
{
    if (!state.enabled)
        return;
    const Rectf lineRect = BeginSelectionClip(state, rect);
    const float lineHeight = GetLineHeight();
    if (firstPos == lastPos)
    {
        // The clip offset comes off again, so the caret moves with the content offset alone.
        Vector2f p = GetCursorPixelPosition(rect, content, firstPos) - m_ClipOffset;
        // A cursor after the last character of a full field stays inside its right edge.
        if (firstPos == content.m_Text.length && p.x >= rect.x + rect.width)
            p.x -= 1.0f;
        DrawWhiteRect(Rectf(p.x, p.y, 1.0f, lineHeight), state.color * cursorColor);
    }
    else
    {
        // The positions may come in either order, as when a selection is dragged backwards; the
        // smaller index has to give p1.
        const Vector2f p1 = GetCursorPixelPosition(rect, content, std::min(firstPos, lastPos)) - m_ClipOffset;
        const Vector2f p2 = GetCursorPixelPosition(rect, content, std::max(firstPos, lastPos)) - m_ClipOffset;
        const ColorRGBAf color = state.color * selectionColor;
        for (const Rectf& part : GetSelectionRects(p1, p2, lineRect, lineHeight))
            DrawWhiteRect(part, color);
    }
    EndSelectionClip(state);
}

void GUIStyle::DrawCompositionUnderline(GUIState& state, const Rectf& rect, const GUIContent& content, int firstPos, int lastPos,
                                        const GUIStyleState& styleState) const
{
    if (!state.enabled)
        return;
    const Rectf lineRect = BeginSelectionClip(state, rect);
    // The underline takes the colour of the text it marks, not the selection colour.
    const ColorRGBAf color = styleState.m_TextColor * state.color * state.contentColor;
    const float lineHeight = GetLineHeight();
    const Vector2f p1 = GetCursorPixelPosition(rect, content, std::min(firstPos, lastPos)) - m_ClipOffset;
    const Vector2f p2 = GetCursorPixelPosition(rect, content, std::max(firstPos, lastPos)) - m_ClipOffset;
    for (const Rectf& part : GetCompositionUnderlineRects(p1, p2, lineRect, lineHeight))
        DrawWhiteRect(part, color);
    EndSelectionClip(state);
}

// Loads no clip matrix itself, so the one left by the previous draw stays in force. Nothing is
// drawn while the GUI is disabled.
void GUIStyle::DrawCursor(GUIState& state, const Rectf& rect, const GUIContent& content, int position, const ColorRGBAf& cursorColor) const
{
    if (!state.enabled)
        return;
    const Vector2f p = GetCursorPixelPosition(rect, content, position);
    DrawWhiteRect(Rectf(p.x - m_ClipOffset.x, p.y - m_ClipOffset.y, 1.0f, GetLineHeight()), state.color * cursorColor);
}
