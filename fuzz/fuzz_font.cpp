// DEPS: ilvar_databuilder ilvar_textrendering
// A dynamic font read from arbitrary bytes, then asked for the glyphs of a text at a few sizes and
// styles: its padding, spacing, font size, style, character table, kerning and embedded face all
// come from the input, so every glyph it packs must land inside its texture's pixels. Without a
// graphics device the texture keeps only its CPU-side image.
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/BaseClasses/ObjectModelStartup.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

int RegisterClass_Mesh();

namespace
{
const char kFace[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

Texture2D* gTexture = nullptr;

void StartObjectModel()
{
    FILE* sink = fopen("/dev/null", "w");
    SetConsoleOutputStreamForTests(sink);
    objectmodeltest::StartObjectModel([] {
        RegisterClass_Texture();
        RegisterClass_Texture2D();
        RegisterClass_Mesh();
        RegisterTextRenderingClasses();
    });
    gTexture = static_cast<Texture2D*>(Object::CreateByClassID(ClassID(Texture2D)));
    gTexture->Reset();
}

// A valid dynamic font's stream form for the patching mode: the DejaVu face embedded, size 16, a
// padding and spacing of 1, the shared texture.
std::vector<UInt8> BaseFont()
{
    Font* font = static_cast<Font*>(Object::CreateByClassID(ClassID(Font)));
    font->Reset();
    font->SetName("Dynamic");
    font->SetConvertCase(Font::kDynamicFont);
    font->SetFontSize(16);
    font->SetAscent(12.0f);
    font->SetLineSpacingField(19.2f);
    font->SetCharacterPadding(1);
    font->SetCharacterSpacing(1);
    std::ifstream file(kFace, std::ios::binary);
    font->GetFontData().assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    font->SetTexture(PPtr<Texture>(gTexture));
    std::vector<UInt8> bytes;
    MemoryCacheWriter cacher(bytes);
    StreamWriter writer;
    writer.GetCache().InitWrite(cacher);
    font->TransferWrite(writer);
    writer.GetCache().CompleteWriting();
    DestroySingleObject(font);
    return bytes;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (StartObjectModel(), true);
    (void)started;
    static const std::vector<UInt8> base = BaseFont();
    if (size < 1)
        return 0;

    // First byte bit 0 clear: the rest is the stream. Set: the rest patches the valid font's stream,
    // four bytes per edit (24-bit offset, value); bit 1 then also cuts it at the next byte's length.
    std::vector<UInt8> bytes;
    if ((data[0] & 1) == 0)
        bytes.assign(data + 1, data + size);
    else
    {
        bytes = base;
        size_t at = 1;
        if ((data[0] & 2) != 0 && size > 1)
        {
            bytes.resize(bytes.size() - data[1] % bytes.size());
            at = 2;
        }
        for (; at + 4 <= size && !bytes.empty(); at += 4)
        {
            const size_t offset = size_t(data[at]) | size_t(data[at + 1]) << 8 | size_t(data[at + 2]) << 16;
            bytes[offset % bytes.size()] = data[at + 3];
        }
    }
    Font* font = static_cast<Font*>(Object::CreateByClassID(ClassID(Font)));
    font->Reset();
    {
        MemoryCacheReader cacher(bytes);
        StreamReader reader;
        reader.GetCache().InitRead(cacher, 0, bytes.size());
        font->TransferRead(reader);
        reader.GetCache().EndRead();
    }
    font->CompleteLoad(1);

    const uint16_t text[] = {'H', 'e', 'l', 'l', 'o', ',', ' ', 'W', 'o', 'r', 'l', 'd', '!', 0xE9, 0x4E2D};
    const int count = int(sizeof(text) / sizeof(text[0]));
    const struct
    {
        int size;
        unsigned style;
    } requests[] = {{0, 0}, {24, 1}, {9, 2}};
    for (const auto& request : requests)
    {
        font->RequestCharactersInTexture(text, count, request.size, request.style, nullptr);
        for (uint16_t unit : text)
        {
            Rectf vert, uv;
            bool flipped = false;
            font->GetCharacterRenderInfo(unit, request.size, request.style, vert, uv, flipped);
            (void)font->GetCharacterWidth(unit, request.size, request.style);
        }
    }
    DestroySingleObject(font);
    return 0;
}
