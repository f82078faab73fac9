/*
 * Turns shader sources and a few drawing routines into the JSON object entries of the built-in
 * resources, and keeps the result for the life of the process. BuiltinResourceObjects and
 * BuiltinShaderNames both go through GetBuiltinContent, whose first call runs MakeObjects. There
 * the shaders are read, expanded by the template code (Expand and Include call each other) and
 * parsed for their names and lookups, and after that the lookups are turned into local IDs.
 * Textures, materials, font and meshes follow, since the materials need the shader IDs. A failure
 * travels up as false or null with the reason in `error`.
 */
#include "Tools/databuilder/BuiltinResources.h"

#include "External/quorsel/Library/ParseDriver.h"
#include "External/quorsel/Library/ParseTree.h"
#include "Runtime/GfxDevice/ShaderErrors.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tools/databuilder/BuiltinSkin.h"
#include "Tools/databuilder/MeshDescription.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <set>

using nlohmann::json;

namespace databuilder
{
namespace
{
// Templates include templates; a cycle stops here.
const int kMaxIncludeDepth = 8;

bool ReadText(const std::string& path, std::string& text)
{
    return ReadStringFromFile(&text, path);
}

// Strips spaces, tabs and line ends from both ends, so a line cut at '\n' loses a '\r' before it
// too. Text made of nothing else gives an empty string.
std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// The position of the "{{/KEY}}" that closes a section opened before `from`, nested sections of the
// same key counted; npos when it is missing.
size_t FindSectionEnd(const std::string& text, size_t from, const std::string& key)
{
    // The two opening forms are equally long, so one length serves for stepping over either below.
    const std::string open1 = "{{#" + key + "}}", open2 = "{{^" + key + "}}", close = "{{/" + key + "}}";
    // The section's own opening tag is already behind `from`, so the count starts at one. For key
    // A in "x{{^A}}y{{/A}}z{{/A}}" it runs 1, 2, 1, 0 and the position of the second closing tag
    // is returned.
    int depth = 1;
    size_t at = from;
    while (true)
    {
        const size_t next = text.find("{{", at);
        if (next == std::string::npos)
            return std::string::npos;
        if (text.compare(next, close.size(), close) == 0)
        {
            if (--depth == 0)
                return next;
            at = next + close.size();
        }
        else if (text.compare(next, open1.size(), open1) == 0 || text.compare(next, open2.size(), open2) == 0)
        {
            ++depth;
            at = next + open1.size();
        }
        else
            at = next + 2;
    }
}

// Declared ahead because Include expands the file it reads, and Expand includes the files its text
// names.
bool Expand(const std::string& text, const std::string& folder, const TemplateVariables& variables, int depth, std::string& out,
            std::string& error);

// Takes the text behind "{{>": the first word is the file, the others change the variables for
// that file. The expanded file is appended to `out`. ExpandShaderSource also comes here, with the
// rest of a "#template" line as the directive.
bool Include(const std::string& directive, const std::string& folder, const TemplateVariables& variables, int depth, std::string& out,
             std::string& error)
{
    std::vector<std::string> words;
    size_t at = 0;
    while (at < directive.size())
    {
        const size_t start = directive.find_first_not_of(' ', at);
        if (start == std::string::npos)
            break;
        size_t end = directive.find(' ', start);
        // A value may hold spaces when it is quoted: C="a b".
        const size_t quote = directive.find('"', start);
        // A quote that opens before the next space belongs to this word, so the word runs to the
        // closing quote instead of the space. In `file +A C="a b"` the last word starts at 8, its
        // quote is at 10, the space at 12 and the closing quote at 14, so the word ends at 15 and
        // keeps its space.
        if (quote != std::string::npos && (end == std::string::npos || quote < end))
        {
            const size_t closing = directive.find('"', quote + 1);
            if (closing == std::string::npos)
            {
                error = "unclosed quote in {{>" + directive + "}}";
                return false;
            }
            end = closing + 1;
        }
        words.push_back(directive.substr(start, end == std::string::npos ? std::string::npos : end - start));
        at = end == std::string::npos ? directive.size() : end;
    }
    if (words.empty())
    {
        error = "an include names no file";
        return false;
    }
    // ExpandShaderSource starts at depth 0 and each include expands its file one deeper, so files
    // may nest eight deep and the ninth is refused. Without this a template that includes itself
    // would recurse until the stack ran out.
    if (depth >= kMaxIncludeDepth)
    {
        error = "includes nested deeper than " + std::to_string(kMaxIncludeDepth) + " at '" + words[0] + "'";
        return false;
    }
    // Checked before the path is put together, so a name with ".." or '/' is refused without a
    // read.
    if (words[0].find("..") != std::string::npos || words[0].find('/') != std::string::npos)
    {
        error = "an include names a file of the template folder, got '" + words[0] + "'";
        return false;
    }
    // The changes go into a copy, so they reach the included file and whatever it includes, but
    // not the text that follows the include.
    TemplateVariables inner = variables;
    for (size_t i = 1; i < words.size(); ++i)
    {
        const std::string& word = words[i];
        const size_t equals = word.find('=');
        // The sign is tested before the '=', so a word that starts with '+' or '-' is taken as a
        // key to set or erase even when it holds an '='. A word is never empty here, as it starts
        // at a character that is not a space.
        if (word[0] == '+')
            inner[word.substr(1)] = "1";
        else if (word[0] == '-')
            inner.erase(word.substr(1));
        else if (equals != std::string::npos)
        {
            std::string value = word.substr(equals + 1);
            // C="a b" arrives with its quotes and is stored as a b. The length test keeps a lone
            // quote from counting as both the opening and the closing one.
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
                value = value.substr(1, value.size() - 2);
            inner[word.substr(0, equals)] = value;
        }
        else
        {
            error = "'" + word + "' in {{>" + directive + "}} is neither +KEY, -KEY nor KEY=value";
            return false;
        }
    }
    std::string included;
    if (!ReadText(AppendPathName(folder, words[0]), included))
    {
        error = "the template '" + words[0] + "' cannot be read from " + folder;
        return false;
    }
    if (!Expand(included, folder, inner, depth + 1, out, error))
    {
        // Each level puts its file name in front, so a reason from a nested file reads like a
        // path: "outer: inner: unclosed '{{'".
        error = words[0] + ": " + error;
        return false;
    }
    return true;
}

// Copies plain text to `out` and acts on each tag in turn. `out` is appended to and not cleared,
// because includes and section bodies write into the same string. After a failure it holds the
// text produced so far.
bool Expand(const std::string& text, const std::string& folder, const TemplateVariables& variables, int depth, std::string& out,
            std::string& error)
{
    size_t at = 0;
    while (at < text.size())
    {
        // Any two adjacent opening braces start a tag, so shader text that needs them as plain
        // text has to put a space between them.
        const size_t open = text.find("{{", at);
        if (open == std::string::npos)
        {
            out.append(text, at, std::string::npos);
            break;
        }
        out.append(text, at, open - at);
        // The first "}}" ends the tag, quoted or not, so a value given in an include cannot
        // contain "}}".
        const size_t close = text.find("}}", open + 2);
        if (close == std::string::npos)
        {
            error = "unclosed '{{'";
            return false;
        }
        const std::string tag = text.substr(open + 2, close - open - 2);
        at = close + 2;
        if (tag.empty())
        {
            error = "an empty '{{}}'";
            return false;
        }
        const char kind = tag[0];
        if (kind == '>')
        {
            if (!Include(tag.substr(1), folder, variables, depth, out, error))
                return false;
        }
        else if (kind == '#' || kind == '^')
        {
            const std::string key = tag.substr(1);
            // The search starts behind the opening tag, and `at` to `end` is then the section's
            // body without its tags.
            const size_t end = FindSectionEnd(text, at, key);
            if (end == std::string::npos)
            {
                error = "the section '" + key + "' is not closed by {{/" + key + "}}";
                return false;
            }
            const bool set = variables.count(key) != 0;
            // A '#' section is kept when the key is set and a '^' section when it is not, so the
            // two booleans have to agree. A dropped body is not expanded at all: an unset key or
            // an unreadable include inside it causes no error. The depth stays the same, since
            // sections do not count as includes.
            if (set == (kind == '#') && !Expand(text.substr(at, end - at), folder, variables, depth, out, error))
                return false;
            // Steps over the closing tag, which is the key plus the five characters of "{{/" and
            // "}}".
            at = end + key.size() + 5;
        }
        else if (kind == '/')
        {
            // Closing tags that match are skipped together with their section, so one met here has
            // no opening tag in this text. Sections that overlap, as in {{#A}}{{#B}}{{/A}}{{/B}},
            // fail too, here or as a section that is not closed.
            error = "'{{" + tag + "}}' closes no section";
            return false;
        }
        else
        {
            // An unset key is an error and not empty text, so a misspelt key shows up at once. A
            // key set to an empty value passes and adds nothing.
            const auto found = variables.find(tag);
            if (found == variables.end())
            {
                error = "the key '" + tag + "' is not set";
                return false;
            }
            // The value goes out as it is; tags inside it are not expanded.
            out += found->second;
        }
    }
    return true;
}

// ---- Textures (RGBA32, no mipmaps, clamped) ----

struct Image
{
    // `bytes` holds width * height * 4 bytes, row by row from y = 0, four per pixel in the order
    // red, green, blue, alpha. It starts as zeros, so a pixel that is not set stays transparent
    // black.
    int width;
    int height;
    std::vector<UInt8> bytes;

    Image(int w, int h) : width(w), height(h), bytes(size_t(w * h * 4), 0) {}
    void Set(int x, int y, float r, float g, float b, float a)
    {
        // x must be below width and y below height, neither negative. In an image 64 wide, pixel
        // (2, 1) starts at byte (64 + 2) * 4 = 264.
        const size_t at = size_t((y * width + x) * 4);
        const float values[4] = {r, g, b, a};
        for (int i = 0; i < 4; ++i)
            bytes[at + size_t(i)] = UInt8(std::lround(std::clamp(values[i], 0.0f, 1.0f) * 255.0f));
    }
};

// Gives 0 up to edge0, 1 from edge1 on, and between them a curve that is flat at both ends. The
// edges must differ, as their difference is the divisor. With edges 0.5 and 1, x = 0.75 gives t =
// 0.5 and the result 0.5.
float SmoothStep(float edge0, float edge1, float x)
{
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Distance of a pixel centre from the image centre, in units of half the width.
float RadialDistance(const Image& image, int x, int y)
{
    // The half pixel moves the point to the pixel's centre, which keeps the image symmetric: at
    // width 64, columns 31 and 32 lie at -0.015625 and +0.015625. Corners come out near 1.39, past
    // the rim, and SmoothStep's clamp deals with them.
    const float dx = (float(x) + 0.5f) / float(image.width) * 2.0f - 1.0f;
    const float dy = (float(y) + 0.5f) / float(image.height) * 2.0f - 1.0f;
    return std::sqrt(dx * dx + dy * dy);
}

// A white dot whose alpha falls smoothly from 1 at the centre to 0 at the rim.
Image ParticleDot()
{
    Image image(64, 64);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            // Squaring the falloff draws the brightness towards the centre: halfway out `fall` is
            // 0.5 but alpha is 0.25.
            const float fall = 1.0f - SmoothStep(0.0f, 1.0f, RadialDistance(image, x, y));
            image.Set(x, y, 1, 1, 1, fall * fall);
        }
    return image;
}

// The spot cookie: full inside half the radius, fading to nothing at the rim, in every channel.
Image SoftSpot()
{
    Image image(64, 64);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            const float value = 1.0f - SmoothStep(0.5f, 1.0f, RadialDistance(image, x, y));
            image.Set(x, y, value, value, value, value);
        }
    return image;
}

// A yellow warning triangle with a dark rim and an exclamation mark, on transparent black.
Image WarningSign()
{
    Image image(64, 64);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            // Apex at the top (row 60), base at row 4; rows grow upwards as the texture is sampled.
            const float halfWidth = (60.0f - py) * 0.56f;
            // The smallest of the distances to the base, to the apex row and, measured along the
            // row, to the slanted side; below zero the pixel is outside. At the base halfWidth is
            // 56 * 0.56 = 31.36, so the triangle just fits the 64 columns.
            const float inside = std::min({py - 4.0f, 60.0f - py, halfWidth - std::fabs(px - 32.0f)});
            if (inside < 0.0f)
                continue;
            // Since the side distance is measured along the row, the rim on the slanted sides is
            // about 3.5 pixels thick when measured straight across, against 4 at the base.
            const bool rim = inside < 4.0f;
            // Compared with pixel centres, the limits give columns 29 to 34, rows 22 to 45 for the
            // bar and rows 12 to 17 for the dot below it.
            const bool bar = std::fabs(px - 32.0f) < 3.0f && py > 22.0f && py < 46.0f;
            const bool dot = std::fabs(px - 32.0f) < 3.0f && py > 12.0f && py < 18.0f;
            if (rim || bar || dot)
                image.Set(x, y, 0.1f, 0.1f, 0.1f, 1);
            else
                image.Set(x, y, 1.0f, 0.8f, 0.1f, 1);
        }
    return image;
}

// The exit prompt's panel: dark and half transparent with a light two-pixel frame.
Image ExitPromptBack()
{
    Image image(128, 64);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
        {
            // The distance to the nearest border, 0 on the outermost pixels, so values 0 and 1
            // make up the frame.
            const int edge = std::min({x, y, image.width - 1 - x, image.height - 1 - y});
            if (edge < 2)
                image.Set(x, y, 0.85f, 0.85f, 0.85f, 1);
            else
                image.Set(x, y, 0.1f, 0.1f, 0.12f, 0.75f);
        }
    return image;
}

// The exit prompt's text, "EXIT?" in white 5 x 7 block letters scaled by 3, on transparent.
Image ExitPromptText()
{
    static const char* const kGlyphs[5][7] = {
        {"#####", "#....", "#....", "####.", "#....", "#....", "#####"},
        {"#...#", "#...#", ".#.#.", "..#..", ".#.#.", "#...#", "#...#"},
        {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."},
        {"#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."},
        {".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."},
    };
    const int scale = 3, advance = 6 * scale;
    Image image(128, 32);
    // Centres the text. A letter is 15 pixels wide and advances by 18; the gap after the last one
    // is left out, so the width is 90 - 3 = 87 and `left` is 41 / 2 = 20. `top` is (32 + 21) / 2 =
    // 26, one above the highest row drawn.
    const int left = (image.width - (5 * advance - scale)) / 2, top = (image.height + 7 * scale) / 2;
    for (int glyph = 0; glyph < 5; ++glyph)
        for (int row = 0; row < 7; ++row)
            for (int column = 0; column < 5; ++column)
            {
                if (kGlyphs[glyph][row][column] != '#')
                    continue;
                for (int sy = 0; sy < scale; ++sy)
                    for (int sx = 0; sx < scale; ++sx)
                        image.Set(left + glyph * advance + column * scale + sx, top - 1 - (row * scale + sy), 1, 1, 1, 1);
            }
    return image;
}

json TextureObject(SInt32 localID, const std::string& name, const Image& image)
{
    // Has to equal the number of bytes stored under "image data"; Image allocates by the same
    // formula.
    const int size = image.width * image.height * 4;
    return {{"class", "Texture2D"},
            {"local", localID},
            {"fields",
             {{"m_Name", name},
              {"m_Width", image.width},
              {"m_Height", image.height},
              {"m_CompleteImageSize", size},
              {"m_TextureFormat", int(kTexFormatRGBA32)},
              {"m_MipMap", false},
              {"m_ImageCount", 1},
              {"m_TextureDimension", 2},
              {"m_TextureSettings", {{"m_FilterMode", 1}, {"m_WrapMode", 1}}},
              {"image data", json::binary(image.bytes)}}}};
}

// ---- Shaders ----

std::string NameWithoutExtension(const std::string& fileName)
{
    // Cuts at the last dot, so "Default-Particle.psd" becomes "Default-Particle"; a name with no
    // dot is returned whole.
    const size_t dot = fileName.rfind('.');
    return dot == std::string::npos ? fileName : fileName.substr(0, dot);
}

// Each entry brings its own leading line break, so the result can be put straight behind a
// heading. Warnings are listed with the errors.
std::string ParserMessages(const ShaderErrors& errors)
{
    std::string text;
    for (const ShaderErrors::ShaderError& entry : errors.GetErrors())
        text += "\n  line " + std::to_string(entry.line) + (entry.warning ? " warning: " : " error: ") + entry.message;
    return text;
}

// One shader between the two passes of MakeObjects. The caller fills in localID and fileName,
// ParseBuiltinShader the rest.
struct ParsedShader
{
    SInt32 localID;
    std::string fileName;
    std::string text;
    std::string shaderName;
    // Shader names the text looks up: its fallback, its named dependencies and the shaders of its
    // used passes.
    std::vector<std::string> lookups;
};

// Needs shader.fileName to be set. The source comes from "shaders" under the source folder, and
// the files it includes from "templates" beside it.
bool ParseBuiltinShader(ParsedShader& shader, std::string& error)
{
    std::string source;
    const std::string path = AppendPathName(AppendPathName(BuiltinSourceFolder(), "shaders"), shader.fileName);
    if (!ReadText(path, source))
    {
        error = "the built-in shader source " + path + " cannot be read";
        return false;
    }
    return CompileShaderSource(shader.fileName, source, AppendPathName(BuiltinSourceFolder(), "templates"), shader.text, shader.shaderName,
                               shader.lookups, error);
}

// `colors` and `texEnvs` are arrays of [{"name": ...}, value] pairs. Callers build them with
// json::array, because nlohmann::json turns a plain brace list into an object when each of its
// elements is a pair that starts with a string. The shader is named by its local ID, as textures
// are inside `texEnvs`.
json MaterialObject(SInt32 localID, const std::string& name, SInt32 shaderLocalID, const json& colors, const json& texEnvs)
{
    return {{"class", "Material"},
            {"local", localID},
            {"fields",
             {{"m_Name", name},
              {"m_Shader", shaderLocalID},
              {"m_SavedProperties", {{"m_Colors", colors}, {"m_Floats", json::array()}, {"m_TexEnvs", texEnvs}}}}}};
}

// The built-in "Arial.ttf": a dynamic font over the DejaVu Sans face of fonts-dejavu-core, its
// 8-bit alpha texture (filled at run time) and its material with the text shader.
const char kBuiltinFontFace[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// DejaVu Sans: ascender 1901 and descender -483 on 2048 units per em, at the font's 16 pixels.
const int kBuiltinFontSize = 16;
// 1901 / 2048 * 16 is about 14.85 pixels.
const double kBuiltinFontAscent = 1901.0 / 2048.0 * kBuiltinFontSize;
// The descender is below the baseline, so its size is added: 2384 / 2048 * 16 = 18.625 pixels from
// line to line.
const double kBuiltinFontLineSpacing = (1901.0 + 483.0) / 2048.0 * kBuiltinFontSize;

// Adds the font, its texture and its material. They point at one another by local ID, so all the
// IDs are looked up first; the checks and the file read come before the first push_back, and a
// failure adds nothing.
bool AddBuiltinFont(json& objects, const BuiltinResourceName* table, size_t count, const std::map<std::string, SInt32>& shaderIDs,
                    std::string& error)
{
    SInt32 fontID = 0, materialID = 0, textureID = 0;
    for (size_t i = 0; i < count; ++i)
    {
        // Three table entries share this name and differ in class, so the class decides which ID
        // is taken. An ID still 0 after the loop means the entry was not found.
        if (std::strcmp(table[i].name, "Arial.ttf") != 0)
            continue;
        if (std::strcmp(table[i].className, "Font") == 0)
            fontID = table[i].localID;
        else if (std::strcmp(table[i].className, "Material") == 0)
            materialID = table[i].localID;
        else if (std::strcmp(table[i].className, "Texture2D") == 0)
            textureID = table[i].localID;
    }
    const auto textShader = shaderIDs.find("GUI/Text Shader");
    if (fontID == 0 || materialID == 0 || textureID == 0 || textShader == shaderIDs.end())
    {
        error = "the resource table lacks the \"Arial.ttf\" font, material or texture, or the text shader";
        return false;
    }
    std::string face;
    if (!ReadText(kBuiltinFontFace, face) || face.empty())
    {
        error = std::string("the built-in font face ") + kBuiltinFontFace + " cannot be read (fonts-dejavu-core)";
        return false;
    }
    // The string serves as a plain byte buffer; copying it from begin to end keeps zero bytes
    // inside the font data.
    const json faceBytes = json::binary(json::binary_t::container_type(face.begin(), face.end()));
    const int side = 256;
    // Alpha8 takes one byte per texel, so the image is 256 * 256 = 65536 bytes, all zero here.
    objects.push_back({{"class", "Texture2D"},
                       {"local", textureID},
                       {"fields",
                        {{"m_Name", "Font Texture"},
                         {"m_Width", side},
                         {"m_Height", side},
                         {"m_CompleteImageSize", side * side},
                         {"m_TextureFormat", int(kTexFormatAlpha8)},
                         {"m_MipMap", false},
                         {"m_ImageCount", 1},
                         {"m_TextureDimension", 2},
                         {"m_TextureSettings", {{"m_FilterMode", 2}, {"m_WrapMode", 1}}},
                         {"image data", json::binary(json::binary_t::container_type(size_t(side * side), 0))}}}});
    objects.push_back(MaterialObject(materialID, "Font Material", textShader->second,
                                     json::array({json::array({{{"name", "_Color"}}, {1, 1, 1, 1}})}),
                                     json::array({json::array({{{"name", "_MainTex"}},
                                                               {{"m_Texture", textureID}, {"m_Scale", {1, 1}}, {"m_Offset", {0, 0}}}})})));
    objects.push_back({{"class", "Font"},
                       {"local", fontID},
                       {"fields",
                        {{"m_Name", "Arial"},
                         {"m_ConvertCase", -2},
                         {"m_FontSize", kBuiltinFontSize},
                         {"m_Ascent", kBuiltinFontAscent},
                         {"m_LineSpacing", kBuiltinFontLineSpacing},
                         {"m_Kerning", 1},
                         {"m_CharacterSpacing", 1},
                         // Each glyph's quad reaches three transparent texels past its ink: drawn
                         // far below its rasterised size (the mipmapped texture filters it), a thin
                         // glyph's quad still covers a pixel.
                         {"m_CharacterPadding", 3},
                         {"m_PixelScale", 0.1},
                         {"m_DefaultMaterial", materialID},
                         {"m_Texture", textureID},
                         {"m_FontNames", json::array({"Arial"})},
                         {"m_FontData", faceBytes}}}});
    return true;
}

// Appends the entries to `objects` and the shader names to `shaderNames`. It stops at the first
// failure and leaves what it has added so far; GetBuiltinContent then throws the objects away.
bool MakeObjects(json& objects, std::vector<std::pair<std::string, SInt32>>& shaderNames, std::string& error)
{
    size_t count = 0;
    const BuiltinResourceName* table = GetBuiltinResourceNames(count);
    std::vector<ParsedShader> shaders;
    // Shader names as their texts give them, not file names. It has to hold the shaders of both
    // the table and the extra list before any lookup is resolved.
    std::map<std::string, SInt32> shaderIDs;
    // Textures and materials by table name ("Arial.ttf" names both; the font and the GUI skin are made apart).
    std::map<std::string, SInt32> assetIDs;
    for (size_t i = 0; i < count; ++i)
    {
        const BuiltinResourceName& entry = table[i];
        if (std::strcmp(entry.className, "Shader") == 0)
        {
            ParsedShader shader;
            shader.localID = entry.localID;
            shader.fileName = entry.name;
            if (!ParseBuiltinShader(shader, error))
                return false;
            // Lookups go by name, so two shaders with one name would make the target ambiguous;
            // emplace reports the second one and the build stops.
            if (!shaderIDs.emplace(shader.shaderName, shader.localID).second)
            {
                error = shader.fileName + " names the shader \"" + shader.shaderName + "\" that another built-in shader names";
                return false;
            }
            shaderNames.emplace_back(shader.shaderName, shader.localID);
            // The shader is moved from here, so its name and ID must be used before this line.
            shaders.push_back(std::move(shader));
        }
        else if (std::strcmp(entry.className, "Texture2D") == 0 || std::strcmp(entry.className, "Material") == 0)
            assetIDs[entry.name] = entry.localID;
    }
    // Shaders the engine finds only by name (terrain splats, details and trees): written beside the fixed
    // table under local IDs of their own, and mapped by name like the table's.
    const std::pair<SInt32, const char*> extraShaders[] = {
        {30001, "TerrainSplatFirstPass.shader"},  {30002, "TerrainSplatAddPass.shader"},
        {30003, "TerrainDetailBillboard.shader"}, {30004, "TerrainDetailVertexLit.shader"},
        {30005, "TerrainDetailWaving.shader"},     {30006, "TerrainBillboardTree.shader"},
        {30007, "TreeSoftOcclusionImposter.shader"}, {30008, "TreeSoftOcclusionLeaves.shader"},
        {30009, "TreeSoftOcclusionBark.shader"},
    };
    // The extras pass through the same steps before lookups are resolved, so a table shader may
    // name an extra and the other way round. A new entry needs a local ID that no other object
    // uses.
    for (const auto& [localID, fileName] : extraShaders)
    {
        ParsedShader shader;
        shader.localID = localID;
        shader.fileName = fileName;
        if (!ParseBuiltinShader(shader, error))
            return false;
        if (!shaderIDs.emplace(shader.shaderName, shader.localID).second)
        {
            error = shader.fileName + " names the shader \"" + shader.shaderName + "\" that another built-in shader names";
            return false;
        }
        shaderNames.emplace_back(shader.shaderName, shader.localID);
        shaders.push_back(std::move(shader));
    }
    // The second pass. By now the names are complete, so a shader may look up one that was parsed
    // after it.
    for (const ParsedShader& shader : shaders)
    {
        // Each shader keeps the shaders it looks up and finds them only there, so the file's
        // fallback chains hold whatever shaders a game's name map lists.
        json dependencies = json::array();
        // Keeps the order of the lookups: fallback, named dependencies, used passes. A name that
        // is looked up twice is listed twice.
        for (const std::string& name : shader.lookups)
        {
            const auto found = shaderIDs.find(name);
            if (found == shaderIDs.end())
            {
                error = shader.fileName + " looks up \"" + name + "\", which is not a built-in shader";
                return false;
            }
            dependencies.push_back(found->second);
        }
        objects.push_back({{"class", "Shader"},
                           {"local", shader.localID},
                           {"fields",
                            {{"m_Name", NameWithoutExtension(shader.fileName)},
                             {"m_Script", shader.text},
                             {"m_Dependencies", dependencies},
                             {"m_ShaderIsBaked", true}}}});
    }

    const std::pair<const char*, std::function<Image()>> textures[] = {
        {"Default-Particle.psd", &ParticleDot},        {"Soft.psd", &SoftSpot},
        {"WarningSign.psd", &WarningSign},             {"ExitPrompt_back.png", &ExitPromptBack},
        {"ExitPrompt_text.png", &ExitPromptText},
    };
    // Each image is drawn once its table entry is found. The table name with its extension finds
    // the ID, and the name without it is stored in the object.
    for (const auto& [name, make] : textures)
    {
        const auto found = assetIDs.find(name);
        if (found == assetIDs.end())
        {
            error = std::string("the resource table has no texture '") + name + "'";
            return false;
        }
        objects.push_back(TextureObject(found->second, NameWithoutExtension(name), make()));
    }

    // The material names are checked with count because operator[] on the map, used below, would
    // quietly insert ID 0 for a missing one. "Default-Particle.psd" needs no check here, as the
    // loop above has already found it.
    const auto diffuse = shaderIDs.find("Diffuse"), particles = shaderIDs.find("Particles/Alpha Blended");
    if (diffuse == shaderIDs.end() || particles == shaderIDs.end() || assetIDs.count("Default-Diffuse.mat") == 0 ||
        assetIDs.count("Default-Particle.mat") == 0)
    {
        error = "the default materials or their shaders \"Diffuse\" and \"Particles/Alpha Blended\" are missing";
        return false;
    }
    objects.push_back(MaterialObject(assetIDs["Default-Diffuse.mat"], "Default-Diffuse", diffuse->second, json::array({json::array({{{"name", "_Color"}}, {1, 1, 1, 1}})}),
                                     json::array()));
    objects.push_back(MaterialObject(
        assetIDs["Default-Particle.mat"], "Default-Particle", particles->second, json::array({json::array({{{"name", "_TintColor"}}, {0.5, 0.5, 0.5, 0.5}})}),
        json::array({json::array({{{"name", "_MainTex"}},
                                  {{"m_Texture", assetIDs["Default-Particle.psd"]}, {"m_Scale", {1, 1}}, {"m_Offset", {0, 0}}}})})));

    if (!AddBuiltinFont(objects, table, count, shaderIDs, error))
        return false;
    // Adds the skin's textures; the skin object and its script are built by AddBuiltinSkin, a
    // separate call.
    if (!AddBuiltinSkinTextures(objects, error))
        return false;

    // The geometry goes under "mesh", beside "fields" and not inside it.
    for (const BuiltinMesh& mesh : BuiltinMeshes())
        objects.push_back({{"class", "Mesh"}, {"local", mesh.localID}, {"mesh", mesh.description}, {"fields", {{"m_Name", mesh.name}}}});
    return true;
}
} // namespace

bool CompileShaderSource(const std::string& fileName, const std::string& source, const std::string& templateFolder, std::string& text,
                         std::string& shaderName, std::vector<std::string>& lookups, std::string& error)
{
    // The expansion clears `text` before it reads the source, so `source` and `text` must be
    // different strings.
    if (!ExpandShaderSource(source, templateFolder, TemplateVariables(), text, error))
    {
        error = fileName + ": " + error;
        return false;
    }
    ShaderErrors errors;
    // Renderer code -1: every SubProgram is parsed, whichever device it is for.
    std::unique_ptr<Quorsel::ParserShader> parsed = Quorsel::ParseShaderText(text.data(), text.size(), -1, errors);
    // Warnings alone do not fail the shader. After a failure here `text` holds the expanded
    // source, while the name and the lookups are left as they were.
    if (parsed == nullptr || errors.HasErrors())
    {
        error = fileName + " does not parse:" + ParserMessages(errors);
        return false;
    }
    shaderName = parsed->name;
    lookups.clear();
    // Both a fallback that is switched off and one that is not given leave nothing to look up.
    if (!parsed->fallbackOff && !parsed->fallbackName.empty())
        lookups.push_back(parsed->fallbackName);
    // Named dependencies are found among the shader's own list too.
    for (const auto& dependency : parsed->dependencies)
        lookups.push_back(dependency.second);
    for (const auto& subShader : parsed->subShaders)
        for (const auto& pass : subShader->passes)
        {
            if (pass->kind != Quorsel::ParserBasePass::kUsePass)
                continue;
            // The kind was tested just above, and the cast relies on it.
            const std::string& name = static_cast<const Quorsel::ParserUsePass&>(*pass).name;
            // A used pass is written as the shader's name, a slash and the pass name. Shader names
            // may hold slashes themselves, so the last one divides them: "Particles/Additive/BASE"
            // gives "Particles/Additive".
            const size_t slash = name.rfind('/');
            lookups.push_back(slash == std::string::npos ? name : name.substr(0, slash));
        }
    return true;
}

const std::string& BuiltinSourceFolder()
{
    // The path is fixed at build time by the macro; the static string lets callers keep the
    // reference.
    static const std::string folder = ILVAR_BUILTIN_SOURCE_DIR;
    return folder;
}

// Reads the leading lines for "#set" and "#template", then expands either the named template or
// the remaining text. Comment and blank lines before the first other line do not reach the output.
bool ExpandShaderSource(const std::string& text, const std::string& templateFolder, const TemplateVariables& variables, std::string& out,
                        std::string& error)
{
    out.clear();
    // A "#set" replaces a key of the same name from the caller, and a later "#set" replaces an
    // earlier one.
    TemplateVariables keys = variables;
    std::string templateName;
    size_t at = 0;
    while (at < text.size())
    {
        // On a last line without a line break find gives npos, which the min turns into the text's
        // size. `at` then becomes size + 1 and ends the loop.
        const size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = Trim(text.substr(at, end - at));
        if (line.rfind("//", 0) == 0 || line.empty())
        {
            at = end + 1;
            continue;
        }
        if (line.rfind("#set ", 0) == 0)
        {
            const std::string rest = Trim(line.substr(5));
            const size_t space = rest.find(' ');
            // The key ends at the first space and the rest is the value: "#set NAME Soft Edge"
            // sets NAME to "Soft Edge". Without a value the key is still set, to an empty string,
            // and so turns its '#' sections on.
            keys[rest.substr(0, space)] = space == std::string::npos ? std::string() : Trim(rest.substr(space + 1));
            at = end + 1;
            continue;
        }
        if (line.rfind("#template ", 0) == 0)
        {
            templateName = Trim(line.substr(10));
            at = end + 1;
        }
        // Reached by a "#template" line, with `at` behind it, or by the first ordinary line, with
        // `at` still at its start so that the line is kept.
        break;
    }
    // The min is needed because `at` may be one past the end, where substr would throw.
    if (templateName.empty())
        return Expand(text.substr(std::min(at, text.size())), templateFolder, keys, 0, out, error);
    // With a template the output comes from the template file alone, so further text in the source
    // would be lost; it is reported instead.
    if (!Trim(text.substr(std::min(at, text.size()))).empty())
    {
        error = "text follows \"#template " + templateName + "\"";
        return false;
    }
    // The whole rest of the line is the directive, so "#template NAME +A C=x" works just as it
    // does in an include.
    return Include(templateName, templateFolder, keys, 0, out, error);
}

namespace
{
// The result of the one build. `objects` is an array after success and null after failure, when
// `failure` holds the reason.
struct BuiltinContent
{
    json objects;
    std::vector<std::pair<std::string, SInt32>> shaderNames;
    std::string failure;
    bool made = false;
};

const BuiltinContent* GetBuiltinContent(std::string& error)
{
    static BuiltinContent content;
    if (!content.made)
    {
        // Set before the work, so a failed build is not tried again; later calls get the same
        // reason.
        content.made = true;
        // Starting from an empty array keeps a finished build apart from null, which stands for
        // failure.
        content.objects = json::array();
        if (!MakeObjects(content.objects, content.shaderNames, content.failure))
            content.objects = json();
    }
    if (content.objects.is_null())
    {
        error = content.failure;
        return nullptr;
    }
    return &content;
}
} // namespace

// The pointer leads to a static object and stays valid between calls. `error` is written on
// failure only.
const json* BuiltinResourceObjects(std::string& error)
{
    const BuiltinContent* content = GetBuiltinContent(error);
    return content != nullptr ? &content->objects : nullptr;
}

// Filled by the same build as the objects, so either function may be called first. The order is
// the table's shaders, then the extra ones.
const std::vector<std::pair<std::string, SInt32>>* BuiltinShaderNames(std::string& error)
{
    const BuiltinContent* content = GetBuiltinContent(error);
    return content != nullptr ? &content->shaderNames : nullptr;
}
} // namespace databuilder
