/*
 * Holds the parts of the terrain asset together, orders the work that follows a load and passes
 * change flags on to the game objects that use it. Users are kept as instance IDs, so they may
 * disappear without being removed first. CompleteLoad takes one of two paths, depending on whether
 * PrepareOnLoadingThread has already done the basemap work.
 */
#include "Runtime/Terrain/TerrainData.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Terrain/TerrainManager.h"

#include <vector>

TerrainData::TerrainData(MemLabelIdentifier label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_SplatDatabase(this), m_TreeDatabase(this), m_DetailDatabase(this, &m_TreeDatabase),
      m_Heightmap(this)
{
}

TerrainData::~TerrainData()
{
    // Colliders drop their shapes before the heightmap goes.
    UpdateUsers(kDataDestroyed);
}

template<class TransferFunction>
void TerrainData::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_SplatDatabase, "m_SplatDatabase", 1);
    transfer.Transfer(m_DetailDatabase, "m_DetailDatabase", 1);
    transfer.Transfer(m_Heightmap, "m_Heightmap", 1);
}

IMPLEMENT_CLASS_WITH_INIT(TerrainData, &CreateTerrainManager, nullptr, &DestroyTerrainManager)
IMPLEMENT_OBJECT_SERIALIZE(TerrainData)

bool TerrainData::HasUser(GameObject* user) const
{
    return m_Users.count(user != nullptr ? user->GetInstanceID() : 0) != 0;
}

void TerrainData::AddUser(GameObject* user)
{
    m_Users.insert(user != nullptr ? user->GetInstanceID() : 0);
}

void TerrainData::RemoveUser(GameObject* user)
{
    m_Users.erase(user != nullptr ? user->GetInstanceID() : 0);
}

void TerrainData::UpdateUsers(int flags)
{
    // A handler may add or remove users: the IDs are taken first.
    const std::vector<SInt32> users(m_Users.begin(), m_Users.end());
    // IDs that no longer resolve to a game object are skipped but stay in the set.
    for (SInt32 id : users)
    {
        GameObject* gameObject = dynamic_cast<GameObject*>(PPtr<Object>::FromInstanceID(id).Deref());
        if (gameObject == nullptr)
            continue;
        MessageData data;
        data.SetInt(flags);
        gameObject->DispatchMessage(kOnTerrainChanged, data);
    }
}

void TerrainData::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    m_SplatDatabase.CompleteLoad(mode);
    m_DetailDatabase.ValidateLoadedData();
    m_DetailDatabase.SetDetailPrototypesDirty();
    // With this bit the basemap was computed on the loading thread and needs just the upload;
    // otherwise it is recalculated here if dirty. Both paths tell users to release their renderers
    // before the heightmap wakes.
    if ((mode & 2) != 0)
    {
        if (m_DetailDatabase.IsPrototypesDirty())
            m_DetailDatabase.RefreshPrototypes();
        m_TreeDatabase.RefreshPrototypes();
        UpdateUsers(kReleaseAllRenderers);
        m_Heightmap.AwakeFromLoad();
        m_SplatDatabase.UploadBasemap();
    }
    else
    {
        m_TreeDatabase.RefreshPrototypes();
        UpdateUsers(kReleaseAllRenderers);
        m_Heightmap.AwakeFromLoad();
        m_SplatDatabase.RecalculateBasemapIfDirty();
    }
}

// Does the basemap and detail atlas work ahead of time; the basemap's upload waits for
// CompleteLoad.
void TerrainData::PrepareOnLoadingThread()
{
    m_SplatDatabase.RecalculateBasemap(false);
    m_DetailDatabase.SetDetailPrototypesDirty();
    m_DetailDatabase.SetupPreloadTextureAtlasData();
}
