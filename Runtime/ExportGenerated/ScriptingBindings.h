#pragma once
// Internal calls of the core scripting classes: TextAsset (2) and Object (its comparison so far), in
// managed declaration order. Engine-object arguments are converted by the object link: a missing
// object raises NullReferenceException with an empty message. Main thread.

#include "Runtime/ExportGenerated/InternalCall.h"

InternalCallTable GetTextAssetBindings();
InternalCallTable GetObjectBindings();
