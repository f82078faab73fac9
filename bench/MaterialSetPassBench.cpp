// 10,000 draws per frame, each set up by Material::SetPass (the material's keywords around the pass,
// its properties-changed check, its sheet) against the floor of the same pass applied directly with
// Quorsel::Pass::ApplyPass on the material's sheet before the same draws. Prints the frame-time
// ratio SetPass / direct (fastest of five repetitions). A fixed-function pass with a colour property,
// on the headless llvmpipe context.
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "bench/BenchRatio.h"
#include "bench/HeadlessGfxDevice.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace
{
// The draws far outnumber the single begin and finish of a frame, so the cost of setting up a draw
// carries the result.
constexpr int kDraws = 10000;

// With depth testing, depth writes and culling out of play, each draw does the same work whatever
// was drawn before it. The colour comes from a property, so the pass has to read the material's
// sheet.
const char kShader[] = "Shader \"Bench/Tinted\" { Properties { _Color (\"Tint\", Color) = (0, 1, 0, 1) } "
                       "SubShader { Pass { Cull Off ZTest Always ZWrite Off Color [_Color] } } }";

// Three packed floats, 12 bytes; the size of this struct is the stride given to the vertex stream.
struct Vertex
{
    float position[3];
};

// Holds one triangle, its buffer and the material. It needs a running device both when it is built
// and when it is destroyed, so each benchmark starts the device first and keeps the scene as a
// local.
struct Scene
{
    std::vector<Vertex> vertices = {{{-0.1f, -0.1f, 0}}, {{0.1f, -0.1f, 0}}, {{0.1f, 0.1f, 0}}};
    std::vector<UInt16> indices = {0, 1, 2};
    VBO* vbo = nullptr;
    ChannelAssigns channels;
    Material* material = nullptr;

    Scene()
    {
        // A new scene is built on every call of a benchmark, but the classes may be registered
        // only once per process, hence the static.
        static const bool registered = [] {
            RegisterAllClasses();
            RegisterClass_TextAsset();
            RegisterClass_Shader();
            RegisterClass_Material();
            InitializeAllClasses();
            return true;
        }();
        (void)registered;
        channels.Bind(kShaderChannelVertex, kVertexCompVertex);
        VertexUploadData upload;
        upload.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
        upload.streams[0].channelMask = 1u << kShaderChannelVertex;
        upload.streams[0].stride = sizeof(Vertex);
        upload.buffer = reinterpret_cast<UInt8*>(vertices.data());
        upload.bufferSize = static_cast<UInt32>(vertices.size() * sizeof(Vertex));
        upload.vertexCount = static_cast<UInt32>(vertices.size());
        vbo = GetGfxDevice().CreateVBO();
        vbo->SetVertexData(upload);
        IndexUploadData indexData;
        indexData.indices = indices.data();
        indexData.count = static_cast<UInt32>(indices.size());
        vbo->SetIndexData(indexData);
        material = Material::CreateMaterialFromText(kShader, 0);
    }
    ~Scene()
    {
        // The shader is reached through the material, so its pointer is fetched before the
        // material is destroyed.
        Shader* shader = material->GetShader();
        DestroySingleObject(material);
        DestroySingleObject(shader);
        GetGfxDevice().DeleteVBO(vbo);
    }
    // Both benchmarks pay for this same draw, which pulls the printed ratio towards 1. If the draw
    // cost 5 units, SetPass 3 and ApplyPass 2, the ratio would be 8 / 7 = 1.14, not 1.5.
    void Draw() { vbo->DrawIndexed(channels, 0, 3, kPrimitiveTriangles, 0, 3); }
};

// The floor: the material's pass applied straight from the runtime shader with its sheet.
void BM_PassApplyPass(benchmark::State& state)
{
    if (!StartHeadlessGfxDevice())
        return state.SkipWithError("no OpenGL ES 2.0 context");
    GfxDevice& device = GetGfxDevice();
    Scene scene;
    // Looked up once outside the timing, so the floor holds no search for the pass. The pointer
    // belongs to the shader and is good only while the scene lives.
    Quorsel::Pass* pass = scene.material->GetShader()->GetParsedShader()->GetSubShaders()[0]->GetPass(0);
    const Quorsel::PropertySheet* sheet = &scene.material->GetProperties();
    for (auto _ : state)
    {
        device.BeginFrame();
        for (int draw = 0; draw < kDraws; ++draw)
        {
            // Applied again before every draw although nothing has changed, to match the SetPass
            // call of the other benchmark one for one.
            pass->ApplyPass(sheet);
            scene.Draw();
        }
        device.FinishRendering();
        device.EndFrame();
    }
}

void BM_MaterialSetPass(benchmark::State& state)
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
            scene.material->SetPass(0);
            scene.Draw();
        }
        device.FinishRendering();
        device.EndFrame();
    }
}

BENCHMARK(BM_PassApplyPass)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_MaterialSetPass)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double floor = reporter.Time("BM_PassApplyPass");
    const double material = reporter.Time("BM_MaterialSetPass");
    if (floor > 0.0 && material > 0.0)
        printf("Material::SetPass / Pass::ApplyPass frame time ratio: %.2f\n", material / floor);
    // By now the scenes, local to the benchmark functions, have released their buffers and
    // materials, so the device can go.
    StopHeadlessGfxDevice();
    benchmark::Shutdown();
    return 0;
}
