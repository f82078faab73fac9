#pragma once
// The collider of a terrain (class 154): one height-field shape over its TerrainData's heightmap,
// axis-aligned at the terrain's position whatever the transform's rotation and scale, and while
// the world runs one static capsule actor per tree whose prototype carries a capsule collider.
// Linked into its heightmap's collider list, so height edits rebuild the shape. Main thread only.

#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Terrain/Heightmap.h"

#include <vector>

class TerrainData;

class TerrainCollider : public Collider
{
    REGISTER_DERIVED_CLASS(TerrainCollider, Collider)
    DECLARE_OBJECT_SERIALIZE()
public:
    TerrainCollider(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TerrainCollider() override;

    static void InitializeClass();

    void CreateShape(Rigidbody* ignoreRigidbody) override;
    // A terrain ignores its transform's scale.
    void ScaleChanged() override {}
    void Cleanup() override;
    void TransformChanged(int mask) override;
    void SetStaticPose() override { UpdateShapePose(); }
    bool ComputeLocalPose(Transform& own, Transform& body, ColliderPose& pose) override;

    TerrainData* GetTerrainData() const;
    // Another asset rebuilds the shape; the same one changes nothing.
    void SetTerrainData(PPtr<TerrainData> terrainData);
    bool GetCreateTreeColliders() const { return m_CreateTreeColliders; }
    void SetCreateTreeColliders(bool create) { m_CreateTreeColliders = create; }
    // Flags 256 (the asset is going away): the shape is dropped; other flags are ignored.
    void OnTerrainChanged(int flags);

    const std::vector<KitShape>& GetTreeShapes() const { return m_TreeShapes; }
    // 1 / size of the terrain along x, y, z, as of the last shape build.
    const Vector3f& GetReciprocalTerrainSize() const { return m_ReciprocalTerrainSize; }

    // The capsules of the trees standing in the block of samples (x, y, width, height) are made
    // again where the trees now stand (after their heights followed an edit of the ground).
    void RefreshTreeCollidersIn(int xBase, int yBase, int width, int height);

private:
    void CreateTreeColliders();
    void ReleaseTreeColliders();
    void UpdateShapePose();

    PPtr<TerrainData> m_TerrainData;
    bool m_CreateTreeColliders = true;
    HeightmapColliderLink m_HeightmapLink;
    std::vector<KitShape> m_TreeShapes;
    // The tree instance of each shape in m_TreeShapes.
    std::vector<int> m_TreeShapeInstances;
    Vector3f m_ReciprocalTerrainSize;
};

// Test switch: every actor creation of tree colliders fails from now on (true) or not.
void SetTreeColliderCreationFailureForTesting(bool fail);

int RegisterClass_TerrainCollider();
