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
