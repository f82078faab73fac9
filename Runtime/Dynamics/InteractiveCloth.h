#pragma once
// Free cloth (class 160): world-space vertices in the main scene, stepped with the bodies at the
// fixed step; it collides, attaches to colliders, tears, takes pressure and forces. Drawn by the
// ClothRenderer of its game object. Main thread only.

#include "Runtime/Dynamics/Cloth.h"
#include "Runtime/Serialize/SerializeTraits.h"

class Collider;

// One collider the cloth attaches to each time its kit cloth is made.
struct ClothAttachment
{
    DECLARE_SERIALIZED_TYPE(ClothAttachment)
    PPtr<Collider> m_Collider;
    bool m_TwoWayInteraction = false;
    bool m_Tearable = false;
};

template<class TransferFunction>
void ClothAttachment::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Collider, "m_Collider");
    transfer.Transfer(m_TwoWayInteraction, "m_TwoWayInteraction");
    transfer.Transfer(m_Tearable, "m_Tearable");
}

class InteractiveCloth : public Cloth
{
    REGISTER_DERIVED_CLASS(InteractiveCloth, Cloth)
    DECLARE_OBJECT_SERIALIZE()
public:
    InteractiveCloth(MemLabelIdentifier label, ObjectCreationMode mode);
    ~InteractiveCloth() override;

    void Reset() override;
    void CompleteLoad(int mode) override;
    // The Cloth part, then the tear check.
    void FixedUpdate() override;

    void UpdateRenderData() override;
    // The Cloth operations, then the static and no-collision flags set (cleared), in every case.
    void PauseSimulation() override;
    void ResumeSimulation() override;
    void CreateSimulation() override;

    void SetFriction(float value);
    void SetDensity(float value);
    void SetPressure(float value);
    void SetCollisionResponse(float value);
    void SetTearFactor(float value);
    void SetAttachmentTearFactor(float value);
    void SetAttachmentResponse(float value);
    float GetFriction() const { return m_Friction; }
    float GetDensity() const { return m_Density; }
    float GetPressure() const { return m_Pressure; }
    float GetCollisionResponse() const { return m_CollisionResponse; }
    float GetTearFactor() const { return m_TearFactor; }
    float GetAttachmentTearFactor() const { return m_AttachmentTearFactor; }
    float GetAttachmentResponse() const { return m_AttachmentResponse; }
    bool GetIsTeared() const { return m_Teared; }

    // Rebuilds the kit cloth when the mesh differs from the one of the last creation.
    void SetMesh(PPtr<Mesh> mesh);
    // Wakes the cloth unless it is paused asleep; mode is a rigid-body force mode.
    void AddForceAtPosition(const Vector3f& force, const Vector3f& position, float radius, int mode);
    // Not kept in m_AttachedColliders: a rebuild forgets it.
    void AttachToCollider(Collider* collider, bool tearable, bool twoWay);
    void DetachFromCollider(Collider* collider);

    std::vector<ClothAttachment> m_AttachedColliders;

private:
    void CheckTear();

    float m_Friction;
    float m_Density;
    float m_Pressure;
    float m_CollisionResponse;
    float m_AttachmentTearFactor;
    float m_AttachmentResponse;
    float m_TearFactor;
    bool m_Teared = false;
    PPtr<Mesh> m_CreatedMesh;
};

int RegisterClass_InteractiveCloth();
