#pragma once
// Internal calls of the text asset class: TextAsset (2), in managed declaration order. Engine-object
// arguments are converted by the object link: a missing object raises NullReferenceException with an
// empty message. Main thread.

#include "Runtime/ExportGenerated/InternalCall.h"

InternalCallTable GetTextAssetBindings();
