#pragma once
// Internal calls of renderers (enabling, materials, bounds, lightmaps, light probes, property
// blocks, drawing after a material pass), line renderers, projectors, lens flares, skyboxes and
// text meshes. Main thread.

#include "Runtime/ExportGenerated/InternalCall.h"

InternalCallTable GetRendererBindings();
