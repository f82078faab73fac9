/*
 * Holds a mesh's vertex, index, skin and blend-shape data, keeps the derived data in step with it,
 * and supplies it to the graphics device. Setters wait on the device fence before they change
 * data, resize the vertex layout where needed, and finish through SetChannelsDirty, which flags
 * the next upload, invalidates collision data and bone bounds, and tells the object users.
 * GetSharedVBO acts on those flags when a draw asks for the buffer. Reading runs Transfer, then
 * EndRead, which clears a mesh whose parts contradict one another; CompleteLoad then converts the
 * layout, uploads, and may free the CPU copies.
 */
#include "Runtime/Filters/Mesh/Mesh.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Filters/Mesh/CompressedMesh.h"
#include "Runtime/Filters/Mesh/MeshSkinning.h"
#include "Runtime/Filters/Mesh/MeshStriper.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/SerializedCopy.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace
{
const UInt32 kPositionBit = 1u << kShaderChannelVertex;
const UInt32 kNormalBit = 1u << kShaderChannelNormal;
const UInt32 kColorBit = 1u << kShaderChannelColor;

// The channel's elements when it is held in its table-0 format (the form the typed accessors read
// and write); a null iterator otherwise.
template<class T>
StrideIterator<T> Table0Channel(const VertexData& data, int channel)
{
    // Callers must test the iterator's pointer: a channel stored as half floats or bytes, or
    // absent, gives null here, and reading it as T would misread its memory.
    const ChannelInfo& info = data.GetChannel(channel);
    const VertexChannelsLayout::Channel& expected = GetVertexFormatTable(0).channels[channel];
    if (data.GetDataPtr() == nullptr || !data.HasChannel(channel) || info.format != expected.format || info.dimension != expected.dimension)
        return StrideIterator<T>();
    return data.MakeStrideIterator<T>(channel);
}

// Copies one element per vertex, so the destination must have room for GetVertexCount() elements.
// Nothing is written when the result is false.
template<class T>
bool CopyChannelOut(const VertexData& data, int channel, T* dest)
{
    StrideIterator<T> source = Table0Channel<T>(data, channel);
    if (source.GetPointer() == nullptr || dest == nullptr)
        return false;
    for (UInt32 v = 0; v < data.GetVertexCount(); ++v, ++source)
        dest[v] = *source;
    return true;
}

UInt8 FloatToColorByte(float value)
{
    // NaN fails the comparison and counts as 0.
    if (!(value > 0.0f))
        value = 0.0f;
    // Adding a half before the cast rounds to the nearest byte: 0.5 becomes 127.5 + 0.5 = 128.
    // Values above 1 are caught first, as they would not fit a byte.
    return value > 1.0f ? 255 : UInt8(value * 255.0f + 0.5f);
}

// The vertex-colour swizzle capability (both OpenGL ES devices leave it false).
bool DeviceWantsSwizzledColors()
{
    return gGraphicsCaps.meshFlagB;
}

AABB BoxOf(const MinMaxAABB& box)
{
    // A box that never took in a point is not valid, and converting its limits would give a
    // meaningless centre and extent. The default box stands for it.
    return box.IsValid() ? AABB(box) : AABB();
}
} // namespace

// ---- Serialized records ----

template<class TransferFunction>
void SubMesh::Transfer(TransferFunction& transfer)
{
    // Fields are matched by name and order with stored data, so they must stay as they are unless
    // the version is raised with them.
    transfer.SetVersion(2);
    transfer.Transfer(firstByte, "firstByte");
    transfer.Transfer(indexCount, "indexCount");
    transfer.Transfer(topology, "topology");
    transfer.Transfer(firstVertex, "firstVertex");
    transfer.Transfer(vertexCount, "vertexCount");
    transfer.Transfer(localAABB, "localAABB");
}

template<class TransferFunction>
void MeshBlendShape::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(name, "name");
    transfer.Transfer(firstVertex, "firstVertex");
    transfer.Transfer(vertexCount, "vertexCount");
    transfer.Transfer(aabbMinDelta, "aabbMinDelta", 0x200000);
    transfer.Transfer(aabbMaxDelta, "aabbMaxDelta", 0x200000);
    transfer.Transfer(hasNormals, "hasNormals");
    transfer.Transfer(hasTangents, "hasTangents");
}

template<class TransferFunction>
void MeshBlendShapeVertex::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(vertex, "vertex", 0x200000);
    transfer.Transfer(normal, "normal", 0x200000);
    transfer.Transfer(tangent, "tangent", 0x200000);
    transfer.Transfer(index, "index");
}

template<class TransferFunction>
void BoneInfluence::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(weight[0], "weight[0]");
    transfer.Transfer(weight[1], "weight[1]");
    transfer.Transfer(weight[2], "weight[2]");
    transfer.Transfer(weight[3], "weight[3]");
    transfer.Transfer(boneIndex[0], "boneIndex[0]");
    transfer.Transfer(boneIndex[1], "boneIndex[1]");
    transfer.Transfer(boneIndex[2], "boneIndex[2]");
    transfer.Transfer(boneIndex[3], "boneIndex[3]");
}

// ---- Construction and lifetime ----

Mesh::Mesh(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode), m_SubMeshes(1)
{
}

// The users are told and the device buffer given back while the members are still alive; only then
// are the lists unlinked.
Mesh::~Mesh()
{
    ReleaseEngineResources();
    m_IntermediateUsers.Clear();
    m_ObjectUsers.Clear();
}

// Gives up what the mesh holds outside its own arrays. The fence comes first, since the device may
// still be reading the data, and the users hear of it before the collision meshes and the buffer
// go. The CPU arrays stay, so a later draw can build everything again.
bool Mesh::ReleaseEngineResources()
{
    WaitOnDeviceFence();
    NotifyObjectUsers(kOnDidModifyMeshDelete);
    ListNode<IntermediateMeshUser>* node = m_IntermediateUsers.Begin();
    while (node != m_IntermediateUsers.End())
    {
        // The next node is read before this one is unlinked, and the node is out of the list
        // before OnMeshDeleted runs, so the user finds itself already detached.
        ListNode<IntermediateMeshUser>* next = node->GetNext();
        node->RemoveFromList();
        if (node->GetData() != nullptr)
            node->GetData()->OnMeshDeleted();
        node = next;
    }
    m_CollisionMesh.Cleanup();
    if (m_VBO != nullptr)
    {
        // During shutdown the device may be gone before the mesh. Then there is nothing to hand
        // the buffer to and only the pointer is dropped.
        if (IsGfxDevice())
            GetGfxDevice().DeleteVBO(m_VBO);
        m_VBO = nullptr;
    }
    // A later draw builds a new buffer from everything.
    m_ChannelsInVBO = 0;
    m_VerticesDirty = true;
    m_IndicesDirty = true;
    return true;
}

// Runs before CompleteLoad, while no other thread sees the mesh. The cooked result waits in
// m_CollisionMesh until CompleteLoad passes on its mode.
void Mesh::PrepareOnLoadingThread()
{
    m_CollisionMesh.PrecookOnLoadingThread(*this);
}

// The step between reading and use. The layout must be converted before the upload, since the
// buffer is described from the channels and streams the mesh has then, and CPU copies may be
// dropped only after the upload has succeeded.
void Mesh::CompleteLoad(int mode)
{
    ClearSkinCaches();
    m_CollisionMesh.CompleteLoad(mode);
    // Data read in another layout or format than the mesh now wants is converted here.
    ResizeVertices(GetVertexCount(), GetAvailableChannels());
    SwizzleColorsIfNeeded();
    if (!m_Skin.empty())
        return; // the skinned mesh renderer uploads meshes with bone influences
    const bool dropsVertices = !m_IsReadable && !m_KeepVertices;
    // Data that is going away gets its white colour channel now, so no later draw needs to add one.
    UploadToDevice(GetAvailableChannels() | (dropsVertices ? kColorBit : 0));
    // A readable mesh keeps its arrays for later access. Without a buffer, as when there is no
    // device or no index, the arrays are the only copy.
    if (m_IsReadable || m_VBO == nullptr)
        return;
    // If the buffer reports that it draws from client memory, freeing the vertices would take away
    // the data it draws from. The index test below follows the same rule.
    if (!m_KeepVertices && !m_VBO->UsesClientVertexData())
        m_VertexData.Deallocate();
    // Quads are converted from the mesh's own indices at every draw: those stay.
    IndexUploadData indices;
    GetIndexBufferData(indices);
    const bool drawsQuads = (indices.primitiveMask & (1u << kPrimitiveQuads)) != 0;
    // Swapping with an empty temporary gives the memory back; clear() would keep the capacity
    // allocated.
    if (!m_KeepIndices && !drawsQuads && !m_VBO->UsesClientIndexData())
        std::vector<UInt8>().swap(m_IndexBuffer);
}

// ---- Transfer ----

template<class TransferFunction>
void Mesh::Transfer(TransferFunction& transfer)
{
    // One function for reading, writing, remapping and type trees, so the field order here is the
    // stored order. The sub-meshes and m_MeshCompression must come before the geometry: the level
    // selects the branch below, and DecompressMesh checks its index count against the sub-meshes.
    Super::Transfer(transfer);
    transfer.SetVersion(8);
    // The colour order of both OpenGL ES devices is the stored one: nothing to convert around the
    // fields.
    transfer.Transfer(m_SubMeshes, "m_SubMeshes");
    transfer.Transfer(m_Shapes, "m_Shapes");
    transfer.Align();
    transfer.Transfer(m_ShapeVertices, "m_ShapeVertices");
    transfer.Transfer(m_MeshCompression, "m_MeshCompression");
    transfer.Transfer(m_StreamCompression, "m_StreamCompression");
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Transfer(m_KeepVertices, "m_KeepVertices");
    transfer.Transfer(m_KeepIndices, "m_KeepIndices");
    transfer.Align();
    if (m_MeshCompression == 0)
    {
        transfer.Transfer(m_IndexBuffer, "m_IndexBuffer");
        transfer.Align();
        transfer.Transfer(m_Skin, "m_Skin");
        transfer.Transfer(m_BindPose, "m_BindPose");
        transfer.Transfer(m_VertexData, "m_VertexData");
    }
    else
    {
        // The data travels in the compressed form; the plain fields are empty.
        std::vector<UInt8> indices;
        // The plain fields are transferred through empty locals, which keeps the field sequence
        // the same in both forms and leaves the mesh's own arrays untouched while it is written.
        // Bind poses are not compressed and go through the real member.
        std::vector<BoneInfluence> skin;
        VertexData vertices;
        transfer.Transfer(indices, "m_IndexBuffer");
        transfer.Align();
        transfer.Transfer(skin, "m_Skin");
        transfer.Transfer(m_BindPose, "m_BindPose");
        transfer.Transfer(vertices, "m_VertexData");
    }
    transfer.Align();
    // The compressed record is transferred at level 0 too, where it is empty. Only a writer fills
    // it and only a reader decodes it; the other transfers just pass over its fields.
    CompressedMesh compressed;
    if constexpr (std::is_same_v<TransferFunction, StreamWriter>)
    {
        if (m_MeshCompression != 0)
            CompressMesh(compressed, *this, m_MeshCompression);
    }
    transfer.Transfer(compressed, "m_CompressedMesh");
    bool decoded = true;
    // The failure is only remembered here, so that the remaining fields are still read and the
    // stream position stays right for what follows.
    if constexpr (std::is_same_v<TransferFunction, StreamReader>)
    {
        if (m_MeshCompression != 0)
            decoded = DecompressMesh(compressed, *this);
    }
    transfer.Transfer(m_LocalAABB, "m_LocalAABB");
    transfer.Transfer(m_MeshUsageFlags, "m_MeshUsageFlags");
    // Comes after the last field, since EndRead may clear the mesh and a later field would then be
    // read into the cleared one.
    if constexpr (std::is_same_v<TransferFunction, StreamReader>)
        EndRead(decoded);
}

void Mesh::EndRead(bool decoded)
{
    if (!decoded)
    {
        // The decoder left the mesh unchanged, so its sub-meshes describe indices that were not
        // filled in. Clearing brings both back in step.
        ErrorString(Format("The mesh '%s' was read with compressed data whose arrays do not fit together; it is cleared", GetName()));
        Clear(false);
        // Clear empties the list of shapes but not their vertices, which would otherwise stay
        // behind without an owner.
        m_ShapeVertices.clear();
        return;
    }
    ValidateLoadedData();
}

// Checks what the rest of the class relies on without checking again: contiguous sub-meshes that
// fill the index buffer exactly, indices below the vertex count, one bone influence per vertex,
// and blend shapes within their arrays. The first fault found is the one reported, hence the null
// tests before each later check.
void Mesh::ValidateLoadedData()
{
    const char* fault = nullptr;
    const UInt64 bufferBytes = m_IndexBuffer.size();
    const UInt32 vertexCount = GetVertexCount();
    if (m_SubMeshes.empty() && bufferBytes != 0)
        fault = "indices but no sub-mesh";
    UInt64 expected = 0;
    for (const SubMesh& subMesh : m_SubMeshes)
    {
        if (fault != nullptr)
            break;
        // Summed in 64 bits, so a large stored count cannot wrap round and pass. With two
        // sub-meshes of 6 and 3 indices, the first spans bytes 0 to 12, the second must start at
        // 12, and the buffer must be 18 bytes long.
        const UInt64 end = UInt64(subMesh.firstByte) + UInt64(subMesh.indexCount) * 2;
        if ((subMesh.firstByte & 1) != 0)
            fault = "a sub-mesh starting at an odd byte";
        else if (subMesh.firstByte != expected)
            fault = "sub-meshes that are not contiguous";
        else if (end > bufferBytes)
            fault = "a sub-mesh beyond the index buffer";
        expected = end;
    }
    if (fault == nullptr && expected != bufferBytes)
        fault = "an index buffer longer than its sub-meshes";
    if (fault == nullptr)
    {
        for (size_t i = 0; i + 1 < m_IndexBuffer.size(); i += 2)
        {
            // Read by memcpy because the buffer is a byte array; the sub-mesh checks have already
            // shown its size to be even when no fault was found.
            UInt16 index;
            memcpy(&index, m_IndexBuffer.data() + i, 2);
            if (index >= vertexCount)
            {
                fault = "an index beyond its vertices";
                break;
            }
        }
    }
    if (fault == nullptr && !m_Skin.empty() && m_Skin.size() != vertexCount)
        fault = "bone influences for another number of vertices";
    if (fault == nullptr && vertexCount != 0 && !m_VertexData.HasChannel(kShaderChannelVertex))
        fault = "vertices without positions";
    for (const MeshBlendShape& shape : m_Shapes)
    {
        if (fault == nullptr && UInt64(shape.firstVertex) + shape.vertexCount > m_ShapeVertices.size())
            fault = "a blend shape beyond its shape vertices";
    }
    for (const MeshBlendShapeVertex& vertex : m_ShapeVertices)
    {
        // The sign is tested before the cast, which would turn a negative index into a large
        // unsigned one.
        if (fault == nullptr && (vertex.index < 0 || UInt32(vertex.index) >= vertexCount))
            fault = "a blend shape moving a vertex it does not have";
    }
    if (fault == nullptr)
        return;
    ErrorString(Format("The mesh '%s' was read with %s; it is cleared", GetName(), fault));
    Clear(false);
    m_ShapeVertices.clear();
}

// ---- Layout ----

const VertexStreamsLayout& Mesh::GetStreamsLayout() const
{
    // Skinning and blend shapes rewrite vertices, so meshes with either use the separate stream
    // layout. A setter that adds or removes influences or shapes must therefore call
    // ResizeVertices afterwards.
    return !m_Skin.empty() || !m_Shapes.empty() ? kVertexStreamsSkin : kVertexStreamsDefault;
}

const VertexChannelsLayout& Mesh::GetChannelsFormat() const
{
    // Both skinning kernel families read and write float32 positions, normals and tangents.
    const bool skinned = !m_Skin.empty() || !m_Shapes.empty();
    // The compact tables are used only for levels 1 and 2, on a device with half-float vertex
    // support, and for meshes that are not skinned. The remaining cases use the all-float table 0.
    if (!skinned && (m_StreamCompression == 1 || m_StreamCompression == 2) && gGraphicsCaps.hasHalfVertexFloats)
        return GetVertexFormatTable(m_StreamCompression);
    return GetVertexFormatTable(0);
}

UInt32 Mesh::ResizeVertices(UInt32 vertexCount, UInt32 channels)
{
    // Nothing narrows vertex data (float to half or byte is no conversion CopyChannels makes): a
    // channel held as float stays float where the table asks for less, so its values survive.
    VertexChannelsLayout formats = GetChannelsFormat();
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        // Example: with m_StreamCompression at 1, a channel that was decoded as float keeps its
        // float format and dimension in the local table, while channels held in no float format
        // take what the table asks for.
        const ChannelInfo& held = m_VertexData.GetChannel(c);
        if (m_VertexData.HasChannel(c) && held.format == kChannelFormatFloat && formats.channels[c].format != kChannelFormatFloat)
            formats.channels[c] = {held.format, held.dimension};
    }
    return ResizeVertices(vertexCount, channels, GetStreamsLayout(), formats);
}

// Brings the vertex data to the given count, channels, streams and formats, and returns the bits
// of channels that were not there before. It returns 0 when nothing had to change, and also when a
// change only removed channels or moved data.
UInt32 Mesh::ResizeVertices(UInt32 vertexCount, UInt32 channels, const VertexStreamsLayout& streams, const VertexChannelsLayout& formats)
{
    const UInt32 before = GetAvailableChannels();
    const bool changes = vertexCount != GetVertexCount() || channels != before || !m_VertexData.ConformsToStreamsLayout(streams) ||
                         !m_VertexData.ConformsToChannelsFormat(formats);
    if (!changes)
        return 0;
    // Waiting is needed only when the memory is about to be replaced, so an unchanged layout does
    // not stall on the device.
    WaitOnDeviceFence();
    m_VertexData.Resize(vertexCount, channels, streams, formats);
    // Influences stay one per vertex: a larger count appends default ones, a smaller one cuts the
    // tail. An unskinned mesh stays without.
    if (!m_Skin.empty())
        m_Skin.resize(GetVertexCount(), BoneInfluence());
    return GetAvailableChannels() & ~before;
}

void Mesh::UpdateVertexFormat()
{
    ResizeVertices(GetVertexCount(), GetAvailableChannels());
    SwizzleColorsIfNeeded();
}

void Mesh::SwizzleColorsIfNeeded()
{
    // The device's colour order equals the stored one on both OpenGL ES devices: only the flag moves.
    if (DeviceWantsSwizzledColors() && !m_ColorsSwizzled && m_VertexData.HasChannel(kShaderChannelColor))
        m_ColorsSwizzled = true;
}

// Fills the given channels of a vertex range, clipped to the vertex count. Channels that are
// absent or not in their table-0 format are passed over. Colour becomes white and the rest zero,
// except the second texture set, which copies the first.
void Mesh::InitChannelsToDefault(UInt32 firstVertex, UInt32 count, UInt32 channels)
{
    const UInt32 end = std::min(firstVertex + count, GetVertexCount());
    auto fill = [&](int channel, auto value) {
        using T = decltype(value);
        if ((channels & (1u << channel)) == 0)
            return;
        StrideIterator<T> it = Table0Channel<T>(m_VertexData, channel);
        if (it.GetPointer() == nullptr)
            return;
        for (UInt32 v = firstVertex; v < end; ++v)
            it[v] = value;
    };
    fill(kShaderChannelVertex, Vector3f::zero);
    fill(kShaderChannelNormal, Vector3f::zero);
    fill(kShaderChannelColor, ColorRGBA32(255, 255, 255, 255));
    fill(kShaderChannelTexCoord0, Vector2f(0, 0));
    fill(kShaderChannelTangent, Vector4f(0, 0, 0, 0));
    if ((channels & (1u << kShaderChannelTexCoord1)) != 0)
    {
        // Runs after set 0 has been filled, so when both are requested the copy takes the new
        // defaults rather than uninitialised values.
        StrideIterator<Vector2f> uv1 = Table0Channel<Vector2f>(m_VertexData, kShaderChannelTexCoord1);
        StrideIterator<Vector2f> uv0 = Table0Channel<Vector2f>(m_VertexData, kShaderChannelTexCoord0);
        for (UInt32 v = firstVertex; uv1.GetPointer() != nullptr && v < end; ++v)
            uv1[v] = uv0.GetPointer() != nullptr ? uv0[v] : Vector2f(0, 0);
    }
}

// ---- Per-vertex setters ----

void Mesh::SetVertices(const Vector3f* values, UInt32 count)
{
    // Stream-compressed meshes refuse changes to their vertices: the setters write table-0 formats
    // only.
    if (m_StreamCompression != 0)
        return;
    if (count > kMaxMeshVertices)
    {
        ErrorString("Mesh.vertices is too large. A mesh may not have more than 65000 vertices.");
        return;
    }
    const UInt32 previous = GetVertexCount();
    // Shrinking must not leave indices that point past the end, so the whole index buffer is
    // scanned first and the mesh is unchanged on refusal. With indices up to 7, a count of 7 fails
    // and 8 passes. Growing needs no scan.
    if (count < previous)
    {
        for (size_t i = 0; i + 1 < m_IndexBuffer.size(); i += 2)
        {
            UInt16 index;
            memcpy(&index, m_IndexBuffer.data() + i, 2);
            if (index >= count)
            {
                ErrorString("Mesh.vertices is too small. The supplied vertex array has less vertices than are referenced by the "
                            "triangles array.");
                return;
            }
        }
    }
    if (values == nullptr && count != 0)
        return;

    WaitOnDeviceFence();
    const bool countChanged = count != previous;
    if (countChanged || !m_VertexData.HasChannel(kShaderChannelVertex))
    {
        // Positions are left out of the defaults because the loop below writes them for all
        // vertices. The others get defaults only for the added range, so growing from 4 to 6
        // vertices fills vertices 4 and 5.
        const UInt32 others = GetAvailableChannels() & ~kPositionBit;
        ResizeVertices(count, GetAvailableChannels() | kPositionBit);
        if (previous > 0 && count > previous && others != 0)
            InitChannelsToDefault(previous, count - previous, others);
    }
    StrideIterator<Vector3f> positions = Table0Channel<Vector3f>(m_VertexData, kShaderChannelVertex);
    for (UInt32 v = 0; positions.GetPointer() != nullptr && v < count; ++v, ++positions)
        *positions = values[v];
    SetChannelsDirty(kPositionBit, false);
    // Bounds are computed anew only when the count changed. A caller that moves the same number of
    // vertices has to call RecalculateBounds itself.
    if (countChanged)
    {
        ComputeBounds();
        NotifyBoundsChanged();
    }
}

// The common path of the setters other than positions. Null or zero values remove the channel,
// otherwise the count must equal the vertex count, so positions have to be set first. True means
// the channel was written or removed; the colour setters use that to decide whether the swizzle
// flag still fits.
template<class Stored, class Given, class Convert>
bool Mesh::SetChannel(int channel, const char* name, const Given* values, UInt32 count, Convert convert)
{
    if (m_StreamCompression != 0)
        return false;
    WaitOnDeviceFence();
    const UInt32 bit = 1u << channel;
    if (count == 0 || values == nullptr)
    {
        ResizeVertices(GetVertexCount(), GetAvailableChannels() & ~bit);
        SetChannelsDirty(bit, false);
        return true;
    }
    if (count != GetVertexCount())
    {
        ErrorString(Format("Mesh.%s is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.", name));
        return false;
    }
    // A channel already present is overwritten in place, which leaves the layout alone. The
    // iterator below must be taken after this call, since a resize replaces the memory.
    if (!m_VertexData.HasChannel(channel))
        ResizeVertices(count, GetAvailableChannels() | bit);
    StrideIterator<Stored> dest = Table0Channel<Stored>(m_VertexData, channel);
    for (UInt32 v = 0; dest.GetPointer() != nullptr && v < count; ++v, ++dest)
        *dest = convert(values[v]);
    SetChannelsDirty(bit, false);
    return true;
}

void Mesh::SetNormals(const Vector3f* values, UInt32 count)
{
    SetChannel<Vector3f>(kShaderChannelNormal, "normals", values, count, [](const Vector3f& v) { return v; });
}

void Mesh::SetTangents(const Vector4f* values, UInt32 count)
{
    SetChannel<Vector4f>(kShaderChannelTangent, "tangents", values, count, [](const Vector4f& v) { return v; });
}

void Mesh::SetUv(int set, const Vector2f* values, UInt32 count)
{
    if (set != 0 && set != 1)
        return;
    SetChannel<Vector2f>(set == 0 ? kShaderChannelTexCoord0 : kShaderChannelTexCoord1, set == 0 ? "uv" : "uv2", values, count,
                         [](const Vector2f& v) { return v; });
}

void Mesh::SetColors32(const ColorRGBA32* values, UInt32 count)
{
    // The flag describes the stored colours, so it moves only when they were replaced. A refused
    // call leaves the old colours and their flag.
    if (SetChannel<ColorRGBA32>(kShaderChannelColor, "colors", values, count, [](const ColorRGBA32& c) { return c; }))
        m_ColorsSwizzled = DeviceWantsSwizzledColors();
}

void Mesh::SetColors(const ColorRGBAf* values, UInt32 count)
{
    const bool changed = SetChannel<ColorRGBA32>(kShaderChannelColor, "colors", values, count, [](const ColorRGBAf& c) {
        return ColorRGBA32(FloatToColorByte(c.r), FloatToColorByte(c.g), FloatToColorByte(c.b), FloatToColorByte(c.a));
    });
    if (changed)
        m_ColorsSwizzled = DeviceWantsSwizzledColors();
}

// The single place where a change of data reaches what depends on it. Collision meshes and bone
// bounds depend on positions, so a change of normals or colours leaves them valid. The object
// users are told even when both arguments say nothing changed, which callers use for skin and
// blend-shape changes.
void Mesh::SetChannelsDirty(UInt32 changedChannels, bool indicesChanged)
{
    m_VerticesDirty = m_VerticesDirty || changedChannels != 0;
    m_IndicesDirty = m_IndicesDirty || indicesChanged;
    if ((changedChannels & kPositionBit) != 0 || indicesChanged)
    {
        m_CollisionMesh.MarkOutOfDate();
        m_CachedBonesBounds.clear();
    }
    NotifyObjectUsers(kOnDidModifyMesh);
}

// Gives a mesh without colours a white channel when a shader reads them. It does nothing once the
// CPU vertices are gone, as there is no data left to extend. It raises no dirty flag, because it
// runs while the upload data is being gathered.
void Mesh::RequestColorChannel(UInt32 requestedChannels)
{
    if (m_VertexData.GetDataPtr() == nullptr || (requestedChannels & kColorBit) == 0 || m_VertexData.HasChannel(kShaderChannelColor))
        return;
    ResizeVertices(GetVertexCount(), GetAvailableChannels() | kColorBit);
    StrideIterator<ColorRGBA32> colors = Table0Channel<ColorRGBA32>(m_VertexData, kShaderChannelColor);
    for (UInt32 v = 0; colors.GetPointer() != nullptr && v < GetVertexCount(); ++v, ++colors)
        *colors = ColorRGBA32(255, 255, 255, 255);
}

// ---- Per-vertex reads ----

bool Mesh::GetVertices(Vector3f* dest) const
{
    return CopyChannelOut(m_VertexData, kShaderChannelVertex, dest);
}

bool Mesh::GetNormals(Vector3f* dest) const
{
    return CopyChannelOut(m_VertexData, kShaderChannelNormal, dest);
}

bool Mesh::GetTangents(Vector4f* dest) const
{
    return CopyChannelOut(m_VertexData, kShaderChannelTangent, dest);
}

bool Mesh::GetUv(int set, Vector2f* dest) const
{
    if (set != 0 && set != 1)
        return false;
    return CopyChannelOut(m_VertexData, set == 0 ? kShaderChannelTexCoord0 : kShaderChannelTexCoord1, dest);
}

bool Mesh::GetColors32(ColorRGBA32* dest) const
{
    return CopyChannelOut(m_VertexData, kShaderChannelColor, dest);
}

bool Mesh::GetColors(ColorRGBAf* dest) const
{
    StrideIterator<ColorRGBA32> source = Table0Channel<ColorRGBA32>(m_VertexData, kShaderChannelColor);
    if (source.GetPointer() == nullptr || dest == nullptr)
        return false;
    // Dividing by 255 maps the byte range onto 0 to 1, so 255 gives exactly 1 and 128 about 0.502.
    for (UInt32 v = 0; v < GetVertexCount(); ++v, ++source)
        dest[v] = ColorRGBAf(source->r / 255.0f, source->g / 255.0f, source->b / 255.0f, source->a / 255.0f);
    return true;
}

// ---- Sub-meshes and indices ----

bool Mesh::HasSubMeshIndices(UInt32 subMesh) const
{
    // The caller must have checked the sub-mesh number. The end is computed in 64 bits, so a huge
    // count cannot wrap; the odd-byte test keeps the buffer readable as 16-bit indices.
    const SubMesh& record = m_SubMeshes[subMesh];
    return UInt64(record.firstByte) + UInt64(record.indexCount) * 2 <= m_IndexBuffer.size() && (record.firstByte & 1) == 0;
}

const UInt16* Mesh::GetSubMeshIndexData(UInt32 subMesh) const
{
    // The pointer leads into the mesh's own buffer and is void after a call that changes the
    // indices. Only the start is tested here, so the readable length is a matter for
    // HasSubMeshIndices.
    if (m_IndexBuffer.empty() || subMesh >= m_SubMeshes.size() || m_SubMeshes[subMesh].firstByte >= m_IndexBuffer.size())
        return nullptr;
    return reinterpret_cast<const UInt16*>(m_IndexBuffer.data() + m_SubMeshes[subMesh].firstByte);
}

// Replaces one sub-mesh's indices inside the shared buffer. The checks come before the first edit,
// so false leaves the mesh as it was. With the size-only flag the values are neither read nor
// tested: the range gets its new size, and added bytes are zero until someone fills them.
template<class Index>
bool Mesh::SetSubMeshIndicesTyped(const Index* indices, UInt32 count, UInt32 subMesh, int topology, int flags)
{
    const bool sizeOnly = (flags & kSubMeshSizeOnly) != 0;
    if (indices == nullptr && count != 0 && !sizeOnly)
    {
        ErrorString("failed setting triangles. triangles is NULL");
        return false;
    }
    if (subMesh >= m_SubMeshes.size())
    {
        ErrorString("Failed setting triangles. Submesh index is out of bounds.");
        return false;
    }
    if (topology == kPrimitiveTriangles && count % 3 != 0)
    {
        ErrorString("Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.");
        return false;
    }
    if (!sizeOnly)
    {
        const UInt32 vertexCount = GetVertexCount();
        for (UInt32 i = 0; i < count; ++i)
        {
            if (UInt32(indices[i]) >= vertexCount)
            {
                ErrorString("Failed setting triangles. Some indices are referencing out of bounds vertices.");
                return false;
            }
        }
    }

    // The sub-mesh's range becomes count x 2 bytes; the later sub-meshes move with it.
    SubMesh& record = m_SubMeshes[subMesh];
    // Worked case: sub-meshes of 6 and 3 indices, the first set to 3. Begin is 0, the old end 12
    // and the new size 6, so bytes 6 to 12 are erased and the second sub-mesh moves from byte 12
    // to 6. Both limits are held to the buffer size, so the edit stays inside it.
    const size_t begin = std::min<size_t>(record.firstByte, m_IndexBuffer.size());
    const size_t oldEnd = std::min<size_t>(begin + size_t(record.indexCount) * 2, m_IndexBuffer.size());
    const size_t newBytes = size_t(count) * 2;
    if (newBytes < oldEnd - begin)
        m_IndexBuffer.erase(m_IndexBuffer.begin() + begin + newBytes, m_IndexBuffer.begin() + oldEnd);
    else
        m_IndexBuffer.insert(m_IndexBuffer.begin() + oldEnd, newBytes - (oldEnd - begin), UInt8(0));
    record.firstByte = UInt32(begin);
    record.indexCount = count;
    record.topology = topology;
    // Each start follows from the sub-mesh before it, which needs ascending order and the edited
    // record already updated.
    for (size_t i = subMesh + 1; i < m_SubMeshes.size(); ++i)
        m_SubMeshes[i].firstByte = m_SubMeshes[i - 1].firstByte + m_SubMeshes[i - 1].indexCount * 2;
    if (!sizeOnly)
    {
        // Taken after the erase or insert, which may have moved the buffer.
        UInt8* out = m_IndexBuffer.data() + begin;
        for (UInt32 i = 0; i < count; ++i)
        {
            const UInt16 index = UInt16(indices[i]);
            memcpy(out + size_t(i) * 2, &index, 2);
        }
    }

    // The caller vouches that sub-mesh 0 covers the whole mesh, which spares two passes over the
    // indices. The mesh bounds must be right beforehand, since they are copied as they are.
    if ((flags & kSubMeshWholeMesh) != 0 && subMesh == 0)
    {
        record.firstVertex = 0;
        record.vertexCount = GetVertexCount();
        record.localAABB = m_LocalAABB;
    }
    else
    {
        UpdateSubMeshVertexRange(subMesh);
        RecalculateSubMeshBounds(subMesh);
        NotifyBoundsChanged();
    }
    if ((flags & kSubMeshMarkCollisionOutOfDate) != 0)
        m_CollisionMesh.MarkOutOfDate();
    SetChannelsDirty(0, true);
    return true;
}

// The flag states the width of the caller's indices. Wider ones are stored in 16 bits, after the
// test against the vertex count.
bool Mesh::SetSubMeshIndices(const void* indices, UInt32 count, UInt32 subMesh, int topology, int flags)
{
    WaitOnDeviceFence();
    if ((flags & kSubMeshIndices16Bit) != 0)
        return SetSubMeshIndicesTyped(static_cast<const UInt16*>(indices), count, subMesh, topology, flags);
    return SetSubMeshIndicesTyped(static_cast<const UInt32*>(indices), count, subMesh, topology, flags);
}

bool Mesh::SetIndices(const UInt32* indices, UInt32 count, UInt32 subMesh, int topology)
{
    return SetSubMeshIndices(indices, count, subMesh, topology, kSubMeshMarkCollisionOutOfDate);
}

void Mesh::SetSubMeshCount(UInt32 count)
{
    // More sub-meshes than one block of the allocator holds would end the player: refused, the mesh
    // keeps its sub-meshes.
    if (size_t(count) > kMaxAllocationSize / sizeof(SubMesh))
    {
        ErrorStringObject(Format("subMeshCount can't be set to %u, more sub-meshes than can be allocated", count), GetInstanceID());
        return;
    }
    WaitOnDeviceFence();
    const UInt32 current = GetSubMeshCount();
    if (count == 0)
    {
        m_IndexBuffer.clear();
        m_SubMeshes.clear();
    }
    else if (count < current)
    {
        // The dropped sub-meshes lie behind the kept ones, so cutting at the first dropped start
        // removes exactly their indices.
        m_IndexBuffer.resize(std::min<size_t>(m_SubMeshes[count].firstByte, m_IndexBuffer.size()));
        m_SubMeshes.resize(count);
    }
    else if (count > current)
    {
        // New sub-meshes are empty and start at the end of the buffer, which keeps the sequence
        // contiguous and lets SetSubMeshIndices insert at the right place.
        SubMesh added;
        added.firstByte = UInt32(m_IndexBuffer.size());
        m_SubMeshes.resize(count, added);
        ComputeBounds();
        NotifyBoundsChanged();
    }
}

// Finds the span of vertices the sub-mesh draws from, which DrawMeshSubset hands to the device.
// Indices 4, 7 and 5 give a first vertex of 4 and a count of 4, vertex 6 included though no index
// names it. An empty or unreadable range gives 0 and 0.
void Mesh::UpdateSubMeshVertexRange(UInt32 subMesh)
{
    SubMesh& record = m_SubMeshes[subMesh];
    if (record.indexCount == 0 || !HasSubMeshIndices(subMesh))
    {
        record.firstVertex = 0;
        record.vertexCount = 0;
        return;
    }
    const UInt8* indices = m_IndexBuffer.data() + record.firstByte;
    UInt32 smallest = 65535;
    UInt32 largest = 0;
    for (UInt32 i = 0; i < record.indexCount; ++i)
    {
        UInt16 index;
        memcpy(&index, indices + size_t(i) * 2, 2);
        smallest = std::min<UInt32>(smallest, index);
        largest = std::max<UInt32>(largest, index);
    }
    record.firstVertex = smallest;
    record.vertexCount = largest - smallest + 1;
}

// Covers only vertices that an index names, unlike the mesh bounds. Without positions, or without
// usable indices, the sub-mesh gets the default box.
void Mesh::RecalculateSubMeshBounds(UInt32 subMesh)
{
    SubMesh& record = m_SubMeshes[subMesh];
    StrideIterator<Vector3f> positions = Table0Channel<Vector3f>(m_VertexData, kShaderChannelVertex);
    MinMaxAABB box;
    if (positions.GetPointer() != nullptr && HasSubMeshIndices(subMesh))
    {
        const UInt8* indices = m_IndexBuffer.data() + record.firstByte;
        for (UInt32 i = 0; i < record.indexCount; ++i)
        {
            UInt16 index;
            memcpy(&index, indices + size_t(i) * 2, 2);
            // Indices set by size only may not have been compared with the vertex count, so each
            // is tested before it is used.
            if (index < GetVertexCount())
                box.Encapsulate(positions[index]);
        }
    }
    record.localAABB = BoxOf(box);
}

// The mesh box takes in all vertices, also those no sub-mesh uses. Users are not told from here;
// callers follow with NotifyBoundsChanged once their other changes are made.
void Mesh::ComputeBounds()
{
    StrideIterator<Vector3f> positions = Table0Channel<Vector3f>(m_VertexData, kShaderChannelVertex);
    MinMaxAABB box;
    for (UInt32 v = 0; positions.GetPointer() != nullptr && v < GetVertexCount(); ++v, ++positions)
        box.Encapsulate(*positions);
    m_LocalAABB = BoxOf(box);
    for (UInt32 s = 0; s < GetSubMeshCount(); ++s)
        RecalculateSubMeshBounds(s);
}

void Mesh::RecalculateBounds()
{
    ComputeBounds();
    NotifyBoundsChanged();
}

void Mesh::SetBounds(const AABB& bounds)
{
    m_LocalAABB = bounds;
    NotifyBoundsChanged();
}

void Mesh::NotifyBoundsChanged()
{
    NotifyObjectUsers(kOnDidModifyMeshBounds);
    NotifyIntermediateUsersBoundsChanged();
}

// Adds to the list without clearing it, so GetTriangles can gather all sub-meshes in order. Quads
// and strips are converted; other topologies are appended index for index.
void Mesh::AppendSubMeshTriangles(UInt32 subMesh, std::vector<UInt32>& triangles) const
{
    if (subMesh >= GetSubMeshCount())
    {
        ErrorString("Failed getting triangles. Submesh index is out of bounds.");
        return;
    }
    if (!HasSubMeshIndices(subMesh))
        return;
    const SubMesh& record = m_SubMeshes[subMesh];
    const UInt16* indices = reinterpret_cast<const UInt16*>(m_IndexBuffer.data() + record.firstByte);
    const UInt32 count = record.indexCount;
    if (record.topology == kPrimitiveQuads)
    {
        // Trailing indices that make no whole quad are ignored.
        for (UInt32 q = 0; q + 4 <= count; q += 4)
        {
            const UInt32 a = indices[q], b = indices[q + 1], c = indices[q + 2], d = indices[q + 3];
            // Splits along the a-c diagonal and keeps the winding: quad 0, 1, 2, 3 becomes 0, 1, 2
            // and 0, 2, 3.
            triangles.insert(triangles.end(), {a, b, c, a, c, d});
        }
    }
    else if (record.topology == kPrimitiveTriangleStripDeprecated)
        AppendStripAsTriangles(indices, int(count), triangles);
    else
        triangles.insert(triangles.end(), indices, indices + count);
}

void Mesh::GetTriangles(std::vector<UInt32>& triangles) const
{
    triangles.clear();
    for (UInt32 s = 0; s < GetSubMeshCount(); ++s)
        AppendSubMeshTriangles(s, triangles);
}

void Mesh::GetSubMeshTriangles(UInt32 subMesh, std::vector<UInt32>& triangles) const
{
    triangles.clear();
    AppendSubMeshTriangles(subMesh, triangles);
}

// Unlike GetSubMeshTriangles this returns the indices as stored, strips and quads unconverted. The
// list is emptied first, so a failed call gives an empty result.
void Mesh::GetIndices(UInt32 subMesh, std::vector<UInt32>& indices) const
{
    indices.clear();
    if (subMesh >= GetSubMeshCount())
    {
        ErrorString("Failed getting indices. Submesh index is out of bounds.");
        return;
    }
    if (!HasSubMeshIndices(subMesh))
        return;
    const SubMesh& record = m_SubMeshes[subMesh];
    const UInt16* source = reinterpret_cast<const UInt16*>(m_IndexBuffer.data() + record.firstByte);
    indices.assign(source, source + record.indexCount);
}

bool Mesh::GetTriangle(UInt32 n, UInt32 indices[3]) const
{
    // Counts triangles across all sub-meshes after conversion, which means building the complete
    // list on each call. For many triangles, take the list once through GetTriangles instead.
    std::vector<UInt32> triangles;
    GetTriangles(triangles);
    if (triangles.size() < size_t(n) * 3 + 3)
        return false;
    for (int k = 0; k < 3; ++k)
        indices[k] = triangles[size_t(n) * 3 + k];
    return true;
}

int Mesh::GetPrimitiveCount() const
{
    int total = 0;
    for (const SubMesh& record : m_SubMeshes)
    {
        // Capped before the cast, so a huge unsigned count cannot turn into a negative int.
        const int n = int(std::min<UInt32>(record.indexCount, 0x3FFFFFFF));
        int count = 0;
        switch (record.topology)
        {
        case kPrimitiveTriangles: count = n / 3; break;
        case kPrimitiveTriangleStripDeprecated: count = n - 2; break;
        // A quad counts as two triangles and an incomplete one as none: 10 indices make 2 quads,
        // so 4.
        case kPrimitiveQuads: count = (n / 4) * 2; break;
        case kPrimitiveLines: count = n / 2; break;
        case kPrimitiveLineStrip: count = n - 1; break;
        case kPrimitivePoints: count = n; break;
        default: break;
        }
        // A strip or line strip too short for one primitive has none.
        total += std::max(count, 0);
    }
    return total;
}

// ---- Bone influences ----

void Mesh::ClearSkinCaches()
{
    m_CachedBonesBounds.clear();
    m_CachedSkin2.clear();
    m_CachedSkin1.clear();
    m_MaxBoneIndex = -1;
}

bool Mesh::SetBoneWeights(const BoneInfluence* values, UInt32 count)
{
    WaitOnDeviceFence();
    // The caches go even if the count is then refused. That only costs building them again.
    ClearSkinCaches();
    if (count != 0 && count != GetVertexCount())
    {
        ErrorString("Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.");
        return false;
    }
    if (count == 0 || values == nullptr)
        m_Skin.clear();
    else
    {
        m_Skin.assign(values, values + count);
        SetChannelsDirty(0, false);
        m_CachedBonesBounds.clear();
    }
    // The layout switches between one and two streams as the influences come and go.
    ResizeVertices(GetVertexCount(), GetAvailableChannels());
    SwizzleColorsIfNeeded();
    return true;
}

bool Mesh::SetBlendShapes(const std::vector<MeshBlendShape>& shapes, const std::vector<MeshBlendShapeVertex>& vertices)
{
    // Both arrays are checked in full before the first assignment, so a refused call keeps the old
    // shapes. The range is summed in 64 bits against wrapping.
    for (const MeshBlendShape& shape : shapes)
        if (UInt64(shape.firstVertex) + shape.vertexCount > vertices.size())
        {
            ErrorString(Format("Blend shape '%s' of mesh '%s' runs past its shape vertices", shape.name.c_str(), GetName()));
            return false;
        }
    for (const MeshBlendShapeVertex& vertex : vertices)
        if (vertex.index < 0 || UInt32(vertex.index) >= GetVertexCount())
        {
            ErrorString(Format("A blend shape of mesh '%s' moves vertex %d of %u", GetName(), vertex.index, GetVertexCount()));
            return false;
        }
    WaitOnDeviceFence();
    ClearSkinCaches();
    m_Shapes = shapes;
    m_ShapeVertices = vertices;
    // The layout switches between one and two streams as the shapes come and go.
    ResizeVertices(GetVertexCount(), GetAvailableChannels());
    SwizzleColorsIfNeeded();
    SetChannelsDirty(0, false);
    NotifyObjectUsers(kOnDidModifyMeshBlendShapeCount);
    return true;
}

void Mesh::SetBindposes(const Matrix4x4f* poses, UInt32 count)
{
    // A null array counts as empty whatever the count says, so no range is formed from it.
    if (poses == nullptr)
        count = 0;
    m_BindPose.assign(poses, poses + count);
}

// Returns influences in the form the requested bone count needs, or null for a mesh without
// influences or a count other than 1, 2 or 4. The reduced forms are built on first use; the
// pointer is valid until the influences or their caches change.
const void* Mesh::GetSkinInfluence(int bonesPerVertex)
{
    if (m_Skin.empty())
        return nullptr;
    switch (bonesPerVertex)
    {
    case 4: return m_Skin.data();
    case 2:
        if (m_CachedSkin2.empty())
        {
            m_CachedSkin2.resize(m_Skin.size());
            for (size_t v = 0; v < m_Skin.size(); ++v)
            {
                const BoneInfluence& source = m_Skin[v];
                // The two kept weights are scaled by their sum to make up for the dropped ones:
                // 0.5 and 0.3 become 0.625 and 0.375.
                const float sum = source.weight[0] + source.weight[1];
                m_CachedSkin2[v] = {{source.weight[0] / sum, source.weight[1] / sum}, {source.boneIndex[0], source.boneIndex[1]}};
            }
        }
        return m_CachedSkin2.data();
    case 1:
        if (m_CachedSkin1.empty())
        {
            m_CachedSkin1.resize(m_Skin.size());
            for (size_t v = 0; v < m_Skin.size(); ++v)
                m_CachedSkin1[v] = m_Skin[v].boneIndex[0];
        }
        return m_CachedSkin1.data();
    default: return nullptr;
    }
}

int Mesh::GetMaxBoneIndex()
{
    // -1 stands for not computed yet. A mesh without influences gives 0, the same as one that uses
    // only bone 0.
    if (m_MaxBoneIndex != -1)
        return m_MaxBoneIndex;
    int largest = 0;
    for (const BoneInfluence& influence : m_Skin)
        for (int index : influence.boneIndex)
            largest = std::max(largest, index);
    m_MaxBoneIndex = largest;
    return largest;
}

// Builds one box per bind pose, in that bone's space, around the vertices the bone moves. The size
// of the cache is its validity mark: clearing it asks for a new pass. A bone that moves no vertex
// keeps an empty, invalid box, which callers have to expect.
const std::vector<MinMaxAABB>& Mesh::GetCachedBonesBounds()
{
    if (m_CachedBonesBounds.size() == m_BindPose.size())
        return m_CachedBonesBounds;
    m_CachedBonesBounds.assign(m_BindPose.size(), MinMaxAABB());
    StrideIterator<Vector3f> positions = Table0Channel<Vector3f>(m_VertexData, kShaderChannelVertex);
    const size_t count = positions.GetPointer() != nullptr ? std::min<size_t>(GetVertexCount(), m_Skin.size()) : 0;
    for (size_t v = 0; v < count; ++v)
    {
        const BoneInfluence& influence = m_Skin[v];
        for (int k = 0; k < 4; ++k)
        {
            const int bone = influence.boneIndex[k];
            // Influences of zero weight carry an arbitrary bone number and must not widen a box.
            // The range test is needed because bone numbers are not checked against the bind poses
            // when they are set.
            if (!(influence.weight[k] > 0.0f) || bone < 0 || size_t(bone) >= m_BindPose.size())
                continue;
            m_CachedBonesBounds[size_t(bone)].Encapsulate(m_BindPose[size_t(bone)].MultiplyPoint3(positions[v]));
        }
    }
    return m_CachedBonesBounds;
}

// ---- Whole-mesh operations ----

void Mesh::Clear(bool keepVertexLayout)
{
    WaitOnDeviceFence();
    // Remembered before the data goes, since afterwards the channels that were removed can no
    // longer be listed for SetChannelsDirty.
    const UInt32 channelsBefore = GetAvailableChannels();
    // One empty sub-mesh remains, the same state as a newly constructed mesh.
    m_SubMeshes.assign(1, SubMesh());
    m_Shapes.clear();
    m_IndexBuffer.clear();
    if (GetVertexCount() > 0)
    {
        // Keeping the layout retains the channel set at zero vertices, so vertices set later find
        // their channels again. Otherwise the channels go too.
        if (keepVertexLayout)
            ResizeVertices(0, GetAvailableChannels());
        else
        {
            VertexData empty;
            m_VertexData.Swap(empty);
        }
    }
    m_Skin.clear();
    m_ColorsSwizzled = false;
    ClearSkinCaches();
    SetChannelsDirty(channelsBefore, true);
}

// Computes normals from positions and the triangles of all sub-meshes. The normal channel is added
// first, so the iterators taken afterwards point into the final memory.
void Mesh::RecalculateNormals()
{
    if (m_StreamCompression != 0)
        return;
    WaitOnDeviceFence();
    if (GetVertexCount() > 0 && m_VertexData.HasChannel(kShaderChannelVertex))
    {
        if (!m_VertexData.HasChannel(kShaderChannelNormal))
            ResizeVertices(GetVertexCount(), GetAvailableChannels() | kNormalBit);
        std::vector<UInt32> triangles;
        GetTriangles(triangles);
        StrideIterator<Vector3f> positions = Table0Channel<Vector3f>(m_VertexData, kShaderChannelVertex);
        StrideIterator<Vector3f> normals = Table0Channel<Vector3f>(m_VertexData, kShaderChannelNormal);
        if (positions.GetPointer() != nullptr && normals.GetPointer() != nullptr)
            CalculateNormals(positions.GetPointer(), positions.GetStride(), triangles.data(), int(GetVertexCount()), int(triangles.size() / 3),
                             normals.GetPointer(), normals.GetStride());
    }
    SetChannelsDirty(kNormalBit, false);
}

void Mesh::CopySubMeshesFrom(const Mesh& source)
{
    WaitOnDeviceFence();
    m_SubMeshes = source.m_SubMeshes;
    m_IndexBuffer = source.m_IndexBuffer;
    m_ColorsSwizzled = source.m_ColorsSwizzled;
    SetChannelsDirty(0, true);
}

void Mesh::CopyTransformed(const Mesh& source, const Matrix4x4f& matrix)
{
    const UInt32 count = source.GetVertexCount();
    const UInt32 channels = source.GetAvailableChannels();
    ResizeVertices(count, channels);

    // Normals go through the inverse transpose, which keeps them perpendicular to the surface
    // under uneven scale. Scaling x by 2 multiplies a normal's x by one half before it is brought
    // back to unit length.
    Matrix3x3f normalMatrix(matrix);
    normalMatrix.InvertTranspose();
    auto direction = [&](const Vector3f& v) {
        const Vector3f n = normalMatrix.MultiplyVector3(v);
        const float length = Magnitude(n);
        // A result too short to normalise becomes zero instead of being divided by almost nothing.
        return length > 0.00001f ? n / length : Vector3f::zero;
    };
    const VertexData& from = source.m_VertexData;
    StrideIterator<Vector3f> sourcePositions = Table0Channel<Vector3f>(from, kShaderChannelVertex);
    StrideIterator<Vector3f> positions = Table0Channel<Vector3f>(m_VertexData, kShaderChannelVertex);
    StrideIterator<Vector3f> sourceNormals = Table0Channel<Vector3f>(from, kShaderChannelNormal);
    StrideIterator<Vector3f> normals = Table0Channel<Vector3f>(m_VertexData, kShaderChannelNormal);
    StrideIterator<Vector4f> sourceTangents = Table0Channel<Vector4f>(from, kShaderChannelTangent);
    StrideIterator<Vector4f> tangents = Table0Channel<Vector4f>(m_VertexData, kShaderChannelTangent);
    for (UInt32 v = 0; v < count; ++v)
    {
        // The iterator is null for a channel that one side lacks or holds outside its table-0
        // format; that channel is passed over here.
        if (sourcePositions.GetPointer() != nullptr && positions.GetPointer() != nullptr)
            positions[v] = matrix.MultiplyPoint3(sourcePositions[v]);
        if (sourceNormals.GetPointer() != nullptr && normals.GetPointer() != nullptr)
            normals[v] = direction(sourceNormals[v]);
        if (sourceTangents.GetPointer() != nullptr && tangents.GetPointer() != nullptr)
        {
            const Vector4f& t = sourceTangents[v];
            const Vector3f xyz = direction(Vector3f(t.x, t.y, t.z));
            tangents[v] = Vector4f(xyz.x, xyz.y, xyz.z, t.w);
        }
    }
    m_IndexBuffer = source.m_IndexBuffer;
    m_SubMeshes = source.m_SubMeshes;
    m_Skin = source.m_Skin;
    // Texture sets and colours as they are.
    const UInt32 copied = channels & ((1u << kShaderChannelTexCoord0) | (1u << kShaderChannelTexCoord1) | kColorBit);
    CopyChannels(count, copied, from, m_VertexData);
    m_ColorsSwizzled = source.m_ColorsSwizzled;
    m_LocalAABB = source.m_LocalAABB;
    SetChannelsDirty(channels, true);
    ClearSkinCaches();
}

// ---- Users ----

void Mesh::NotifyObjectUsers(const MessageIdentifier& message)
{
    MessageData data;
    ListNode<Object>* node = m_ObjectUsers.Begin();
    while (node != m_ObjectUsers.End())
    {
        // Read first: the receiver may unlink itself.
        ListNode<Object>* next = node->GetNext();
        if (node->GetData() != nullptr)
            SendMessageDirect(*node->GetData(), message, data);
        node = next;
    }
}

void Mesh::NotifyIntermediateUsersBoundsChanged()
{
    // The next node is read before the call, so a user may unlink itself while it handles the
    // change.
    ListNode<IntermediateMeshUser>* node = m_IntermediateUsers.Begin();
    while (node != m_IntermediateUsers.End())
    {
        ListNode<IntermediateMeshUser>* next = node->GetNext();
        if (node->GetData() != nullptr)
            node->GetData()->OnMeshBoundsChanged();
        node = next;
    }
}

// ---- Device buffer ----

void Mesh::RecordDeviceFence(UInt32 fence)
{
    m_DeviceFence = fence;
    m_DeviceFencePending = true;
}

// Must come before changes to memory the device may still be reading. The wait happens once per
// recorded fence; later calls return at once until a new one is recorded.
void Mesh::WaitOnDeviceFence()
{
    if (!m_DeviceFencePending)
        return;
    if (IsGfxDevice())
        GetGfxDevice().UseFrameToken(int(m_DeviceFence));
    m_DeviceFencePending = false;
}

// Describes the vertices without copying them: the buffer pointer leads into m_VertexData and is
// valid only until the data changes. Asking for colours can add a channel first, so the channel
// and stream tables are copied after that.
void Mesh::GetVertexBufferData(VertexUploadData& data, UInt32 requestedChannels)
{
    RequestColorChannel(requestedChannels);
    memcpy(data.channels, m_VertexData.GetChannels(), sizeof(data.channels));
    memcpy(data.streams, m_VertexData.GetStreams(), sizeof(data.streams));
    // A shader reading a texture set the mesh lacks reads the last set the mesh has before it.
    int lastSet = -1;
    for (int set : {int(kShaderChannelTexCoord0), int(kShaderChannelTexCoord1)})
    {
        if (m_VertexData.HasChannel(set))
            lastSet = set;
        else if ((requestedChannels & (1u << set)) != 0 && lastSet >= 0)
        {
            // With set 0 only and both requested, set 1 gets set 0's description and its bit is
            // added to that stream's mask. A mesh with set 1 only gets nothing for set 0, as the
            // search looks at earlier sets alone.
            data.channels[set] = data.channels[lastSet];
            data.streams[data.channels[set].stream].channelMask |= 1u << set;
        }
    }
    data.buffer = m_VertexData.GetDataPtr();
    data.bufferSize = m_VertexData.GetDataSize();
    data.vertexCount = m_VertexData.GetVertexCount();
}

void Mesh::GetIndexBufferData(IndexUploadData& data) const
{
    data.indices = m_IndexBuffer.empty() ? nullptr : reinterpret_cast<const UInt16*>(m_IndexBuffer.data());
    data.count = UInt32(m_IndexBuffer.size() / 2);
    data.primitiveMask = 0;
    // One bit per topology in use, so a reader can test for quads without walking the sub-meshes.
    // The range test keeps the shift defined for unexpected values.
    for (const SubMesh& record : m_SubMeshes)
        if (record.topology >= 0 && record.topology < 32)
            data.primitiveMask |= 1u << record.topology;
}

// Creates the device buffer if needed and sends what is out of date: vertices when dirty or when a
// requested channel is not in the buffer yet, indices when dirty. Without a device the flags stay
// set, so the data goes up on a later call.
void Mesh::UploadToDevice(UInt32 channels)
{
    if (!IsGfxDevice())
        return;
    if (m_IndexBuffer.empty())
    {
        // A mesh without indices has no buffer and is not drawn.
        if (m_VBO != nullptr)
            GetGfxDevice().DeleteVBO(m_VBO);
        m_VBO = nullptr;
        m_ChannelsInVBO = 0;
        return;
    }
    if (m_VBO == nullptr)
    {
        m_VBO = GetGfxDevice().CreateVBO();
        if (m_VBO == nullptr)
            return;
        // A new buffer holds nothing yet, whatever was uploaded to an earlier one.
        m_VerticesDirty = true;
        m_IndicesDirty = true;
    }
    if (m_VerticesDirty || (channels & ~m_ChannelsInVBO) != 0)
    {
        // The mode is set before the data, so that it applies to the storage made for this upload.
        if (m_IsDynamic)
            m_VBO->SetVertexStreamMode(0, kStreamModeDynamic);
        VertexUploadData vertices;
        // Includes the channels uploaded earlier, because the new description replaces the old one
        // and would otherwise lose them.
        GetVertexBufferData(vertices, channels | m_ChannelsInVBO);
        m_VBO->SetVertexData(vertices);
    }
    if (m_IndicesDirty)
    {
        if (m_IsDynamic)
            m_VBO->SetIndicesDynamic(true);
        IndexUploadData indices;
        GetIndexBufferData(indices);
        m_VBO->SetIndexData(indices);
    }
    // Reached only with a buffer in place, so a failed creation leaves the flags raised for
    // another attempt.
    m_VerticesDirty = false;
    m_IndicesDirty = false;
    m_ChannelsInVBO |= channels;
}

// Returns the buffer for a draw, uploading first when something changed or a requested channel is
// missing. May return null, for a mesh without indices or without a device. A request for no
// channels is taken as one for positions.
VBO* Mesh::GetSharedVBO(UInt32 requestedChannels)
{
    const UInt32 request = requestedChannels != 0 ? requestedChannels : kPositionBit;
    const UInt32 wanted = m_ChannelsInVBO | request;
    // A full upload needs the CPU vertices, which are known to exist only for these meshes or
    // before a first buffer was made.
    if (m_IsReadable || m_KeepVertices || m_VBO == nullptr)
    {
        // Losing a dynamic buffer's contents changes nothing on the CPU side, so the flag is
        // raised by hand to send them again.
        if (m_IsDynamic && m_VBO != nullptr && m_VBO->IsVertexBufferLost())
            m_VerticesDirty = true;
        if (wanted != m_ChannelsInVBO || m_VerticesDirty || m_IndicesDirty)
            UploadToDevice(request);
    }
    else if (wanted != m_ChannelsInVBO)
    {
        // The CPU vertices may be gone: the buffer re-describes its channels over the data it has.
        VertexUploadData layout;
        GetVertexBufferData(layout, wanted);
        // A null buffer tells the device buffer to take the new channel description and keep its
        // data. This is how a missing texture set can be aliased after the vertices were freed.
        layout.buffer = nullptr;
        m_VBO->SetVertexData(layout);
        m_ChannelsInVBO = wanted;
    }
    return m_VBO;
}

// Fills a buffer the caller owns, in full and without looking at the dirty flags. The shared
// buffer and its state are not touched.
bool Mesh::CopyToVBO(UInt32 channels, VBO& vbo)
{
    if (m_IndexBuffer.empty())
        return false;
    VertexUploadData vertices;
    GetVertexBufferData(vertices, channels);
    vbo.SetVertexData(vertices);
    IndexUploadData indices;
    GetIndexBufferData(indices);
    vbo.SetIndexData(indices);
    return true;
}

void DrawMeshSubset(const ChannelAssigns& channels, Mesh& mesh, int subMeshIndex)
{
    VBO* vbo = mesh.GetSharedVBO(channels.GetSourceMap());
    if (vbo == nullptr || mesh.GetSubMeshCount() == 0)
        return;
    // Numbers outside the range draw the nearest sub-mesh: with 3 sub-meshes, 5 draws the last and
    // -1 the first. The test for zero sub-meshes above keeps the upper limit from falling below
    // the lower.
    const UInt32 index = UInt32(std::clamp(subMeshIndex, 0, int(mesh.GetSubMeshCount()) - 1));
    const SubMesh& subMesh = mesh.GetSubMesh(index);
    vbo->DrawIndexed(channels, subMesh.firstByte, subMesh.indexCount, GfxPrimitiveType(subMesh.topology), subMesh.firstVertex,
                     subMesh.vertexCount);
}

// ---- Instances ----

Mesh* GetInstantiatedMesh(Mesh* mesh, Object& owner)
{
    // A mesh this owner already had instantiated is returned as it is, so repeated calls do not
    // pile up copies. A mesh owned by another object, or by none, is copied.
    if (mesh != nullptr && mesh->GetOwner() == owner.GetInstanceID())
        return mesh;
    if (!IsWorldRunning())
        ErrorStringObject("Instantiating mesh due to calling MeshFilter.mesh during edit mode. This will leak meshes. Please use "
                          "MeshFilter.sharedMesh instead.",
                          owner.GetInstanceID());
    Mesh* instance = static_cast<Mesh*>(Object::CreateByClassID(ClassID(Mesh)));
    if (instance == nullptr)
        return nullptr;
    if (mesh != nullptr)
    {
        CopyObjectBySerialization(*mesh, *instance);
        // The copy takes over the source's name as well, so the name and the owner are set after
        // it.
        instance->SetName((std::string(mesh->GetName()) + " Instance").c_str());
        instance->SetOwner(owner.GetInstanceID());
        return instance;
    }
    // Without a source the owner gets an empty mesh under its own name. It is not read from a
    // stream, so Reset and CompleteLoad are called here to bring it to the state of a loaded one.
    instance->Reset();
    instance->SetName(owner.GetName());
    instance->SetOwner(owner.GetInstanceID());
    instance->CompleteLoad(4);
    return instance;
}

IMPLEMENT_CLASS(Mesh)
IMPLEMENT_OBJECT_SERIALIZE(Mesh)
