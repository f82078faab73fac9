#pragma once
// The terrain asset (class 156): heightmap, splat, detail and tree data, and the game objects that
// use it, which hear of every change through "OnTerrainChanged" with a TerrainChangedFlags value.
// Main thread, except PrepareOnLoadingThread.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Terrain/Heightmap.h"
#include "Runtime/Terrain/TerrainDatabases.h"

#include <set>

class GameObject;

// Hide flags of the objects a terrain makes for itself (materials, textures, meshes): hidden, not
// saved, destroyed with their owner.
inline constexpr int kTerrainHideFlags = 13;

class TerrainData : public NamedObject
{
    REGISTER_DERIVED_CLASS(TerrainData, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    // TerrainChangedFlags.
    enum
    {
        kHeightsChanged = 1,
        kTreesChanged = 2,
        kHeightsChangedDelayed = 4,
        kReleaseAllRenderers = 8,
        kDetailsChanged = 16,
        kDataDestroyed = 256,
    };

    TerrainData(MemLabelIdentifier label, ObjectCreationMode mode);
    ~TerrainData() override;

    // Bit 2 of the mode: read on the loading thread, PrepareOnLoadingThread already ran.
    void CompleteLoad(int mode) override;
    void PrepareOnLoadingThread() override;

    SplatDatabase& GetSplatDatabase() { return m_SplatDatabase; }
    TreeDatabase& GetTreeDatabase() { return m_TreeDatabase; }
    DetailDatabase& GetDetailDatabase() { return m_DetailDatabase; }
    Heightmap& GetHeightmap() { return m_Heightmap; }

    // A null game object counts as instance ID 0.
    bool HasUser(GameObject* user) const;
    void AddUser(GameObject* user);
    void RemoveUser(GameObject* user);
    const std::set<SInt32>& GetUsers() const { return m_Users; }
    // Sends "OnTerrainChanged" to every user that still resolves, by ascending instance ID.
    void UpdateUsers(int flags);

private:
    SplatDatabase m_SplatDatabase;
    TreeDatabase m_TreeDatabase;
    DetailDatabase m_DetailDatabase;
    Heightmap m_Heightmap;
    std::set<SInt32> m_Users;
};

int RegisterClass_TerrainData();
