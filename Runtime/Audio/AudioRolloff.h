#pragma once
// Distance gain of a 3D audio source: the answer the kit's rolloff callback gives for a channel.
// Reads only; safe wherever the source's fields are not being written at the same time.

#include "Runtime/Animation/AnimationCurve.h"

enum RolloffMode
{
    kRolloffLogarithmic = 0,
    kRolloffLinear = 1,
    kRolloffCustom = 2,
};

// Gain in [0, 1] at `distance` metres from the listener. `rolloffScale` is the manager's
// "Rolloff Scale"; it stretches only the logarithmic mode beyond the minimum distance.
float ComputeRolloffGain(int rolloffMode, float minDistance, float maxDistance, float rolloffScale,
                         const AnimationCurve& customCurve, float distance);
