// 300 small meshes (24-vertex cubes: position, normal, texture coordinate 0) per frame on the
// OpenGL ES 2.0 device with a fixed-function pass: through the device's dynamic batching (the
// vertices transformed on the CPU into one chunk, one draw) against the floor of the same meshes
// drawn one by one through the device (a world matrix and a vertex buffer draw each). Prints the
// frame-time ratio batched / one by one (fastest of five repetitions). Runs on the headless
// llvmpipe context.
#include "Runtime/GfxDevice/VBO.h"
#include "bench/BenchRatio.h"
#include "bench/HeadlessGfxDevice.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <vector>

namespace
{
// Scene places these 20 to a row, giving 15 rows. The batch totals are 300 * 24 = 7,200 vertices
// and 300 * 36 = 10,800 indices, so every vertex of the batch can be reached by a 16-bit index.
constexpr int kMeshes = 300;
// Six faces of four vertices, and below six faces of two triangles. Both must agree with what
// CubeVertices and CubeIndices produce, as the draws use these constants and not the vector sizes.
constexpr int kCubeVertices = 24;
constexpr int kCubeIndices = 36;

// 32 bytes without padding: position at byte 0, normal at 12, texture coordinate at 24. Scene's
// channel descriptions repeat these offsets.
struct Vertex
{
    float position[3];
    float normal[3];
    float uv[2];
};

// A unit cube: four vertices per face, so each face has its own normal.
std::vector<Vertex> CubeVertices()
{
    std::vector<Vertex> vertices;
    for (int axis = 0; axis < 3; ++axis)
    {
        for (float side : {-0.5f, 0.5f})
        {
            // The two axes that span the face, taken cyclically: for axis 1 (y), u is 2 (z) and v
            // is 0 (x).
            const int u = (axis + 1) % 3, v = (axis + 2) % 3;
            // The corners run around the edge of the face, which lets CubeIndices split it along
            // the diagonal from corner 0 to corner 2.
            const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
            for (const auto& corner : corners)
            {
                Vertex vertex = {};
                vertex.position[axis] = side;
                vertex.position[u] = corner[0];
                vertex.position[v] = corner[1];
                // Points outward along the face's axis; the other two components stay zero from
                // the initialiser.
                vertex.normal[axis] = side > 0 ? 1.0f : -1.0f;
                vertex.uv[0] = corner[0] + 0.5f;
                vertex.uv[1] = corner[1] + 0.5f;
                vertices.push_back(vertex);
            }
        }
    }
    return vertices;
}

// Two triangles per face, 0-1-2 and 0-2-3, offset by four vertices per face: face 2 gives 8, 9,
// 10, 8, 10, 11. Relies on CubeVertices emitting each face's four vertices together.
std::vector<UInt16> CubeIndices()
{
    std::vector<UInt16> indices;
    for (UInt16 face = 0; face < 6; ++face)
        for (UInt16 corner : {0, 1, 2, 0, 2, 3})
            indices.push_back(static_cast<UInt16>(face * 4 + corner));
    return indices;
}

// Holds the same meshes in two forms: device buffers for BM_OneByOne, and descriptions of CPU
// memory for BM_DynamicBatching. Both the constructor and the destructor call the device, so a
// Scene must be created after the device starts and destroyed before it stops.
struct Scene
{
    // The uploads hold raw pointers into these vectors, so they must not be resized or reassigned
    // once the constructor has run.
    std::vector<std::vector<Vertex>> vertices; // each mesh's own data
    std::vector<UInt16> indices = CubeIndices();
    std::vector<VertexUploadData> uploads;
    std::vector<VBO*> buffers;
    std::vector<Matrix4x4f> worlds;
    ChannelAssigns channels;
    UInt32 channelMask = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord0);

    Scene()
    {
        channels.Bind(kShaderChannelVertex, kVertexCompVertex);
        channels.Bind(kShaderChannelNormal, kVertexCompNormal);
        channels.Bind(kShaderChannelTexCoord0, kVertexCompTexCoord0);
        IndexUploadData indexData;
        indexData.indices = indices.data();
        indexData.count = kCubeIndices;
        // Fills all the meshes before the loop takes their addresses; growing the outer vector
        // inside the loop could leave earlier uploads describing moved storage.
        vertices.assign(kMeshes, CubeVertices());
        for (int mesh = 0; mesh < kMeshes; ++mesh)
        {
            VertexUploadData upload;
            upload.channels[kShaderChannelVertex] = {0, 0, kChannelFormatFloat, 3};
            upload.channels[kShaderChannelNormal] = {0, 12, kChannelFormatFloat, 3};
            upload.channels[kShaderChannelTexCoord0] = {0, 24, kChannelFormatFloat, 2};
            upload.streams[0].channelMask = channelMask;
            upload.streams[0].stride = sizeof(Vertex);
            upload.buffer = reinterpret_cast<UInt8*>(vertices[mesh].data());
            upload.bufferSize = kCubeVertices * sizeof(Vertex);
            upload.vertexCount = kCubeVertices;
            uploads.push_back(upload);
            VBO* vbo = GetGfxDevice().CreateVBO();
            vbo->SetVertexData(upload);
            vbo->SetIndexData(indexData);
            buffers.push_back(vbo);
            Matrix4x4f world;
            world.SetScale(Vector3f(0.05f, 0.05f, 0.05f));
            // Spreads the cubes, 0.05 wide after scaling, 0.1 apart in x and 0.12 in y, so they
            // don't overlap. Mesh 0 sits at (-0.95, -0.9) and mesh 299, column 19 of row 14, at
            // (0.95, 0.78).
            world.SetPosition(Vector3f(static_cast<float>(mesh % 20) * 0.1f - 0.95f, static_cast<float>(mesh / 20) * 0.12f - 0.9f, 0.0f));
            worlds.push_back(world);
        }
    }
    ~Scene()
    {
        for (VBO* vbo : buffers)
            GetGfxDevice().DeleteVBO(vbo);
    }
};

// The floor: every mesh drawn on its own through the device.
void BM_OneByOne(benchmark::State& state)
{
    // Has to come before Scene, whose constructor already creates buffers on the device.
    if (!StartHeadlessGfxDevice())
        return state.SkipWithError("no OpenGL ES 2.0 context");
    GfxDevice& device = GetGfxDevice();
    device.SetShaders(nullptr, nullptr);
    Scene scene;
    for (auto _ : state)
    {
        device.BeginFrame();
        for (int mesh = 0; mesh < kMeshes; ++mesh)
        {
            // The scale is 0.05 on all three axes, which is what the uniform type states; a world
            // matrix with unequal scales would need another type.
            device.SetWorldMatrixWithType(scene.worlds[mesh], kUniformScaleTransform);
            scene.buffers[mesh]->DrawIndexed(scene.channels, 0, kCubeIndices, kPrimitiveTriangles, 0, kCubeVertices);
        }
        // Inside the timed loop in both benchmarks, so the cost of ending the frame falls on both
        // sides of the ratio.
        device.FinishRendering();
        device.EndFrame();
    }
}

void BM_DynamicBatching(benchmark::State& state)
{
    if (!StartHeadlessGfxDevice())
        return state.SkipWithError("no OpenGL ES 2.0 context");
    GfxDevice& device = GetGfxDevice();
    device.SetShaders(nullptr, nullptr);
    Scene scene;
    IndexUploadData indexData;
    indexData.indices = scene.indices.data();
    indexData.count = kCubeIndices;
    for (auto _ : state)
    {
        device.BeginFrame();
        // The counts are totals for the whole batch, 7,200 vertices and 10,800 indices. They match
        // exactly what the loop below adds, so adding meshes there means raising them too.
        device.BeginDynamicBatching(scene.channels, scene.channelMask, kMeshes * kCubeVertices, kMeshes * kCubeIndices,
                                    kPrimitiveTriangles);
        for (int mesh = 0; mesh < kMeshes; ++mesh)
            device.DynamicBatchMesh(scene.worlds[mesh], scene.uploads[mesh], 0, kCubeVertices, indexData, 0, kCubeIndices);
        device.EndDynamicBatching(kNonUniformScaleTransform);
        device.FinishRendering();
        device.EndFrame();
    }
}

BENCHMARK(BM_OneByOne)->Unit(benchmark::kMicrosecond)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_DynamicBatching)->Unit(benchmark::kMicrosecond)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Looked up by the registered function names, so renaming a benchmark means changing its
    // string here.
    const double floor = reporter.Time("BM_OneByOne");
    const double batched = reporter.Time("BM_DynamicBatching");
    if (floor > 0.0 && batched > 0.0)
        printf("dynamic batching / one-by-one frame time ratio: %.2f\n", batched / floor);
    // Every Scene is local to a benchmark function, so its buffers are already deleted when the
    // device stops here.
    StopHeadlessGfxDevice();
    benchmark::Shutdown();
    return 0;
}
