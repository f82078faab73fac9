#pragma once
// The record of "OnAnimatorMoveBuiltin": the frame's root motion, sent by an animator to the bodies
// of its game object. A receiver that moved its body sets didApply; the animator then leaves the
// transform alone.

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"

struct RootMotionData
{
    Vector3f deltaPosition;
    Quaternionf targetRotation;
    float gravityWeight = 0.0f;
    bool didApply = false;
};
