#pragma once
// The colour space the renderer works in, recorded once the device is made. Main thread only.

enum ColorSpace
{
    kUninitializedColorSpace = -1,
    kGammaColorSpace = 0,
    kLinearColorSpace = 1,
};

int GetActiveColorSpace();
void SetActiveColorSpace(int space);

// The sRGB transfer curve on one channel, in single precision: v / 12.92 up to 0.04045, else
// ((v + 0.055) / 1.055)^2.4 below 1 and v^2.4 from 1 on.
float GammaToLinear(float value);
// Its inverse: 0 up to 0, 12.92 v up to 0.0031308, else p = v^0.41666 and 1.055 p - 0.055 up to 1,
// p above 1.
float LinearToGamma(float value);
