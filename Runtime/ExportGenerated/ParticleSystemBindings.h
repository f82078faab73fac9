#pragma once
// Internal calls of the managed ParticleSystem (43) and ParticleSystemRenderer (12), in managed
// declaration order. Receivers resolve through the object link (a missing or mistyped one raises
// NullReferenceException with an empty message, nothing else happens). ParticleSystem calls wait for
// the particle jobs first; renderer calls do not. Values are stored unchecked. Main thread.

#include "Runtime/ExportGenerated/InternalCall.h"

InternalCallTable GetParticleSystemBindings();
InternalCallTable GetParticleSystemRendererBindings();
