#pragma once
// The text-mesh generator: lays a UTF-16 text out in one font and turns it into a mesh of textured
// quads (one per character, 24-byte vertices: position, colour bytes, one texture coordinate), with
// per-character colour from rich-text markup and up to eight materials (a sub-mesh each). Every
// layout stays in one process-wide cache keyed by the text and all settings; entries unused for 6
// frames are dropped, and a font texture rebuild empties the cache. Layout is in font pixels, x to
// the right, each line adding the line height to y, lines aligned about x = 0. Main thread only.

#include "Runtime/IMGUI/TextFormatting.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

#include <cstdint>
#include <string>
#include <vector>

class ChannelAssigns;
class Font;
class Mesh;

// A text as UTF-16 code units; the buffer is freed with the string only when owned.
class UTF16String
{
public:
    UTF16String() = default;
    // From UTF-8: text that is not valid UTF-8 gives length 0.
    explicit UTF16String(const char* utf8);
    UTF16String(const uint16_t* units, int length, bool copy);
    UTF16String(const UTF16String& other);
    UTF16String& operator=(const UTF16String& other);
    ~UTF16String();

    const uint16_t* text = nullptr;
    int length = 0;
    bool owns = false;

private:
    void CopyFrom(const uint16_t* units, int count);
    void Release();
};

class CachedTextMesh
{
public:
    // Texts longer than this are cut: 4 vertices a character plus 4 stay below 65536.
    static constexpr int kMaxCharacters = 16382;
    static constexpr int kMaxMaterials = 8;

    // The cached layout for these settings, or a new one. A null font means the built-in font.
    // Alignment 3 takes the anchor's column; anchor 9 matches any anchor.
    static CachedTextMesh* Get(const UTF16String& text, Font* font, int anchor, int alignment, float wrapWidth, float tabSize,
                               float lineSpacing, bool richText, bool pixelCorrect, int fontSize, int fontStyle);

    // Where the block's origin lies inside the rect for the anchor.
    Vector2f GetBlockOrigin(const Rectf& rect) const;
    Vector2f GetTextOffset(const Rectf& rect) const { return GetBlockOrigin(rect); }
    // The caret before the character (index clamped to the text).
    Vector2f GetCaretPosition(const Rectf& rect, int index) const;
    int GetCaretIndexAtPoint(const Rectf& rect, const Vector2f& point) const;
    // Draws sub-mesh 0 with the pass's channels (call once per pass) and marks the entry used.
    void DrawMesh(const ChannelAssigns& channels);
    void Render(const ChannelAssigns& channels) { DrawMesh(channels); }
    Font* GetFont() const;

    Mesh* GetMesh() const { return m_Mesh; }
    const Rectf& GetRect() const { return m_Rect; }
    const std::vector<Vector2f>& GetCursorPositions() const { return m_CursorPositions; }
    int GetLastUsedFrame() const { return m_LastUsedFrame; }

    // Drops entries unused for 6 frames or more (once a frame, early).
    static void AgeCache();
    static size_t GetCacheSize();

    ~CachedTextMesh();

private:
    CachedTextMesh() = default;
    CachedTextMesh(const CachedTextMesh&) = delete;
    CachedTextMesh& operator=(const CachedTextMesh&) = delete;
    void Generate();
    float Round(float value) const;

    float m_WrapWidth = 0.0f;
    int m_Anchor = 0;
    int m_Alignment = 0;
    float m_LineSpacing = 1.0f;
    float m_TabSize = 4.0f;
    bool m_RichText = true;
    int m_FontID = 0;
    int m_FontSize = 0;
    int m_FontStyle = 0;
    bool m_PixelCorrect = false;
    Rectf m_Rect{0, 0, 0, 0};
    UTF16String m_Text;
    Mesh* m_Mesh = nullptr;
    std::vector<Vector2f> m_CursorPositions;
    int m_LastUsedFrame = 0;
    size_t m_Key = 0;  // its bucket in the cache's index
};
typedef CachedTextMesh TextMeshGenerator;

// Destroys every cached layout (font texture rebuilt, level loaded, shut-down).
void ClearCachedTextMeshes();
// The player's per-frame ageing and the clean-up.
void InstallTextMeshCacheServices();
