#include "Runtime/Dynamics/DynamicsModule.h"

#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Dynamics/BoxCollider.h"
#include "Runtime/Dynamics/CapsuleCollider.h"
#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/Dynamics/CharacterJoint.h"
#include "Runtime/Dynamics/ConfigurableJoint.h"
#include "Runtime/Dynamics/ConstantForce.h"
#include "Runtime/Dynamics/FixedJoint.h"
#include "Runtime/Dynamics/HingeJoint.h"
#include "Runtime/Dynamics/Joint.h"
#include "Runtime/Dynamics/MeshCollider.h"
#include "Runtime/Dynamics/PhysicMaterial.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/RaycastCollider.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/SphereCollider.h"
#include "Runtime/Dynamics/SpringJoint.h"
#include "Runtime/Dynamics/WheelCollider.h"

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
    RegisterClass_Joint();
    RegisterClass_HingeJoint();
    RegisterClass_FixedJoint();
    RegisterClass_SpringJoint();
    RegisterClass_CharacterJoint();
    RegisterClass_ConfigurableJoint();
}

void SetUpPrimitiveCollider(Component& collider, int kind)
{
    if (kind == 1 || kind == 2)
    {
        if (CapsuleCollider* capsule = dynamic_cast<CapsuleCollider*>(&collider))
            capsule->SetHeight(2.0f);
    }
    else if (kind == 3 || kind == 4)
        ResetAndAwake(collider);
}
