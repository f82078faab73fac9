/*
 * Lets cameras use a game object's transform without checking for null first. The other functions
 * get the Transform through TransformOf, then fall back to a neutral value, or do nothing, when
 * there is none.
 */
#include "Runtime/Camera/CameraTransform.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"

namespace
{
Transform* TransformOf(GameObject* gameObject)
{
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
}
} // namespace

Matrix4x4f GetWorldToLocalNoScale(GameObject* gameObject)
{
    Matrix4x4f result = Matrix4x4f::identity;
    if (Transform* transform = TransformOf(gameObject))
        transform->GetWorldToLocalMatrixNoScale(result);
    return result;
}

Vector3f GetWorldPosition(GameObject* gameObject)
{
    Transform* transform = TransformOf(gameObject);
    return transform != nullptr ? transform->GetPosition() : Vector3f::zero;
}

void CopyTransformPose(GameObject* target, GameObject* source)
{
    Transform* to = TransformOf(target);
    Transform* from = TransformOf(source);
    if (to == nullptr || from == nullptr)
        return;
    // Scale is copied in local space, unlike position and rotation, so the world sizes agree only
    // when the parents' scales do.
    to->SetPosition(from->GetPosition());
    to->SetRotation(from->GetRotation());
    to->SetLocalScale(from->GetLocalScale());
}
