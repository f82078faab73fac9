// DEPS: ilvar_databuilder ilvar_textrendering
// Outside text (UTF-16 units from the input) through the rich-text parser and the text-mesh
// generator with a static font: tag values, sizes, materials, quads, wrapping and tabs all come
// from the input, so none of them may index memory or size work unchecked.
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/IMGUI/TextFormatting.h"
#include "Runtime/IMGUI/TextMeshGenerator.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/BaseClasses/ObjectModelStartup.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

int RegisterClass_Mesh();

namespace
{
Font* StartFont()
{
    FILE* sink = fopen("/dev/null", "w");
    SetConsoleOutputStreamForTests(sink);
    objectmodeltest::StartObjectModel([] {
        RegisterClass_Mesh();
        RegisterClass_Font();
    });
    Font* font = static_cast<Font*>(Object::CreateByClassID(ClassID(Font)));
    font->Reset();
    font->SetFontSize(16);
    font->SetAscent(12.0f);
    font->SetLineSpacingField(20.0f);
    std::vector<CharacterInfo> infos;
    for (unsigned c = 32; c < 400; ++c)
    {
        CharacterInfo info;
        info.index = c;
        info.vert = Rectf(1, 12, 8, -12);
        info.uv = Rectf(0, 0, 0.1f, 0.1f);
        info.width = float(c % 13);
        infos.push_back(info);
    }
    font->SetCharacterInfos(infos);
    std::map<std::pair<UInt16, UInt16>, float> kerning;
    kerning[std::make_pair(UInt16('A'), UInt16('V'))] = -2.0f;
    font->SetKerningValues(kerning);
    return font;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Font* font = StartFont();
    if (size < 4)
        return 0;
    const int anchor = data[0] % 10;
    const int alignment = data[1] % 4;
    const float wrap = float(int8_t(data[2])) * 4.0f;
    const float tab = float(data[3] % 40) - 4.0f;
    data += 4;
    size -= 4;
    std::vector<uint16_t> units(size);
    for (size_t i = 0; i < size; ++i)
        units[i] = data[i] < 0xF0 ? data[i] : uint16_t(0x100 + data[i]);
    std::vector<MarkupChange> changes;
    ParseMarkup(units.data(), int(units.size()), changes);
    const UTF16String text(units.data(), int(units.size()), false);
    CachedTextMesh* mesh = CachedTextMesh::Get(text, font, anchor, alignment, wrap, tab, 1.0f, true, (size & 1) != 0, 0, 0);
    if (mesh != nullptr)
    {
        mesh->GetCaretPosition(Rectf(0, 0, 100, 100), int(size / 2));
        mesh->GetCaretIndexAtPoint(Rectf(0, 0, 100, 100), Vector2f(float(size % 50), float(size % 30)));
    }
    ClearCachedTextMeshes();
    return 0;
}
