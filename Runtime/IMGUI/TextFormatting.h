#pragma once
// Rich-text markup: the tags of a UTF-16 text (bold, italic, colour, size, material and inline
// image quads), found in one scan before layout. A text whose tags do not nest gives no tags at
// all, so its markup is laid out as plain characters. Main thread only (no state of its own).

#include "Runtime/Math/Color.h"

#include <cstdint>
#include <vector>

enum MarkupFlags
{
    kMarkupBold = 1,
    kMarkupItalic = 2,
    kMarkupColor = 4,
    kMarkupSize = 8,
    kMarkupMaterial = 16,
    kMarkupQuad = 32,
    kMarkupClosing = 0x8000,
};

// One tag: where its "<" stands, how many units it covers through ">", and what it sets.
struct MarkupChange
{
    int32_t start = 0;
    int32_t length = 0;
    ColorRGBA32 color{255, 255, 255, 255};
    int32_t size = 0; // 0: the font's own size
    int32_t material = 0;
    float quadX = 0.0f;
    float quadY = 0.0f;
    float quadWidth = 1.0f;
    float quadHeight = 1.0f;
    int32_t flags = 0;
};
// The font-side name of the same record.
typedef MarkupChange FormatChange;

// Fills `changes` in text order (emptied first); leaves it empty when the tags do not nest.
void ParseMarkup(const uint16_t* text, int length, std::vector<MarkupChange>& changes);

// One level of the format stack the layout and the font's glyph requests keep.
struct TextFormat
{
    int style = 0; // 1 bold, 2 italic
    ColorRGBA32 color{255, 255, 255, 255};
    int size = 0;
    int material = 0;
    float quadX = 0.0f, quadY = 0.0f, quadWidth = 1.0f, quadHeight = 1.0f;
};

// Starts with one format (the style and size given, white, material 0); a closing change pops,
// any other pushes a copy of the top with what the change sets. The bottom format is never popped
// (balanced markup never asks for it).
class TextFormatStack
{
public:
    TextFormatStack(int size, int style);
    void ApplyChange(const MarkupChange& change);
    const TextFormat& Top() const { return m_Formats.back(); }

private:
    std::vector<TextFormat> m_Formats;
};
typedef TextFormatStack FormatStack;
