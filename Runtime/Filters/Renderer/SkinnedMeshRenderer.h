#pragma once
// The renderer of a mesh whose vertices follow bone transforms (class 137). Each frame the skinning
// pass skins every seen, enabled and active skinned renderer into its own vertex buffer, one job per
// renderer on the job scheduler, and waits for them before the cameras draw; a draw that finds the
// renderer not yet skinned since it became visible skins it alone first. The bounds follow the bones
// ("m_UpdateWhenOffscreen") or come from the stored box widened by blend-shape weights. A renderer
// with a skinned cloth attached is skinned by the cloth pass instead, into a CPU copy that the cloth
// takes as its targets and writes its simulated vertices back into before the upload.
//
// Main thread only; the jobs read the mesh and the pose arrays and write only the mapped buffers.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Filters/Mesh/MeshSkinning.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Misc/LinkedList.h"

#include <vector>

class Mesh;
class Transform;
class VBO;
struct MessageData;

// Flags of SkinnedMeshRenderer::PrepareSkin.
enum
{
    kSkinNoNewBuffer = 1,    // do not create a missing skin vertex buffer
    kSkinToCpuCopy = 2,      // skin into m_SkinnedVertices instead
    kSkinRootTranslation = 4 // relative to minus the root's world position, not its inverse pose
};

// What a skinned mesh renderer asks of the skinned cloth attached to it (the cloth lives in the
// physics area, above this one). Main thread.
class SkinnedClothLink
{
public:
    // The renderer's skinned output of this frame: positions, normals and tangents (null when not
    // skinned) stride bytes apart.
    virtual void ReceiveSkinnedVertices(void* positions, void* normals, void* tangents, int stride) = 0;
    virtual int GetClothPauseCount() const = 0;
    virtual void AdjustClothPause(bool pause) = 0;

protected:
    ~SkinnedClothLink() = default;
};

class SkinnedMeshRenderer : public Renderer
{
    REGISTER_DERIVED_CLASS(SkinnedMeshRenderer, Renderer)
    DECLARE_OBJECT_SERIALIZE()
public:
    SkinnedMeshRenderer(MemLabelIdentifier label, ObjectCreationMode mode);
    ~SkinnedMeshRenderer() override;

    static void InitializeClass();

    void CompleteLoad(int mode) override;
    void Reset() override;
    void Deactivate(int mode) override;
    void UpdateTransformInfo() override;
    void UpdateRenderer() override;
    void BecameVisible() override;
    void BecameInvisible() override;
    void Render(int subsetIndex, const ChannelAssigns& channels) override;

    // The per-frame pass (true) or the cloth pass (false). Main thread.
    static void UpdateAllSkinnedMeshes(bool framePass);
    // After the cloth jobs: the CPU copies of the renderers the last cloth pass skinned go to their
    // vertex buffers.
    static void CopyClothResultsToBuffers();
    // The attached skinned cloth, set and cleared by the cloth; at most one.
    void SetCloth(SkinnedClothLink* cloth) { m_Cloth = cloth; }
    SkinnedClothLink* GetCloth() const { return m_Cloth; }
    const std::vector<UInt8>& GetSkinnedVertices() const { return m_SkinnedVertices; }
    // The bones per vertex that "m_Quality" 0 follows; the settings install it (none: 4).
    static void SetQualityBlendWeightsFunction(int (*function)());

    // Fills the record for this renderer; false (logged where the cause is the data) when it cannot
    // be skinned. With success the record owns a pose array, or none without bones.
    bool PrepareSkin(SkinMeshInfo& info, UInt32 channels, int flags);
    // Writes the current pose into the target mesh.
    void BakeMesh(Mesh& target);

    PPtr<Mesh> GetMesh() const { return m_Mesh; }
    void SetMesh(PPtr<Mesh> mesh);
    const std::vector<PPtr<Transform>>& GetBones() const { return m_Bones; }
    void SetBones(const std::vector<PPtr<Transform>>& bones) { m_Bones = bones; }
    PPtr<Transform> GetRootBone() const { return m_RootBone; }
    void SetRootBone(PPtr<Transform> root) { m_RootBone = root; }
    int GetQuality() const { return m_Quality; }
    void SetQuality(int quality) { m_Quality = quality; }
    bool GetUpdateWhenOffscreen() const { return m_UpdateWhenOffscreen; }
    void SetUpdateWhenOffscreen(bool update);
    AABB GetLocalBounds();
    void SetLocalBounds(const AABB& bounds);
    // Logs "Array index (%d) is out of bounds (size=%zu)" and changes nothing for an index past
    // the blend shapes.
    void SetBlendShapeWeight(int index, float weight);
    float GetBlendShapeWeight(int index) const;
    const std::vector<float>& GetBlendShapeWeights() const { return m_BlendShapeWeights; }

    // The bones per vertex the next preparation uses.
    int GetBonesPerVertex() const;
    VBO* GetSkinVBO() const { return m_VBO; }
    bool IsSeen() const { return m_Seen; }
    bool IsInActiveSkinList() const { return m_ActiveNode.IsInList(); }

    // "m_RootBone", else the rendering transform.
    Transform& GetRootTransform() const;

private:
    void UpdateCachedMesh();
    void UpdateSkinListMembership(bool active);
    // Bone i's local-to-world (the identity for a missing bone); false when no bone resolves.
    bool ComputeBoneWorldMatrices(std::vector<Matrix4x4f>& matrices) const;
    // The box of the mesh's per-bone boxes through the matrices; false when the counts disagree.
    bool ComputeBoxFromBones(const std::vector<Matrix4x4f>& matrices, MinMaxAABB& box);
    void OnMeshDeleted(MessageData& data);
    void OnMeshModified(MessageData& data);
    void OnBlendShapeCountChanged(MessageData& data);

    int m_Quality = 0;
    bool m_UpdateWhenOffscreen = false;
    PPtr<Mesh> m_Mesh;
    std::vector<PPtr<Transform>> m_Bones;
    PPtr<Transform> m_RootBone;
    AABB m_AABB;
    bool m_DirtyAABB = true;

    Mesh* m_CachedMesh = nullptr;
    std::vector<float> m_BlendShapeWeights;
    bool m_Seen = false;
    VBO* m_VBO = nullptr;
    std::vector<UInt8> m_SkinnedVertices;
    UInt32 m_AvailableChannels = 0;
    bool m_Reupload = true;
    bool m_SkinBeforeDraw = false;
    ListNode<Object> m_MeshUser;
    ListNode<SkinnedMeshRenderer> m_ActiveNode;
    SkinnedClothLink* m_Cloth = nullptr;
};

int RegisterClass_SkinnedMeshRenderer();
