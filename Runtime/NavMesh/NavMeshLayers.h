#pragma once
// The global navigation layers (manager slot 16): 32 named layers with a traversal cost each.
// Polygon areas index the costs; agents start from them. Main thread only.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Serialize/SerializeTraits.h"
#include "Runtime/Serialize/TransferFlags.h"

#include <string>

struct NavMeshLayerData
{
    std::string name;
    float cost = 1.0f;
    // Bit 0: the name may be edited; bit 1: the cost may be edited.
    int editType = 3;

    DECLARE_SERIALIZED_TYPE(NavMeshLayerData)
};

template<class TransferFunction>
void NavMeshLayerData::Transfer(TransferFunction& transfer)
{
    const TransferMetaFlags nameFlags = (editType & 1) ? kNoTransferMetaFlags : kNotEditableMask;
    const TransferMetaFlags costFlags = (editType & 2) ? kNoTransferMetaFlags : kNotEditableMask;
    transfer.Transfer(name, "name", nameFlags);
    transfer.Transfer(cost, "cost", costFlags);
    transfer.Transfer(editType, "editType", TransferMetaFlags(kHideInEditorMask | kNotEditableMask));
}

class NavMeshLayers : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(NavMeshLayers, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    static const int kLayerCount = 32;
    static const int kBuiltinLayerCount = 3;

    NavMeshLayers(MemLabelIdentifier label, ObjectCreationMode mode);

    void Reset() override;

    // 0 with "Index out of bounds" logged outside 0..31.
    float GetLayerCost(int index) const;
    // Pushes the cost into the placed agents that hold another one.
    void SetLayerCost(int index, float cost);
    // The lowest index named exactly name, or -1.
    int GetLayerFromName(const std::string& name) const;
    const std::string& GetLayerName(int index) const { return m_Layers[index].name; }
    const NavMeshLayerData& GetLayer(int index) const { return m_Layers[index]; }

private:
    NavMeshLayerData m_Layers[kLayerCount];
};
int RegisterClass_NavMeshLayers();

// Null before the main data file provides one.
NavMeshLayers* GetNavMeshLayersPtr();
