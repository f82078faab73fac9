/*
 * Ties baked occlusion data to the renderer scene. Loading turns the serialized bytes into a kit
 * block owned by the settings, and each change to that block tells the renderer scene to drop its
 * binding, so a later bind picks up the new block and tables. Portals push their state to the
 * scene's gates by index, and the index stays -1 until the scene assigns one. Areas only store and
 * serialize their volume.
 */
#include "Runtime/Camera/SceneSettings.h"

#include "Platform/Occlusion/OcclusionKit.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferNameConversions.h"

// The dynamic cast gives null both for an empty manager slot and for a manager of another type.
SceneSettings* GetSceneSettingsPtr()
{
    return dynamic_cast<SceneSettings*>(GetManagerSlot(ManagerContext::kSceneSettings));
}

template<class TransferFunction>
void SceneSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    std::vector<UInt8> bytes;
    // Writing saves the kit's own block rather than a kept copy of the loaded bytes; without data
    // an empty array is written.
    if (transfer.IsWriting() && m_OcclusionData != nullptr)
    {
        const UInt8* data = static_cast<const UInt8*>(occlusion::GetDataBytes(*m_OcclusionData));
        bytes.assign(data, data + occlusion::GetDataSize(*m_OcclusionData));
    }
    transfer.Transfer(bytes, "m_PVSData");
    transfer.Align();
    // Reading an empty array also goes through here and so clears older data. The two tables are
    // read after this point, which is why CompleteLoad invalidates the binding once more.
    if (transfer.IsReading())
        SetOcclusionData(bytes);
    transfer.Transfer(m_QueryMode, "m_QueryMode");
    transfer.Transfer(m_PVSObjectsArray, "m_PVSObjectsArray");
    transfer.Transfer(m_PVSPortalsArray, "m_PVSPortalsArray");
}

SceneSettings::~SceneSettings()
{
    FreeOcclusionData();
}

void SceneSettings::FreeOcclusionData()
{
    if (m_OcclusionData == nullptr)
        return;
    // The renderer scene may already be gone at clean-up; the block is still freed then. While the
    // scene exists it must let go of the block before DestroyData, or it would keep a dangling
    // pointer.
    RendererScene* scene = GetRendererScenePtr();
    if (scene != nullptr && scene->GetOcclusionData() == m_OcclusionData)
        scene->InvalidateOcclusion();
    occlusion::DestroyData(m_OcclusionData);
    m_OcclusionData = nullptr;
}

void SceneSettings::SetOcclusionData(const std::vector<UInt8>& bytes)
{
    FreeOcclusionData();
    if (!bytes.empty())
        m_OcclusionData = occlusion::CreateData(bytes.data(), bytes.size());
}

void SceneSettings::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    if (RendererScene* scene = GetRendererScenePtr())
        scene->InvalidateOcclusion();
}

// ---- OcclusionPortal ----

template<class TransferFunction>
void OcclusionPortal::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Open, "m_Open");
    transfer.Align();
    transfer.Transfer(m_Center, "m_Center");
    transfer.Transfer(m_Size, "m_Size");
}

bool OcclusionPortal::IsOpen() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr && gameObject->IsActive() ? m_Open : true;
}

void OcclusionPortal::SetOpen(bool open)
{
    m_Open = open;
    // Sends IsOpen() rather than the argument: closing a portal on an inactive game object stores
    // the state but leaves the gate open.
    if (m_PortalIndex != -1)
        if (RendererScene* scene = GetRendererScenePtr())
            scene->SetPortalOpen(m_PortalIndex, IsOpen());
}

void OcclusionPortal::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    if (m_PortalIndex != -1)
        if (RendererScene* scene = GetRendererScenePtr())
            scene->SetPortalOpen(m_PortalIndex, IsOpen());
}

void OcclusionPortal::Deactivate(int mode)
{
    Super::Deactivate(mode);
    // Passes true outright, because IsOpen() depends on whether the game object still counts as
    // active at this moment. m_Open is kept for later.
    if (m_PortalIndex != -1)
        if (RendererScene* scene = GetRendererScenePtr())
            scene->SetPortalOpen(m_PortalIndex, true);
}

// ---- OcclusionArea ----

template<class TransferFunction>
void OcclusionArea::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_Center, "m_Center");
    transfer.Transfer(m_IsViewVolume, "m_IsViewVolume");
    transfer.Transfer(m_IsTargetVolume, "m_IsTargetVolume");
    transfer.Align();
    transfer.Transfer(m_TargetResolution, "m_TargetResolution");
}

void OcclusionArea::InitializeClass()
{
    // Lets data stored under the name m_Resolution load into m_TargetResolution.
    RegisterFieldRename("OcclusionArea", "m_Resolution", "m_TargetResolution");
}

void OcclusionArea::Reset()
{
    Super::Reset();
    // These values repeat the member initialisers in the header; keep the two in step.
    m_Size = Vector3f(1.0f, 1.0f, 1.0f);
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    m_TargetResolution = 0;
    m_IsViewVolume = true;
    m_IsTargetVolume = true;
}

// The scene settings' class makes the renderer scene at start-up and frees it at clean-up.
IMPLEMENT_CLASS_WITH_INIT(SceneSettings, &CreateRendererScene, nullptr, &DestroyRendererScene)
IMPLEMENT_OBJECT_SERIALIZE(SceneSettings)
IMPLEMENT_CLASS(OcclusionPortal)
IMPLEMENT_OBJECT_SERIALIZE(OcclusionPortal)
IMPLEMENT_CLASS_WITH_INIT(OcclusionArea, &OcclusionArea::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(OcclusionArea)
