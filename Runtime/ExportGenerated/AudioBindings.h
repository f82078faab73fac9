#pragma once
// Internal calls of the managed audio classes, 188 in all, in blocks registered in this order:
// AudioSettings (8), AudioClip (9), AudioListener (8), Microphone (6), AudioSource (57),
// AudioReverbZone (34), AudioLowPassFilter (4), AudioHighPassFilter (4), AudioDistortionFilter (2),
// AudioEchoFilter (8), AudioChorusFilter (16), AudioReverbFilter (32). Receivers resolve through
// the object link (a missing one raises NullReferenceException with an empty message); calls that
// only log convert nothing. Main thread.

#include "Runtime/ExportGenerated/InternalCall.h"

#include <vector>

std::vector<InternalCallTable> GetAudioBindings();
