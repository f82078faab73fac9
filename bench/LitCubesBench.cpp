// A frame of 500 lit cubes at 1280 x 720 on the headless llvmpipe context: through the engine (the
// renderers' update, the camera's cull, the dispatch into queues and the forward loop, whose run of
// equal states goes to the mesh renderer's dynamic batching) against a minimal GLES2 program drawing
// the same batches: the same lit program, the cubes' vertices transformed on the CPU into a
// streamed buffer per batch and one glDrawElements each. Prints the engine's time ratio to the
// floor (fastest of five repetitions).
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Renderer/MeshFilter.h"
#include "Runtime/Filters/Renderer/MeshRenderer.h"
#include "Runtime/GfxDevice/opengles20/GLES2Functions.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "bench/BenchRatio.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHost.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Shaders/QuorselGlobals.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
// The grid gives 25 * 20 = 500 cubes. The text that main prints spells out 500 by itself, so it
// has to be edited along with these two numbers.
constexpr int kColumns = 25;
constexpr int kRows = 20;
constexpr int kCubes = kColumns * kRows;
// The size is used for the host surface, the manager's window, the floor's aspect ratio and the
// read-back in Coverage, so the two sides fill and compare the same pixels.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// Per-vertex Lambert of the main light plus the ambient term, the built-in values the forward base
// pass sets.
const char kVertexSource[] =
    "attribute vec4 _glesVertex;\nattribute vec3 _glesNormal;\n"
    "uniform highp mat4 glstate_matrix_mvp;\nuniform highp mat4 _Object2World;\n"
    "uniform highp vec4 _WorldSpaceLightPos0;\nuniform lowp vec4 _LightColor0;\nuniform highp vec4 ilvar_SHAr;\n"
    "varying lowp vec3 v;\n"
    "void main() { gl_Position = glstate_matrix_mvp * _glesVertex;\n"
    "  vec3 n = normalize((_Object2World * vec4(_glesNormal, 0.0)).xyz);\n"
    "  v = _LightColor0.rgb * max(0.0, dot(n, _WorldSpaceLightPos0.xyz)) * 2.0 + vec3(ilvar_SHAr.w) + vec3(0.3); }\n";
// Both the engine's shader text and the floor's program take this source, so an edit here changes
// the two sides alike. The varying names its own precision because GLSL ES gives fragment shaders
// no default one for floats.
const char kFragmentSource[] = "varying lowp vec3 v;\nvoid main() { gl_FragColor = vec4(v, 1.0); }\n";

// Joins the two sources into one GLES program, with each stage picked out by its #ifdef. Both
// sources must end in a newline, since the #endif that follows has to start a line of its own.
std::string LitShaderText()
{
    return std::string("Shader \"Bench/Lit\" { SubShader { Pass { Tags { \"LightMode\" = \"ForwardBase\" } Program \"vp\" { "
                       "SubProgram \"gles \" { Keywords { \"LIGHTMAP_OFF\" } \"!!GLES\n#ifdef VERTEX\n") +
           kVertexSource + "#endif\n#ifdef FRAGMENT\n" + kFragmentSource + "#endif\n\" } } } } }";
}

// A unit cube: 24 vertices (four per face, with the face normal) and 36 indices.
void CubeData(std::vector<Vector3f>& positions, std::vector<Vector3f>& normals, std::vector<UInt16>& indices)
{
    // The six outward face normals; each one yields four vertices of its own, because a corner
    // shared between faces could carry only one normal.
    const Vector3f axes[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int f = 0; f < 6; ++f)
    {
        const Vector3f n = axes[f];
        // The edge direction u must not be parallel to n, or the cross product below would be
        // zero. For n = (0, 1, 0) u becomes (1, 0, 0) and w (0, 0, -1); the four side faces take u
        // = (0, 1, 0).
        const Vector3f u = std::fabs(n.y) > 0.5f ? Vector3f(1, 0, 0) : Vector3f(0, 1, 0);
        const Vector3f w = Cross(n, u);
        // Taken before the face's corners are added, so it is the index of the first of them: 0,
        // 4, 8 and so on up to 20.
        const UInt16 base = UInt16(positions.size());
        for (int c = 0; c < 4; ++c)
        {
            // The corners run (-u, -w), (+u, -w), (+u, +w), (-u, +w). As u x w equals n, all six
            // faces wind the same way about their normals, which face culling depends on.
            const float su = (c == 0 || c == 3) ? -0.5f : 0.5f;
            const float sw = c < 2 ? -0.5f : 0.5f;
            positions.push_back(n * 0.5f + u * su + w * sw);
            normals.push_back(n);
        }
        // Two triangles share the diagonal from corner 0 to corner 2; the second face, with base
        // 4, gives 4, 5, 6, 4, 6, 7.
        for (UInt16 i : {0, 1, 2, 0, 2, 3})
            indices.push_back(UInt16(base + i));
    }
}

// Cube 0 lands at (-20, -16, 30) and cube 499, in column 24 and row 19, at (18.4, 14.4, 30). The
// row relies on i / kColumns being an integer division, done before the cast.
Vector3f CubePosition(int i)
{
    return Vector3f((float(i % kColumns) - kColumns * 0.5f) * 1.6f, (float(i / kColumns) - kRows * 0.5f) * 1.6f, 30.0f);
}

// Brings up the device and the engine's classes on the first call and remembers the outcome. A
// failed start is remembered too, so later calls return false without trying again.
bool StartDevice()
{
    static const bool started = [] {
        // The surface size and the API level are given to the host ahead of InitializeGfxDevice,
        // so that they are in place when the device starts.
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
}

// The initializer runs before main, so the hook is handed over well ahead of RegisterAllClasses in
// StartDevice. Nothing reads the constant; it exists for this side effect.
[[maybe_unused]] const bool kClassesAdded = [] {
    AddModuleClassRegistration(&RegisterBenchClasses);
    return true;
}();

// BM_EngineFrame stores the draw count of its latest frame here, and BM_BareGLES2 splits its cubes
// by it. The engine benchmark therefore has to run first.
int gEngineDrawCalls = 0;

// The share of the frame's pixels that are not the clear colour (both sides must draw the cubes).
double Coverage()
{
    std::vector<unsigned char> pixels(size_t(kWidth) * kHeight * 4);
    gGL.ReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    size_t covered = 0;
    // Pixel 0 stands for the clear colour, so no cube may cover that corner of the image. Alpha is
    // left out of the comparison. With 92,160 differing pixels out of 921,600 the result is 0.1.
    for (size_t i = 0; i < pixels.size(); i += 4)
        covered += pixels[i] != pixels[0] || pixels[i + 1] != pixels[1] || pixels[i + 2] != pixels[2];
    return double(covered) / double(kWidth * kHeight);
}
double gEngineCoverage = 0.0;
double gBareCoverage = 0.0;

// The benchmark library calls this function several times, for its repetitions and to settle the
// iteration count, so each call builds the whole scene before the timed loop and takes it down
// afterwards.
void BM_EngineFrame(benchmark::State& state)
{
    if (!StartDevice())
        return state.SkipWithError("no OpenGL ES 2.0 context");
    RenderManager* manager = static_cast<RenderManager*>(Object::CreateByClassID(ClassID(RenderManager)));
    // The manager is in its slot before the camera and the cubes are created, and leaves it only
    // after they are destroyed.
    SetManagerSlot(ManagerContext::kRenderManager, manager);
    manager->SetWindowRect(Rectf(0, 0, kWidth, kHeight));
    Shader* shader = static_cast<Shader*>(Object::CreateByClassID(ClassID(Shader)));
    shader->Reset();
    if (!shader->SetScript(LitShaderText()))
        return state.SkipWithError("the lit shader did not build");
    Material* material = Material::CreateMaterial(*shader, 0);
    Mesh* mesh = static_cast<Mesh*>(Object::CreateByClassID(ClassID(Mesh)));
    mesh->Reset();
    std::vector<Vector3f> positions, normals;
    std::vector<UInt16> indices16;
    CubeData(positions, normals, indices16);
    mesh->SetVertices(positions.data(), UInt32(positions.size()));
    mesh->SetNormals(normals.data(), UInt32(normals.size()));
    // SetIndices is given 32-bit indices, while CubeData makes the 16-bit ones that the floor
    // draws with, so they are widened here.
    std::vector<UInt32> indices(indices16.begin(), indices16.end());
    mesh->SetIndices(indices.data(), UInt32(indices.size()), 0, kPrimitiveTriangles);

    // Collects the camera and the cubes for the teardown. The mesh and the material are shared by
    // all cubes and are destroyed separately.
    std::vector<GameObject*> objects;
    GameObject* cameraObject = CreateGameObject("Camera", {"Transform", "Camera"});
    objects.push_back(cameraObject);
    Camera& camera = *cameraObject->QueryComponent<Camera>();
    // A single background colour is what lets Coverage tell cube pixels from empty ones.
    camera.SetClearFlags(kClearSolidColor);
    camera.SetFar(100.0f);
    for (int i = 0; i < kCubes; ++i)
    {
        GameObject* cube = CreateGameObject("Cube", {"Transform", "MeshFilter", "MeshRenderer"});
        objects.push_back(cube);
        cube->QueryComponent<Transform>()->SetPosition(CubePosition(i));
        // The squares add up to about 0.999, so this is very nearly a unit quaternion. The floor
        // repeats the same four numbers in its transforms; change them together.
        cube->QueryComponent<Transform>()->SetRotation(Quaternionf(0.2f, 0.3f, 0.1f, 0.927f));
        cube->QueryComponent<MeshFilter>()->SetSharedMesh(PPtr<Mesh>(mesh));
        MeshRenderer& renderer = *cube->QueryComponent<MeshRenderer>();
        renderer.SetMaterialCount(1);
        renderer.SetMaterial(PPtr<Material>(material), 0);
    }
    GfxDevice& device = GetGfxDevice();
    for (auto _ : state)
    {
        device.BeginFrame();
        // Clearing the counters each frame makes the draw count read below that of one frame, not
        // a running total.
        device.ResetFrameStats();
        manager->UpdateAllRenderers();
        manager->RenderCameras();
        gEngineDrawCalls = device.GetFrameStats().GetDrawStats().calls;
        // Finishing inside the timed loop counts the rendering itself in the frame, as the floor
        // does with its own Finish.
        device.FinishRendering();
        device.EndFrame();
    }
    gEngineCoverage = Coverage();
    // Users go before what they use: first the objects, then the mesh and material they refer to,
    // then the material's shader.
    for (GameObject* object : objects)
        DestroyGameObjectHierarchy(*object);
    DestroySingleObject(mesh);
    DestroySingleObject(material);
    DestroySingleObject(shader);
    SetManagerSlot(ManagerContext::kRenderManager, nullptr);
    DestroySingleObject(manager);
    device.InvalidateState();
}

// The null length array tells GL that the source ends at its terminating zero. The caller owns the
// returned shader and deletes it.
GLuint CompileBare(GLenum type, const char* source)
{
    GLuint shader = gGL.CreateShader(type);
    gGL.ShaderSource(shader, 1, &source, nullptr);
    gGL.CompileShader(shader);
    return shader;
}

// The floor: the engine's batches (as many draws per frame as it made) with the same program;
// each batch's cubes are transformed on the CPU into one streamed buffer and drawn at once.
void BM_BareGLES2(benchmark::State& state)
{
    if (!StartDevice())
        return state.SkipWithError("no OpenGL ES 2.0 context");
    // Without a count from the engine all cubes go into one batch. Its 500 * 24 = 12,000 vertices
    // still fit 16-bit indices.
    const int batches = gEngineDrawCalls > 0 ? gEngineDrawCalls : 1;
    // Rounds up so that no cube is left over: 3 draws give (500 + 2) / 3 = 167 cubes a batch,
    // drawn as 167, 167 and 166.
    const int perBatch = (kCubes + batches - 1) / batches;
    GLuint program = gGL.CreateProgram();
    GLuint vs = CompileBare(GL_VERTEX_SHADER, kVertexSource);
    GLuint fs = CompileBare(GL_FRAGMENT_SHADER, kFragmentSource);
    gGL.AttachShader(program, vs);
    gGL.AttachShader(program, fs);
    // Attribute locations take effect only at the next link, so they are bound before LinkProgram.
    // Slots 0 and 1 must match the VertexAttribPointer calls in the loop.
    gGL.BindAttribLocation(program, 0, "_glesVertex");
    gGL.BindAttribLocation(program, 1, "_glesNormal");
    gGL.LinkProgram(program);
    // Uniform calls write to the program in use, so it is made current before any value is set.
    gGL.UseProgram(program);
    const GLint mvp = gGL.GetUniformLocation(program, "glstate_matrix_mvp");
    const GLint world = gGL.GetUniformLocation(program, "_Object2World");
    const float lightDirection[4] = {0.3f, 0.8f, -0.5f, 0.0f};
    const float lightColor[4] = {0.5f, 0.5f, 0.5f, 1.0f};
    gGL.Uniform4fv(gGL.GetUniformLocation(program, "_WorldSpaceLightPos0"), 1, lightDirection);
    gGL.Uniform4fv(gGL.GetUniformLocation(program, "_LightColor0"), 1, lightColor);

    std::vector<Vector3f> positions, normals;
    std::vector<UInt16> cubeIndices;
    CubeData(positions, normals, cubeIndices);
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, float(kWidth) / float(kHeight), 0.3f, 100.0f);
    Matrix4x4f flip;
    // The cubes lie at z = +30, but a GL projection looks down -z. Negating z puts them at -30, in
    // front of a camera at the origin.
    flip.SetScale(Vector3f(1, 1, -1));
    const Matrix4x4f viewProjection = projection * flip;
    // The world matrix is the identity because positions and normals are already in world space
    // when they are uploaded.
    const Matrix4x4f identity = Matrix4x4f::identity;
    gGL.UniformMatrix4fv(mvp, 1, GL_FALSE, viewProjection.GetPtr());
    gGL.UniformMatrix4fv(world, 1, GL_FALSE, identity.GetPtr());
    // Built once outside the timing; the loop pays only for applying them to the vertices.
    std::vector<Matrix4x4f> transforms(kCubes);
    for (int i = 0; i < kCubes; ++i)
        transforms[i].SetTRS(CubePosition(i), Quaternionf(0.2f, 0.3f, 0.1f, 0.927f), Vector3f(1, 1, 1));
    // Room for a full batch at six floats a vertex, three for the position and three for the
    // normal: 50 cubes need 50 * 24 * 6 = 7,200 floats.
    std::vector<float> vertices(size_t(perBatch) * positions.size() * 6);
    std::vector<UInt16> indices;
    // Indices for a full batch, each cube shifted by its 24 vertices, so cube 2 starts 48, 49, 50.
    // They never change, and a shorter last batch simply draws the front part of them.
    for (int c = 0; c < perBatch; ++c)
        for (UInt16 i : cubeIndices)
            indices.push_back(UInt16(c * int(positions.size()) + i));
    GLuint buffers[2];
    gGL.GenBuffers(2, buffers);
    gGL.BindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    gGL.BufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(UInt16)), indices.data(), GL_STATIC_DRAW);
    gGL.EnableVertexAttribArray(0);
    gGL.EnableVertexAttribArray(1);
    gGL.Enable(GL_DEPTH_TEST);
    gGL.Enable(GL_CULL_FACE);
    for (auto _ : state)
    {
        gGL.ClearColor(0.2f, 0.3f, 0.5f, 1.0f);
        gGL.Clear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        for (int first = 0; first < kCubes; first += perBatch)
        {
            const int count = std::min(perBatch, kCubes - first);
            float* out = vertices.data();
            for (int c = 0; c < count; ++c)
            {
                const Matrix4x4f& m = transforms[first + c];
                for (size_t v = 0; v < positions.size(); ++v)
                {
                    // Positions take the translation and normals do not. The rotation matrix
                    // serves for the normals as it is because the scale is 1.
                    const Vector3f p = m.MultiplyPoint3(positions[v]);
                    const Vector3f n = m.MultiplyVector3(normals[v]);
                    *out++ = p.x, *out++ = p.y, *out++ = p.z, *out++ = n.x, *out++ = n.y, *out++ = n.z;
                }
            }
            // Respecifying the whole store for each batch lets the driver hand out fresh memory
            // instead of waiting for the previous draw. Only the floats written are sent, so a
            // short batch uploads less.
            gGL.BufferData(GL_ARRAY_BUFFER, GLsizeiptr((out - vertices.data()) * sizeof(float)), vertices.data(), GL_STREAM_DRAW);
            gGL.VertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 24, nullptr);
            // A vertex is 24 bytes, and the normal starts after the 12 bytes of position. With a
            // buffer bound, the pointer argument is an offset into it.
            gGL.VertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 24, reinterpret_cast<const void*>(12));
            gGL.DrawElements(GL_TRIANGLES, GLsizei(count * int(cubeIndices.size())), GL_UNSIGNED_SHORT, nullptr);
        }
        // Waits for the drawing to end; otherwise the loop could time little more than the queuing
        // of commands.
        gGL.Finish();
    }
    gBareCoverage = Coverage();
    gGL.DisableVertexAttribArray(0);
    gGL.DisableVertexAttribArray(1);
    gGL.BindBuffer(GL_ARRAY_BUFFER, 0);
    gGL.BindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    gGL.DeleteBuffers(2, buffers);
    gGL.DeleteProgram(program);
    gGL.DeleteShader(vs);
    gGL.DeleteShader(fs);
    // The raw GL calls changed the program, buffers, depth test and culling without the device
    // knowing, so its record of the current state must be dropped before the engine draws again.
    GetGfxDevice().InvalidateState();
}

// Benchmarks run in the order they are registered, which puts the engine's draw count in place for
// the floor. The added "min" statistic applies Fastest to the five repetitions.
BENCHMARK(BM_EngineFrame)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);
BENCHMARK(BM_BareGLES2)->Unit(benchmark::kMillisecond)->Repetitions(5)->DisplayAggregatesOnly(true)->ComputeStatistics("min", Fastest);
} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double bare = reporter.Time("BM_BareGLES2");
    const double engine = reporter.Time("BM_EngineFrame");
    if (bare > 0.0 && engine > 0.0)
        printf("500 lit cubes at %dx%d, %d draws, %.1f%% / %.1f%% of the pixels covered: engine / bare GLES2 time ratio: %.2f\n", kWidth,
               kHeight, gEngineDrawCalls, gEngineCoverage * 100.0, gBareCoverage * 100.0, engine / bare);
    // The device starts only when a benchmark asks for it, so a run that filters both out has
    // nothing to shut down.
    if (IsGfxDevice())
    {
        CleanupQuorsel();
        ShutdownHostGfxDevice();
    }
    benchmark::Shutdown();
    return 0;
}
