/*
 * Keeps the table of layer costs and passes accepted changes on to the live crowd. SetLayerCost
 * stores the value first and then hands it to the manager, which updates the filters of the active
 * members; Reset and Transfer touch only the table and push nothing to the crowd.
 */
#include "Runtime/NavMesh/NavMeshLayers.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/NavMesh/NavMeshManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstdio>

NavMeshLayers::NavMeshLayers(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode)
{
}

void NavMeshLayers::Reset()
{
    Super::Reset();
    static const char* kNames[kBuiltinLayerCount] = { "Default", "Not Walkable", "Jump" };
    static const float kCosts[kBuiltinLayerCount] = { 1.0f, 1.0f, 2.0f };
    // Bits as in NavMeshLayerData: 2 leaves the cost editable but not the name, 0 locks both, so
    // Not Walkable keeps its cost of 1 in the editor.
    static const int kEditTypes[kBuiltinLayerCount] = { 2, 0, 2 };
    for (int i = 0; i < kBuiltinLayerCount; ++i)
    {
        m_Layers[i].name = kNames[i];
        m_Layers[i].cost = kCosts[i];
        m_Layers[i].editType = kEditTypes[i];
    }
    // User layers keep their names.
    for (int i = kBuiltinLayerCount; i < kLayerCount; ++i)
    {
        m_Layers[i].cost = 1.0f;
        m_Layers[i].editType = 3;
    }
}

float NavMeshLayers::GetLayerCost(int index) const
{
    if (index < 0 || index >= kLayerCount)
    {
        ErrorString("Index out of bounds");
        return 0.0f;
    }
    return m_Layers[index].cost;
}

void NavMeshLayers::SetLayerCost(int index, float cost)
{
    if (index < 0 || index >= kLayerCount)
    {
        ErrorString("Index out of bounds");
        return;
    }
    m_Layers[index].cost = cost;
    // With no manager the new cost just stays in the table.
    if (NavMeshManager* manager = GetNavMeshManager())
        manager->UpdateLayerCost(index, cost);
}

int NavMeshLayers::GetLayerFromName(const std::string& name) const
{
    for (int i = 0; i < kLayerCount; ++i)
        if (m_Layers[i].name == name)
            return i;
    return -1;
}

template<class TransferFunction>
void NavMeshLayers::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    for (int i = 0; i < kLayerCount; ++i)
    {
        char nodeName[32];
        // User numbering starts after the built-in layers: index 3 becomes User Layer 0 and index
        // 31 User Layer 28. These names label the transferred entries, so changing a format or the
        // built-in count relabels them.
        if (i < kBuiltinLayerCount)
            snprintf(nodeName, sizeof(nodeName), "Built-in Layer %d", i);
        else
            snprintf(nodeName, sizeof(nodeName), "User Layer %d", i - kBuiltinLayerCount);
        transfer.Transfer(m_Layers[i], nodeName);
    }
}

IMPLEMENT_CLASS(NavMeshLayers)
IMPLEMENT_OBJECT_SERIALIZE(NavMeshLayers)

NavMeshLayers* GetNavMeshLayersPtr()
{
    return static_cast<NavMeshLayers*>(GetManagerSlot(ManagerContext::kNavMeshLayers));
}
