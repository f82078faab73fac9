#pragma once
// The triangle-mesh asset (class 43): per-vertex data in one VertexData block, 16-bit indices
// grouped into sub-meshes, a local bounding box, bone influences and bind poses, blend shapes. It is
// read from files or built at run time; every edit is checked, reaches the mesh's users as a
// native message, and marks what the next upload to the device's vertex buffer must refresh.
//
// Main thread only, except that a mesh being read on the loading thread (its read and
// PrepareOnLoadingThread) is touched by that thread alone.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Filters/Mesh/CollisionMeshData.h"
#include "Runtime/Filters/Mesh/VertexData.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Simd/VectorKernels.h"
#include "Runtime/Misc/LinkedList.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <string>
#include <vector>

class ChannelAssigns;
class VBO;
struct CompressedMesh;
struct MessageIdentifier;

// A part of the mesh drawn with its own material (serialized type "SubMesh", version 2).
// Invariant: sub-mesh i + 1 starts where sub-mesh i ends, and the index buffer is exactly as long
// as all sub-meshes together.
struct SubMesh
{
    UInt32 firstByte = 0;  // of its first index in the index buffer (even)
    UInt32 indexCount = 0; // 16-bit indices
    int topology = 0;      // GfxPrimitiveType: 0 triangles, 1 strip, 2 quads, 3 lines, 4 line strip, 5 points
    UInt32 firstVertex = 0;
    UInt32 vertexCount = 0; // largest index used - smallest + 1; 0 without indices
    AABB localAABB;

    static const char* GetTypeString() { return "SubMesh"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct MeshBlendShape
{
    std::string name;
    UInt32 firstVertex = 0; // first entry in the mesh's shape vertices
    UInt32 vertexCount = 0;
    Vector3f aabbMinDelta;
    Vector3f aabbMaxDelta;
    bool hasNormals = false;
    bool hasTangents = false;

    static const char* GetTypeString() { return "MeshBlendShape"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct MeshBlendShapeVertex
{
    Vector3f vertex;
    Vector3f normal;
    Vector3f tangent;
    int index = 0; // the vertex it moves

    static const char* GetTypeString() { return "MeshBlendShapeVertex"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Four weights, then four bone indices: the four-bone influence layout the skinning kernels read.
struct alignas(16) BoneInfluence
{
    float weight[4] = {0, 0, 0, 0};
    int boneIndex[4] = {0, 0, 0, 0};

    static const char* GetTypeString() { return "BoneInfluence"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};
static_assert(sizeof(BoneInfluence) == sizeof(BoneInfluence4) && alignof(BoneInfluence) == alignof(BoneInfluence4),
              "BoneInfluence is the four-bone kernel layout");

// A one-frame renderer drawing the mesh: hears when the mesh's bounds change and when the mesh goes
// away (then it must forget its pointer).
class IntermediateMeshUser
{
public:
    virtual void OnMeshBoundsChanged() = 0;
    virtual void OnMeshDeleted() = 0;

protected:
    ~IntermediateMeshUser() = default;
};

// Flags of Mesh::SetSubMeshIndices.
enum
{
    kSubMeshIndices16Bit = 1,
    kSubMeshMarkCollisionOutOfDate = 4,
    kSubMeshSizeOnly = 8, // no index is read or checked; added bytes are 0
    kSubMeshWholeMesh = 16,
};

// Bits of Mesh's usage flags: collision meshes cooked while loading.
enum
{
    kMeshUsageConvexCollision = 2,
    kMeshUsageTriangleCollision = 4,
};

// The largest vertex count a mesh may have (16-bit indices).
const UInt32 kMaxMeshVertices = 65535;

class Mesh : public NamedObject
{
    REGISTER_DERIVED_CLASS(Mesh, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
    friend bool DecompressMesh(const CompressedMesh& compressed, Mesh& mesh);

public:
    Mesh(MemLabelIdentifier label, ObjectCreationMode mode);
    // Releases the engine resources, then unlinks every user.
    ~Mesh() override;

    // Waits on the device fence, sends "OnDidModifyMeshDelete", makes intermediate users forget the
    // mesh, releases the collision meshes and deletes the device buffer. True.
    bool ReleaseEngineResources() override;
    // After a read (mode 0) or a run-time creation (4): caches emptied, the vertex data converted to
    // the layout and formats the mesh wants, the upload to the device (meshes without bone
    // influences), and for non-readable meshes the CPU copies given back.
    void CompleteLoad(int mode) override;
    // Pre-cooks the collision meshes the usage flags ask for.
    void PrepareOnLoadingThread() override;
    // Meshes are assets.
    bool IsExcludedFromDependencyTracking() const override { return true; }

    // ---- Queries ----
    UInt32 GetAvailableChannels() const { return m_VertexData.GetChannelMask(); }
    UInt32 GetVertexCount() const { return m_VertexData.GetVertexCount(); }
    const VertexData& GetVertexData() const { return m_VertexData; }
    UInt32 GetSubMeshCount() const { return UInt32(m_SubMeshes.size()); }
    const SubMesh& GetSubMesh(UInt32 index) const { return m_SubMeshes[index]; }
    const std::vector<SubMesh>& GetSubMeshes() const { return m_SubMeshes; }
    // The sub-mesh's first index; null when the index buffer is empty or the index is out of range.
    const UInt16* GetSubMeshIndexData(UInt32 index) const;
    const std::vector<UInt8>& GetIndexBuffer() const { return m_IndexBuffer; }
    const AABB& GetBounds() const { return m_LocalAABB; }
    bool GetCanAccess() const { return m_IsReadable; }
    bool GetIsReadable() const { return m_IsReadable; }
    void SetIsReadable(bool readable) { m_IsReadable = readable; }
    bool GetKeepVertices() const { return m_KeepVertices; }
    void SetKeepVertices(bool keep) { m_KeepVertices = keep; }
    bool GetKeepIndices() const { return m_KeepIndices; }
    void SetKeepIndices(bool keep) { m_KeepIndices = keep; }
    int GetMeshUsageFlags() const { return m_MeshUsageFlags; }
    void SetMeshUsageFlags(int flags) { m_MeshUsageFlags = flags; }
    int GetMeshCompression() const { return m_MeshCompression; }
    void SetMeshCompression(int level) { m_MeshCompression = UInt8(level); }
    int GetStreamCompression() const { return m_StreamCompression; }
    // The format table the next layout change uses (0, 1 or 2); the data converts on the next
    // UpdateVertexFormat or load completion.
    void SetStreamCompression(int setting) { m_StreamCompression = UInt8(setting); }
    // The two-stream skin layout with bone influences or blend shapes, else the single stream.
    const VertexStreamsLayout& GetStreamsLayout() const;
    // Table 1 or 2 for a stream compression of 1 or 2 on a device with half-float vertices, else 0;
    // always 0 with bone influences or blend shapes (skinning reads and writes floats).
    const VertexChannelsLayout& GetChannelsFormat() const;
    // By topology: triangles n / 3, strip n - 2, quads (n / 4) x 2, lines n / 2, line strip n - 1,
    // points n; summed over the sub-meshes.
    int GetPrimitiveCount() const;

    // Typed reads of the table-0 formats into dest (GetVertexCount() elements); false, with dest
    // untouched, when the channel is absent or held in another format.
    bool GetVertices(Vector3f* dest) const;
    bool GetNormals(Vector3f* dest) const;
    bool GetTangents(Vector4f* dest) const;
    bool GetUv(int set, Vector2f* dest) const;
    bool GetColors32(ColorRGBA32* dest) const;
    // Each byte / 255.
    bool GetColors(ColorRGBAf* dest) const;

    // Triangle lists (32-bit): quads as two triangles each (trailing 1-3 indices ignored), strips
    // converted, other topologies as they are. The Get forms clear the vector first.
    void GetTriangles(std::vector<UInt32>& triangles) const;
    void GetSubMeshTriangles(UInt32 subMesh, std::vector<UInt32>& triangles) const;
    void AppendSubMeshTriangles(UInt32 subMesh, std::vector<UInt32>& triangles) const;
    // One sub-mesh's indices, unconverted.
    void GetIndices(UInt32 subMesh, std::vector<UInt32>& indices) const;
    // Entries 3n to 3n + 2 of GetTriangles; false when it holds fewer.
    bool GetTriangle(UInt32 n, UInt32 indices[3]) const;

    // Bone influences in the layout of bonesPerVertex (4: BoneInfluence, 2: BoneInfluence2
    // renormalised, 1: the first bone index as an int); null without influences or for another count.
    const void* GetSkinInfluence(int bonesPerVertex);
    const std::vector<BoneInfluence>& GetBoneWeights() const { return m_Skin; }
    const std::vector<Matrix4x4f>& GetBindposes() const { return m_BindPose; }
    // The largest of all bone indices (0 without influences).
    int GetMaxBoneIndex();
    // One box per bind pose of the vertices its bone weighs (in bone space); a box no vertex reached
    // stays empty (min +infinity, max -infinity). Influences whose bone index is negative or not below
    // the bind-pose count are skipped.
    const std::vector<MinMaxAABB>& GetCachedBonesBounds();

    const std::vector<MeshBlendShape>& GetBlendShapes() const { return m_Shapes; }
    const std::vector<MeshBlendShapeVertex>& GetBlendShapeVertices() const { return m_ShapeVertices; }

    // ---- Setters (all do nothing for a stream compression other than 0) ----
    // At most 65535 vertices; not fewer than an index in use. The bounds are recomputed only when the
    // count changes.
    void SetVertices(const Vector3f* values, UInt32 count);
    // Count 0 or null removes the channel; another count than the vertex count is refused.
    void SetNormals(const Vector3f* values, UInt32 count);
    void SetTangents(const Vector4f* values, UInt32 count);
    void SetUv(int set, const Vector2f* values, UInt32 count);
    void SetColors32(const ColorRGBA32* values, UInt32 count);
    // Each component clamped below at 0, times 255 (255 above 1), plus 0.5, truncated.
    void SetColors(const ColorRGBAf* values, UInt32 count);

    void SetSubMeshCount(UInt32 count);
    // `indices` are 16-bit with kSubMeshIndices16Bit, else 32-bit (the low 16 bits are kept). False,
    // logged, with the mesh unchanged, for null indices, a sub-mesh out of range, a triangle count
    // not a multiple of 3, or an index not below the vertex count.
    bool SetSubMeshIndices(const void* indices, UInt32 count, UInt32 subMesh, int topology, int flags);
    bool SetIndices(const UInt32* indices, UInt32 count, UInt32 subMesh, int topology);
    void SetBounds(const AABB& bounds);
    void SetBindposes(const Matrix4x4f* poses, UInt32 count);
    // Count 0 removes them; another count than the vertex count is refused. The vertex layout
    // switches between one and two streams with them.
    bool SetBoneWeights(const BoneInfluence* values, UInt32 count);
    // Replaces the blend shapes and their vertices; refused (logged, mesh unchanged) when a shape
    // runs past the shape vertices or a shape vertex moves a vertex the mesh does not have. Users
    // are told the shape count may have changed.
    bool SetBlendShapes(const std::vector<MeshBlendShape>& shapes, const std::vector<MeshBlendShapeVertex>& vertices);
    // Uploads then mark the buffer's stream 0 and indices dynamic.
    void MarkDynamic() { m_IsDynamic = true; }
    bool GetIsDynamic() const { return m_IsDynamic; }
    // One empty sub-mesh, no indices, blend shapes or bone influences; the channels stay (with no
    // vertices) when keepVertexLayout.
    void Clear(bool keepVertexLayout);
    void RecalculateBounds();
    // Area-weighted normals from the triangles.
    void RecalculateNormals();

    // Resizes the vertex data when the count, the channels, the layout or the formats differ;
    // answers the channel bits added. The two-argument form uses the mesh's layout and format
    // table, except that channels held as float stay float (vertex data is never narrowed).
    UInt32 ResizeVertices(UInt32 vertexCount, UInt32 channels);
    UInt32 ResizeVertices(UInt32 vertexCount, UInt32 channels, const VertexStreamsLayout& streams, const VertexChannelsLayout& formats);
    void UpdateVertexFormat();
    // Adds an opaque white colour channel when the request has colour, the mesh has none and it
    // still holds its vertex block.
    void RequestColorChannel(UInt32 requestedChannels);
    void SetChannelsDirty(UInt32 changedChannels, bool indicesChanged);
    void SwizzleColorsIfNeeded();
    // Takes the source's sub-meshes, index buffer and colour order (a pose baked into this mesh).
    void CopySubMeshesFrom(const Mesh& source);
    // A copy of the source with positions, normals and tangents through the matrix (normals and
    // tangents by the inverse transpose, renormalised); bounds copied untransformed.
    void CopyTransformed(const Mesh& source, const Matrix4x4f& matrix);

    // ---- Collision ----
    KitTriangleMesh GetSharedTriangleCollisionMesh() { return m_CollisionMesh.GetTriangleMesh(*this); }
    KitConvexMesh GetSharedConvexCollisionMesh() { return m_CollisionMesh.GetConvexMesh(*this); }
    CollisionMeshData& GetCollisionMeshData() { return m_CollisionMesh; }

    // ---- Users ----
    // The node's data is the object that receives the mesh's messages; it leaves by unlinking
    // itself (also from inside a message handler).
    void AddObjectUser(ListNode<Object>& node) { m_ObjectUsers.PushBack(node); }
    void AddIntermediateUser(ListNode<IntermediateMeshUser>& node) { m_IntermediateUsers.PushBack(node); }
    // Sends the message to every object user (the successor is read before each send).
    void NotifyObjectUsers(const MessageIdentifier& message);
    void NotifyIntermediateUsersBoundsChanged();

    SInt32 GetOwner() const { return m_Owner; }
    void SetOwner(SInt32 instanceID) { m_Owner = instanceID; }

    // ---- Device buffer ----
    // The buffer for drawing the requested channels (position when 0), uploaded first when needed;
    // null for a mesh without indices.
    VBO* GetSharedVBO(UInt32 requestedChannels);
    // Creates, refreshes or (without indices) deletes the buffer.
    void UploadToDevice(UInt32 channels);
    // Fills another buffer with the mesh's vertices and indices; false without indices.
    bool CopyToVBO(UInt32 channels, VBO& vbo);
    void GetVertexBufferData(VertexUploadData& data, UInt32 requestedChannels);
    void GetIndexBufferData(IndexUploadData& data) const;
    UInt32 GetChannelsInVBO() const { return m_ChannelsInVBO; }
    bool HasVBO() const { return m_VBO != nullptr; }
    // The immediate-mode GUI's own text mesh sets it; kept for the buffers it creates.
    void SetVBOFlag(bool flag) { m_VBOFlag = flag; }

    // Device fences: whoever hands the mesh's memory to the device for later use records one; every
    // change of that memory waits first.
    void RecordDeviceFence(UInt32 fence);
    void WaitOnDeviceFence();

private:
    void InitChannelsToDefault(UInt32 firstVertex, UInt32 count, UInt32 channels);
    void ComputeBounds();
    void UpdateSubMeshVertexRange(UInt32 subMesh);
    void RecalculateSubMeshBounds(UInt32 subMesh);
    void NotifyBoundsChanged();
    void ClearSkinCaches();
    // The sub-mesh's indices lie inside the index buffer.
    bool HasSubMeshIndices(UInt32 subMesh) const;
    // False when refused (stream compression, wrong count).
    template<class Stored, class Given, class Convert>
    bool SetChannel(int channel, const char* name, const Given* values, UInt32 count, Convert convert);
    template<class Index>
    bool SetSubMeshIndicesTyped(const Index* indices, UInt32 count, UInt32 subMesh, int topology, int flags);
    // The stream reader's last step; `decoded` is false when compressed data could not be decoded.
    void EndRead(bool decoded);
    // Called when a read ends: a mesh whose sub-meshes, indices, bone influences or blend shapes do
    // not fit its data is logged and cleared.
    void ValidateLoadedData();

    VertexData m_VertexData;
    UInt8 m_MeshCompression = 0;
    UInt8 m_StreamCompression = 0;
    bool m_IsReadable = true;
    bool m_KeepVertices = false;
    bool m_KeepIndices = false;
    int m_MeshUsageFlags = 0;
    std::vector<UInt8> m_IndexBuffer;
    std::vector<SubMesh> m_SubMeshes;
    std::vector<Matrix4x4f> m_BindPose;
    std::vector<MeshBlendShape> m_Shapes;
    std::vector<MeshBlendShapeVertex> m_ShapeVertices;
    std::vector<MinMaxAABB> m_CachedBonesBounds;
    std::vector<BoneInfluence> m_Skin;
    std::vector<BoneInfluence2> m_CachedSkin2;
    std::vector<int> m_CachedSkin1;
    int m_MaxBoneIndex = -1;
    AABB m_LocalAABB;
    CollisionMeshData m_CollisionMesh;
    List<Object> m_ObjectUsers;
    List<IntermediateMeshUser> m_IntermediateUsers;
    UInt32 m_DeviceFence = 0;
    bool m_DeviceFencePending = false;
    SInt32 m_Owner = 0;
    VBO* m_VBO = nullptr;
    UInt32 m_ChannelsInVBO = 0;
    bool m_VerticesDirty = true;
    bool m_IndicesDirty = true;
    bool m_IsDynamic = false;
    bool m_VBOFlag = false;
    bool m_ColorsSwizzled = false;
};

// The owner's own copy of a shared mesh: the mesh itself when the owner already owns it; otherwise
// a copy by serialization named "<name> Instance", or, without a mesh, a new empty one named after
// the owner. Main thread.
Mesh* GetInstantiatedMesh(Mesh* mesh, Object& owner);

// Draws one sub-mesh of the mesh through its device buffer for the channels the assignment's pass
// reads: the index is clamped to the last sub-mesh (0 below it); nothing without a buffer. Main
// thread.
void DrawMeshSubset(const ChannelAssigns& channels, Mesh& mesh, int subMeshIndex);

int RegisterClass_Mesh();

// Stream sizes bound the element counts a reader accepts.
#define ILVAR_MESH_RECORD_TRAITS(TYPE, SIZE)                                                               \
    template<>                                                                                             \
    struct SerializeTraits<TYPE>                                                                           \
    {                                                                                                      \
        static const char* GetTypeString() { return TYPE::GetTypeString(); }                               \
        template<class TransferFunction>                                                                   \
        static void Transfer(TYPE& data, TransferFunction& transfer) { data.Transfer(transfer); }         \
        static constexpr bool kIsBasicType = false;                                                        \
        static constexpr size_t kMinimumSerializedSize = SIZE;                                             \
    };
ILVAR_MESH_RECORD_TRAITS(SubMesh, 44)
ILVAR_MESH_RECORD_TRAITS(MeshBlendShape, 38)
ILVAR_MESH_RECORD_TRAITS(MeshBlendShapeVertex, 40)
ILVAR_MESH_RECORD_TRAITS(BoneInfluence, 32)
#undef ILVAR_MESH_RECORD_TRAITS
