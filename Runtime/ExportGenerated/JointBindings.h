#pragma once
// Internal calls of the managed joints: Joint (10), HingeJoint (14), SpringJoint (8),
// CharacterJoint (16) and ConfigurableJoint (56), each table in managed declaration order. A
// receiver resolves to an engine joint of the declaring class or raises NullReferenceException
// (null, destroyed, never created, another class) with nothing changed. Vectors, quaternions and
// the joint records cross by reference in the layout of their native mirrors (JointRecords.h);
// values pass unchecked, every clamp and kit update is the joint's own. FixedJoint has none of its
// own. Main thread.

#include "Runtime/ExportGenerated/InternalCall.h"

InternalCallTable GetJointBindings();
InternalCallTable GetHingeJointBindings();
InternalCallTable GetSpringJointBindings();
InternalCallTable GetCharacterJointBindings();
InternalCallTable GetConfigurableJointBindings();
