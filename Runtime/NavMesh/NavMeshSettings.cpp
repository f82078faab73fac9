/*
 * Connects the scene's chosen NavMesh to the crowd and to the off-mesh links. Class initialization
 * installs the library's memory hooks and creates the manager; a completed load then hands that
 * manager the mesh, or null. The link setters take another way: they write straight to the tile
 * mesh of the referenced asset, without asking the manager.
 */
#include "Runtime/NavMesh/NavMeshSettings.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/NavMesh/NavMeshManager.h"
#include "Runtime/NavMesh/Tiles/NavMeshAlloc.h"
#include "Runtime/NavMesh/Tiles/TiledNavMesh.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

namespace
{
// The library's records hold pointers and doubles' worth of floats; 16 bytes suits all of them.
const size_t kNavAlignment = 16;

// Paired with NavFree: both use the kMemNavigation label, so a block taken here has to be returned
// there.
void* NavAlloc(size_t size)
{
    return ILVAR_MALLOC_ALIGNED(kMemNavigation, size, kNavAlignment);
}

void NavFree(void* ptr)
{
    if (ptr != nullptr)
        ILVAR_FREE(kMemNavigation, ptr);
}
}

void NavMeshSettings::InitializeClass()
{
    // The hooks go in before the manager exists, so that what the library allocates for it comes
    // from the allocator that later frees it.
    dtNavSetAllocator(&NavAlloc, &NavFree);
    CreateNavMeshManager();
}

void NavMeshSettings::CleanupClass()
{
    DestroyNavMeshManager();
}

void NavMeshSettings::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    // A mode 0 load in a running world leaves the active mesh alone; any other combination goes on
    // to set it.
    if (mode == 0 && IsWorldRunning())
        return;
    NavMeshManager* manager = GetNavMeshManager();
    if (manager == nullptr)
        return;
    NavMesh* mesh = m_NavMesh;
    // An empty reference is passed on as null, since skipping the call would leave the previous
    // mesh active.
    if (mesh == nullptr)
        manager->SetNavMesh(nullptr, nullptr);
    else
        manager->SetNavMesh(mesh->GetTileMesh(), &mesh->GetHeightmaps());
}

dtTiledNavMesh* NavMeshSettings::LiveTileMesh() const
{
    NavMesh* mesh = m_NavMesh;
    return mesh != nullptr ? mesh->GetTileMesh() : nullptr;
}

void NavMeshSettings::SetOffMeshLinkActivated(dtNavPolyRef link, bool activated)
{
    if (dtTiledNavMesh* mesh = LiveTileMesh())
        mesh->setOffMeshActive(link, activated);
}

void NavMeshSettings::SetOffMeshLinkUserID(dtNavPolyRef link, UInt32 instanceID)
{
    if (dtTiledNavMesh* mesh = LiveTileMesh())
        mesh->setOffMeshUserId(link, instanceID);
}

void NavMeshSettings::SetOffMeshLinkCostOverride(dtNavPolyRef link, float cost)
{
    if (dtTiledNavMesh* mesh = LiveTileMesh())
        mesh->setOffMeshCostOverride(link, cost);
}

void NavMeshSettings::SetOffMeshLinkOccupied(dtNavPolyRef link, bool occupied)
{
    if (dtTiledNavMesh* mesh = LiveTileMesh())
        mesh->setOffMeshOccupied(link, occupied);
}

template<class TransferFunction>
void NavMeshSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_NavMesh, "m_NavMesh");
}

IMPLEMENT_CLASS_WITH_INIT(NavMeshSettings, &NavMeshSettings::InitializeClass, nullptr, &NavMeshSettings::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(NavMeshSettings)

NavMeshSettings* GetNavMeshSettingsPtr()
{
    return static_cast<NavMeshSettings*>(GetManagerSlot(ManagerContext::kNavMeshSettings));
}
