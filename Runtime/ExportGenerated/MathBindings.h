#pragma once
// Internal calls of the managed math types: Vector3 (4), Quaternion (11), Matrix4x4 (7), Bounds (3)
// and Mathf (6), in managed declaration order class by class. Value types arrive by reference in
// the layout of their native mirrors (Vector3f, Quaternionf, Matrix4x4f, AABB, Ray); results go to a
// trailing out argument. Angles are radians except the degrees of AngleAxis and Perspective.
// Pure functions apart from the look rotation's log entry: any thread.

#include "Runtime/ExportGenerated/InternalCall.h"

InternalCallTable GetMathBindings();
