#pragma once
// The abstract cloth behaviour (class 183): the parameters and their validation, the welded
// simulation mesh taken from a Mesh, the cooking of the kit cloth mesh, the shared part of the kit
// cloth description, the receive buffers the kit writes the simulated vertices into, the pause
// counter, the per-step random acceleration and the render data after tears. InteractiveCloth and
// SkinnedCloth build the kit cloth itself. Main thread only; the kit writes into the buffers while
// the cloth's scene is fetched, when no cloth operation runs on the same cloth.

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Misc/BehaviourManager.h"

#include <vector>

class Mesh;

// Bits of the kit cloth's flag word the cloth components use.
enum ClothKitFlags : UInt32
{
    kClothPressure = kKitClothPressure,
    kClothStatic = kKitClothStatic,
    kClothNoCollision = kKitClothDisableCollision,
    kClothSelfCollision = kKitClothSelfCollision,
    kClothGravity = kKitClothGravity,
    kClothBending = kKitClothBending,
    kClothDamping = kKitClothDamping,
    kClothTwoWayCollision = kKitClothCollisionTwoWay,
    kClothTearable = kKitClothTearable,
};

// The wake counter of a cloth woken by the engine: the float just below 0.4 (bit pattern 0x3ECCCCCC).
extern const float kClothWakeCounter;

class Cloth : public Behaviour
{
    REGISTER_DERIVED_CLASS(Cloth, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    Cloth(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Cloth() override;

    void Reset() override;
    void CompleteLoad(int mode) override;
    void Deactivate(int mode) override;
    void SetEnabled(bool enabled) override;
    // The acceleration (external plus a random part in -random..+random per axis) and the wake-up
    // of a changed cloth, before the physics step.
    void FixedUpdate() override;
    // The fixed-update list at execution order -1.
    void EnterUpdateList() override;
    void LeaveUpdateList() override;

    // Takes vertices made by tearing and the simulated positions into the render data.
    virtual void UpdateRenderData();
    virtual void PauseSimulation();
    virtual void ResumeSimulation();
    virtual void CreateSimulation() = 0;
    virtual void ReleaseSimulation();

    // Parameters: values outside their range are logged and replaced; a changed value marks the
    // parameters changed; then the live kit cloth gets it.
    void SetBendingStiffness(float value);
    void SetStretchingStiffness(float value);
    void SetDamping(float value);
    void SetThickness(float value);
    void SetUseGravity(bool value);
    void SetSelfCollision(bool value);
    void SetExternalAcceleration(const Vector3f& value);
    void SetRandomAcceleration(const Vector3f& value);
    float GetBendingStiffness() const { return m_BendingStiffness; }
    float GetStretchingStiffness() const { return m_StretchingStiffness; }
    float GetDamping() const { return m_Damping; }
    float GetThickness() const { return m_Thickness; }
    bool GetUseGravity() const { return m_UseGravity; }
    bool GetSelfCollision() const { return m_SelfCollision; }
    const Vector3f& GetExternalAcceleration() const { return m_ExternalAcceleration; }
    const Vector3f& GetRandomAcceleration() const { return m_RandomAcceleration; }

    // Builds the simulation and render data from m_Mesh; capacityFactor 1 or 2 (room for tears).
    bool SetupMeshData(bool worldSpace, bool skinned, int capacityFactor);
    void FillMeshData(KitClothReceiveBuffers& buffers);
    KitClothMesh CookClothMesh(bool tearable);
    void FillClothDesc(KitClothDesc& desc, bool tearable);
    void AdjustPauseCount(bool pause);

    KitCloth GetKitCloth() const { return m_KitCloth; }
    KitScene GetClothScene() const { return m_Scene; }
    PPtr<Mesh> GetMeshReference() const { return m_Mesh; }
    int GetPauseCount() const { return m_PauseCount; }
    bool GetPausedAsleep() const { return m_PausedAsleep; }
    bool GetParametersChanged() const { return m_ParametersChanged; }

    // The render data (what the cloth renderer draws) and the kit's words.
    UInt32 GetSimulationVertexCount() const { return m_SimulationVertexCount; }
    UInt32 GetVertexCountWord() const { return m_VertexCountWord; }
    void SetVertexCountWord(UInt32 count) { m_VertexCountWord = count; }
    UInt32 GetRenderVertexCount() const { return m_RenderVertexCount; }
    UInt32 GetIndexCursor() const { return m_IndexCursor; }
    UInt32 GetIndexCountWord() const { return m_IndexCountWord; }
    UInt32 GetRenderIndexCount() const { return m_RenderIndexCount; }
    const std::vector<Vector3f>& GetSimulationVertices() const { return m_SimulationVertices; }
    const std::vector<Vector3f>& GetSimulationNormals() const { return m_SimulationNormals; }
    const std::vector<UInt16>& GetSimulationIndices() const { return m_SimulationIndices; }
    const std::vector<Vector3f>& GetCurrentVertices() const { return *m_CurrentVertices; }
    const std::vector<Vector3f>& GetCurrentNormals() const { return *m_CurrentNormals; }
    const std::vector<UInt16>& GetCurrentIndices() const { return *m_CurrentIndices; }
    const std::vector<Vector4f>& GetTangents() const { return m_Tangents; }
    const std::vector<Vector2f>& GetUV() const { return m_UV; }
    const std::vector<Vector2f>& GetUV2() const { return m_UV2; }
    std::vector<ColorRGBA32>& GetColors() { return m_Colors; }
    const std::vector<UInt16>& GetParentIndices() const { return m_ParentIndices; }
    const std::vector<UInt16>& GetRenderToSimulationMap() const { return m_RenderToSimulation; }
    bool UsesSplitRenderVertices() const { return m_CurrentVertices == &m_RenderVertices; }

protected:
    // The kit's call with the flag word changed, when a kit cloth exists.
    void SetKitFlag(UInt32 flag, bool on);
    PhysicsKit* Kit() const;

    float m_BendingStiffness;
    float m_StretchingStiffness;
    float m_Damping;
    float m_Thickness;
    bool m_UseGravity;
    bool m_SelfCollision;
    Vector3f m_ExternalAcceleration;
    Vector3f m_RandomAcceleration;
    PPtr<Mesh> m_Mesh;

    KitCloth m_KitCloth;
    KitScene m_Scene;
    int m_PauseCount = 0;
    bool m_PausedAsleep = false;
    bool m_ParametersChanged = false;
    UInt32 m_SimulationVertexCount = 0;
    UInt32 m_VertexCountWord = 0;
    UInt32 m_RenderVertexCount = 0;
    UInt32 m_IndexCursor = 0;
    UInt32 m_IndexCountWord = 0;
    UInt32 m_RenderIndexCount = 0;
    std::vector<Vector3f> m_SimulationVertices;
    std::vector<Vector3f> m_RenderVertices;
    std::vector<Vector3f>* m_CurrentVertices;
    std::vector<Vector3f> m_SimulationNormals;
    std::vector<Vector3f> m_RenderNormals;
    std::vector<Vector3f>* m_CurrentNormals;
    std::vector<UInt16> m_SimulationIndices;
    std::vector<UInt16> m_RenderIndices;
    std::vector<UInt16>* m_CurrentIndices;
    std::vector<Vector4f> m_Tangents;
    std::vector<Vector2f> m_UV;
    std::vector<Vector2f> m_UV2;
    std::vector<ColorRGBA32> m_Colors;
    UInt32 m_ParentIndexCountWord = 0;
    std::vector<UInt16> m_ParentIndices;
    std::vector<UInt16> m_RenderToSimulation;
    BehaviourListNode m_UpdateNode;
};

int RegisterClass_Cloth();
