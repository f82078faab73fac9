// A 200-character text drawn 50 times a frame from the text-mesh cache against the floor of the same
// text laid out anew for each draw (the cache emptied first): both draw the generated mesh once
// with a fixed-function pass on the headless llvmpipe context. Prints the ratio cached / anew
// (fastest of five repetitions), and the same cached draws with 10,000 other texts in the cache
// (a long list's labels) against those with the text alone in it.
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/IMGUI/TextMeshGenerator.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "bench/BenchRatio.h"
#include "bench/HeadlessGfxDevice.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Draws of the text per frame.
constexpr int kDraws = 50;
const char kShader[] = "Shader \"Bench/Text\" { SubShader { Pass { Cull Off ZTest Always ZWrite Off Color (1, 1, 1, 1) } } }";

struct Scene
{
    Font* font = nullptr;
    Material* material = nullptr;
    std::vector<uint16_t> units;

    Scene()
    {
        static const bool registered = [] {
            RegisterAllClasses();
            RegisterClass_TextAsset();
            RegisterClass_Shader();
            RegisterClass_Material();
            RegisterClass_Mesh();
            RegisterClass_Font();
            InitializeAllClasses();
            return true;
        }();
        (void)registered;
        font = static_cast<Font*>(Object::CreateByClassID(ClassID(Font)));
        font->Reset();
        font->SetFontSize(16);
        font->SetLineSpacingField(20.0f);
        std::vector<CharacterInfo> infos;
        for (unsigned c = 32; c < 127; ++c)
        {
            CharacterInfo info;
            info.index = c;
            info.vert = Rectf(1, 12, 8, -12);
            info.uv = Rectf(float(c % 16) / 16.0f, float(c / 16) / 8.0f, 1.0f / 16.0f, 1.0f / 8.0f);
            info.width = 9.0f;
            infos.push_back(info);
        }
        font->SetCharacterInfos(infos);
        Shader* shader = static_cast<Shader*>(Object::CreateByClassID(ClassID(Shader)));
        shader->Reset();
        shader->SetScript(kShader);
        material = Material::CreateMaterial(*shader, 0);
        const std::string text =
            "The quick brown fox jumps over the lazy dog while the five boxing wizards jump quickly; "
            "pack my box with five dozen liquor jugs, and how vexingly quick daft zebras jump over it all!!";
        std::string padded = text;
        while (padded.size() < 200)
            padded += '.';
        padded.resize(200);
        units.assign(padded.begin(), padded.end());
    }
    void Draw()
    {
        const UTF16String text(units.data(), int(units.size()), false);
        CachedTextMesh* mesh = CachedTextMesh::Get(text, font, 0, 0, 300.0f, 16.0f, 1.0f, true, true, 0, 0);
        const ChannelAssigns* channels = material->SetPass(0);
        if (channels != nullptr)
            mesh->DrawMesh(*channels);
    }
};

void BM_TextGeneratedAnew(benchmark::State& state)
{
    if (!StartHeadlessGfxDevice())
        return state.SkipWithError("no OpenGL ES 2.0 context");
    GfxDevice& device = GetGfxDevice();
    Scene scene;
    for (auto _ : state)
    {
        device.BeginFrame();
        for (int draw = 0; draw < kDraws; ++draw)
        {
            ClearCachedTextMeshes();
            scene.Draw();
        }
        device.FinishRendering();
        device.EndFrame();
    }
    ClearCachedTextMeshes();
}

// Frames of the text drawn from the cache, with the given count of other texts cached beside it.
void DrawCachedFrames(benchmark::State& state, int others)
{
    if (!StartHeadlessGfxDevice())
        return state.SkipWithError("no OpenGL ES 2.0 context");
    GfxDevice& device = GetGfxDevice();
    Scene scene;
    for (int i = 0; i < others; ++i)
    {
        const std::string label = "Note " + std::to_string(i);
        const std::vector<uint16_t> units(label.begin(), label.end());
        CachedTextMesh::Get(UTF16String(units.data(), int(units.size()), false), scene.font, 0, 0, 300.0f, 16.0f, 1.0f, true, true, 0, 0);
    }
    scene.Draw();
    for (auto _ : state)
    {
        device.BeginFrame();
        for (int draw = 0; draw < kDraws; ++draw)
            scene.Draw();
        device.FinishRendering();
        device.EndFrame();
    }
    ClearCachedTextMeshes();
}

void BM_TextFromCache(benchmark::State& state)
{
    DrawCachedFrames(state, 0);
}

// The same draws with the labels of a 10,000-entry list in the cache beside the text.
void BM_TextFromCacheOfManyTexts(benchmark::State& state)
{
    DrawCachedFrames(state, 10000);
}

BENCHMARK(BM_TextGeneratedAnew)->Unit(benchmark::kMicrosecond)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_TextFromCache)->Unit(benchmark::kMicrosecond)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_TextFromCacheOfManyTexts)->Unit(benchmark::kMicrosecond)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double anew = reporter.Time("BM_TextGeneratedAnew");
    const double cached = reporter.Time("BM_TextFromCache");
    if (anew > 0.0 && cached > 0.0)
        printf("cached / generated anew frame time ratio: %.3f\n", cached / anew);
    const double crowded = reporter.Time("BM_TextFromCacheOfManyTexts");
    if (cached > 0.0 && crowded > 0.0)
        printf("cached among 10,000 texts / cached alone frame time ratio: %.3f\n", crowded / cached);
    StopHeadlessGfxDevice();
    benchmark::Shutdown();
    return 0;
}
