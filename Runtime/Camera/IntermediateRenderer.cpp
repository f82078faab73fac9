/*
 * Creates, draws and disposes of renderers that live for a single frame, using a pool of equally
 * sized blocks instead of the general heap. Create builds the object with its transform data
 * already complete, AddIntermediateRenderer queues it in a camera's or the scene's list, and
 * ClearIntermediateRenderers destroys what was queued. A queued renderer belongs to its list from
 * then on.
 */
#include "Runtime/Camera/IntermediateRenderer.h"

#include "Runtime/Camera/RendererScene.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Utilities/MemoryPool.h"
#include "Runtime/Utilities/StartupShutdownPair.h"

#include <memory>
#include <new>

namespace
{
const int kPoolBubbleSize = 65536;
std::unique_ptr<MemoryPool> gPool;

// Made on first use, so Create works whether or not StaticInitialize ran before.
MemoryPool& GetPool()
{
    if (!gPool)
        gPool = std::make_unique<MemoryPool>("IntermediateRenderer", static_cast<int>(sizeof(IntermediateRenderer)),
                                             kPoolBubbleSize, 0);
    return *gPool;
}
} // namespace

void IntermediateRenderer::StaticInitialize()
{
    GetPool();
}

void IntermediateRenderer::StaticDestroy()
{
    gPool.reset();
}

namespace
{
// The pool goes with the runtime's shut-down, while the memory manager its bubbles came from is
// still there (a one-frame renderer a script or a terrain queued last is never destroyed).
struct RegisterIntermediateRendererPool
{
    RegisterIntermediateRendererPool() { RegisterStartupShutdownPair(nullptr, &IntermediateRenderer::StaticDestroy); }
} gRegisterIntermediateRendererPool;
} // namespace

IntermediateRenderer::IntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh, const AABB& localBounds,
                                           PPtr<Material> material, int layer, bool castShadows, bool receiveShadows,
                                           int submeshIndex)
    : BaseRenderer(kRendererIntermediate), m_MeshNode(this), m_Material(material), m_Mesh(mesh),
      m_Layer(layer >= 0 && layer < kNumLayers ? layer : 0)
{
    m_CastShadows = castShadows;
    m_ReceiveShadows = receiveShadows;
    m_SubmeshIndex = 0;
    if (mesh != nullptr)
    {
        // Registers with the mesh so that its deletion reaches OnMeshDeleted, which clears m_Mesh
        // before Render could use it.
        mesh->AddIntermediateUser(m_MeshNode);
        if (submeshIndex >= 0 && static_cast<UInt32>(submeshIndex) < mesh->GetSubMeshCount())
            m_SubmeshIndex = submeshIndex;
    }

    m_TransformInfo.worldMatrix = matrix;
    float scale = 1.0f;
    m_TransformInfo.transformType = ClassifyMatrixScale(matrix, 1.0e-5f, &scale);
    m_TransformInfo.invScale = 1.0f / scale;
    m_TransformInfo.localAABB = localBounds;
    TransformAABBByMatrix(localBounds, matrix, m_TransformInfo.worldAABB);

    m_Node.renderer = this;
    m_Node.layer = m_Layer;
    m_Node.isIntermediate = 1;
    RendererBecameVisible();
    // Everything was computed above and UpdateTransformInfo does nothing for this class, so
    // nothing is left to refresh.
    m_TransformDirty = false;
    m_BoundsDirty = false;
}

IntermediateRenderer::~IntermediateRenderer()
{
    delete m_CustomProperties;
}

void IntermediateRenderer::SetPropertyBlock(const MaterialPropertyBlock& block)
{
    // A second call assigns into the existing copy instead of allocating again; the destructor
    // frees it.
    if (m_CustomProperties == nullptr)
        m_CustomProperties = new MaterialPropertyBlock(block);
    else
        *m_CustomProperties = block;
}

IntermediateRenderer* IntermediateRenderer::Create(const Matrix4x4f& matrix, Mesh* mesh, const AABB& localBounds,
                                                   PPtr<Material> material, int layer, bool castShadows,
                                                   bool receiveShadows, int submeshIndex)
{
    void* block = GetPool().Allocate();
    // Built in place inside a pool block, so it has to end in Destroy; a plain delete would hand
    // pool memory to the heap.
    return new (block) IntermediateRenderer(matrix, mesh, localBounds, material, layer, castShadows, receiveShadows,
                                            submeshIndex);
}

void IntermediateRenderer::Destroy(IntermediateRenderer* renderer)
{
    if (renderer == nullptr)
        return;
    // The destructor runs explicitly, because Deallocate only takes the memory back.
    renderer->~IntermediateRenderer();
    GetPool().Deallocate(renderer);
}

// The subset index is ignored: there is one material, and the submesh was fixed at construction.
void IntermediateRenderer::Render(int, const ChannelAssigns& channels)
{
    if (m_Mesh == nullptr)
        return;
    if (m_CustomProperties != nullptr)
        GetGfxDevice().SetMaterialProperties(*m_CustomProperties);
    DrawMeshSubset(channels, *m_Mesh, m_SubmeshIndex);
}

void AddIntermediateRenderer(IntermediateRenderer* renderer, std::vector<IntermediateRenderer*>* cameraList)
{
    std::vector<IntermediateRenderer*>& list = cameraList != nullptr ? *cameraList : GetRendererScene().GetIntermediateRenderers();
    list.push_back(renderer);
}

// With five entries and firstIndex 3, entries 3 and 4 are destroyed and the first three stay
// queued.
void ClearIntermediateRenderers(std::vector<IntermediateRenderer*>& list, size_t firstIndex)
{
    for (size_t i = firstIndex; i < list.size(); ++i)
        IntermediateRenderer::Destroy(list[i]);
    // Guards against growing: resizing to a larger firstIndex would append null pointers.
    if (firstIndex < list.size())
        list.resize(firstIndex);
}
