/*
 * Turns a distance into a gain by the chosen mode; an unknown mode or an unusable maximum distance
 * gives full gain.
 */
#include "AudioRolloff.h"

#include <algorithm>

float ComputeRolloffGain(int rolloffMode, float minDistance, float maxDistance, float rolloffScale,
                         const AnimationCurve& customCurve, float distance)
{
    float gain = 1.0f;
    switch (rolloffMode)
    {
        case kRolloffLogarithmic:
        {
            float d = distance;
            // With minimum 1, scale 2 and distance 3, d becomes 1 + 2 * 2 = 5 and the gain 0.2
            // instead of 0.33.
            if (minDistance < d && rolloffScale != 1.0f)
                d = minDistance + (d - minDistance) * rolloffScale;
            gain = minDistance / std::max(0.000001f, d);
            break;
        }
        case kRolloffLinear:
            if (maxDistance - minDistance > 0.0f)
                gain = (maxDistance - distance) / (maxDistance - minDistance);
            break;
        case kRolloffCustom:
            // Uncached: the kit may ask from another thread than the one that edits the curve's cache.
            if (maxDistance > 0.0f)
                gain = customCurve.EvaluateUncached(distance / maxDistance);
            break;
        default: break;
    }
    // NaN is unequal to itself and becomes silence.
    return gain == gain ? std::clamp(gain, 0.0f, 1.0f) : 0.0f;
}
