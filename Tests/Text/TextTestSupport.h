#pragma once
// Test support for text: the object model with the texture, shader, mesh, camera and text classes;
// a headless OpenGL ES 2.0 device with the shader runtime; fonts made in the test (a static font of
// fixed advances with a kerning pair, and dynamic fonts over the DejaVu faces of fonts-dejavu-core).

#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/IMGUI/TextMeshGenerator.h"
#include "Tests/GfxDevice/GLTestSupport.h"

#include <string>
#include <vector>

class Texture2D;
class TimeManager;

namespace texttest
{
extern const char kDejaVuSans[];
extern const char kDejaVuSansBold[];

void StartObjectModel();
std::vector<char> ReadFile(const std::string& path);
std::vector<uint16_t> Units(const std::string& text);

// A static font: every printable ASCII character advances 10 pixels ('W' 20, '|' 1), with a glyph quad of
// (1, 12, 8, -12) and its uv cell in a 16 x 8 grid; line spacing 20, font size 16, ascent 12;
// kerning ('A', 'V') = -2.
Font* MakeFixedFont();
// A dynamic font over the face file: font size 16 by default, ascent 12.
Font* MakeDynamicFont(const std::string& path, int fontSize = 16, float ascent = 12.0f);
void DestroyFont(Font* font);
} // namespace texttest

// A fresh headless device with the shader runtime, the text classes, a time manager in its slot
// and an empty text-mesh cache.
class TextDeviceTest : public GLES20DeviceTest
{
protected:
    void SetUp() override;
    void TearDown() override;
    // Counts one frame on the time manager.
    void NextFrame();

    TimeManager* time = nullptr;
    std::vector<Font*> fonts;
};

// Records every log entry's message while alive (the console stays with the fixture's capture).
class LogMessages
{
public:
    LogMessages();
    ~LogMessages();
    LogMessages(const LogMessages&) = delete;
    LogMessages& operator=(const LogMessages&) = delete;
    int Count(const std::string& message) const;
    const std::vector<std::string>& All() const { return messages; }
    void Clear() { messages.clear(); }

    std::vector<std::string> messages;
};
