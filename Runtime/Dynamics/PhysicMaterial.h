#pragma once
// How two touching surfaces rub and bounce (class 134): dynamic and static friction, bounciness,
// the combine modes of a pair (the kit takes the larger mode number: 0 average, 1 minimum,
// 2 product, 3 maximum) and an optional anisotropic friction pair along a direction. Each material
// owns one kit material in the main scene, made when it completes loading; its fields are the
// authority and every change goes to the kit material at once. Main thread only.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Math/Vector3.h"

class Collider;
struct KitMaterialDesc;

class PhysicMaterial : public NamedObject
{
    REGISTER_DERIVED_CLASS(PhysicMaterial, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    PhysicMaterial(MemLabelIdentifier label, ObjectCreationMode mode);
    ~PhysicMaterial() override;

    bool ReleaseEngineResources() override;
    // Creates the kit material, or reloads the existing one from the fields.
    void CompleteLoad(int mode) override;
    void Reset() override;

    static void InitializeClass();

    float GetDynamicFriction() const { return dynamicFriction; }
    float GetStaticFriction() const { return staticFriction; }
    float GetBounciness() const { return bounciness; }
    float GetDynamicFriction2() const { return dynamicFriction2; }
    float GetStaticFriction2() const { return staticFriction2; }
    const Vector3f& GetFrictionDirection2() const { return frictionDirection2; }
    int GetFrictionCombine() const { return frictionCombine; }
    int GetBounceCombine() const { return bounceCombine; }
    // -1 before the first CompleteLoad.
    int GetMaterialIndex() const { return m_MaterialIndex; }
    bool HasKitMaterial() const { return m_HasKitMaterial; }
    SInt32 GetOwnerID() const { return m_OwnerID; }

    // Dynamic and static friction do not resync kit material 0; the other setters do.
    void SetDynamicFriction(float value);
    void SetStaticFriction(float value);
    // Stored and handed to the kit unclamped.
    void SetBounciness(float value);
    void SetFrictionDirection2(const Vector3f& direction);
    void SetDynamicFriction2(float value);
    void SetStaticFriction2(float value);
    void SetFrictionCombine(int mode);
    void SetBounceCombine(int mode);

    // Direction length below 0.1: anisotropy off with direction 0; else on with the unit direction.
    void UpdateAnisotropy();
    void SyncDefaultMaterial();
    // Kit material 0 of the main scene becomes a copy of this one.
    void CopyToDefaultMaterial();

    // The world rebuilding its main scene moves the kit material: the current description, then
    // the release, then the new index.
    bool SaveKitDesc(KitMaterialDesc& desc) const;
    void ForgetKitMaterial() { m_HasKitMaterial = false; }
    void ReleaseKitMaterial();
    void AdoptKitMaterial(int index);

    // The collider's own copy of material (null: a copy of the defaults, "Default (Instance)").
    static PhysicMaterial* InstanceForCollider(PhysicMaterial* material, Collider* collider);

private:
    KitMaterialDesc MakeKitDesc() const;

    Vector3f frictionDirection2;
    int frictionCombine = 0;
    int bounceCombine = 0;
    float dynamicFriction = 0.4f;
    float staticFriction = 0.4f;
    float bounciness = 0.0f;
    float dynamicFriction2 = 0.0f;
    float staticFriction2 = 0.0f;
    int m_MaterialIndex = -1;
    bool m_HasKitMaterial = false;
    SInt32 m_OwnerID = 0;
};

int RegisterClass_PhysicMaterial();
