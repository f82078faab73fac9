/*
 * Connects the physics classes to the rest of the runtime through two start-up entry points. One
 * registers the classes; the other installs callbacks through which code elsewhere can dress a
 * primitive game object and ask for its local bounds. The callbacks take general components and
 * cast them to the type they need, so a component of another type is left alone.
 */
#include "Runtime/Dynamics/DynamicsModule.h"

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/CapsuleCollider.h"
#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Dynamics/CharacterJoint.h"
#include "Runtime/Dynamics/Cloth.h"
#include "Runtime/Dynamics/ClothRenderer.h"
#include "Runtime/Dynamics/ConfigurableJoint.h"
#include "Runtime/Dynamics/ConstantForce.h"
#include "Runtime/Dynamics/FixedJoint.h"
#include "Runtime/Dynamics/HingeJoint.h"
#include "Runtime/Dynamics/InteractiveCloth.h"
#include "Runtime/Dynamics/Joint.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/RaycastCollider.h"
#include "Runtime/Dynamics/SkinnedCloth.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/SphereCollider.h"
#include "Runtime/Dynamics/SpringJoint.h"
#include "Runtime/Dynamics/WheelCollider.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Renderer/MeshFilter.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Shaders/Material.h"

// Joint is registered before the joint classes that derive from it; keep a base ahead of its
// derived classes when adding one.
void RegisterDynamicsClasses()
{
    RegisterClass_PhysicsManager();
    RegisterClass_PhysicMaterial();
    RegisterClass_Rigidbody();
    RegisterClass_Collider();
    RegisterClass_BoxCollider();
    RegisterClass_SphereCollider();
    RegisterClass_CapsuleCollider();
    RegisterClass_MeshCollider();
    RegisterClass_RaycastCollider();
    RegisterClass_WheelCollider();
    RegisterClass_CharacterController();
    RegisterClass_ConstantForce();
    RegisterClass_Cloth();
    RegisterClass_InteractiveCloth();
    RegisterClass_SkinnedCloth();
    RegisterClass_ClothRenderer();
    RegisterClass_Joint();
    RegisterClass_HingeJoint();
    RegisterClass_FixedJoint();
    RegisterClass_SpringJoint();
    RegisterClass_CharacterJoint();
    RegisterClass_ConfigurableJoint();
}

void SetUpPrimitiveCollider(Component& collider, int kind)
{
    // Kinds other than 1 to 4 need no set-up and fall through untouched.
    if (kind == 1 || kind == 2)
    {
        if (CapsuleCollider* capsule = dynamic_cast<CapsuleCollider*>(&collider))
            capsule->SetHeight(2.0f);
    }
    else if (kind == 3 || kind == 4)
        ResetAndAwake(collider);
}

namespace
{
// Returns the general Object type; the callers cast it, so a resource that is absent or of another
// type becomes a null pointer.
Object* FindBuiltin(int classID, const char* name)
{
    return ResourceManager::GetBuiltinResource(GetResourceManager(), classID, name);
}

void SetPrimitiveMesh(Component& meshFilter, const char* builtinMeshName)
{
    if (MeshFilter* filter = dynamic_cast<MeshFilter*>(&meshFilter))
        filter->SetSharedMesh(PPtr<Mesh>(dynamic_cast<Mesh*>(FindBuiltin(ClassID(Mesh), builtinMeshName))));
}

void SetPrimitiveMaterial(Component& component)
{
    Renderer* renderer = dynamic_cast<Renderer*>(&component);
    if (renderer == nullptr)
        return;
    // Slot 0 must exist before it is assigned. A renderer that already has slots keeps their
    // number and only its first material is replaced.
    if (renderer->GetMaterialCount() == 0)
        renderer->SetMaterialCount(1);
    renderer->SetMaterial(PPtr<Material>(dynamic_cast<Material*>(FindBuiltin(ClassID(Material), "Default-Diffuse.mat"))), 0);
}

// Both outputs are written even when nothing was found, so callers must go by the return value.
// Extents are half sizes: bounds 2 units wide give an extent of 1.
bool LocalBoundsOfRendererOrMesh(GameObject& gameObject, Vector3f& center, Vector3f& extents)
{
    AABB bounds;
    const bool found = CalculateLocalBounds(gameObject, bounds);
    center = bounds.GetCenter();
    extents = bounds.GetExtent();
    return found;
}

// Handed over by address, so it has static storage and outlives the call. The entries are matched
// by position and must follow the member order of PrimitiveHooks.
const PrimitiveHooks kPrimitiveHooks = {&SetPrimitiveMesh, &SetPrimitiveMaterial, &SetUpPrimitiveCollider};
} // namespace

void InstallPrimitiveHooks()
{
    SetPrimitiveHooks(&kPrimitiveHooks);
    SetCalculateLocalBoundsFunction(&LocalBoundsOfRendererOrMesh);
}
