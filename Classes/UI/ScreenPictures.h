#pragma once
// Pictures of the shell's own screens (the Game Center screens, the web viewer's page), painted in
// memory: filled rectangles and lines of text in DejaVu Sans through FreeType. Coordinates are
// pixels from the top left. Main thread.

#include "Platform/Shell/ShellImage.h"

#include <cstdint>
#include <string>

struct PictureColor
{
    uint8_t r = 0, g = 0, b = 0, a = 255;
};

class ScreenPicture
{
public:
    // Both sides are clamped to 1 … kMaxShellImageSide.
    ScreenPicture(int width, int height, PictureColor background);
    int GetWidth() const { return m_Image.width; }
    int GetHeight() const { return m_Image.height; }
    // Clipped to the picture.
    void FillRect(int x, int y, int width, int height, PictureColor color);
    // UTF-8 text (an invalid sequence shows as '?') with its baseline's left end at (x, y), `size`
    // pixels per em, clipped to the picture and cut at `maxWidth` pixels (0: the picture's edge).
    // Answers the advance drawn; 0 without a font (reported once).
    int DrawText(int x, int y, const std::string& text, int size, PictureColor color, int maxWidth = 0);
    // The advance DrawText would draw (uncut).
    int MeasureText(const std::string& text, int size) const;
    PictureColor GetPixel(int x, int y) const;
    const ShellImage& GetImage() const { return m_Image; }
    ShellImage TakeImage() { return std::move(m_Image); }

private:
    ShellImage m_Image;
};

// The face the pictures' text uses.
extern const char kScreenPictureFont[];
