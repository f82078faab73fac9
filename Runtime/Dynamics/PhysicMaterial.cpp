/*
 * Keeps the surface fields of a material and mirrors them into a kit material in the main scene.
 * CompleteLoad creates or reloads that kit material from the fields, after which the setters pass
 * on single values. m_HasKitMaterial guards the use of m_MaterialIndex, which may be -1 or left
 * over from a released material. When the physics manager's cached default is this material, its
 * kit description is also copied to kit material 0, so the kit material must be up to date before
 * that copy.
 */
#include "Runtime/Dynamics/PhysicMaterial.h"

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsUtility.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferNameConversions.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace
{
// Below this length the anisotropy direction is taken as unset.
constexpr float kMinAnisotropyLength = 0.1f;
}

PhysicMaterial::PhysicMaterial(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode), frictionDirection2(0.0f, 0.0f, 0.0f)
{
}

// ReleaseKitMaterial does nothing once the flag is clear, so destruction after
// ReleaseEngineResources does not release twice.
PhysicMaterial::~PhysicMaterial() { ReleaseKitMaterial(); }

template<class TransferFunction>
void PhysicMaterial::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(dynamicFriction, "dynamicFriction", 0x800);
    transfer.Transfer(staticFriction, "staticFriction", 0x800);
    transfer.Transfer(bounciness, "bounciness", 0x800);
    transfer.Transfer(frictionCombine, "frictionCombine");
    transfer.Transfer(bounceCombine, "bounceCombine");
    transfer.Transfer(frictionDirection2, "frictionDirection2", 0x200000);
    transfer.Transfer(dynamicFriction2, "dynamicFriction2");
    transfer.Transfer(staticFriction2, "staticFriction2");
}

// A material holds no references: the remap visits the name part only.
template<>
void PhysicMaterial::Transfer<RemapPPtrTransfer>(RemapPPtrTransfer& transfer)
{
    Super::Transfer(transfer);
}

// Maps the field name "bouncyness" to "bounciness", the name that Transfer uses.
void PhysicMaterial::InitializeClass() { RegisterFieldRename("PhysicMaterial", "bouncyness", "bounciness"); }

namespace
{
void CleanupPhysicMaterialClass() {}
}

IMPLEMENT_CLASS_WITH_INIT(PhysicMaterial, &PhysicMaterial::InitializeClass, nullptr, &CleanupPhysicMaterialClass)
IMPLEMENT_OBJECT_SERIALIZE(PhysicMaterial)

void PhysicMaterial::Reset()
{
    Super::Reset();
    // These assignments change only the fields; an existing kit material takes them over at the
    // next CompleteLoad.
    frictionDirection2 = Vector3f(0.0f, 0.0f, 0.0f);
    frictionCombine = 0;
    bounceCombine = 0;
    dynamicFriction = 0.4f;
    staticFriction = 0.4f;
    bounciness = 0.0f;
    dynamicFriction2 = 0.0f;
    staticFriction2 = 0.0f;
}

// Describes the fields for the kit except the friction direction, which UpdateAnisotropy has to
// apply afterwards.
KitMaterialDesc PhysicMaterial::MakeKitDesc() const
{
    KitMaterialDesc desc;
    desc.dynamicFriction = dynamicFriction;
    desc.staticFriction = staticFriction;
    // The field itself keeps a larger value: a bounciness of 1.5 is described as 1 while
    // GetBounciness still answers 1.5.
    desc.restitution = std::clamp(bounciness, 0.0f, 1.0f);
    desc.dynamicFrictionV = dynamicFriction2;
    desc.staticFrictionV = staticFriction2;
    desc.dirOfAnisotropy = KitVec3{1.0f, 0.0f, 0.0f};
    desc.flags = 0;
    desc.frictionCombineMode = frictionCombine;
    desc.restitutionCombineMode = bounceCombine;
    return desc;
}

void PhysicMaterial::CompleteLoad(int)
{
    PhysicsKit* kit = GetPhysicsSDK();
    if (kit == nullptr)
        return;
    const KitMaterialDesc desc = MakeKitDesc();
    // Reloading in place keeps the index, so whatever refers to the kit material by index needs no
    // update.
    if (m_HasKitMaterial)
        kit->LoadMaterialFromDesc(GetMainScene(), UInt16(m_MaterialIndex), desc);
    else
    {
        // The kit refuses descriptions it finds invalid (its error stream says why); the material
        // then has no kit material and its setters change only the fields.
        const UInt16 index = kit->CreateMaterial(GetMainScene(), desc);
        // 0xFFFF is the kit's answer for a refused description; it must not be stored as an index.
        if (index == 0xFFFF)
            return;
        m_MaterialIndex = index;
        m_HasKitMaterial = true;
    }
    // Comes before the copy to kit material 0, which reads the description back from the kit and
    // would otherwise miss the direction and flag.
    UpdateAnisotropy();
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager != nullptr && manager->GetCachedDefaultMaterial() == this)
        CopyToDefaultMaterial();
}

bool PhysicMaterial::ReleaseEngineResources()
{
    // The answer tells the caller whether there was a kit material to give up.
    if (!m_HasKitMaterial)
        return false;
    ReleaseKitMaterial();
    return true;
}

void PhysicMaterial::ReleaseKitMaterial()
{
    if (!m_HasKitMaterial)
        return;
    if (PhysicsKit* kit = GetPhysicsSDK())
        kit->ReleaseMaterial(GetMainScene(), UInt16(m_MaterialIndex));
    // Cleared even when the kit is already gone. The index keeps its old value, so the flag and
    // not the index tells whether a kit material exists.
    m_HasKitMaterial = false;
}

// Reads the kit's current description, not the fields. It has to run before the release, and on
// false the caller has no description to rebuild from.
bool PhysicMaterial::SaveKitDesc(KitMaterialDesc& desc) const
{
    PhysicsKit* kit = GetPhysicsSDK();
    return m_HasKitMaterial && kit != nullptr && kit->GetMaterialDesc(GetMainScene(), UInt16(m_MaterialIndex), desc);
}

// Takes over an index without releasing a previous one, so the old kit material must be released
// or forgotten first.
void PhysicMaterial::AdoptKitMaterial(int index)
{
    m_MaterialIndex = index;
    m_HasKitMaterial = true;
}

namespace
{
// The kit material of a material that has one, with the scene it lives in.
PhysicsKit* KitOf(const PhysicMaterial& material)
{
    return material.HasKitMaterial() ? GetPhysicsSDK() : nullptr;
}

// The kit refuses a friction or bounciness that is not finite or below zero, and says so. Such a
// value is not kept either: the fields are what a copy of the material, or the material made
// again, is made from, and the getters would answer a value the simulation does not use.
bool KitTakesMaterialValue(float value)
{
    return std::isfinite(value) && value >= 0.0f;
}
} // namespace

void PhysicMaterial::SetDynamicFriction(float value)
{
    // The kit is called even with a value it will refuse, so that it reports the error; the check
    // below then leaves the field as it was.
    if (PhysicsKit* kit = KitOf(*this))
        kit->SetMaterialValue(GetMainScene(), UInt16(m_MaterialIndex), KitMaterialValue::DynamicFriction, value);
    if (!KitTakesMaterialValue(value))
        return;
    dynamicFriction = value;
}

void PhysicMaterial::SetStaticFriction(float value)
{
    if (PhysicsKit* kit = KitOf(*this))
        kit->SetMaterialValue(GetMainScene(), UInt16(m_MaterialIndex), KitMaterialValue::StaticFriction, value);
    if (!KitTakesMaterialValue(value))
        return;
    staticFriction = value;
}

void PhysicMaterial::SetBounciness(float value)
{
    if (PhysicsKit* kit = KitOf(*this))
        kit->SetMaterialValue(GetMainScene(), UInt16(m_MaterialIndex), KitMaterialValue::Restitution, value);
    if (!KitTakesMaterialValue(value))
        return;
    bounciness = value;
    SyncDefaultMaterial();
}

void PhysicMaterial::SetFrictionDirection2(const Vector3f& direction)
{
    // The direction is stored as given, at any length; only the kit receives it normalised.
    frictionDirection2 = direction;
    UpdateAnisotropy();
    SyncDefaultMaterial();
}

void PhysicMaterial::SetDynamicFriction2(float value)
{
    if (PhysicsKit* kit = KitOf(*this))
        kit->SetMaterialValue(GetMainScene(), UInt16(m_MaterialIndex), KitMaterialValue::DynamicFrictionV, value);
    if (!KitTakesMaterialValue(value))
        return;
    dynamicFriction2 = value;
    SyncDefaultMaterial();
}

void PhysicMaterial::SetStaticFriction2(float value)
{
    if (PhysicsKit* kit = KitOf(*this))
        kit->SetMaterialValue(GetMainScene(), UInt16(m_MaterialIndex), KitMaterialValue::StaticFrictionV, value);
    if (!KitTakesMaterialValue(value))
        return;
    staticFriction2 = value;
    SyncDefaultMaterial();
}

void PhysicMaterial::SetFrictionCombine(int mode)
{
    frictionCombine = mode;
    // The kit material must change before the sync below, because the sync copies the kit's
    // description and not the fields.
    if (PhysicsKit* kit = KitOf(*this))
        kit->SetMaterialFrictionCombineMode(GetMainScene(), UInt16(m_MaterialIndex), mode);
    SyncDefaultMaterial();
}

void PhysicMaterial::SetBounceCombine(int mode)
{
    bounceCombine = mode;
    if (PhysicsKit* kit = KitOf(*this))
        kit->SetMaterialRestitutionCombineMode(GetMainScene(), UInt16(m_MaterialIndex), mode);
    SyncDefaultMaterial();
}

// Needs an existing kit material. Without one the direction stays in the field until CompleteLoad
// calls this again.
void PhysicMaterial::UpdateAnisotropy()
{
    PhysicsKit* kit = KitOf(*this);
    if (kit == nullptr)
        return;
    const KitScene scene = GetMainScene();
    const UInt16 index = UInt16(m_MaterialIndex);
    const float length = Magnitude(frictionDirection2);
    const UInt32 flags = kit->GetMaterialFlags(scene, index);
    // A direction of (0.05, 0, 0) is too short and turns anisotropy off. One of (3, 0, 4) has
    // length 5 and reaches the kit as (0.6, 0, 0.8). The test also keeps a zero length out of the
    // division.
    if (length < kMinAnisotropyLength)
    {
        kit->SetMaterialDirOfAnisotropy(scene, index, KitVec3{0.0f, 0.0f, 0.0f});
        // Flags are read first and changed by one mask, here and below, so the other bits survive.
        kit->SetMaterialFlags(scene, index, flags & ~UInt32(kKitMaterialAnisotropic));
    }
    else
    {
        kit->SetMaterialDirOfAnisotropy(scene, index, ToKit(frictionDirection2 / length));
        kit->SetMaterialFlags(scene, index, flags | kKitMaterialAnisotropic);
    }
}

// Called at the end of a setter, after the kit has the new value; it does nothing unless this is
// the cached default material.
void PhysicMaterial::SyncDefaultMaterial()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager != nullptr && manager->GetCachedDefaultMaterial() == this)
        CopyToDefaultMaterial();
}

void PhysicMaterial::CopyToDefaultMaterial()
{
    PhysicsKit* kit = KitOf(*this);
    if (kit == nullptr)
        return;
    KitMaterialDesc desc;
    desc.dirOfAnisotropy = KitVec3{1.0f, 0.0f, 0.0f};
    // Kit material 0 is overwritten only if the description could be read; otherwise it stays as
    // it is.
    if (kit->GetMaterialDesc(GetMainScene(), UInt16(m_MaterialIndex), desc))
        kit->LoadMaterialFromDesc(GetMainScene(), 0, desc);
}

// Answers the same material if the collider already owns it, so repeated calls do not pile up
// copies. Otherwise it makes a new one, and null is returned only when creation fails.
PhysicMaterial* PhysicMaterial::InstanceForCollider(PhysicMaterial* material, Collider* collider)
{
    // Without a collider the owner is 0, which is also the ID a material starts with, so an
    // unowned material is then returned as it is.
    const SInt32 owner = collider != nullptr ? collider->GetInstanceID() : 0;
    if (material != nullptr && material->m_OwnerID == owner)
        return material;
    PhysicMaterial* copy = static_cast<PhysicMaterial*>(Object::CreateByClassID(ClassID(PhysicMaterial), 0, kMemBaseObject));
    if (copy == nullptr)
        return nullptr;
    // Gives the copy its defaults first; with no source material these are the values it keeps.
    copy->Reset();
    if (material != nullptr)
    {
        // A material named "Ice" yields "Ice (Instance)". Copying another collider's instance adds
        // the suffix once more.
        copy->SetName((std::string(material->GetName()) + " (Instance)").c_str());
        copy->frictionCombine = material->frictionCombine;
        copy->bounceCombine = material->bounceCombine;
        copy->dynamicFriction = material->dynamicFriction;
        copy->staticFriction = material->staticFriction;
        copy->bounciness = material->bounciness;
        copy->dynamicFriction2 = material->dynamicFriction2;
        copy->staticFriction2 = material->staticFriction2;
        copy->frictionDirection2 = material->frictionDirection2;
    }
    else
        copy->SetName("Default (Instance)");
    // Marks the copy as this collider's, which is what the test at the top recognises on the next
    // call.
    copy->m_OwnerID = owner;
    // Has to come last: it creates the kit material from the fields as they stand, so values
    // copied later would not reach the kit.
    copy->CompleteLoad(0);
    return copy;
}
