#pragma once
// The scene's navigation settings (manager slot 21): which NavMesh the scene walks on. Completing
// its load makes that mesh the active one. Main thread only.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/NavMesh/NavMesh.h"

class NavMeshSettings : public LevelGameManager
{
    REGISTER_DERIVED_CLASS(NavMeshSettings, LevelGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    NavMeshSettings(MemLabelIdentifier label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}

    void Reset() override {}
    void CompleteLoad(int mode) override;

    // Forward to the asset's tile mesh when there is one; otherwise nothing happens.
    void SetOffMeshLinkActivated(dtNavPolyRef link, bool activated);
    void SetOffMeshLinkUserID(dtNavPolyRef link, UInt32 instanceID);
    void SetOffMeshLinkCostOverride(dtNavPolyRef link, float cost);
    void SetOffMeshLinkOccupied(dtNavPolyRef link, bool occupied);

    NavMesh* GetNavMesh() const { return m_NavMesh; }
    // Whether the settings name the mesh, without loading the one they name.
    bool NamesNavMesh(const NavMesh& mesh) const { return m_NavMesh.GetInstanceID() == mesh.GetInstanceID(); }
    void SetNavMesh(NavMesh* mesh) { m_NavMesh = mesh; }

    static void InitializeClass();
    static void CleanupClass();

private:
    dtTiledNavMesh* LiveTileMesh() const;

    PPtr<NavMesh> m_NavMesh;
};
int RegisterClass_NavMeshSettings();

// Null while the scene has none.
NavMeshSettings* GetNavMeshSettingsPtr();
