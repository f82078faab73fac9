#pragma once
// The descriptor checks of the kit, shared by every implementation so that all of them refuse
// the same descriptors (each answers false for the first problem found and names it in `why`),
// and the few rules of the kit's state that every implementation keeps the same way.

#include "Platform/PhysicsKit/PhysicsKit.h"

bool KitIsFinite(const KitVec3& v);
bool KitIsFinite(const KitExtendedVec3& v);
bool KitIsValidPose(const KitPose& pose);  // finite, rotation of unit length (within 1e-3)
// A body mass the kit takes: at least the smallest normal float, so that its inverse is finite too
// (the inverse of a subnormal mass overflows, and such a body never moves again), and at most
// kKitMaxMass, so that its contacts with static and kinematic shapes hold: Bullet's solver takes
// an inverse mass below 1.2e-7 per free axis for none and skips the contact (a box of 3e7 fell
// through the ground as if it were not there; of 3.5e37, its weight overflowed and it hung in the
// air, stopped at every step).
constexpr float kKitMaxMass = 1e6f;
bool KitIsUsableMass(float mass);
// A shape's share of its body's mass, only weighed against the others': at least the smallest
// normal float, with no upper bound below the float range.
bool KitIsUsableMassShare(float mass);
// Whether a body's centre of mass (its mass frame, relative to the actor) lies within
// kKitMaxMassFrameOffset of the actor: the actor's pose is the body's taken back through the
// frame, and farther out single precision loses it (a centre of mass of 1e38 put the body at the
// origin), at this distance to within a few millimetres.
constexpr float kKitMaxMassFrameOffset = 1e5f;
bool KitIsNearBody(const KitVec3& offset);
// A controller step offset the kit takes: not negative, with a finite square (the climb is a
// sweep of that length, and a sweep whose squared length overflows makes the position NaN).
bool KitIsUsableStepOffset(float offset);
bool KitIsValidShapeDesc(const KitShapeDesc& desc, const char** why);
bool KitIsValidHeightFieldDesc(const KitHeightFieldDesc& desc, const char** why);
bool KitIsValidBodyDesc(const KitBodyDesc& desc, bool hasMassFromShapes, const char** why);
bool KitIsValidActorDesc(const KitActorDesc& desc, const char** why);
bool KitIsValidMaterialDesc(const KitMaterialDesc& desc, const char** why);
bool KitIsValidJointDesc(const KitJointDesc& desc, const char** why);
bool KitIsValidTireFunction(const KitTireFunctionDesc& function);
bool KitIsValidSpring(const KitSpringDesc& spring);
bool KitIsValidWheelDesc(const KitWheelDesc& wheel, const char** why);
bool KitIsValidControllerDesc(const KitCapsuleControllerDesc& desc, const char** why);

// The actor of a character controller: a kinematic body (`body` is filled and pointed at) with
// one upright capsule, the same in every implementation.
KitActorDesc KitControllerActorDesc(const KitCapsuleControllerDesc& desc, KitBodyDesc& body);

// The descriptor field that a cloth value names; null for a value outside the enumeration.
float* KitClothValueSlot(KitClothDesc& desc, KitClothValue which);

// Sets whether two collision groups (both below 32) collide, in both rows of the matrix: bit j
// of row i is set when groups i and j collide.
void KitSetGroupsCollide(uint32_t (&rows)[32], uint16_t group0, uint16_t group1, bool collide);
