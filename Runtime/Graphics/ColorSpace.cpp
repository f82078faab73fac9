/*
 * Holds the active colour space as one shared value and converts single channels between gamma and
 * linear without consulting it, so the caller decides whether a conversion applies.
 */
#include "Runtime/Graphics/ColorSpace.h"

#include <cmath>

namespace
{
int gActiveColorSpace = kUninitializedColorSpace;
}

int GetActiveColorSpace()
{
    return gActiveColorSpace;
}

void SetActiveColorSpace(int space)
{
    gActiveColorSpace = space;
}

float GammaToLinear(float value)
{
    if (value <= 0.04045f)
        return value / 12.92f;
    if (value < 1.0f)
        return std::pow((value + 0.055f) / 1.055f, 2.4f);
    // Both pieces give 1 at 1, so the curve has no jump there; 2 gives about 5.28.
    return std::pow(value, 2.4f);
}

float LinearToGamma(float value)
{
    if (value <= 0.0f)
        return 0.0f;
    if (value <= 0.0031308f)
        return 12.92f * value;
    // 0.41666 rather than 1 / 2.4: the curve's values stay those the content was authored with.
    const float p = std::pow(value, 0.41666f);
    if (value <= 1.0f)
        return 1.055f * p - 0.055f;
    return p;
}
