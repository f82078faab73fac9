#pragma once
// Internal calls of the managed ProceduralMaterial (37) and ProceduralTexture (4) classes, in
// managed declaration order. A receiver resolves to its engine object or raises
// NullReferenceException. Main thread.

#include "Runtime/ExportGenerated/InternalCall.h"

InternalCallTable GetProceduralMaterialBindings();
