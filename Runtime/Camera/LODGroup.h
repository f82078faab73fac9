#pragma once
// The level-of-detail group component (class 205): up to eight levels, each a set of renderers,
// switched by the group's height on screen relative to the view. An enabled group on an active
// game object holds a record in the LOD manager; its renderers' scene nodes carry that record's
// index and the mask of the levels that list them. Main thread only.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector3.h"

#include <vector>

class Renderer;

class LODGroup : public Component
{
    REGISTER_DERIVED_CLASS(LODGroup, Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    struct LODRenderer
    {
        PPtr<Renderer> renderer;
        static const char* GetTypeString() { return "LODRenderer"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };
    struct LOD
    {
        // The level is used while the group's relative height on screen is above this.
        float screenRelativeHeight = 0.0f;
        std::vector<LODRenderer> renderers;
        static const char* GetTypeString() { return "LOD"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };

    LODGroup(MemLabelIdentifier label, ObjectCreationMode mode);
    ~LODGroup() override;

    static void InitializeClass();
    static void CleanupClass();

    void Reset() override;
    // Three levels at 0.6, 0.3 and 0.1 of the screen, without renderers.
    void ApplyContextDefaults() override;
    // At most 8 levels.
    void CheckConsistency() override;
    void CompleteLoad(int mode) override;
    void Deactivate(int mode) override;

    // ---- Levels and parameters (each setter refreshes the registration) ----
    const Vector3f& GetLocalReferencePoint() const { return m_LocalReferencePoint; }
    void SetLocalReferencePoint(const Vector3f& point);
    float GetSize() const { return m_Size; }
    void SetSize(float size);
    float GetScreenRelativeTransitionHeight() const { return m_ScreenRelativeTransitionHeight; }
    void SetScreenRelativeTransitionHeight(float height);
    int GetLODCount() const { return static_cast<int>(m_LODs.size()); }
    const LOD& GetLOD(int index) const { return m_LODs[index]; }
    void SetLODs(const std::vector<LOD>& levels);
    bool GetEnabled() const { return m_Enabled; }
    void SetEnabled(bool enabled);

    // The manager index (-1 not registered, 0 registered while disabled).
    int GetLODGroupIndex() const { return m_LODGroupIndex; }
    // The manager index and the mask of the levels whose lists hold the renderer.
    void GetLODIndexAndMask(const Renderer& renderer, int& index, UInt32& mask) const;
    // A destroyed renderer leaves the linked list.
    void RemoveRenderer(Renderer& renderer);
    const std::vector<Renderer*>& GetLinkedRenderers() const { return m_Renderers; }

    // Fits the reference point and size to the renderers' bounds; size 1 at the origin without any.
    void RecalculateBounds();
    // Shows only level index (negative: no forcing); warns when out of range or not registered.
    void ForceLOD(int index);

    void OnTransformChanged(int changeMask);

private:
    void RegisterWithManager();
    void UnregisterFromManager();
    void RefreshRegistration();
    void LinkRenderers();
    void GetWorldParameters(Vector3f& worldPoint, float& worldSize);
    int GetRegisteredLODCount() const;
    void CollectHeights(float* heights) const;
    static void IndexMoved(LODGroup* group, int newIndex);
    static void TransformChangedMessage(Object* receiver, int, MessageData& data);

    Vector3f m_LocalReferencePoint;
    float m_Size = 1.0f;
    float m_ScreenRelativeTransitionHeight = 0.0f;
    std::vector<LOD> m_LODs;
    bool m_Enabled = true;
    int m_LODGroupIndex = -1;
    std::vector<Renderer*> m_Renderers;
};

int RegisterClass_LODGroup();
