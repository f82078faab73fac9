// 200 buttons with a nine-slice background and a text, drawn through GUIStyle::Draw in a repaint,
// against the floor of the same quads and text meshes drawn directly with the same materials (the
// meshes taken from the cache, the rects worked out once). Both on the headless llvmpipe context
// with the built-in GUI shaders and font of a resources file the data builder writes. Prints the
// ratio style / direct (fastest of five repetitions).
#include "Runtime/BaseClasses/PersistentManagerBackend.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Filters/Misc/GUITexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/IMGUI/GUIClipTexture.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Misc/PlayerServices.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tools/databuilder/DataBuilder.h"
#include "bench/BenchRatio.h"
#include "bench/HeadlessGfxDevice.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Both benchmarks draw from one Scene, which GetScene builds on the first request and gScene
// holds, so its construction stays outside the timed loops. BM_StyleDraw hands the bare rects and
// contents to the style on every frame, while BM_DirectDraw works them out before its loop into
// final rects and cached mesh pointers. Each starts the device before asking for the scene and
// skips with an error if either is unusable. main divides the two reported times, then destroys
// the scene before it stops the device, so textures, materials and text meshes go while the device
// still exists.
constexpr int kButtons = 200;

// The constructor can return early, so the destructor has to cope with a half-built scene: folder
// may be empty and manager null.
struct Scene
{
    std::string folder;
    std::unique_ptr<PersistentManager> manager;
    BuiltinResourceManager table;
    GUIStyle style;
    std::vector<Rectf> rects;
    std::vector<GUIContent> contents;
    // Stays false on every early return of the constructor. It turns true only once both materials
    // and the font have been found.
    bool ready = false;

    Scene()
    {
        databuilder::StartObjectModel(nullptr);
        // mkdtemp overwrites the six X in place, so this must be a writable array and not a
        // pointer to a literal.
        char path[] = "/tmp/ilvar_bench_gui_XXXXXX";
        if (mkdtemp(path) == nullptr)
            return;
        // Recorded before anything is written, so the destructor removes the directory even if the
        // build below fails.
        folder = path;
        std::vector<databuilder::BuiltFile> files;
        std::string error;
        if (!databuilder::BuildFiles(R"({"files": [{"path": "mainData", "objects": []}]})", "", files, error) ||
            !databuilder::WriteFiles(files, folder, error))
        {
            fprintf(stderr, "%s\n", error.c_str());
            return;
        }
        SetBaseFolder(folder);
        manager.reset(new PathNamePersistentManager(2));
        table.InitializeResources();
        SetGUIResourceTable(&table);
        // Works on a copy of the current services, so callbacks other than the two replaced here
        // stay as they were. 64 x 64 is the viewport StartHeadlessGfxDevice sets.
        PlayerServices services = GetPlayerServices();
        services.getScreenWidth = [] { return 64; };
        services.getScreenHeight = [] { return 64; };
        SetPlayerServices(services);

        Texture2D* background = static_cast<Texture2D*>(Object::CreateByClassID(ClassID(Texture2D)));
        background->Reset();
        background->InitTexture(12, 12, kTexFormatRGBA32, 0, 1);
        // Fills all four channels with 200, so the background is partly transparent (200 / 255,
        // about 0.78). The size is 12 * 12 pixels of 4 bytes, 576 bytes.
        std::memset(background->GetRawImageData(), 200, 12 * 12 * 4);
        background->Apply(false, false);
        style.m_States[GUIStyle::kNormal].m_Background.instanceID = background->GetInstanceID();
        style.m_States[GUIStyle::kNormal].m_TextColor = ColorRGBAf(1, 1, 1, 1);
        // Borders of 4 cut the 12 x 12 texture into nine 4 x 4 pieces. BM_DirectDraw repeats these
        // four numbers as literals, so change both together.
        style.m_Border = RectOffset{4, 4, 4, 4};
        style.m_Padding = RectOffset{3, 3, 3, 3};
        style.m_Alignment = 4;
        for (int i = 0; i < kButtons; ++i)
        {
            // Ten buttons to a row, heavily overlapping: button 57 lies at (42, 10), and the last,
            // 199, at (54, 38), reaching to (94, 58) and so past the right edge of the 64-pixel
            // surface.
            rects.emplace_back(float(i % 10) * 6.0f, float(i / 10) * 2.0f, 40.0f, 20.0f);
            GUIContent content;
            // Only 20 different labels: buttons 3, 23, 43 and so on all read "Button 3".
            const std::string text = "Button " + std::to_string(i % 20);
            content.m_Text = UTF16String(text.c_str());
            contents.push_back(content);
        }
        ready = GetBlendMaterial() != nullptr && GetClipTextMaterial() != nullptr && style.ResolveFont() != nullptr;
    }
    // Cached text meshes go first, then the remaining objects, and the persistent manager only
    // after them. The directory is deleted last, once the manager that worked on it is gone.
    ~Scene()
    {
        ClearCachedTextMeshes();
        // The table is a member of this scene, so the global pointer to it must be cleared before
        // the scene's memory goes.
        SetGUIResourceTable(nullptr);
        // The objects are gathered into a list first, so destroying them does not disturb the
        // search.
        std::vector<Object*> objects;
        Object::FindAllDerivedObjects(ClassID(Object), &objects, false);
        for (Object* object : objects)
            DestroySingleObject(object);
        manager.reset();
        ClearBaseFolder();
        if (!folder.empty())
            DeleteFileOrDirectory(folder);
    }
};

// A pointer and not a function-local static, so that main can choose the moment of destruction.
std::unique_ptr<Scene> gScene;

// A scene that failed to build is kept too and not retried, so callers must check ready.
Scene& GetScene()
{
    if (gScene == nullptr)
        gScene.reset(new Scene());
    return *gScene;
}

// The mouse is placed at (-100, -100), outside all the button rects, so no button lies under it.
// The event must be set before the clip stack begins, because Begin takes the state's current
// event. Callers close the stack with clipStack.End in the same frame.
void BeginRepaint(GUIState& state)
{
    GUIEventRecord event;
    event.type = kEventRepaint;
    event.mousePosition = Vector2f(-100, -100);
    state.SetEvent(event);
    state.clipStack.Begin(state.GetCurrentEvent());
}

void BM_StyleDraw(benchmark::State& bench)
{
    if (!StartHeadlessGfxDevice())
        return bench.SkipWithError("no OpenGL ES 2.0 context");
    Scene& scene = GetScene();
    if (!scene.ready)
        return bench.SkipWithError("no GUI shaders or font");
    GfxDevice& device = GetGfxDevice();
    GUIState state;
    for (auto _ : bench)
    {
        device.BeginFrame();
        BeginRepaint(state);
        for (int i = 0; i < kButtons; ++i)
            scene.style.Draw(state, scene.rects[i], scene.contents[i], false, false, false, false);
        state.clipStack.End(state.GetCurrentEvent());
        // Finishing the rendering is timed in both benchmarks, so the ratio compares whole frames
        // and not just the submission of draws.
        device.FinishRendering();
        device.EndFrame();
    }
}

// The same draws without the style: the background quads, then the texts placed where the style
// places them, with the same materials and clip.
void BM_DirectDraw(benchmark::State& bench)
{
    if (!StartHeadlessGfxDevice())
        return bench.SkipWithError("no OpenGL ES 2.0 context");
    Scene& scene = GetScene();
    if (!scene.ready)
        return bench.SkipWithError("no GUI shaders or font");
    GfxDevice& device = GetGfxDevice();
    GUIState state;
    Texture* background = scene.style.m_States[GUIStyle::kNormal].GetBackground();
    struct Prepared
    {
        Rectf rect, textRect;
        // Borrowed from the style's text mesh cache, not owned.
        CachedTextMesh* mesh;
    };
    std::vector<Prepared> prepared;
    for (int i = 0; i < kButtons; ++i)
    {
        // Follows the style's steps in order: the drawn rect, the content rect inside it, then the
        // text placed by the mesh's own size and the style's alignment.
        const Rectf drawn = scene.style.GetDrawnRect(scene.rects[i]);
        CachedTextMesh* mesh = scene.style.GetCachedTextMesh(drawn, scene.contents[i]);
        const Rectf content = scene.style.GetContentRect(drawn);
        const GUIContentPlacement placed =
            PlaceImageAndText(content, 0, 0, mesh->GetRect().width, mesh->GetRect().height, 0, scene.style.m_Alignment, Vector2f(0, 0));
        prepared.push_back(Prepared{drawn, placed.textRect, mesh});
    }
    const ColorRGBAf white(1, 1, 1, 1);
    for (auto _ : bench)
    {
        device.BeginFrame();
        BeginRepaint(state);
        const Rectf visible = state.clipStack.GetVisibleRect();
        for (const Prepared& p : prepared)
        {
            // Loaded for every button and not once per frame, so the floor includes this cost 200
            // times.
            LoadClipTextureMatrix(visible);
            DrawClippedTexture(p.rect, background, white, 4, 4, 4, 4);
            // Keep the cache entry alive as the style's lookup would.
            DrawClippedText(scene.style, p.textRect, *p.mesh, white);
        }
        state.clipStack.End(state.GetCurrentEvent());
        device.FinishRendering();
        device.EndFrame();
    }
}

// The registered function names are the keys main passes to reporter.Time, so a rename has to be
// made in both places.
BENCHMARK(BM_DirectDraw)->Unit(benchmark::kMicrosecond)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_StyleDraw)->Unit(benchmark::kMicrosecond)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double direct = reporter.Time("BM_DirectDraw");
    const double styled = reporter.Time("BM_StyleDraw");
    // Both times must be positive, which also rules out dividing by zero. A styled frame of 1.5 ms
    // against a direct one of 1.0 ms prints 1.500.
    if (direct > 0.0 && styled > 0.0)
        printf("GUIStyle::Draw / direct draw frame time ratio: %.3f\n", styled / direct);
    gScene.reset();
    StopHeadlessGfxDevice();
    benchmark::Shutdown();
    return 0;
}
