// The terrain's per-camera frame work on a 1025 x 1025 terrain with grass: LOD selection, the
// neighbour pass, patch mesh upkeep and draws, and the detail patches around the camera. A camera
// flying across the terrain (patch meshes and detail meshes made and dropped as it goes) against the
// same camera standing still (everything reused). Printed as a ratio.

#include "bench/BenchRatio.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Terrain/DetailRenderer.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/databuilder/DataBuilder.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
// Builds a hilly terrain covered in grass once, then drives the terrain and detail renderers by
// hand, with one camera object and no scene loop around them. Both benchmarks go through Run,
// which differs between them in whether the camera's x advances before each frame. They share one
// Scene, so meshes left by one run are still there when the next begins. main prints moving over
// still, so the amount above 1 is the price of making and dropping meshes.
constexpr int kResolution = 1025;
constexpr float kSize = 2000.0f;

struct Scene
{
    Scene()
    {
        databuilder::StartObjectModel(nullptr);
        terrain = static_cast<TerrainData*>(Object::CreateByClassID(ClassID(TerrainData)));
        Heightmap& heightmap = terrain->GetHeightmap();
        heightmap.SetResolution(kResolution);
        terrain->CompleteLoad(4);
        heightmap.SetSize(Vector3f(kSize, 200.0f, kSize));
        std::vector<float> hills(size_t(kResolution) * kResolution);
        // The waves span 0.3 to 0.7 and the last term adds up to 0.02 of fine roughness. As
        // fractions of the 200-unit height that is 60 to 144 units, so the camera at 160 stays
        // above the ground.
        for (int y = 0; y < kResolution; ++y)
            for (int x = 0; x < kResolution; ++x)
                hills[size_t(y) * kResolution + size_t(x)] =
                    0.5f + 0.2f * std::sin(float(x) * 0.05f) * std::cos(float(y) * 0.07f) + 0.02f * float((x * 7 + y * 13) % 11) / 10.0f;
        heightmap.SetHeights(0, 0, kResolution, kResolution, hills.data(), false);

        grass = static_cast<Texture2D*>(Object::CreateByClassID(ClassID(Texture2D)));
        grass->Reset();
        grass->InitTexture(16, 16, kTexFormatRGBA32, Texture2D::kMipmapMask);
        // 256 is 16 * 16, the pixel count of the top mip, and has to follow the texture's size.
        std::vector<ColorRGBA32> pixels(256, ColorRGBA32{60, 180, 40, 255});
        grass->SetPixels32(0, pixels.data(), 256);
        grass->Apply(true, false);
        DetailDatabase& details = terrain->GetDetailDatabase();
        // 1024 cells in patches of 16 make 64 patches a side, each 2000 / 64 = 31.25 units wide.
        // At 4 units a frame the camera enters a new column of patches about every eighth frame.
        details.SetDetailResolution(1024, 16);
        DetailPrototype prototype;
        prototype.prototypeTexture = PPtr<Texture2D>(grass);
        details.SetDetailPrototypes({prototype});
        // One blade count in each cell, so there is grass wherever the camera goes.
        std::vector<int> counts(1024 * 1024, 1);
        details.SetLayer(0, 0, 1024, 1024, 0, counts.data());

        cameraObject = static_cast<GameObject*>(Object::CreateByClassID(ClassID(GameObject)));
        cameraObject->Reset();
        AddComponent(*cameraObject, ClassID(Transform));
        camera = static_cast<Camera*>(AddComponent(*cameraObject, ClassID(Camera)));
        surface = new TerrainRenderer(0, PPtr<TerrainData>(terrain), Vector3f(0, 0, 0), -1);
        grassRenderer = new DetailRenderer(PPtr<TerrainData>(terrain), Vector3f(0, 0, 0), -1);
    }

    // The steps must run in this order, since the later ones work on the patch state left by the
    // earlier ones.
    void Frame(const Vector3f& position)
    {
        static_cast<Transform*>(cameraObject->GetTransformComponent())->SetPosition(position);
        surface->RenderStep1(*camera, 100, 5.0f, 300.0f);
        surface->RenderStep2();
        surface->RenderStep3(*camera, 0, false, nullptr);
        grassRenderer->Render(*camera, 80.0f, 0, 1.0f);
        // No camera render follows to consume what the frame queued, so without this the list
        // would grow from frame to frame and slow the later ones.
        ClearIntermediateRenderers(camera->GetIntermediateRenderers());
    }

    TerrainData* terrain = nullptr;
    Texture2D* grass = nullptr;
    GameObject* cameraObject = nullptr;
    Camera* camera = nullptr;
    TerrainRenderer* surface = nullptr;
    DetailRenderer* grassRenderer = nullptr;
};

Scene& GetScene()
{
    static Scene scene;
    return scene;
}

void Run(benchmark::State& state, bool moving)
{
    Scene& scene = GetScene();
    float x = 100.0f;
    // An untimed frame at the start position makes the meshes there, so the still camera measures
    // pure reuse from its first iteration.
    scene.Frame(Vector3f(x, 160.0f, 1000.0f));
    for (auto _ : state)
    {
        if (moving)
        {
            // 4 units a frame across the terrain and back to the start.
            x += 4.0f;
            // x runs through 100, 104, ... 1900 and the next step, 1904, wraps to 100. One frame
            // in 451 therefore jumps 1800 units and finds entirely different surroundings.
            if (x > kSize - 100.0f)
                x = 100.0f;
        }
        scene.Frame(Vector3f(x, 160.0f, 1000.0f));
    }
}

void BM_TerrainFrameMovingCamera(benchmark::State& state)
{
    Run(state, true);
}
void BM_TerrainFrameStillCamera(benchmark::State& state)
{
    Run(state, false);
}
} // namespace

BENCHMARK(BM_TerrainFrameMovingCamera)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_TerrainFrameStillCamera)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Times are looked up by benchmark name, so renaming a function means changing its string
    // here.
    const double moving = reporter.Time("BM_TerrainFrameMovingCamera");
    const double still = reporter.Time("BM_TerrainFrameStillCamera");
    if (moving > 0.0 && still > 0.0)
        std::printf("%d x %d terrain with grass, frame time moving / still camera ratio: %.3f\n", kResolution, kResolution, moving / still);
    benchmark::Shutdown();
    return 0;
}
