// DEPS: ilvar_filters ilvar_baseclasses ilvar_serialize
// A Mesh with its VertexData read from arbitrary bytes, then brought to its run-time state and
// read the ways renderers and scripts read it: counts, ranges, layouts and indices all come from
// the input, so every one of them must be checked before use.
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/BaseClasses/ObjectModelStartup.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
void StartObjectModel()
{
    FILE* sink = fopen("/dev/null", "w");
    SetConsoleOutputStreamForTests(sink);
    objectmodeltest::StartObjectModel([] { RegisterClass_Mesh(); });
}

// A valid mesh's stream form for the patching mode: two sub-meshes, every channel, bone weights;
// plain or compressed (level 2).
std::vector<UInt8> BaseMesh(int compression)
{
    Mesh* mesh = static_cast<Mesh*>(Object::CreateByClassID(ClassID(Mesh)));
    mesh->Reset();
    const Vector3f positions[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    mesh->SetVertices(positions, 4);
    const Vector2f uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    mesh->SetNormals(positions, 4);
    mesh->SetUv(0, uv, 4);
    mesh->SetUv(1, uv, 4);
    const ColorRGBA32 colors[4] = {};
    mesh->SetColors32(colors, 4);
    const Vector4f tangents[4] = {};
    mesh->SetTangents(tangents, 4);
    mesh->SetSubMeshCount(2);
    const UInt32 triangles[6] = {0, 1, 2, 0, 2, 3};
    const UInt32 strip[4] = {0, 1, 3, 2};
    mesh->SetIndices(triangles, 6, 0, kPrimitiveTriangles);
    mesh->SetIndices(strip, 4, 1, kPrimitiveTriangleStripDeprecated);
    BoneInfluence weights[4];
    for (BoneInfluence& w : weights)
        w.weight[0] = 1.0f;
    mesh->SetBoneWeights(weights, 4);
    const Matrix4x4f pose(Matrix4x4f::kIdentity);
    mesh->SetBindposes(&pose, 1);
    mesh->SetMeshCompression(compression);
    std::vector<UInt8> bytes;
    MemoryCacheWriter cacher(bytes);
    StreamWriter writer;
    writer.GetCache().InitWrite(cacher);
    mesh->TransferWrite(writer);
    writer.GetCache().CompleteWriting();
    DestroySingleObject(mesh);
    return bytes;
}

// What a loaded mesh promises its users: sub-meshes back to back over exactly the index buffer,
// indices below the vertex count, channels inside the block.
void CheckLoaded(const Mesh& mesh)
{
    const std::vector<UInt8>& indices = mesh.GetIndexBuffer();
    size_t expected = 0;
    for (const SubMesh& subMesh : mesh.GetSubMeshes())
    {
        if (subMesh.firstByte != expected)
            abort();
        expected += size_t(subMesh.indexCount) * 2;
    }
    if (expected != indices.size())
        abort();
    for (size_t i = 0; i + 1 < indices.size(); i += 2)
    {
        UInt16 index;
        memcpy(&index, indices.data() + i, 2);
        if (index >= mesh.GetVertexCount())
            abort();
    }
    const VertexData& data = mesh.GetVertexData();
    for (int c = 0; c < kShaderChannelCount; ++c)
    {
        const UInt8* first = data.GetChannelDataPtr(c);
        if (first == nullptr || data.GetVertexCount() == 0)
            continue;
        const ChannelInfo& channel = data.GetChannel(c);
        const UInt8* lastEnd = first + size_t(data.GetVertexCount() - 1) * data.GetChannelStride(c) +
                               size_t(channel.dimension) * size_t(GetChannelFormatSize(channel.format));
        if (lastEnd > data.GetDataPtr() + data.GetDataSize())
            abort();
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (StartObjectModel(), true);
    (void)started;
    static const std::vector<UInt8> plain = BaseMesh(0);
    static const std::vector<UInt8> compressed = BaseMesh(2);
    if (size < 1)
        return 0;

    // First byte bit 0 clear: the rest is the stream. Set: the rest patches a valid mesh's stream
    // (bit 2: its compressed form), three bytes per edit (16-bit offset, value); bit 1 then also
    // cuts it at the next byte's length.
    std::vector<UInt8> bytes;
    if ((data[0] & 1) == 0)
        bytes.assign(data + 1, data + size);
    else
    {
        bytes = (data[0] & 4) != 0 ? compressed : plain;
        size_t at = 1;
        if ((data[0] & 2) != 0 && size > 1)
        {
            bytes.resize(bytes.size() - data[1] % bytes.size());
            at = 2;
        }
        for (; at + 3 <= size && !bytes.empty(); at += 3)
            bytes[(size_t(data[at]) | size_t(data[at + 1]) << 8) % bytes.size()] = data[at + 2];
    }
    Mesh* mesh = static_cast<Mesh*>(Object::CreateByClassID(ClassID(Mesh)));
    mesh->Reset();
    {
        MemoryCacheReader cacher(bytes);
        StreamReader reader;
        reader.GetCache().InitRead(cacher, 0, bytes.size());
        mesh->TransferRead(reader);
        reader.GetCache().EndRead();
    }
    mesh->PrepareOnLoadingThread();
    mesh->CompleteLoad(0);
    CheckLoaded(*mesh);

    std::vector<UInt32> triangles;
    mesh->GetTriangles(triangles);
    for (UInt32 index : triangles)
        if (index >= mesh->GetVertexCount())
            abort();
    (void)mesh->GetPrimitiveCount();
    (void)mesh->GetCachedBonesBounds();
    (void)mesh->GetSkinInfluence(2);
    (void)mesh->GetSkinInfluence(1);
    (void)mesh->GetMaxBoneIndex();
    VertexUploadData upload;
    mesh->GetVertexBufferData(upload, kShaderChannelsAll);
    mesh->RecalculateBounds();
    mesh->RecalculateNormals();
    DestroySingleObject(mesh);
    return 0;
}
