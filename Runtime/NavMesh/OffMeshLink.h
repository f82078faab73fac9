#pragma once
// The scene side of a link baked into the navigation mesh as an off-mesh polygon: at load it
// stamps its instance ID, activation and cost override onto that polygon; scripts switch the link
// and ask whether an agent is crossing it. Main thread only.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/NavMesh/Tiles/NavMeshTypes.h"

class Transform;

class OffMeshLink : public Component
{
    REGISTER_DERIVED_CLASS(OffMeshLink, Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    OffMeshLink(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}

    void Reset() override {}
    void CompleteLoad(int mode) override;

    bool GetActivated() const { return m_Activated; }
    // Nothing when unchanged.
    void SetActivated(bool activated);
    float GetCostOverride() const { return m_CostOverride; }
    // Nothing when unchanged; a negative cost lets the layer cost apply again.
    void SetCostOverride(float cost);
    // False without a crowd or for a reference that names no off-mesh polygon.
    bool GetOccupied() const;

    dtNavPolyRef GetPolyRef() const { return m_DtPolyRef; }
    void SetPolyRef(dtNavPolyRef ref) { m_DtPolyRef = ref; }

private:
    PPtr<Transform> m_Start;
    PPtr<Transform> m_End;
    UInt32 m_NavMeshLayer = 0;
    UInt32 m_DtPolyRef = 0;
    float m_CostOverride = -1.0f;
    bool m_BiDirectional = true;
    bool m_Activated = true;
};
int RegisterClass_OffMeshLink();
