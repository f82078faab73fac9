// The first-pixels scene (a camera over a ground plane with a few lit cubes and a directional
// light) rendered at 1280 x 720 on the headless llvmpipe context, once with the light casting hard
// shadows (its map rendered from the casters, the receivers sampling it through "_World2Shadow")
// and once with shadows off: prints the shadowed frame's time ratio to the plain one (fastest of
// five repetitions).
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderQuality.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Renderer/MeshFilter.h"
#include "Runtime/Filters/Renderer/MeshRenderer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHost.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/QuorselGlobals.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "bench/BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

// Builds a small lit scene, renders it frame by frame and compares the cost with and without
// shadows. Class registration is queued during static initialisation, so it is in place when the
// first RenderScene call starts the device through StartDevice. The device then stays up for all
// later calls, while each call builds and destroys its own scene objects. Quality settings reach
// the renderer through a function pointer to gQuality, and the caster count travels from the
// shadowed run to main in gShadowCasters. main prints the ratio after both benchmarks and takes
// the device down last.
int RegisterClass_TimeManager();

namespace
{
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// Lambert of the main light with the ambient; the shadowed variant compares the receiver's depth in
// the light's map.
const char kLit[] = R"(
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
uniform highp mat4 glstate_matrix_mvp;
uniform highp mat4 _Object2World;
uniform highp mat4 _World2Shadow;
varying mediump vec3 v_normal;
varying highp vec4 v_shadow;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    v_normal = (_Object2World * vec4(_glesNormal, 0.0)).xyz;
    v_shadow = _World2Shadow * (_Object2World * _glesVertex);
}
#endif
#ifdef FRAGMENT
uniform highp vec4 _WorldSpaceLightPos0;
uniform lowp vec4 _LightColor0;
uniform highp vec4 ilvar_SHAr;
uniform highp sampler2D _ShadowMapTexture;
uniform highp vec4 _LightShadowData;
varying mediump vec3 v_normal;
varying highp vec4 v_shadow;
void main()
{
    highp float atten = 1.0;
#ifdef SHADOWS_SCREEN
    highp vec3 coord = v_shadow.xyz / v_shadow.w;
    atten = texture2D(_ShadowMapTexture, coord.xy).r < coord.z ? _LightShadowData.x : 1.0;
#endif
    lowp vec3 c = _LightColor0.rgb * max(0.0, dot(normalize(v_normal), _WorldSpaceLightPos0.xyz)) * 2.0 * atten + vec3(ilvar_SHAr.w);
    gl_FragColor = vec4(c, 1.0);
}
#endif
)";

const char kCaster[] = R"(
#ifdef VERTEX
attribute vec4 _glesVertex;
uniform highp mat4 glstate_matrix_mvp;
uniform highp vec4 ilvar_LightShadowBias;
void main()
{
    gl_Position = glstate_matrix_mvp * _glesVertex;
    gl_Position.z += ilvar_LightShadowBias.x;
    gl_Position.z = mix(gl_Position.z, max(gl_Position.z, -gl_Position.w), ilvar_LightShadowBias.y);
}
#endif
#ifdef FRAGMENT
void main() { gl_FragColor = vec4(0.0); }
#endif
)";

// The same kLit source goes in twice, once per keyword. The SHADOWS_SCREEN copy gets its #define
// on the line after "!!GLES", ahead of the source, which turns on the map lookup in the fragment
// part. The second pass holds kCaster for drawing the shadow map.
std::string ShaderText()
{
    return std::string("Shader \"Bench/ShadowLit\" { SubShader { Pass { Tags { \"LightMode\" = \"ForwardBase\" } Program \"vp\" { ") +
           "SubProgram \"gles \" { Keywords { \"SHADOWS_OFF\" } \"!!GLES\n" + kLit + "\" } " +
           "SubProgram \"gles \" { Keywords { \"SHADOWS_SCREEN\" } \"!!GLES\n#define SHADOWS_SCREEN\n" + kLit + "\" } } } " +
           "Pass { Tags { \"LightMode\" = \"ShadowCaster\" } Program \"vp\" { SubProgram \"gles \" { Keywords { \"SHADOWS_DEPTH\" } \"!!GLES\n" +
           kCaster + "\" } } } } }";
}

// Appends a cube of side 1 centred on the origin. Corners are not shared between faces, because
// each needs its face's own flat normal: 6 faces give 24 vertices and 36 indices.
void CubeData(std::vector<Vector3f>& positions, std::vector<Vector3f>& normals, std::vector<UInt32>& indices)
{
    const Vector3f axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int f = 0; f < 6; ++f)
    {
        const Vector3f n = axes[f];
        // u must not be parallel to n, or the cross product would be zero. The faces along y
        // therefore take the x axis: n = (0, 1, 0) gives u = (1, 0, 0) and w = (0, 0, -1).
        const Vector3f u = std::fabs(n.y) > 0.5f ? Vector3f(1, 0, 0) : Vector3f(0, 1, 0);
        const Vector3f w = Cross(n, u);
        const UInt32 base = UInt32(positions.size());
        for (int c = 0; c < 4; ++c)
        {
            // Corners 0 to 3 go round the face as (-,-), (+,-), (+,+), (-,+) in u and w, so
            // neighbouring numbers share an edge and 0 to 2 is a diagonal.
            const float su = (c == 0 || c == 3) ? -0.5f : 0.5f;
            const float sw = c < 2 ? -0.5f : 0.5f;
            positions.push_back(n * 0.5f + u * su + w * sw);
            normals.push_back(n);
        }
        // Both triangles share the diagonal 0-2 and have the same winding. As u x w equals n on
        // every face, the winding is consistent over the whole cube. The second face has base 4
        // and adds 4, 6, 5, 4, 7, 6.
        for (UInt32 i : {0u, 2u, 1u, 0u, 3u, 2u})
            indices.push_back(base + i);
    }
}

// Has static storage because BenchQuality hands out its address. RenderScene rewrites it before
// installing that function.
QualitySetting gQuality;
const QualitySetting* BenchQuality()
{
    return &gQuality;
}

// The static local runs the setup once and keeps its result, so repeated benchmark calls share one
// device. A failure is kept too: later calls return false without trying again.
bool StartDevice()
{
    static const bool started = [] {
        // The surface size and API level have to be set before InitializeGfxDevice, which takes no
        // arguments of its own.
        SetHostSurfaceSize(kWidth, kHeight);
        SetHostContextAPILevel(2);
        if (!InitializeGfxDevice())
            return false;
        InitializeQuorsel();
        RegisterAllClasses();
        InitializeAllClasses();
        GameObject::InitializeMessageHandlers();
        InitializeManagerContext();
        CallInitializeClass();
        CallPostInitializeClass();
        GameObject::InitializeMessageIdentifiers();
        CreateTempRenderTexturePool();
        return true;
    }();
    return started;
}

void RegisterBenchClasses()
{
    RegisterClass_TextAsset();
    RegisterClass_Shader();
    RegisterClass_Material();
    RegisterClass_Mesh();
    RegisterMeshRendererClasses();
    RegisterClass_Camera();
    RegisterClass_RenderManager();
    RegisterClass_TimeManager();
    RegisterClass_Light();
    RegisterClass_RenderSettings();
    RegisterClass_Texture();
    RegisterClass_Texture2D();
    RegisterClass_Cubemap();
    RegisterClass_Texture3D();
    RegisterClass_RenderTexture();
}

// The initialiser is run for its side effect and the value is never read, hence maybe_unused.
[[maybe_unused]] const bool kClassesAdded = [] {
    AddModuleClassRegistration(&RegisterBenchClasses);
    return true;
}();

// Overwritten by every shadowed frame, so main prints the count of the last one. Plain frames
// leave it alone.
int gShadowCasters = 0;

// The benchmark library may call this several times per benchmark, so the scene is made afresh on
// each call. Building and teardown lie outside the state loop and are not timed.
void RenderScene(benchmark::State& state, bool shadows)
{
    if (!StartDevice())
        return state.SkipWithError("no OpenGL ES 2.0 context");
    gQuality = QualitySetting();
    gQuality.shadows = 1;
    // Covers the whole scene: the farthest ground corner, near (10, 0, 10), is about 21 units from
    // the camera at (0, 3, -8).
    gQuality.shadowDistance = 40.0f;
    SetRenderQualityFunction(&BenchQuality);
    RenderManager* manager = static_cast<RenderManager*>(Object::CreateByClassID(ClassID(RenderManager)));
    SetManagerSlot(ManagerContext::kRenderManager, manager);
    manager->SetWindowRect(Rectf(0, 0, kWidth, kHeight));
    RenderSettings* settings = static_cast<RenderSettings*>(Object::CreateByClassID(ClassID(RenderSettings)));
    settings->Reset();
    settings->SetAmbientLight(ColorRGBAf(0.2f, 0.2f, 0.2f, 1.0f));
    SetManagerSlot(ManagerContext::kRenderSettings, settings);
    Shader* shader = static_cast<Shader*>(Object::CreateByClassID(ClassID(Shader)));
    shader->Reset();
    if (!shader->SetScript(ShaderText()))
        return state.SkipWithError("the lit shader did not build");
    Material* material = Material::CreateMaterial(*shader, 0);
    Mesh* mesh = static_cast<Mesh*>(Object::CreateByClassID(ClassID(Mesh)));
    mesh->Reset();
    std::vector<Vector3f> positions, normals;
    std::vector<UInt32> indices;
    CubeData(positions, normals, indices);
    mesh->SetVertices(positions.data(), UInt32(positions.size()));
    mesh->SetNormals(normals.data(), UInt32(normals.size()));
    mesh->SetIndices(indices.data(), UInt32(indices.size()), 0, kPrimitiveTriangles);

    std::vector<GameObject*> objects;
    GameObject* cameraObject = CreateGameObject("Camera", {"Transform", "Camera"});
    objects.push_back(cameraObject);
    cameraObject->QueryComponent<Transform>()->SetPosition(Vector3f(0, 3, -8));
    // A turn of 15 degrees about x (sin 7.5° = 0.1305), which takes +z to about (0, -0.26, 0.97),
    // down towards the cubes.
    cameraObject->QueryComponent<Transform>()->SetRotation(Quaternionf(0.1305262f, 0, 0, 0.9914449f));
    Camera& camera = *cameraObject->QueryComponent<Camera>();
    camera.SetClearFlags(kClearSolidColor);
    camera.SetFar(100.0f);
    GameObject* lightObject = CreateGameObject("Sun", {"Transform", "Light"});
    objects.push_back(lightObject);
    // A quarter turn (w = cos 45°) about an axis in the xy plane. It takes +z to about (0.58,
    // -0.81, 0), so the direction slants down and towards +x.
    lightObject->QueryComponent<Transform>()->SetRotation(Quaternionf(0.5753965f, 0.4109975f, 0.0f, 0.7071068f));
    Light& sun = *lightObject->QueryComponent<Light>();
    sun.SetType(kLightDirectional);
    sun.SetIntensity(0.5f);
    sun.SetShadows(shadows ? kShadowHard : kShadowNone);
    // Every cube refers to the one mesh and the one material, so these must outlive the objects.
    auto addCube = [&](const Vector3f& position, const Vector3f& scale) {
        GameObject* cube = CreateGameObject("Cube", {"Transform", "MeshFilter", "MeshRenderer"});
        objects.push_back(cube);
        cube->QueryComponent<Transform>()->SetPosition(position);
        cube->QueryComponent<Transform>()->SetLocalScale(scale);
        cube->QueryComponent<MeshFilter>()->SetSharedMesh(PPtr<Mesh>(mesh));
        MeshRenderer& renderer = *cube->QueryComponent<MeshRenderer>();
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(PPtr<Material>(material), 0);
    };
    // The ground is the same cube flattened: its centre at -0.1 and half height of 0.1 put the top
    // at y = 0.
    addCube(Vector3f(0, -0.1f, 0), Vector3f(20, 0.2f, 20));
    // x runs from -3.6 to 3.6 in steps of 1.8, leaving gaps of 0.8. Cubes 0, 2 and 4 rest on the
    // ground, while 1 and 3 have their centres at 1.5 and float one unit above it.
    for (int i = 0; i < 5; ++i)
        addCube(Vector3f(float(i) * 1.8f - 3.6f, 0.5f + float(i % 2), float(i % 3)), Vector3f(1, 1, 1));

    GfxDevice& device = GetGfxDevice();
    for (auto _ : state)
    {
        device.BeginFrame();
        // Cleared per frame so that the caster count read below covers this frame alone.
        device.ResetFrameStats();
        manager->UpdateAllRenderers();
        manager->RenderCameras();
        if (shadows)
            gShadowCasters = device.GetFrameStats().GetDrawStats().subsystemCounters[GfxDeviceStats::kShadowCasterCounter];
        // Kept inside the loop, so that its time counts towards the frame.
        device.FinishRendering();
        device.EndFrame();
        GetTempRenderTexturePool()->Update();
    }
    // Users go before what they use: the objects before the mesh and material, and the material
    // before its shader. Each manager slot is cleared before its manager is destroyed, so the
    // context never holds a dangling pointer.
    for (GameObject* object : objects)
        DestroyGameObjectHierarchy(*object);
    DestroySingleObject(mesh);
    DestroySingleObject(material);
    DestroySingleObject(shader);
    SetManagerSlot(ManagerContext::kRenderSettings, nullptr);
    DestroySingleObject(settings);
    SetManagerSlot(ManagerContext::kRenderManager, nullptr);
    DestroySingleObject(manager);
    SetRenderQualityFunction(nullptr);
    device.InvalidateState();
}

void BM_ShadowedFrame(benchmark::State& state)
{
    RenderScene(state, true);
}

void BM_PlainFrame(benchmark::State& state)
{
    RenderScene(state, false);
}

// The function names here are also the keys main passes to reporter.Time, so a rename has to be
// made in both places.
BENCHMARK(BM_ShadowedFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_PlainFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double shadowed = reporter.Time("BM_ShadowedFrame");
    const double plain = reporter.Time("BM_PlainFrame");
    if (shadowed > 0.0 && plain > 0.0)
        printf("ground and 5 cubes at %dx%d, one directional light, %d shadow casters drawn: shadowed / unshadowed frame time ratio: %.2f\n",
               kWidth, kHeight, gShadowCasters, shadowed / plain);
    // There is no device if no benchmark ran, for instance when a filter excluded both. The pool
    // and Quorsel are released while the device still exists.
    if (IsGfxDevice())
    {
        DestroyTempRenderTexturePool();
        CleanupQuorsel();
        ShutdownHostGfxDevice();
    }
    benchmark::Shutdown();
    return 0;
}
