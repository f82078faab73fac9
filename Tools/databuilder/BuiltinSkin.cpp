/*
 * Draws the GUI skin's textures from code and describes the skin that uses them as JSON object
 * entries. AddBuiltinSkinTextures turns each SkinImage, a size with a function that colours one
 * texel, into a texture entry. AddBuiltinSkin writes the script entries and one skin object, whose
 * styles come from SlotStyles and, as renamed or rebuilt copies, from DerivedStyles. The two
 * halves share no data: both look up local IDs in the resource table by name, so a texture's name
 * has to be spelt the same in the table, in SkinImages and in the styles.
 */
#include "Tools/databuilder/BuiltinSkin.h"

#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Misc/ResourceManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

using nlohmann::json;

namespace databuilder
{
namespace
{
// Both IDs are fixed here and compared with the resource table in AddBuiltinSkin before anything
// is written under them.
const SInt32 kSkinLocalID = 11000;
const SInt32 kSkinScriptLocalID = 12001;

// Channels from 0 to 1; SkinTexture clamps them and turns them into bytes.
struct Colour
{
    float r, g, b, a;
};

// An RGBA32 texture json entry of the size, its texels from the function (y grows upwards, as the
// texture is sampled), point-filtered so that the nine-slice borders stay crisp.
json SkinTexture(SInt32 localID, const std::string& name, int width, int height, const std::function<Colour(int, int)>& texel)
{
    json::binary_t::container_type bytes;
    bytes.reserve(size_t(width * height * 4));
    // Row by row from y = 0, four bytes per texel, which adds up to the m_CompleteImageSize below:
    // 16 x 16 gives 1024 bytes.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const Colour c = texel(x, y);
            // The clamp keeps the rounded value within a byte; 0.85 becomes 217.
            for (float v : {c.r, c.g, c.b, c.a})
                bytes.push_back(UInt8(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)));
        }
    return {{"class", "Texture2D"},
            {"local", localID},
            {"fields",
             {{"m_Name", name},
              {"m_Width", width},
              {"m_Height", height},
              {"m_CompleteImageSize", width * height * 4},
              {"m_TextureFormat", int(kTexFormatRGBA32)},
              {"m_MipMap", false},
              {"m_ImageCount", 1},
              {"m_TextureDimension", 2},
              {"m_TextureSettings", {{"m_FilterMode", 0}, {"m_WrapMode", 1}}},
              {"image data", json::binary(std::move(bytes))}}}};
}

// A panel: a frame of the edge colour `edge` pixels wide around the fill.
std::function<Colour(int, int)> Framed(int width, int height, int edge, Colour frame, Colour fill)
{
    // Captured by value, since the function is stored in a SkinImage and runs long after these
    // parameters are gone. The size must be the same as the SkinImage's own, or the right and top
    // frame lines fall in the wrong place.
    return [=](int x, int y) {
        // The distance to the nearest side, 0 on the outermost texels. A 16 x 16 image with an
        // edge of 2 keeps a fill of 12 x 12.
        const int inside = std::min({x, y, width - 1 - x, height - 1 - y});
        return inside < edge ? frame : fill;
    };
}

// A 12-pixel toggle box in the top left 14 x 14 pixels (the style's fixed borders), with a check
// mark when on; the rest, which stretches with a wider or taller control, is transparent.
std::function<Colour(int, int)> ToggleBox(Colour frame, Colour fill, bool on)
{
    // The coordinates below are fixed numbers for an image 16 texels high; at another height the
    // box would not sit at the top.
    return [=](int x, int y) {
        // Zero or more for x from 1 to 12 and y from 3 to 14. As y grows upwards, that is the top
        // left corner with one clear texel around the box, 14 x 14 in all.
        const int inside = std::min({x - 1, y - 3, 12 - x, 14 - y});
        if (inside < 0)
            return Colour{0, 0, 0, 0};
        if (inside < 1)
            return frame;
        // A diagonal band three texels wide, rising from (3, 5) to (10, 12). Asking for 2 or more
        // leaves a ring of fill between the frame and the mark.
        if (on && inside >= 2 && std::abs((x - 7) - (y - 9)) <= 1)
            return Colour{0.95f, 0.95f, 0.95f, 1};
        return fill;
    };
}

// One texture to draw: `texel` is called for x below `width` and y below `height`.
struct SkinImage
{
    const char* name; // the table's name
    int width, height;
    std::function<Colour(int, int)> texel;
};

// The shared palette. The panel colour is partly transparent at 0.85; the others are opaque.
const Colour kFrame{0.78f, 0.78f, 0.80f, 1};
const Colour kDarkFrame{0.10f, 0.10f, 0.12f, 1};
const Colour kPanel{0.20f, 0.20f, 0.22f, 0.85f};
const Colour kButton{0.34f, 0.36f, 0.42f, 1};
const Colour kButtonHover{0.44f, 0.47f, 0.55f, 1};
const Colour kButtonActive{0.22f, 0.24f, 0.30f, 1};
const Colour kButtonOn{0.20f, 0.42f, 0.70f, 1};
const Colour kButtonOnHover{0.28f, 0.52f, 0.82f, 1};
const Colour kTrough{0.12f, 0.12f, 0.14f, 1};
const Colour kThumb{0.62f, 0.64f, 0.70f, 1};
const Colour kField{0.08f, 0.08f, 0.09f, 1};

// Lists the textures to draw. The size is given twice in a framed entry, once for the image and
// once for Framed, and the two must be changed together. The frame is 1 or 2 texels wide, so it
// lies within the borders that SlotStyles and ButtonStyle set on the sides that have one.
std::vector<SkinImage> SkinImages()
{
    return {
        {"GameSkin/box.png", 16, 16, Framed(16, 16, 1, kFrame, kPanel)},
        {"GameSkin/button.png", 16, 16, Framed(16, 16, 2, kFrame, kButton)},
        {"GameSkin/button hover.png", 16, 16, Framed(16, 16, 2, kFrame, kButtonHover)},
        {"GameSkin/button active.png", 16, 16, Framed(16, 16, 2, kFrame, kButtonActive)},
        {"GameSkin/button on.png", 16, 16, Framed(16, 16, 2, kFrame, kButtonOn)},
        {"GameSkin/button on hover.png", 16, 16, Framed(16, 16, 2, kFrame, kButtonOnHover)},
        {"GameSkin/toggle.png", 16, 16, ToggleBox(kFrame, kField, false)},
        {"GameSkin/toggle hover.png", 16, 16, ToggleBox(kFrame, kButtonHover, false)},
        {"GameSkin/toggle active.png", 16, 16, ToggleBox(kFrame, kButtonActive, false)},
        {"GameSkin/toggle on.png", 16, 16, ToggleBox(kFrame, kButtonOn, true)},
        {"GameSkin/toggle on hover.png", 16, 16, ToggleBox(kFrame, kButtonOnHover, true)},
        {"GameSkin/toggle on active.png", 16, 16, ToggleBox(kFrame, kButtonActive, true)},
        {"GameSkin/horizontalslider.png", 16, 12, Framed(16, 12, 1, kDarkFrame, kTrough)},
        {"GameSkin/verticalslider.png", 12, 16, Framed(12, 16, 1, kDarkFrame, kTrough)},
        {"GameSkin/slider thumb.png", 10, 12, Framed(10, 12, 1, kFrame, kThumb)},
        {"GameSkin/slidert humb hover.png", 10, 12, Framed(10, 12, 1, kFrame, kButtonHover)},
        {"GameSkin/slider thumb active.png", 10, 12, Framed(10, 12, 1, kFrame, kButtonActive)},
        {"GameSkin/horizontal scrollbar.png", 16, 15, Framed(16, 15, 1, kDarkFrame, kTrough)},
        {"GameSkin/horizontal scrollbar thumb.png", 16, 13, Framed(16, 13, 2, kFrame, kThumb)},
        {"GameSkin/vertical scrollbar.png", 15, 16, Framed(15, 16, 1, kDarkFrame, kTrough)},
        {"GameSkin/vertical scrollbar thumb.png", 13, 16, Framed(13, 16, 2, kFrame, kThumb)},
        {"GameSkin/window.png", 32, 32, Framed(32, 32, 2, kFrame, kPanel)},
        {"GameSkin/window on.png", 32, 32, Framed(32, 32, 2, Colour{0.9f, 0.9f, 0.95f, 1}, kPanel)},
        {"GameSkin/textfield.png", 16, 16, Framed(16, 16, 1, kFrame, kField)},
        {"GameSkin/textfield hover.png", 16, 16, Framed(16, 16, 1, Colour{0.9f, 0.9f, 0.9f, 1}, kField)},
        {"GameSkin/textfield on.png", 16, 16, Framed(16, 16, 1, kButtonOnHover, kField)},
    };
}

// Local IDs of the table's entries by name and class.
SInt32 TableID(const char* name, const char* className)
{
    // Both name and class have to match, because one name can stand for several objects:
    // "Arial.ttf" is a font, a material and a texture. The first match wins, and 0 means there is
    // none.
    size_t count = 0;
    const BuiltinResourceName* table = GetBuiltinResourceNames(count);
    for (size_t i = 0; i < count; ++i)
    {
        if (std::strcmp(table[i].name, name) == 0 && std::strcmp(table[i].className, className) == 0)
            return table[i].localID;
    }
    return 0;
}

// The order is left, right, top, bottom, which is easy to mix up in the calls below.
json Offsets(int left, int right, int top, int bottom)
{
    return {{"m_Left", left}, {"m_Right", right}, {"m_Top", top}, {"m_Bottom", bottom}};
}

const float kText[4] = {0.92f, 0.92f, 0.92f, 1};
const float kTextHover[4] = {1, 1, 1, 1};

// One style's fields: its states as (state field, background table name) pairs, all with the text
// colour; the rest through `more`.
json Style(const std::string& name, std::initializer_list<std::pair<const char*, const char*>> backgrounds, const json& more)
{
    // Starts from a copy of `more`, so the name and the eight states set below replace entries of
    // the same key in it.
    json style = more;
    style["m_Name"] = name;
    for (const char* state : {"m_Normal", "m_Hover", "m_Active", "m_Focused", "m_OnNormal", "m_OnHover", "m_OnActive", "m_OnFocused"})
    {
        // Matches "m_Hover" and "m_OnHover", which get pure white text; the other six states get
        // the slightly darker colour.
        const bool hover = std::strstr(state, "Hover") != nullptr;
        const float* text = hover ? kTextHover : kText;
        style[state] = {{"m_TextColor", {text[0], text[1], text[2], text[3]}}};
    }
    // Has to follow the loop above, which assigns each state as a whole and would wipe out a
    // background set earlier. A state that is not listed gets no m_Background field. A name
    // missing from the table gives ID 0 without an error here.
    for (const auto& [state, background] : backgrounds)
        style[state]["m_Background"] = TableID(background, "Texture2D");
    return style;
}

// Each string has 32 characters of room with its terminator, and a longer one does not compile.
// Both active states use the same picture.
const char kButtonStates[][2][32] = {{"m_Normal", "GameSkin/button.png"},          {"m_Hover", "GameSkin/button hover.png"},
                                     {"m_Active", "GameSkin/button active.png"},   {"m_OnNormal", "GameSkin/button on.png"},
                                     {"m_OnHover", "GameSkin/button on hover.png"}, {"m_OnActive", "GameSkin/button active.png"}};

// The base for the button slot and for the three toolbar segments, which differ in name alone. A
// border of 6 on each side of the 16-pixel picture leaves 4 pixels in the middle to stretch.
json ButtonStyle(const std::string& name)
{
    json style = Style(name, {}, {{"m_Border", Offsets(6, 6, 6, 6)}, {"m_Margin", Offsets(4, 4, 4, 4)}, {"m_Padding", Offsets(6, 6, 3, 3)},
                                  {"m_Alignment", 4}, {"m_TextClipping", 1}});
    // The backgrounds come from an array, which cannot be passed as Style's initializer list, so
    // Style gets an empty list and they are added here.
    for (const auto& state : kButtonStates)
        style[state[0]]["m_Background"] = TableID(state[1], "Texture2D");
    return style;
}

// The twenty slots, each named after the managed skin's property for it.
std::vector<std::pair<const char*, json>> SlotStyles()
{
    const json none = json::object();
    // The border of 14 at the left and top is the area ToggleBox draws in, so the box keeps its
    // size while the rest stretches. The left padding of 16 starts the text clear of it.
    json toggle = Style("toggleStyle",
                        {{"m_Normal", "GameSkin/toggle.png"},
                         {"m_Hover", "GameSkin/toggle hover.png"},
                         {"m_Active", "GameSkin/toggle active.png"},
                         {"m_OnNormal", "GameSkin/toggle on.png"},
                         {"m_OnHover", "GameSkin/toggle on hover.png"},
                         {"m_OnActive", "GameSkin/toggle on active.png"}},
                        {{"m_Border", Offsets(14, 0, 14, 0)}, {"m_Margin", Offsets(4, 4, 4, 4)}, {"m_Padding", Offsets(16, 0, 1, 0)},
                         {"m_Overflow", Offsets(-1, 0, -1, 0)}, {"m_TextClipping", 1}});
    // Shared by the single-line field and the text area, so a change here reaches both.
    const json fieldMore = {{"m_Border", Offsets(3, 3, 3, 3)}, {"m_Margin", Offsets(4, 4, 4, 4)}, {"m_Padding", Offsets(3, 3, 3, 3)},
                            {"m_TextClipping", 1}};
    // A named list keeps its elements alive until the end of the function, so both field styles
    // can read it.
    const std::initializer_list<std::pair<const char*, const char*>> fieldStates = {
        {"m_Normal", "GameSkin/textfield.png"}, {"m_Hover", "GameSkin/textfield hover.png"}, {"m_Focused", "GameSkin/textfield on.png"}};
    json textArea = Style("multiLineTextStyle", fieldStates, fieldMore);
    // Word wrap and the name are all that set the text area apart from the single-line field.
    textArea["m_WordWrap"] = true;
    // One set of thumb pictures serves the horizontal and the vertical slider.
    const std::initializer_list<std::pair<const char*, const char*>> thumbStates = {{"m_Normal", "GameSkin/slider thumb.png"},
                                                                                    {"m_Hover", "GameSkin/slidert humb hover.png"},
                                                                                    {"m_Active", "GameSkin/slider thumb active.png"}};
    // The four scrollbar step buttons get zero size and no background.
    const json noButton = {{"m_FixedWidth", 0}, {"m_FixedHeight", 0}, {"m_StretchWidth", false}};
    // Each pair is a field of the skin object and the style stored in it. DerivedStyles finds
    // styles by these field names, and it builds its own names from the style names of the
    // scrollbar tracks and the scroll view. The fixed sizes follow the pictures: a scrollbar is 15
    // across with a padding of 1 on each side, which leaves 13 for the thumb.
    return {
        {"m_box", Style("boxStyle", {{"m_Normal", "GameSkin/box.png"}},
                        {{"m_Border", Offsets(4, 4, 4, 4)}, {"m_Margin", Offsets(4, 4, 4, 4)}, {"m_Padding", Offsets(4, 4, 4, 4)},
                         {"m_Alignment", 1}})},
        {"m_button", ButtonStyle("buttonStyle")},
        {"m_toggle", toggle},
        {"m_label", Style("labelStyle", {}, {{"m_Padding", Offsets(3, 3, 3, 3)}, {"m_WordWrap", true}})},
        {"m_textField", Style("singleLineTextStyle", fieldStates, fieldMore)},
        {"m_textArea", textArea},
        {"m_window", Style("windowStyle", {{"m_Normal", "GameSkin/window.png"}, {"m_OnNormal", "GameSkin/window on.png"}},
                           {{"m_Border", Offsets(8, 8, 18, 8)}, {"m_Padding", Offsets(8, 8, 20, 8)}, {"m_Alignment", 1},
                            {"m_ContentOffset", {0, -18}}})},
        {"m_horizontalSlider", Style("horizontalSliderTrackStyle", {{"m_Normal", "GameSkin/horizontalslider.png"}},
                                     {{"m_Border", Offsets(3, 3, 0, 0)}, {"m_Margin", Offsets(4, 4, 4, 4)}, {"m_Padding", Offsets(-1, -1, 0, 0)},
                                      {"m_FixedHeight", 12}, {"m_StretchWidth", true}})},
        {"m_horizontalSliderThumb", Style("horizontalSliderThumbStyle", thumbStates, {{"m_FixedWidth", 10}, {"m_FixedHeight", 12}})},
        {"m_verticalSlider", Style("verticalSliderTrackStyle", {{"m_Normal", "GameSkin/verticalslider.png"}},
                                   {{"m_Border", Offsets(0, 0, 3, 3)}, {"m_Margin", Offsets(4, 4, 4, 4)}, {"m_Padding", Offsets(0, 0, -1, -1)},
                                    {"m_FixedWidth", 12}, {"m_StretchHeight", true}})},
        {"m_verticalSliderThumb", Style("verticalSliderThumbStyle", thumbStates, {{"m_FixedWidth", 12}, {"m_FixedHeight", 10}})},
        {"m_horizontalScrollbar", Style("horizontalScrollbarTrackStyle", {{"m_Normal", "GameSkin/horizontal scrollbar.png"}},
                                        {{"m_Border", Offsets(4, 4, 0, 0)}, {"m_Margin", Offsets(4, 4, 1, 4)}, {"m_Padding", Offsets(1, 1, 1, 1)},
                                         {"m_FixedHeight", 15}, {"m_StretchWidth", true}})},
        {"m_horizontalScrollbarThumb", Style("horizontalScrollbarThumbStyle", {{"m_Normal", "GameSkin/horizontal scrollbar thumb.png"}},
                                             {{"m_Border", Offsets(4, 4, 0, 0)}, {"m_FixedHeight", 13}})},
        {"m_horizontalScrollbarLeftButton", Style("horizontalScrollbarStartButtonStyle", {}, noButton)},
        {"m_horizontalScrollbarRightButton", Style("horizontalScrollbarEndButtonStyle", {}, noButton)},
        {"m_verticalScrollbar", Style("verticalScrollbarTrackStyle", {{"m_Normal", "GameSkin/vertical scrollbar.png"}},
                                      {{"m_Border", Offsets(0, 0, 4, 4)}, {"m_Margin", Offsets(1, 4, 4, 4)}, {"m_Padding", Offsets(1, 1, 1, 1)},
                                       {"m_FixedWidth", 15}, {"m_StretchHeight", true}})},
        {"m_verticalScrollbarThumb", Style("verticalScrollbarThumbStyle", {{"m_Normal", "GameSkin/vertical scrollbar thumb.png"}},
                                           {{"m_Border", Offsets(0, 0, 4, 4)}, {"m_FixedWidth", 13}})},
        {"m_verticalScrollbarUpButton", Style("verticalScrollbarStartButtonStyle", {}, noButton)},
        {"m_verticalScrollbarDownButton", Style("verticalScrollbarEndButtonStyle", {}, noButton)},
        {"m_ScrollView", Style("scrollViewStyle", {}, none)},
    };
}

// The custom styles the controls find by a slot style's name and a suffix: the toolbar's segments
// of the button style, the scrollbars' thumbs and step buttons, the scroll view's bars.
json DerivedStyles(const std::vector<std::pair<const char*, json>>& slots)
{
    // A copy keyed by field name, so the slots themselves stay unchanged.
    std::map<std::string, json> byField(slots.begin(), slots.end());
    // Copies a slot's style and changes its name, nothing else. The field must be one of the
    // slots: operator[] would add a null entry for an unknown one, and the result would be a style
    // with just a name.
    const auto renamed = [&](const char* field, const std::string& name) {
        json style = byField[field];
        style["m_Name"] = name;
        return style;
    };
    typedef GUIStyleSuffixes S;
    // These must be spelt like the style names in SlotStyles, since the controls search for the
    // slot style's name with a suffix added.
    const std::string horizontal = "horizontalScrollbarTrackStyle", vertical = "verticalScrollbarTrackStyle", view = "scrollViewStyle";
    // The scroll view's two bars are copies of the ordinary scrollbar tracks under names that
    // start with the scroll view's. The segments are built afresh by ButtonStyle and so look the
    // same as the plain button.
    return json::array({
        ButtonStyle(std::string("buttonStyle") + S::kSegmentFirst),
        ButtonStyle(std::string("buttonStyle") + S::kSegmentMiddle),
        ButtonStyle(std::string("buttonStyle") + S::kSegmentLast),
        renamed("m_horizontalScrollbarThumb", horizontal + S::kScrollbarThumb),
        renamed("m_horizontalScrollbarLeftButton", horizontal + S::kScrollbarLeft),
        renamed("m_horizontalScrollbarRightButton", horizontal + S::kScrollbarRight),
        renamed("m_verticalScrollbarThumb", vertical + S::kScrollbarThumb),
        renamed("m_verticalScrollbarUpButton", vertical + S::kScrollbarUp),
        renamed("m_verticalScrollbarDownButton", vertical + S::kScrollbarDown),
        renamed("m_verticalScrollbar", view + S::kScrollViewVertical),
        renamed("m_horizontalScrollbar", view + S::kScrollViewHorizontal),
    });
}
} // namespace

// Appends one texture entry for each picture. It stops at the first name the table lacks, and the
// entries added before that stay in `objects`.
bool AddBuiltinSkinTextures(json& objects, std::string& error)
{
    for (const SkinImage& image : SkinImages())
    {
        const SInt32 localID = TableID(image.name, "Texture2D");
        if (localID == 0)
        {
            error = std::string("the resource table has no texture '") + image.name + "'";
            return false;
        }
        // Skips the folder part by its length, so each name in SkinImages has to start with
        // "GameSkin/". "GameSkin/button hover.png" is stored as "button hover".
        std::string name = image.name + std::strlen("GameSkin/");
        name = name.substr(0, name.rfind('.'));
        objects.push_back(SkinTexture(localID, name, image.width, image.height, image.texel));
    }
    return true;
}

// Appends the script entries and the skin. The one check that can fail comes before the first
// push_back, so `objects` is unchanged when this returns false.
bool AddBuiltinSkin(json& objects, std::string& error)
{
    const SInt32 font = TableID("Arial.ttf", "Font");
    // The table must give the skin and its script exactly the IDs fixed above, as the entries are
    // written under those constants. The font has no fixed ID and just has to exist.
    if (TableID("GUISkin", "MonoScript") != kSkinScriptLocalID || TableID("GameSkin/GameSkin.guiskin", "MonoBehaviour") != kSkinLocalID || font == 0)
    {
        error = "the resource table lacks the skin, its script or the built-in font";
        return false;
    }
    // The skin object below refers to this entry through m_Script.
    objects.push_back({{"class", "MonoScript"},
                       {"local", kSkinScriptLocalID},
                       {"fields",
                        {{"m_Name", "GUISkin"}, {"m_ClassName", "GUISkin"}, {"m_Namespace", "IlvarEngine"}, {"m_AssemblyName", "IlvarEngine.dll"}}}});
    // The terrain component's script: scenes' terrains name it.
    const SInt32 terrainScript = TableID("Terrain", "MonoScript");
    // Unlike the skin's own script, this one is optional: without a table entry it is left out and
    // no error is raised. The dialog's script below is treated the same way.
    if (terrainScript != 0)
        objects.push_back({{"class", "MonoScript"},
                           {"local", terrainScript},
                           {"fields", {{"m_Name", "Terrain"}, {"m_ClassName", "Terrain"}, {"m_Namespace", "IlvarEngine"}, {"m_AssemblyName", "IlvarEngine.dll"}}}});
    // The authorization dialog's script, added to the dialog object while a request is pending.
    const SInt32 dialogScript = TableID("UserAuthorizationDialog", "MonoScript");
    if (dialogScript != 0)
        objects.push_back({{"class", "MonoScript"},
                           {"local", dialogScript},
                           {"fields",
                            {{"m_Name", "UserAuthorizationDialog"},
                             {"m_ClassName", "UserAuthorizationDialog"},
                             {"m_Namespace", "IlvarEngine"},
                             {"m_AssemblyName", "IlvarEngine.dll"}}}});
    // Kept in a variable because the slots are used twice, as fields of the skin and as the source
    // of the custom styles.
    const std::vector<std::pair<const char*, json>> slots = SlotStyles();
    json fields = {{"m_Name", "GameSkin"}, {"m_Enabled", 1}, {"m_Script", kSkinScriptLocalID}, {"m_Font", font}};
    // Each style is stored whole inside the skin object and is no object of its own; the textures
    // and the font it needs are referred to by local ID.
    for (const auto& [field, style] : slots)
        fields[field] = style;
    fields["m_CustomStyles"] = DerivedStyles(slots);
    objects.push_back({{"class", "MonoBehaviour"}, {"local", kSkinLocalID}, {"fields", fields}});
    return true;
}
} // namespace databuilder
