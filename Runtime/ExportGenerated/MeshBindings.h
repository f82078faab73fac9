#pragma once
// Internal calls of meshes (vertex channels, submesh index lists, bounds, skin data, combining),
// mesh filters, combine records and skinned mesh renderers. Vertex-data calls refuse a mesh that
// is not readable. Main thread.

#include "Runtime/ExportGenerated/InternalCall.h"

InternalCallTable GetMeshBindings();
