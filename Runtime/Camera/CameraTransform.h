#pragma once
// What cameras read and write of their game object's transform, apart from the device headers
// (the transform and the device name their scale kinds alike). Null game objects read as the
// identity and ignore writes.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"

class GameObject;

Matrix4x4f GetWorldToLocalNoScale(GameObject* gameObject);
Vector3f GetWorldPosition(GameObject* gameObject);
// Copies the world position, world rotation and local scale of source to target.
void CopyTransformPose(GameObject* target, GameObject* source);
