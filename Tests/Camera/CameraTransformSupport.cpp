/*
 * Moves a game object in world space through its Transform, for the camera tests.
 */
#include "Tests/Camera/CameraTestSupport.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"

void SetWorldPositionForTests(GameObject* gameObject, const Vector3f& position)
{
    static_cast<Transform*>(gameObject->GetTransformComponent())->SetPosition(position);
}
