#pragma once
// Internal calls of the managed Cloth (20), InteractiveCloth (20), SkinnedCloth (7) and ClothRenderer
// (2), each table in managed declaration order. Receivers resolve through the object link (a
// missing one raises NullReferenceException with an empty message, nothing changes); collider
// arguments that are null or destroyed do nothing. Main thread.

#include "Runtime/ExportGenerated/InternalCall.h"

InternalCallTable GetClothBindings();
InternalCallTable GetInteractiveClothBindings();
InternalCallTable GetSkinnedClothBindings();
InternalCallTable GetClothRendererBindings();
