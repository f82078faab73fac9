// 10,000 small draws per frame through the OpenGL ES 2.0 device (a vertex buffer draw with a new
// world matrix each time, so every draw runs the full draw preparation) against a bare GLES2
// program issuing the same draws: one matrix upload and one glDrawElements each. Two device
// cases: a fixed-function pass (its generated program cached after the first draw) and a
// "!!GLES" program with a colour property. Prints each device case's time ratio to the bare loop
// (fastest of five repetitions). Runs on the headless llvmpipe context.
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/ShaderErrors.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/GfxDevice/opengles20/GLES2Functions.h"
#include "Runtime/Shaders/Program.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "bench/BenchRatio.h"
#include "bench/HeadlessGfxDevice.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace
{
// Shared by the device loop and the bare loop; the ratio compares whole frames, so both must issue
// the same number of draws.
constexpr int kDrawsPerFrame = 10000;

// One small triangle (a few pixels of the 64 x 64 surface): position and colour.
struct Vertex
{
    // Twelve bytes of position, then four colour bytes, 16 in all. The colour offset 12 is written
    // out both in MakeTriangleBuffer and in BM_BareGLES2.
    float x, y, z;
    unsigned char r, g, b, a;
};
const Vertex kTriangle[3] = {{-0.05f, -0.05f, 0, 255, 0, 0, 255}, {0.05f, -0.05f, 0, 0, 255, 0, 255}, {0.0f, 0.05f, 0, 0, 0, 255, 255}};
const UInt16 kIndices[3] = {0, 1, 2};

// Gives consecutive draws different matrices. The column repeats every 19 draws and the row every
// 17, so a position recurs only after 323 draws. Draw 0 is at (-0.9, -0.8) and draw 20, column 1
// and row 3, at (-0.8, -0.5); x stays within 0.9 and y within 0.8 of the centre.
Matrix4x4f WorldMatrix(int draw)
{
    Matrix4x4f world;
    world.SetTranslate(Vector3f(static_cast<float>(draw % 19) * 0.1f - 0.9f, static_cast<float>(draw % 17) * 0.1f - 0.8f, 0.0f));
    return world;
}

// The caller owns the buffer and must give it back through DeleteVBO, as DrawFramesThroughDevice
// does.
VBO* MakeTriangleBuffer()
{
    VBO* vbo = GetGfxDevice().CreateVBO();
    VertexUploadData upload;
    upload.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
    // One element of packed colour, not four separate components, starting after the 12 bytes of
    // position.
    upload.channels[kShaderChannelColor] = {0, 12, kChannelFormatColor, 1};
    upload.streams[0].channelMask = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor);
    upload.streams[0].stride = sizeof(Vertex);
    // The upload's pointer isn't const, so the cast is needed to describe the constant triangle.
    upload.buffer = reinterpret_cast<UInt8*>(const_cast<Vertex*>(kTriangle));
    upload.bufferSize = sizeof(kTriangle);
    upload.vertexCount = 3;
    vbo->SetVertexData(upload);
    IndexUploadData indices;
    indices.indices = kIndices;
    indices.count = 3;
    vbo->SetIndexData(indices);
    return vbo;
}

ChannelAssigns TriangleChannels()
{
    ChannelAssigns channels;
    channels.Bind(kShaderChannelVertex, kVertexCompVertex);
    channels.Bind(kShaderChannelColor, kVertexCompColor);
    return channels;
}

// The timed part of both device benchmarks. It draws with whatever shaders the caller has set, so
// SetShaders must come first.
void DrawFramesThroughDevice(benchmark::State& state)
{
    GfxDevice& device = GetGfxDevice();
    VBO* vbo = MakeTriangleBuffer();
    const ChannelAssigns channels = TriangleChannels();
    for (auto _ : state)
    {
        device.BeginFrame();
        for (int draw = 0; draw < kDrawsPerFrame; ++draw)
        {
            // The bare loop builds its matrix with the same function inside its own timed loop, so
            // that cost is on both sides of the ratio.
            device.SetWorldMatrix(WorldMatrix(draw));
            vbo->DrawIndexed(channels, 0, 3, kPrimitiveTriangles, 0, 3);
        }
        device.FinishRendering();
        device.EndFrame();
    }
    device.DeleteVBO(vbo);
}

void BM_DeviceFixedFunction(benchmark::State& state)
{
    if (!StartHeadlessGfxDevice())
        return state.SkipWithError("no OpenGL ES 2.0 context");
    // Null programs select the fixed-function pass, so this case measures the device with its
    // generated program.
    GetGfxDevice().SetShaders(nullptr, nullptr);
    DrawFramesThroughDevice(state);
}

void BM_DeviceGlslProgram(benchmark::State& state)
{
    if (!StartHeadlessGfxDevice())
        return state.SkipWithError("no OpenGL ES 2.0 context");
    ShaderErrors errors;
    // One string carries both stages, split by the VERTEX and FRAGMENT conditionals. The fragment
    // stage multiplies the vertex colour by the _Color property.
    Quorsel::SubProgram subProgram("!!GLES#ifdef VERTEX\n"
                                   "attribute vec4 _glesVertex;\nattribute lowp vec4 _glesColor;\n"
                                   "uniform highp mat4 glstate_matrix_mvp;\nvarying lowp vec4 v;\n"
                                   "void main() { gl_Position = glstate_matrix_mvp * _glesVertex; v = _glesColor; }\n#endif\n"
                                   "#ifdef FRAGMENT\nuniform lowp vec4 _Color;\nvarying lowp vec4 v;\n"
                                   "void main() { gl_FragColor = v * _Color; }\n#endif\n",
                                   errors);
    if (subProgram.GetGpuProgram() == nullptr || !subProgram.GetGpuProgram()->IsSupported())
        return state.SkipWithError("the program did not build");
    Quorsel::PropertySheet sheet;
    // White leaves the vertex colour unchanged, so this program gives the same colours as the bare
    // one while still having a property to supply.
    sheet.SetVectorValues(FastPropertyName("_Color"), 1, 1, 1, 1);
    // Indexed by shader type: the program sits in slot 1 and the other slots are null.
    GpuProgram* programs[kShaderTypeCount] = {nullptr, subProgram.GetGpuProgram(), nullptr, nullptr, nullptr, nullptr};
    GetGfxDevice().SetShaders(programs, &sheet);
    DrawFramesThroughDevice(state);
    // The sub-program and the sheet are locals, so the device is moved off them before they are
    // destroyed at the end of this function.
    GetGfxDevice().SetShaders(nullptr, nullptr);
}

// The null length array tells GL that the source is null-terminated. The caller owns the shader
// and deletes it.
GLuint CompileBare(GLenum type, const char* source)
{
    GLuint shader = gGL.CreateShader(type);
    gGL.ShaderSource(shader, 1, &source, nullptr);
    gGL.CompileShader(shader);
    return shader;
}

// The floor: the same draws from a program and buffers bound once.
void BM_BareGLES2(benchmark::State& state)
{
    if (!StartHeadlessGfxDevice())
        return state.SkipWithError("no OpenGL ES 2.0 context");
    GLuint program = gGL.CreateProgram();
    GLuint vs = CompileBare(GL_VERTEX_SHADER, "attribute vec4 position;\nattribute lowp vec4 color;\nuniform highp mat4 mvp;\n"
                                              "varying lowp vec4 v;\nvoid main() { gl_Position = mvp * position; v = color; }\n");
    GLuint fs = CompileBare(GL_FRAGMENT_SHADER, "varying lowp vec4 v;\nvoid main() { gl_FragColor = v; }\n");
    gGL.AttachShader(program, vs);
    gGL.AttachShader(program, fs);
    // Attribute locations take effect only at the next link, so both bindings come before
    // LinkProgram. Locations 0 and 1 are the ones enabled and described below.
    gGL.BindAttribLocation(program, 0, "position");
    gGL.BindAttribLocation(program, 1, "color");
    gGL.LinkProgram(program);
    const GLint mvp = gGL.GetUniformLocation(program, "mvp");
    GLuint buffers[2];
    gGL.GenBuffers(2, buffers);
    gGL.BindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    gGL.BufferData(GL_ARRAY_BUFFER, sizeof(kTriangle), kTriangle, GL_STATIC_DRAW);
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    gGL.BufferData(GL_ELEMENT_ARRAY_BUFFER, sizeof(kIndices), kIndices, GL_STATIC_DRAW);
    // UniformMatrix4fv in the loop writes to the program in use, so the program is made current
    // before the frames start.
    gGL.UseProgram(program);
    gGL.EnableVertexAttribArray(0);
    gGL.EnableVertexAttribArray(1);
    // With an array buffer bound, the last argument is a byte offset into it, so null means its
    // start. The call also records the buffer bound at this moment.
    gGL.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex), nullptr);
    // GL_TRUE normalises the bytes, so 255 reaches the shader as 1.0.
    gGL.VertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex), reinterpret_cast<const void*>(12));
    for (auto _ : state)
    {
        for (int draw = 0; draw < kDrawsPerFrame; ++draw)
        {
            const Matrix4x4f world = WorldMatrix(draw);
            // OpenGL ES 2.0 accepts only GL_FALSE for transpose, so the matrix has to be
            // column-major already.
            gGL.UniformMatrix4fv(mvp, 1, GL_FALSE, world.GetPtr());
            // Null is offset 0 in the bound element buffer, not a client-side index array.
            gGL.DrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_SHORT, nullptr);
        }
        // Waits until the frame's draws are complete; without it the loop would time little more
        // than queueing the commands.
        gGL.Finish();
    }
    gGL.DisableVertexAttribArray(0);
    gGL.DisableVertexAttribArray(1);
    gGL.BindBuffer(GL_ARRAY_BUFFER, 0);
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    gGL.DeleteBuffers(2, buffers);
    // The program is still current, so GL only marks it for deletion and removes it once another
    // program replaces it. The attached shaders last as long as the program does.
    gGL.DeleteProgram(program);
    gGL.DeleteShader(vs);
    gGL.DeleteShader(fs);
    // The device's record of the bound program and attributes is stale now.
    GetGfxDevice().InvalidateState();
}

// Benchmarks run in the order of registration, so the bare loop runs first and the device cases
// follow its InvalidateState call.
BENCHMARK(BM_BareGLES2)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_DeviceFixedFunction)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_DeviceGlslProgram)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double bare = reporter.Time("BM_BareGLES2");
    // These strings must match the registered function names, as must the one for the bare loop
    // above. Each case is divided by the same bare time.
    for (const char* name : {"BM_DeviceFixedFunction", "BM_DeviceGlslProgram"})
    {
        const double time = reporter.Time(name);
        // A case without a positive time is skipped on its own; the other ratio can still be
        // printed.
        if (bare > 0.0 && time > 0.0)
            printf("%s / bare GLES2 time ratio: %.2f\n", name, time / bare);
    }
    // Stops the device only after all benchmarks are done, since each of them starts or reuses it
    // and deletes its buffers through it.
    StopHeadlessGfxDevice();
    benchmark::Shutdown();
    return 0;
}
