#include "Runtime/Graphics/ColorSpace.h"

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
