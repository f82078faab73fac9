#pragma once
// Baked occlusion data of a scene. SceneSettings (class 29, manager slot 17) keeps the occlusion
// kit's block made from "m_PVSData" with the renderer and portal tables its user ids index; the
// renderer scene binds it to its nodes before the next on-screen camera. OcclusionPortal (class 41)
// opens and closes a gate; OcclusionArea (class 192) only carries a baking volume. Main thread only.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector3.h"

#include <vector>

class OcclusionPortal;
class Renderer;

namespace occlusion
{
struct Data;
}

class SceneSettings : public LevelGameManager
{
    REGISTER_DERIVED_CLASS(SceneSettings, LevelGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    SceneSettings(MemLabelIdentifier label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}
    // Invalidates the renderer scene's binding first when it uses this data.
    ~SceneSettings() override;

    // The renderer scene binds the new data before the next on-screen camera.
    void CompleteLoad(int mode) override;

    // The kit's copy of the bytes; null without valid data.
    const occlusion::Data* GetOcclusionData() const { return m_OcclusionData; }
    // Replaces the data with the kit's copy of the bytes (null when they are not valid data).
    void SetOcclusionData(const std::vector<UInt8>& bytes);
    UInt32 GetQueryMode() const { return m_QueryMode; }
    std::vector<PPtr<Renderer>>& GetRenderers() { return m_PVSObjectsArray; }
    std::vector<PPtr<OcclusionPortal>>& GetPortals() { return m_PVSPortalsArray; }

private:
    void FreeOcclusionData();

    occlusion::Data* m_OcclusionData = nullptr;
    UInt32 m_QueryMode = 1;
    std::vector<PPtr<Renderer>> m_PVSObjectsArray;
    std::vector<PPtr<OcclusionPortal>> m_PVSPortalsArray;
};

SceneSettings* GetSceneSettingsPtr();
int RegisterClass_SceneSettings();

class OcclusionPortal : public Component
{
    REGISTER_DERIVED_CLASS(OcclusionPortal, Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    OcclusionPortal(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}

    void CompleteLoad(int mode) override;
    // Opens its gate while inactive.
    void Deactivate(int mode) override;

    // The stored state on an active game object; open otherwise.
    bool IsOpen() const;
    bool GetOpen() const { return m_Open; }
    void SetOpen(bool open);
    int GetPortalIndex() const { return m_PortalIndex; }
    // Set by the renderer scene while it binds the data.
    void SetPortalIndex(int index) { m_PortalIndex = index; }

private:
    Vector3f m_Center{0.0f, 0.0f, 0.0f};
    Vector3f m_Size{1.0f, 1.0f, 1.0f};
    int m_PortalIndex = -1;
    bool m_Open = true;
};

int RegisterClass_OcclusionPortal();

class OcclusionArea : public Component
{
    REGISTER_DERIVED_CLASS(OcclusionArea, Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    OcclusionArea(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}

    static void InitializeClass();
    void Reset() override;

    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center) { m_Center = center; }
    const Vector3f& GetSize() const { return m_Size; }
    void SetSize(const Vector3f& size) { m_Size = size; }
    int GetTargetResolution() const { return m_TargetResolution; }

private:
    Vector3f m_Size{1.0f, 1.0f, 1.0f};
    Vector3f m_Center{0.0f, 0.0f, 0.0f};
    int m_TargetResolution = 0;
    bool m_IsViewVolume = true;
    bool m_IsTargetVolume = true;
};

int RegisterClass_OcclusionArea();
