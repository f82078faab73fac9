#pragma once
// Internal calls of the small graphics classes: Gizmos (inert in the player), OcclusionArea and
// OcclusionPortal, GeometryUtility (frustum planes and box tests), LightProbeGroup (inert),
// ComputeShader and ComputeBuffer. Main thread, except ComputeBuffer's DestroyBuffer, which the
// collector's finalizer thread may run.

#include "Runtime/ExportGenerated/InternalCall.h"

InternalCallTable GetGizmosBindings();
InternalCallTable GetOcclusionBindings();
InternalCallTable GetGeometryUtilityBindings();
InternalCallTable GetLightProbeGroupBindings();
InternalCallTable GetComputeShaderBindings();
InternalCallTable GetComputeBufferBindings();
