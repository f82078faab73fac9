/*
 * Mirrors a link's settings onto the off-mesh polygon that stands for it in the tile mesh. The
 * component keeps the serialized values and m_DtPolyRef names the polygon that receives them.
 * CompleteLoad writes the whole state, the setters then send only changes, and occupancy is read
 * back from the mesh on request, not stored here.
 */
#include "Runtime/NavMesh/OffMeshLink.h"

#include "Runtime/NavMesh/NavMeshManager.h"
#include "Runtime/NavMesh/NavMeshSettings.h"
#include "Runtime/NavMesh/Tiles/TiledNavMesh.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

template<class TransferFunction>
void OffMeshLink::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_NavMeshLayer, "m_NavMeshLayer");
    transfer.Transfer(m_Start, "m_Start");
    transfer.Transfer(m_End, "m_End");
    transfer.Transfer(m_DtPolyRef, "m_DtPolyRef", TransferMetaFlags(1));
    transfer.Transfer(m_CostOverride, "m_CostOverride");
    transfer.Align();
    transfer.Transfer(m_BiDirectional, "m_BiDirectional");
    transfer.Transfer(m_Activated, "m_Activated");
}

void OffMeshLink::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    // Reference 0 means the link has no polygon, so there is nothing to stamp.
    if (m_DtPolyRef == 0)
        return;
    NavMeshSettings* settings = GetNavMeshSettingsPtr();
    if (settings == nullptr)
        return;
    settings->SetOffMeshLinkUserID(m_DtPolyRef, UInt32(GetInstanceID()));
    // Occupancy is not among the transferred fields, so a load starts with the link free.
    settings->SetOffMeshLinkOccupied(m_DtPolyRef, false);
    settings->SetOffMeshLinkActivated(m_DtPolyRef, m_Activated);
    settings->SetOffMeshLinkCostOverride(m_DtPolyRef, m_CostOverride);
}

void OffMeshLink::SetActivated(bool activated)
{
    if (activated == m_Activated)
        return;
    if (NavMeshSettings* settings = GetNavMeshSettingsPtr())
        settings->SetOffMeshLinkActivated(m_DtPolyRef, activated);
    // Stored even when there are no settings, so a later CompleteLoad can still stamp the value.
    m_Activated = activated;
}

void OffMeshLink::SetCostOverride(float cost)
{
    if (cost == m_CostOverride)
        return;
    if (NavMeshSettings* settings = GetNavMeshSettingsPtr())
        settings->SetOffMeshLinkCostOverride(m_DtPolyRef, cost);
    m_CostOverride = cost;
}

bool OffMeshLink::GetOccupied() const
{
    NavMeshManager* manager = GetNavMeshManager();
    const dtTiledNavMesh* mesh = manager != nullptr ? manager->GetTileMesh() : nullptr;
    uint16_t state = 0;
    // Tested from left to right: the state is queried only with a mesh and a nonzero reference,
    // and a failed lookup counts as not occupied.
    if (mesh == nullptr || m_DtPolyRef == 0 || dtNavStatusFailed(mesh->getOffMeshLinkState(m_DtPolyRef, &state)))
        return false;
    return (state & DT_LINK_OCCUPIED) != 0;
}

IMPLEMENT_CLASS(OffMeshLink)
IMPLEMENT_OBJECT_SERIALIZE(OffMeshLink)
