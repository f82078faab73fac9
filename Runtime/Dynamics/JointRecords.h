#pragma once
// The value records of the joints, copied whole and shared byte for byte with the managed
// records of the same names (all fields 32-bit). Angles in degrees, angular speeds in degrees
// per second; the joints convert when they hand them to the kit.

#include "Runtime/Serialize/SerializeTraits.h"

// Also the wheel's suspension. For a hinge targetPosition is an angle.
struct JointSpring
{
    DECLARE_SERIALIZED_TYPE(JointSpring)
    float spring = 0.0f;
    float damper = 0.0f;
    float targetPosition = 0.0f;
};
static_assert(sizeof(JointSpring) == 12);

struct JointMotor
{
    DECLARE_SERIALIZED_TYPE(JointMotor)
    float targetVelocity = 0.0f;
    float force = 0.0f;
    int freeSpin = 0;  // 0 or 1
};
static_assert(sizeof(JointMotor) == 12);

// The hardness values are never serialized and scripts cannot set them.
struct JointLimits
{
    DECLARE_SERIALIZED_TYPE(JointLimits)
    float min = 0.0f;
    float minBounce = 0.0f;
    float minHardness = 0.0f;
    float max = 0.0f;
    float maxBounce = 0.0f;
    float maxHardness = 0.0f;
};
static_assert(sizeof(JointLimits) == 24);

template<class TransferFunction>
void JointSpring::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(spring, "spring", 0x800);
    transfer.Transfer(damper, "damper", 0x800);
    transfer.Transfer(targetPosition, "targetPosition", 0x800);
}

template<class TransferFunction>
void JointMotor::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(targetVelocity, "targetVelocity", 0x800);
    transfer.Transfer(force, "force");
    transfer.Transfer(freeSpin, "freeSpin", 0x100);
}

template<class TransferFunction>
void JointLimits::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(min, "min", 0x800);
    transfer.Transfer(max, "max", 0x800);
    transfer.Transfer(minBounce, "minBounce", 0x800);
    transfer.Transfer(maxBounce, "maxBounce", 0x800);
}
