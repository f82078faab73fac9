/*
 * Turns the rich-text tags of a UTF-16 text into a list of changes, and keeps the stack of formats
 * those changes act on. ParseMarkup walks the text, GetTagType recognises a tag and the value
 * helpers read what follows the equals sign. ValidateMarkup then checks the nesting, and a single
 * mismatch empties the list. A caller replays the list in order through
 * TextFormatStack::ApplyChange, whose pops match its pushes because of that check.
 */
#include "Runtime/IMGUI/TextFormatting.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// Tag names in the order they are tried; the last four are quad attributes only.
const char* const kTagNames[] = {"b", "i", "color", "size", "material", "quad", "x", "y", "width", "height"};
// Runs parallel to kTagNames and the enum below, so the three must change together. The zeros mark
// names that are no tag of their own.
const int kTagFlags[] = {kMarkupBold, kMarkupItalic, kMarkupColor, kMarkupSize, kMarkupMaterial, kMarkupQuad, 0, 0, 0, 0};
enum
{
    kTagBold,
    kTagItalic,
    kTagColor,
    kTagSize,
    kTagMaterial,
    kTagQuad,
    kTagX,
    kTagY,
    kTagWidth,
    kTagHeight,
    kTagCount,
    kNoTag = -1
};

struct NamedColor
{
    const char* name;
    ColorRGBA32 color;
};
// ParseColor lower-cases the value before comparing, so a name written here with a capital would
// never match.
const NamedColor kColorNames[] = {
    {"red", {255, 0, 0, 255}},         {"cyan", {0, 255, 255, 255}},      {"blue", {0, 0, 255, 255}},
    {"darkblue", {0, 0, 160, 255}},    {"lightblue", {173, 216, 230, 255}}, {"purple", {128, 0, 128, 255}},
    {"yellow", {255, 255, 0, 255}},    {"lime", {0, 255, 0, 255}},        {"fuchsia", {255, 0, 255, 255}},
    {"white", {255, 255, 255, 255}},   {"silver", {192, 192, 192, 255}},  {"grey", {128, 128, 128, 255}},
    {"black", {0, 0, 0, 255}},         {"orange", {255, 165, 0, 255}},    {"brown", {165, 42, 42, 255}},
    {"maroon", {128, 0, 0, 255}},      {"green", {0, 128, 0, 255}},       {"olive", {128, 128, 0, 255}},
    {"navy", {0, 0, 128, 255}},        {"teal", {0, 128, 128, 255}},      {"aqua", {0, 255, 255, 255}},
    {"magenta", {255, 0, 255, 255}},
};

// A unit by its low 8 bits, lower-cased for ASCII letters.
char LowerUnit(uint16_t unit)
{
    char c = char(unit & 0xFF);
    if (c >= 'A' && c <= 'Z')
        c = char(c - 'A' + 'a');
    return c;
}

// The name's letters match from `at` on without reaching the end of the text.
bool MatchesName(const uint16_t* text, int length, int at, const char* name)
{
    const int n = int(std::strlen(name));
    if (at + n > length)
        return false;
    for (int k = 0; k < n; ++k)
    {
        if (LowerUnit(text[at + k]) != name[k])
            return false;
    }
    return true;
}

// The tag at `index` (index left on the unit after the name), or kNoTag with the index unchanged.
int GetTagType(const uint16_t* text, int length, int& index, bool& closing)
{
    const int a = index;
    if (a >= length || text[a] != '<' || a + 1 >= length)
        return kNoTag;
    closing = text[a + 1] == '/';
    const int b = closing ? a + 2 : a + 1;
    for (int tag = 0; tag < kTagCount; ++tag)
    {
        if (!MatchesName(text, length, b, kTagNames[tag]))
            continue;
        const int e = b + int(std::strlen(kTagNames[tag]));
        if (e >= length)
            continue;
        const uint16_t next = text[e];
        // The unit after the name decides: "b>" is a tag, while in "blue>" the b is followed by l
        // and the search goes on. An equals sign counts on opening tags only, and a space on quad
        // only, whose attributes follow it.
        if ((!closing && next == '=') || (next == ' ' && tag == kTagQuad) || next == '>')
        {
            index = e;
            return tag;
        }
    }
    return kNoTag;
}

// After "=": the units up to ">", the end, or (stopAtSpace) a space, as 8-bit characters; the index
// stays on the stopping unit. Quotes of one kind around the value are dropped.
std::string GetTagValue(const uint16_t* text, int length, int& index, bool stopAtSpace)
{
    std::string value;
    if (index >= length || text[index] != '=')
        return value;
    ++index;
    while (index < length && text[index] != '>' && !(stopAtSpace && text[index] == ' '))
    {
        value.push_back(char(text[index] & 0xFF));
        ++index;
    }
    // At least one character must stand between the quotes; a bare pair of quotes stays as it is.
    if (value.size() >= 3 && value.front() == value.back() && (value.front() == '"' || value.front() == '\''))
        value = value.substr(1, value.size() - 2);
    return value;
}

// The leading decimal integer, saturating at the int range; 0 without digits.
int32_t LeadingInteger(const std::string& value)
{
    size_t at = 0;
    bool negative = false;
    if (at < value.size() && (value[at] == '-' || value[at] == '+'))
    {
        negative = value[at] == '-';
        ++at;
    }
    int64_t result = 0;
    // Stops at the first character that is no digit, so 12px gives 12.
    for (; at < value.size() && value[at] >= '0' && value[at] <= '9'; ++at)
    {
        result = result * 10 + (value[at] - '0');
        // Clamping to 2147483648 after each digit keeps the 64-bit value from overflowing on long
        // input, and the return statements below turn it into INT_MIN or INT_MAX.
        if (result > int64_t(INT_MAX) + 1)
            result = int64_t(INT_MAX) + 1;
    }
    if (negative)
        return result > INT_MAX ? INT_MIN : int32_t(-result);
    return result > INT_MAX ? INT_MAX : int32_t(result);
}

// A character that is no hex digit counts as 0 and does not make the colour fail.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

// Gives white for an unknown name and for a # value whose digit count is not 3, 4, 6 or 8.
ColorRGBA32 ParseColor(const std::string& value)
{
    ColorRGBA32 color(255, 255, 255, 255);
    if (!value.empty() && value[0] == '#')
    {
        std::string digits = value.substr(1);
        // The short form doubles each digit: #f80 becomes ff8800, which is red 255, green 136,
        // blue 0.
        if (digits.size() == 3 || digits.size() == 4)
        {
            std::string doubled;
            for (char c : digits)
                doubled.append(2, c);
            digits = doubled;
        }
        if (digits.size() != 6 && digits.size() != 8)
            return color;
        uint8_t* channels[4] = {&color.r, &color.g, &color.b, &color.a};
        // With six digits the loop ends after blue, and alpha keeps its 255.
        for (size_t k = 0; k < digits.size() / 2; ++k)
            *channels[k] = uint8_t(HexDigit(digits[2 * k]) * 16 + HexDigit(digits[2 * k + 1]));
        return color;
    }
    std::string lower;
    for (char c : value)
        lower.push_back(LowerUnit(uint8_t(c)));
    for (const NamedColor& named : kColorNames)
    {
        if (lower == named.name)
            return named.color;
    }
    return color;
}

// A value that does not parse as a number leaves the field alone, so a quad keeps its default
// there.
void ReadFloat(const std::string& value, float& field)
{
    float parsed = 0.0f;
    if (std::sscanf(value.c_str(), "%f", &parsed) == 1)
        field = parsed;
}

// From the unit after "quad" to ">" or the end of the text.
void ParseQuadAttributes(const uint16_t* text, int length, int& index, MarkupChange& change)
{
    while (index < length && text[index] != '>')
    {
        int found = kNoTag;
        for (int tag = 0; tag < kTagCount; ++tag)
        {
            const int e = index + int(std::strlen(kTagNames[tag]));
            // An attribute is a known name directly followed by an equals sign; anything else is
            // stepped over one unit at a time.
            if (MatchesName(text, length, index, kTagNames[tag]) && e < length && text[e] == '=')
            {
                found = tag;
                index = e;
                break;
            }
        }
        if (found == kNoTag)
        {
            ++index;
            continue;
        }
        // No value is read for these. The index now stands on the equals sign, which matches no
        // name, so the next pass steps over it and the loop still moves on.
        if (found == kTagBold || found == kTagItalic || found == kTagQuad)
            continue;
        const std::string value = GetTagValue(text, length, index, true);
        switch (found)
        {
        case kTagColor:
            change.color = ParseColor(value);
            // The quad's own flags grow with its attributes. The closer that ParseMarkup copies
            // from it gets the same flags, so the pair still matches in ValidateMarkup.
            change.flags |= kMarkupColor;
            break;
        case kTagSize:
            change.size = LeadingInteger(value);
            change.flags |= kMarkupSize;
            break;
        case kTagMaterial:
            change.material = LeadingInteger(value);
            change.flags |= kMarkupMaterial;
            break;
        case kTagX: ReadFloat(value, change.quadX); break;
        case kTagY: ReadFloat(value, change.quadY); break;
        case kTagWidth: ReadFloat(value, change.quadWidth); break;
        case kTagHeight: ReadFloat(value, change.quadHeight); break;
        default: break;
        }
    }
}

// Keeps the flags of the open tags as a stack, and a closing tag must carry exactly the flags on
// top. Opening bold, then italic, then closing bold fails at the third tag; a tag left open at the
// end fails too.
bool ValidateMarkup(const std::vector<MarkupChange>& changes)
{
    std::vector<int32_t> open;
    for (const MarkupChange& change : changes)
    {
        if ((change.flags & kMarkupClosing) == 0)
        {
            open.push_back(change.flags);
            continue;
        }
        if (open.empty() || open.back() != (change.flags & ~kMarkupClosing))
            return false;
        open.pop_back();
    }
    return open.empty();
}
} // namespace

void ParseMarkup(const uint16_t* text, int length, std::vector<MarkupChange>& changes)
{
    changes.clear();
    if (text == nullptr || length <= 0)
        return;
    for (int a = 0; a < length;)
    {
        int index = a;
        bool closing = false;
        const int tag = GetTagType(text, length, index, closing);
        if (tag == kNoTag)
        {
            ++a;
            continue;
        }
        MarkupChange change;
        // A quad attribute name standing alone as a tag gets the closing flag without a kind. No
        // open tag has flags 0, so ValidateMarkup rejects the whole list.
        if (tag >= kTagX)
            change.flags = kMarkupClosing;
        else
            change.flags = closing ? (kMarkupClosing | kTagFlags[tag]) : kTagFlags[tag];
        if (!closing)
        {
            switch (tag)
            {
            case kTagColor: change.color = ParseColor(GetTagValue(text, length, index, false)); break;
            case kTagSize: change.size = LeadingInteger(GetTagValue(text, length, index, false)); break;
            case kTagMaterial: change.material = LeadingInteger(GetTagValue(text, length, index, false)); break;
            case kTagQuad: ParseQuadAttributes(text, length, index, change); break;
            default: break;
            }
        }
        change.start = a;
        // The index stands on the closing bracket: a bold tag at 0 leaves it at 2, so the length
        // is 3 and scanning resumes at 3. When a quad runs to the end of the text unclosed, the
        // length reaches one unit past it, which CachedTextMesh::Generate cuts off.
        change.length = index - a + 1;
        changes.push_back(change);
        // A quad closes itself: the copy covers no text and is applied right after its opener. A
        // closing quad tag written in the text therefore finds no partner and voids the markup.
        if (tag == kTagQuad && !closing)
        {
            MarkupChange closer = change;
            closer.flags |= kMarkupClosing;
            closer.length = 0;
            changes.push_back(closer);
        }
        a = index + 1;
    }
    if (!ValidateMarkup(changes))
        changes.clear();
}

TextFormatStack::TextFormatStack(int size, int style)
{
    TextFormat first;
    first.size = size;
    first.style = style;
    m_Formats.push_back(first);
}

void TextFormatStack::ApplyChange(const MarkupChange& change)
{
    if (change.flags & kMarkupClosing)
    {
        if (m_Formats.size() > 1)
            m_Formats.pop_back();
        return;
    }
    // The change is made on a copy, so the outer format comes back intact when this level is
    // popped.
    TextFormat format = m_Formats.back();
    // Style bits add up: italic inside bold gives 3.
    if (change.flags & kMarkupBold)
        format.style |= 1;
    if (change.flags & kMarkupItalic)
        format.style |= 2;
    if (change.flags & kMarkupColor)
        format.color = change.color;
    if (change.flags & kMarkupSize)
        format.size = change.size;
    if (change.flags & kMarkupMaterial)
        format.material = change.material;
    if (change.flags & kMarkupQuad)
    {
        format.quadX = change.quadX;
        format.quadY = change.quadY;
        format.quadWidth = change.quadWidth;
        format.quadHeight = change.quadHeight;
    }
    m_Formats.push_back(format);
}
