/*
 * Paints pictures in memory as rows of four-byte pixels, red, green, blue and alpha, from the top
 * down. Rectangles overwrite pixels, while text is blended in from the coverage bitmaps FreeType
 * renders. One FreeType face is opened on first use and shared by every picture, so its pixel size
 * is shared state that drawing and measuring each set anew before they load a glyph.
 */
#include "Classes/UI/ScreenPictures.h"

#include "Runtime/Utilities/LogAssert.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <vector>

const char kScreenPictureFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

namespace
{
struct PictureFont
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    bool tried = false;
};

PictureFont gFont;

FT_Face Face()
{
    if (!gFont.tried)
    {
        // Marked before the attempt, so a missing font is tried and reported once and later calls
        // just get null.
        gFont.tried = true;
        if (FT_Init_FreeType(&gFont.library) != 0)
            gFont.library = nullptr;
        else if (FT_New_Face(gFont.library, kScreenPictureFont, 0, &gFont.face) != 0)
            gFont.face = nullptr;
        // Covers both failures: when the library does not start, the face is still null from its
        // initialiser.
        if (gFont.face == nullptr)
            WarningString(std::string("The shell's screens show no text: cannot open the font ") + kScreenPictureFont);
    }
    return gFont.face;
}

// The next code point of UTF-8 text; '?' for an invalid sequence (one byte skipped).
uint32_t NextCodePoint(const std::string& text, size_t& at)
{
    const unsigned char lead = static_cast<unsigned char>(text[at]);
    // The lead byte's high bits give the sequence length; 0 marks a stray continuation byte or an
    // impossible lead. For 0xC3, shifting by 5 gives 6, so two bytes.
    int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    // Also catches a sequence cut off by the end of the text. The caller must pass a position
    // inside the text.
    if (length == 0 || at + static_cast<size_t>(length) > text.size())
    {
        ++at;
        return '?';
    }
    // The mask keeps the lead's payload bits, 0x1F for two bytes. C3 A9 gives 3, then (3 << 6) |
    // 0x29, which is 0xE9.
    uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (int i = 1; i < length; ++i)
    {
        const unsigned char next = static_cast<unsigned char>(text[at + static_cast<size_t>(i)]);
        if ((next & 0xC0) != 0x80)
        {
            // Only the lead is skipped, so the byte that broke the sequence is read again as a
            // start of its own and a plain letter there is not lost.
            ++at;
            return '?';
        }
        code = (code << 6) | (next & 0x3F);
    }
    at += static_cast<size_t>(length);
    return code;
}

uint8_t Blend(uint8_t under, uint8_t over, unsigned coverage)
{
    // Adding 127 rounds to the nearest value. Coverage must stay within 0 to 255, or the
    // subtraction wraps. Black under white at coverage 128 gives 32767 / 255, so 128.
    return static_cast<uint8_t>((under * (255 - coverage) + over * coverage + 127) / 255);
}
} // namespace

ScreenPicture::ScreenPicture(int width, int height, PictureColor background)
{
    m_Image.width = std::clamp(width, 1, kMaxShellImageSide);
    m_Image.height = std::clamp(height, 1, kMaxShellImageSide);
    m_Image.pixels.resize(static_cast<size_t>(m_Image.width) * static_cast<size_t>(m_Image.height) * 4);
    FillRect(0, 0, m_Image.width, m_Image.height, background);
}

void ScreenPicture::FillRect(int x, int y, int width, int height, PictureColor color)
{
    // A rectangle at x -5 and 10 wide covers columns 0 to 4. One wholly outside, or with a
    // negative size, leaves an empty range and paints nothing.
    const int left = std::max(x, 0), top = std::max(y, 0);
    const int right = std::min(x + width, m_Image.width), bottom = std::min(y + height, m_Image.height);
    for (int row = top; row < bottom; ++row)
    {
        for (int column = left; column < right; ++column)
        {
            unsigned char* pixel = &m_Image.pixels[(static_cast<size_t>(row) * static_cast<size_t>(m_Image.width) + static_cast<size_t>(column)) * 4];
            pixel[0] = color.r;
            pixel[1] = color.g;
            pixel[2] = color.b;
            // Alpha is stored, not blended, so a translucent colour replaces what was there.
            pixel[3] = color.a;
        }
    }
}

int ScreenPicture::DrawText(int x, int y, const std::string& text, int size, PictureColor color, int maxWidth)
{
    FT_Face face = Face();
    // A width of 0 tells FreeType to use the height for both. Sizes above 512 are drawn at 512,
    // here and in MeasureText alike.
    if (face == nullptr || size <= 0 || FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(std::min(size, 512))) != 0)
        return 0;
    // An absolute column, not a width: x 10 with maxWidth 100 in a picture 80 wide gives 80.
    const int limit = maxWidth > 0 ? std::min(x + maxWidth, m_Image.width) : m_Image.width;
    int pen = x;
    size_t at = 0;
    while (at < text.size())
    {
        const uint32_t code = NextCodePoint(text, at);
        // The position has already moved past this character, so skipping it cannot loop forever.
        if (FT_Load_Char(face, code, FT_LOAD_RENDER) != 0)
            continue;
        const FT_GlyphSlot glyph = face->glyph;
        // FreeType counts advances in 64ths of a pixel: 640 becomes 10.
        const int advance = static_cast<int>(glyph->advance.x >> 6);
        // Stops before the first glyph whose advance would cross the limit, so no letter is begun
        // that does not fit.
        if (pen + advance > limit)
            break;
        const FT_Bitmap& bitmap = glyph->bitmap;
        // Eight-bit coverage only (a face's one-bit strikes are left blank), rows downwards.
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY || bitmap.pitch < 0)
        {
            pen += advance;
            continue;
        }
        for (unsigned row = 0; row < bitmap.rows; ++row)
        {
            // bitmap_top counts upwards from the baseline while rows count downwards: baseline 20
            // and top 9 put the first row at 11.
            const int py = y - glyph->bitmap_top + static_cast<int>(row);
            if (py < 0 || py >= m_Image.height)
                continue;
            for (unsigned column = 0; column < bitmap.width; ++column)
            {
                const int px = pen + glyph->bitmap_left + static_cast<int>(column);
                // A glyph's ink may reach outside its advance, so columns are checked one by one
                // as well.
                if (px < 0 || px >= limit)
                    continue;
                const unsigned coverage = bitmap.buffer[static_cast<ptrdiff_t>(row) * bitmap.pitch + column] * color.a / 255;
                unsigned char* pixel = &m_Image.pixels[(static_cast<size_t>(py) * static_cast<size_t>(m_Image.width) + static_cast<size_t>(px)) * 4];
                // The picture's own alpha is left alone: text over a transparent background stays
                // transparent.
                pixel[0] = Blend(pixel[0], color.r, coverage);
                pixel[1] = Blend(pixel[1], color.g, coverage);
                pixel[2] = Blend(pixel[2], color.b, coverage);
            }
        }
        pen += advance;
    }
    return pen - x;
}

int ScreenPicture::MeasureText(const std::string& text, int size) const
{
    FT_Face face = Face();
    if (face == nullptr || size <= 0 || FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(std::min(size, 512))) != 0)
        return 0;
    int width = 0;
    size_t at = 0;
    while (at < text.size())
    {
        // Only the advance is needed, so the glyph is loaded without being rendered.
        if (FT_Load_Char(face, NextCodePoint(text, at), FT_LOAD_DEFAULT) == 0)
            width += static_cast<int>(face->glyph->advance.x >> 6);
    }
    return width;
}

PictureColor ScreenPicture::GetPixel(int x, int y) const
{
    PictureColor color;
    // Outside the picture the answer is the default colour, opaque black.
    if (x < 0 || y < 0 || x >= m_Image.width || y >= m_Image.height)
        return color;
    const unsigned char* pixel = &m_Image.pixels[(static_cast<size_t>(y) * static_cast<size_t>(m_Image.width) + static_cast<size_t>(x)) * 4];
    color.r = pixel[0];
    color.g = pixel[1];
    color.b = pixel[2];
    color.a = pixel[3];
    return color;
}
