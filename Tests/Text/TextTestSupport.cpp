/*
 * Sets up what the text tests run on: the registered object model, two kinds of font, a device
 * fixture and a log recorder. Classes are registered before the fixture creates its time manager,
 * because objects here are made by class ID. Fonts put in the fixture's list are destroyed during
 * its teardown, before the base fixture shuts down. The recorder receives messages through one
 * file-wide pointer, so one recorder at a time can be live.
 */
#include "Tests/Text/TextTestSupport.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Renderer/MeshRenderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/QuorselGlobals.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/BaseClasses/ObjectModelStartup.h"

#include <fstream>
#include <iterator>

int RegisterClass_TimeManager();

namespace texttest
{
const char kDejaVuSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char kDejaVuSansBold[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

void StartObjectModel()
{
    objectmodeltest::StartObjectModel([] {
        RegisterClass_Texture();
        RegisterClass_Texture2D();
        RegisterClass_TextAsset();
        RegisterClass_Shader();
        RegisterClass_Material();
        RegisterClass_Mesh();
        RegisterClass_Camera();
        RegisterClass_RenderManager();
        RegisterClass_TimeManager();
        RegisterMeshRendererClasses();
        RegisterTextRenderingClasses();
    });
}

std::vector<char> ReadFile(const std::string& path)
{
    // A path that cannot be opened gives an empty vector, with no error raised here.
    std::ifstream file(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

std::vector<uint16_t> Units(const std::string& text)
{
    // Each char becomes one 16-bit unit without UTF-8 decoding: "AV" gives {65, 86}. Keep the
    // input to ASCII, since a multi-byte character would turn into several units.
    return std::vector<uint16_t>(text.begin(), text.end());
}

Font* MakeFixedFont()
{
    Font* font = static_cast<Font*>(Object::CreateByClassID(ClassID(Font)));
    font->Reset();
    font->SetName("Fixed");
    font->SetFontSize(16);
    font->SetAscent(12.0f);
    font->SetLineSpacingField(20.0f);
    std::vector<CharacterInfo> infos;
    for (int c = 33; c < 127; ++c)
    {
        CharacterInfo info;
        info.index = unsigned(c);
        info.vert = Rectf(1, 12, 8, -12);
        // 'A' (65) falls in column 65 % 16 = 1 and row 65 / 16 = 4, so its cell starts at (0.0625,
        // 0.5).
        info.uv = Rectf(float(c % 16) / 16.0f, float(c / 16) / 8.0f, 1.0f / 16.0f, 1.0f / 8.0f);
        info.width = c == 'W' ? 20.0f : (c == '|' ? 1.0f : 10.0f);
        infos.push_back(info);
    }
    // The loop starts at 33, so the space is added by hand, with its own advance of 5 and no quad
    // or uv assigned.
    CharacterInfo space;
    space.index = 32;
    space.width = 5.0f;
    infos.push_back(space);
    font->SetCharacterInfos(infos);
    std::map<std::pair<UInt16, UInt16>, float> kerning;
    kerning[std::make_pair(UInt16('A'), UInt16('V'))] = -2.0f;
    font->SetKerningValues(kerning);
    font->CompleteLoad(1);
    return font;
}

Font* MakeDynamicFont(const std::string& path, int fontSize, float ascent)
{
    Font* font = static_cast<Font*>(Object::CreateByClassID(ClassID(Font)));
    font->Reset();
    font->SetName("Dynamic");
    font->SetConvertCase(Font::kDynamicFont);
    font->SetFontSize(fontSize);
    font->SetAscent(ascent);
    font->SetLineSpacingField(float(fontSize) * 1.2f);
    font->GetFontData() = ReadFile(path);
    Texture2D* texture = static_cast<Texture2D*>(Object::CreateByClassID(ClassID(Texture2D)));
    texture->Reset();
    font->SetTexture(PPtr<Texture>(texture));
    font->CompleteLoad(1);
    return font;
}

void DestroyFont(Font* font)
{
    if (font == nullptr)
        return;
    // The texture is reached through the font, so it has to be destroyed while the font still
    // exists.
    DestroySingleObject(font->GetTexture().Deref());
    DestroySingleObject(font);
}
} // namespace texttest

void TextDeviceTest::SetUp()
{
    GLES20DeviceTest::SetUp();
    // After a skip, time stays null, which is how TearDown knows that nothing was built here.
    if (IsSkipped())
        return;
    texttest::StartObjectModel();
    InitializeQuorsel();
    time = static_cast<TimeManager*>(Object::CreateByClassID(ClassID(TimeManager)));
    time->SetCaptureFramerate(50);
    SetManagerSlot(ManagerContext::kTimeManager, time);
    ClearCachedTextMeshes();
}

void TextDeviceTest::TearDown()
{
    if (time != nullptr)
    {
        ClearCachedTextMeshes();
        for (Font* font : fonts)
            texttest::DestroyFont(font);
        fonts.clear();
        // The slot is emptied first so that it never points at a destroyed manager.
        SetManagerSlot(ManagerContext::kTimeManager, nullptr);
        DestroySingleObject(time);
        time = nullptr;
        Shader::CleanupShaderRuntime();
    }
    GLES20DeviceTest::TearDown();
}

void TextDeviceTest::NextFrame()
{
    time->Update();
}

namespace
{
LogMessages* gLogMessages = nullptr;
// The callback carries no user data, so the live recorder is found through gLogMessages.
void RecordLog(const std::string& message, const std::string&, int)
{
    if (gLogMessages != nullptr)
        gLogMessages->messages.push_back(message);
}
} // namespace

LogMessages::LogMessages()
{
    gLogMessages = this;
    SetLogCallback(&RecordLog, true);
}

LogMessages::~LogMessages()
{
    SetLogCallback(nullptr, false);
    gLogMessages = nullptr;
}

int LogMessages::Count(const std::string& message) const
{
    int count = 0;
    // Whole messages are compared, so a message that merely contains the text is not counted.
    for (const std::string& m : messages)
        count += m == message ? 1 : 0;
    return count;
}
