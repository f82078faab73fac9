#pragma once
// The renderer of a static mesh (class 23, renderer kind 1): draws the mesh its filter hands over,
// one sub-mesh per material. It follows the mesh through the mesh's user list, keeps a scaled copy
// for non-uniform scales (so that normals stay of unit length under the uniform world matrix), and
// draws runs of renderers that share a pass statically or dynamically batched. Main thread only.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Misc/LinkedList.h"

#include <cstddef>

class ChannelAssigns;
class Mesh;
struct BatchInstanceData;

class MeshRenderer : public Renderer
{
    REGISTER_DERIVED_CLASS(MeshRenderer, Renderer)
    DECLARE_OBJECT_SERIALIZE()
public:
    MeshRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MeshRenderer() override;

    static void InitializeClass();

    // The renderer's load step, then the cached mesh follows the reference.
    void CompleteLoad(int mode) override;
    // Also drops the scaled copy.
    void Deactivate(int mode) override;
    void UpdateLocalAABB() override;

    // Draws one sub-mesh (clamped to the last) of the mesh used for rendering; nothing without a
    // mesh or device buffer.
    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    // 0 when not statically batched or without a mesh; else the mesh's instance ID, the key that
    // renderers combined into one mesh share.
    int GetStaticBatchIndex() const override;
    void PrefetchDrawingData() const override { PrefetchBytes(this, sizeof(MeshRenderer)); }

    void SetSharedMesh(PPtr<Mesh> mesh);
    PPtr<Mesh> GetSharedMesh() const { return m_Mesh; }
    Mesh* GetCachedMesh() const { return m_CachedMesh; }
    // The mesh to draw: the cached mesh, or its scaled copy under a non-uniform scale. Null
    // without a mesh.
    Mesh* GetMeshUsedForRendering();
    // The scaled copy, when one exists (for tests and statistics).
    Mesh* GetScaledMesh() const { return m_ScaledMesh != nullptr ? m_ScaledMesh->mesh : nullptr; }

    // Draws a run of gathered mesh-renderer draws of one pass, batching what may be batched.
    static void RenderMultiple(const BatchInstanceData* entries, size_t count, const ChannelAssigns& channels);

private:
    struct ScaledMesh
    {
        Matrix4x4f matrix;
        Mesh* mesh = nullptr;
    };

    void UpdateCachedMesh();
    void FreeScaledMesh();

    static void TransformChangedMessage(Object* receiver, int, MessageData& data);
    static void MeshBoundsChangedMessage(Object* receiver, int, MessageData& data);
    static void MeshDeletedMessage(Object* receiver, int, MessageData& data);
    static void MeshChangedMessage(Object* receiver, int, MessageData& data);

    ListNode<Object> m_MeshNode;
    Mesh* m_CachedMesh = nullptr;
    PPtr<Mesh> m_Mesh;
    ScaledMesh* m_ScaledMesh = nullptr;
    bool m_ScaledMeshDirty = true;
    bool m_MeshWasModified = false;
};

int RegisterClass_MeshRenderer();

// Whether a mesh may be transformed on the CPU into a dynamic batch: uncompressed, with indices,
// at most 300 vertices and 900 vertex attributes for the channels.
bool CanUseDynamicBatching(const Mesh& mesh, UInt32 channels, UInt32 vertexCount);

// Registers the mesh filter and mesh renderer (the player's and the tools' module registration).
void RegisterMeshRendererClasses();
