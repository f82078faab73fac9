/*
 * Decides whether a pass may run under the current quality options, and draws loaded shaders'
 * passes once per keyword variant ahead of use. The warm-up fills one dummy triangle, replaces the
 * view and projection matrices, then walks shaders, subshaders and passes, setting the global
 * keywords before each variant's pass is applied. Matrices and keywords are shared device or
 * global state, so both are saved and put back.
 */
#include "Runtime/Camera/ShaderWarmup.h"

#include "Runtime/Camera/RenderQuality.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Program.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <chrono>
#include <cstring>
#include <set>
#include <vector>

unsigned GetSoftVegetationOption()
{
    return GetRenderQuality().softVegetation ? 1u : 0u;
}

bool ShouldRenderPass(int passIndex, Material& material)
{
    // A material without a usable shader, or a pass index outside the active subshader, answers
    // true: only a known, unmet requirement rejects a pass.
    Shader* shader = material.GetShader();
    const Quorsel::IntShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    if (parsed == nullptr || parsed->GetSubShaders().empty())
        return true;
    const Quorsel::SubShader& sub = parsed->GetActiveSubShader();
    if (passIndex < 0 || passIndex >= sub.GetPassCount())
        return true;
    const unsigned required = sub.GetPass(passIndex)->RequiresSoftVegetation() ? 1u : 0u;
    // Keeps the required bits that are not available. Required 1 with option 0 leaves 1, so the
    // pass is refused; with option 1 it leaves 0 and the pass is drawn.
    return (required & ~GetSoftVegetationOption() & 0xFFFFu) == 0;
}

namespace
{
const UInt32 kWarmupChannels = 0x3F; // channels 0-5
// That is 60 bytes a vertex; it must follow any change to kWarmupChannels, since the clear in
// WarmupAllShaders relies on it.
const int kWarmupVertexBytes = 180;   // 3 vertices of every channel

// Holds copies of the device matrices and restores them when it leaves scope, so it has to be made
// before the warm-up sets its own.
struct MatrixSaver
{
    MatrixSaver()
    {
        GfxDevice& device = GetGfxDevice();
        world = Matrix4x4f(device.GetWorldMatrix());
        view = Matrix4x4f(device.GetViewMatrix());
        projection = Matrix4x4f(device.GetProjectionMatrix());
    }
    ~MatrixSaver()
    {
        GfxDevice& device = GetGfxDevice();
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(view);
        device.SetWorldMatrix(world);
    }
    Matrix4x4f world, view, projection;
};

// Draws the released chunk with the pass's channels; the chunk stays drawable.
void DrawWarmupChunk(const ChannelAssigns* channels)
{
    // The channels come from ApplyPass; null means there is nothing to draw with.
    if (channels != nullptr)
        GetGfxDevice().GetDynamicVBO().DrawChunk(*channels);
}
} // namespace

void WarmupAllShaders()
{
    const auto start = std::chrono::steady_clock::now();
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    if (!vbo.AcquireChunk(kWarmupChannels, 3, 0, kDrawTriangleStrip, &vertices, &indices) || vertices == nullptr)
        return;
    // All three vertices become identical, so the triangle has no area and covers no pixels, while
    // the draw still reaches the device.
    std::memset(vertices, 0, kWarmupVertexBytes);
    vbo.ReleaseChunk(3, 0);

    MatrixSaver saver;
    Matrix4x4f ortho;
    ortho.SetOrtho(0.0f, 1.0f, 0.0f, 1.0f, -1.0f, 100.0f);
    device.SetProjectionMatrix(ortho);
    device.SetViewMatrix(Matrix4x4f::identity);

    // Ids are kept instead of pointers: each shader is looked up again right before use, and an id
    // that no longer resolves to a shader is skipped.
    std::vector<SInt32> shaderIDs;
    {
        std::vector<Object*> objects;
        Object::FindAllDerivedObjects(ClassID(Shader), &objects, false);
        for (Object* object : objects)
            shaderIDs.push_back(object->GetInstanceID());
    }
    // Both sets span all shaders, so a pass or program shared between them is handled once.
    std::set<const Quorsel::Pass*> passesSeen;
    std::set<const Quorsel::Program*> programsSeen;
    int shaders = 0;
    int combinations = 0;
    for (SInt32 id : shaderIDs)
    {
        Shader* shader = dynamic_cast<Shader*>(Object::IDToPointer(id));
        Quorsel::IntShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
        if (parsed == nullptr)
            continue;
        const ShaderKeywordSet savedKeywords = gShaderKeywords;
        const Quorsel::PropertySheet* props = parsed->GetDefaultProperties();
        int count = 0;
        for (Quorsel::SubShader* sub : parsed->GetSubShaders())
        {
            for (int p = 0; p < sub->GetPassCount(); ++p)
            {
                Quorsel::Pass* pass = sub->GetPass(p);
                if (pass->GetKind() != Quorsel::Pass::kPassNormal || !passesSeen.insert(pass).second)
                    continue;
                Quorsel::Program* vertexProgram = pass->GetState().GetProgram(kShaderVertex);
                Quorsel::Program* fragmentProgram = pass->GetState().GetProgram(kShaderFragment);
                Quorsel::Program* program = fragmentProgram;
                // Variants are walked on one program only, the one with more of them; a tie goes
                // to the fragment program. With 12 vertex and 8 fragment variants the vertex
                // program's 12 keyword sets are drawn.
                if (vertexProgram != nullptr &&
                    (fragmentProgram == nullptr || vertexProgram->GetVariantCount() > fragmentProgram->GetVariantCount()))
                    program = vertexProgram;
                // A pass without programs has no keyword variants and counts as one combination.
                if (program == nullptr)
                {
                    DrawWarmupChunk(pass->ApplyPass(props));
                    count += 1;
                    continue;
                }
                if (!programsSeen.insert(program).second)
                    continue;
                for (int v = 0; v < program->GetVariantCount(); ++v)
                {
                    gShaderKeywords = program->GetVariantKeywords(v);
                    DrawWarmupChunk(pass->ApplyPass(props));
                }
                count += program->GetVariantCount();
            }
        }
        // Undone per shader, so the next one starts from the caller's keywords and not from the
        // last variant's.
        gShaderKeywords = savedKeywords;
        shaders += 1;
        combinations += count;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    LogString(Format("Shader warmup: %i shaders %i combinations %.3fs\n", shaders, combinations, seconds));
}
