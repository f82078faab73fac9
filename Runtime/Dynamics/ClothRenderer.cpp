/*
 * Draws the InteractiveCloth of the same game object from a dynamic vertex buffer. The cloth's
 * vertex count word serves as the signal for new data: while it is not 0, Render first lets
 * UpdateFromCloth bring the render data and bounds up to date, which clears the word, and then
 * refills the buffer. FillVertexBuffer writes just the channels that the shader asks for and the
 * cloth has. The renderer can also pause the simulation while it is out of view.
 */
#include "Runtime/Dynamics/ClothRenderer.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/InteractiveCloth.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Bytes each channel takes in the buffer: position, normal, colour, uv, uv2, tangent.
constexpr UInt8 kChannelSizes[6] = {12, 12, 4, 8, 8, 16};
// Fills in for vertices without a colour of their own.
const ColorRGBA32 kOpaqueWhite(255, 255, 255, 255);
} // namespace

ClothRenderer::ClothRenderer(MemLabelIdentifier label, ObjectCreationMode mode) : Renderer(kRendererCloth, label, mode) {}

ClothRenderer::~ClothRenderer()
{
    if (m_VBO != nullptr && IsGfxDevice())
        GetGfxDevice().DeleteVBO(m_VBO);
    m_VBO = nullptr;
}

template<class TransferFunction>
void ClothRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_PauseWhenNotVisible, "m_PauseWhenNotVisible");
}

IMPLEMENT_CLASS(ClothRenderer)
IMPLEMENT_OBJECT_SERIALIZE(ClothRenderer)

void ClothRenderer::Reset()
{
    Super::Reset();
    m_PauseWhenNotVisible = true;
}

// Looked up on each call instead of being stored, so a cloth added or removed later is noticed.
// The result is null without a game object or cloth, and callers have to test it.
InteractiveCloth* ClothRenderer::FindCloth() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject ? gameObject->QueryComponent<InteractiveCloth>() : nullptr;
}

void ClothRenderer::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    // Loading can complete more than once, so an existing buffer is kept.
    if (m_VBO == nullptr && IsGfxDevice())
    {
        m_VBO = GetGfxDevice().CreateVBO();
        m_VBO->SetVertexStreamMode(0, kStreamModeDynamic);
        m_VBO->SetIndicesDynamic(true);
    }
    // With no channels on record, the next draw that requests any of them refills the buffer.
    m_BufferChannels = 0;
    m_MissingChannels = 0;
}

void ClothRenderer::BecameInvisible()
{
    Super::BecameInvisible();
    InteractiveCloth* cloth = FindCloth();
    if (m_PauseWhenNotVisible && cloth != nullptr)
    {
        // Remembers that this renderer added a pause request. BecameVisible goes by this mark and
        // not by the setting, so the request is taken back even if m_PauseWhenNotVisible was
        // switched off in between.
        m_PausedWhileInvisible = true;
        cloth->AdjustPauseCount(true);
    }
}

void ClothRenderer::BecameVisible()
{
    Super::BecameVisible();
    if (!m_PausedWhileInvisible)
        return;
    m_PausedWhileInvisible = false;
    if (InteractiveCloth* cloth = FindCloth())
        cloth->AdjustPauseCount(false);
}

void ClothRenderer::UpdateBounds()
{
    InteractiveCloth* cloth = FindCloth();
    // The vertex array can be longer than the count because of its room for tears; those unused
    // slots must not enter the bounds.
    const UInt32 n = cloth ? std::min<UInt32>(cloth->GetSimulationVertexCount(), UInt32(cloth->GetCurrentVertices().size())) : 0;
    if (n == 0)
        m_Bounds = AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    else
    {
        const std::vector<Vector3f>& vertices = cloth->GetCurrentVertices();
        // Starts as a point at the first vertex, so the origin is not drawn in: x values 5 and 7
        // give 5 to 7, not 0 to 7.
        m_Bounds = AABB(vertices[0], Vector3f(0, 0, 0));
        for (UInt32 i = 1; i < n; ++i)
            m_Bounds.Encapsulate(vertices[i]);
    }
    BoundsChanged();
    m_ClothBoundsDirty = false;
}

void ClothRenderer::UpdateFromCloth()
{
    if (InteractiveCloth* cloth = FindCloth())
    {
        // UpdateRenderData reads the count word to find torn vertices, so it may be cleared only
        // afterwards. It then stays 0 until new vertices are reported.
        cloth->UpdateRenderData();
        cloth->SetVertexCountWord(0);
    }
    UpdateBounds();
}

void ClothRenderer::UpdateTransformInfo()
{
    // The vertices are treated as world-space positions, so the object's own transform must not be
    // applied again when drawing. It is used only to bring the bounds into local space.
    m_TransformInfo.worldMatrix = Matrix4x4f::identity;
    m_TransformInfo.invScale = 1.0f;
    m_TransformInfo.transformType = 0;
    // The bounds are stored below, so a pending update has to run first; UpdateBounds clears the
    // mark.
    if (m_ClothBoundsDirty)
        UpdateFromCloth();
    m_TransformInfo.worldAABB = m_Bounds;
    Matrix4x4f worldToLocal = Matrix4x4f::identity;
    if (GameObject* gameObject = GetGameObject())
        if (Transform* transform = static_cast<Transform*>(gameObject->GetTransformComponent()))
            transform->GetWorldToLocalMatrixNoScale(worldToLocal);
    TransformAABBByMatrix(m_Bounds, worldToLocal, m_TransformInfo.localAABB);
}

void ClothRenderer::FillVertexBuffer(UInt32 requested)
{
    InteractiveCloth* cloth = FindCloth();
    if (cloth == nullptr || m_VBO == nullptr)
        return;
    const size_t n = cloth->GetCurrentVertices().size();
    std::vector<ColorRGBA32>& colours = cloth->GetColors();
    // Colours already present are kept and the rest become white. This is why the colour channel
    // counts as available without a size test.
    if (colours.size() != n)
        colours.resize(n, kOpaqueWhite);
    UInt32 available = (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelColor);
    if (cloth->GetUV().size() == n)
        available |= 1u << kShaderChannelTexCoord0;
    if (cloth->GetUV2().size() == n)
        available |= 1u << kShaderChannelTexCoord1;
    if (cloth->GetTangents().size() == n)
        available |= 1u << kShaderChannelTangent;
    m_MissingChannels = requested & ~available;
    const UInt32 write = requested & available;

    VertexUploadData layout;
    UInt32 offset = 0;
    // Channels are packed in ascending order without gaps. Position, normal and the first uv set
    // give offsets 0, 12 and 24 and a stride of 32. All six together take 60 bytes, which fits the
    // 8-bit offset and stride.
    for (int channel = 0; channel < 6; ++channel)
    {
        if (!(write & (1u << channel)))
            continue;
        layout.channels[channel].stream = 0;
        layout.channels[channel].offset = UInt8(offset);
        layout.channels[channel].format = UInt8(GetDefaultChannelFormat(channel));
        layout.channels[channel].dimension = UInt8(GetDefaultChannelDimension(channel));
        offset += kChannelSizes[channel];
    }
    // Only vertices in use are uploaded, not the spare slots.
    const UInt32 vertexCount = std::min<UInt32>(cloth->GetRenderVertexCount(), UInt32(n));
    layout.streams[0].channelMask = write;
    layout.streams[0].offset = 0;
    layout.streams[0].stride = UInt8(offset);
    layout.vertexCount = vertexCount;
    layout.bufferSize = offset * vertexCount;
    m_VBO->SetVertexStreamMode(0, kStreamModeWritePersist);
    m_VBO->SetVertexData(layout);
    VertexStreamData mapped;
    // A failed mapping keeps the old channels: the next draw tries again.
    if (!m_VBO->MapVertexStream(mapped, 0))
        return;
    UInt8* out = mapped.buffer;
    auto put = [&out](const void* value, size_t size) {
        std::memcpy(out, value, size);
        out += size;
    };
    // The order of these copies has to match the offsets set above, as each one moves the write
    // position by its channel's size.
    for (UInt32 i = 0; i < vertexCount; ++i)
    {
        if (write & (1u << kShaderChannelVertex))
            put(&cloth->GetCurrentVertices()[i], 12);
        if (write & (1u << kShaderChannelNormal))
            put(&cloth->GetCurrentNormals()[i], 12);
        if (write & (1u << kShaderChannelColor))
            put(&colours[i], 4);
        if (write & (1u << kShaderChannelTexCoord0))
            put(&cloth->GetUV()[i], 8);
        if (write & (1u << kShaderChannelTexCoord1))
            put(&cloth->GetUV2()[i], 8);
        if (write & (1u << kShaderChannelTangent))
            put(&cloth->GetTangents()[i], 16);
    }
    m_VBO->UnmapVertexStream(0);
    m_BufferChannels = write;
    IndexUploadData indices;
    indices.indices = cloth->GetCurrentIndices().data();
    // Limited to the array's size so that the upload cannot read past its end.
    indices.count = std::min<UInt32>(cloth->GetRenderIndexCount(), UInt32(cloth->GetCurrentIndices().size()));
    indices.primitiveMask = 1u << kPrimitiveTriangles;
    m_VBO->SetIndexData(indices);
}

void ClothRenderer::Render(int, const ChannelAssigns& channels)
{
    InteractiveCloth* cloth = FindCloth();
    // Both counts are 0 after the cloth has released its simulation. A nonzero word alone is
    // enough to go on, as UpdateFromCloth still has to take that data in.
    if (cloth == nullptr || m_VBO == nullptr || (cloth->GetSimulationVertexCount() == 0 && cloth->GetVertexCountWord() == 0))
        return;
    const UInt32 requested = channels.GetSourceMap();
    // Refills when the shader wants a channel the buffer lacks, when the cloth has new vertices,
    // or when the device lost the buffer contents. Otherwise the last upload is drawn again.
    if ((requested & ~m_BufferChannels) != 0 || cloth->GetVertexCountWord() != 0 || m_VBO->IsVertexBufferLost())
    {
        // Has to precede the fill, which reads the arrays this call updates; the other way round,
        // the old shape would be uploaded.
        if (cloth->GetVertexCountWord() != 0)
            UpdateFromCloth();
        FillVertexBuffer(requested);
    }
    if (MaterialPropertyBlock* block = GetPropertyBlock())
        GetGfxDevice().SetMaterialProperties(*block);
    m_VBO->DrawIndexed(channels, 0, cloth->GetIndexCursor(), kPrimitiveTriangles, 0, cloth->GetRenderVertexCount());
}
