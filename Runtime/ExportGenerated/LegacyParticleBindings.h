#pragma once
// Internal calls of the legacy particle emitter, animator and renderer and of the trail renderer:
// their settings, emitting, reading and writing whole particle arrays, colour keys and UV tiles.
// Main thread.

#include "Runtime/ExportGenerated/InternalCall.h"

InternalCallTable GetLegacyParticleBindings();
