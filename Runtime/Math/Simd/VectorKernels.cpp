/*
 * Picks a strided transform from a flat table stored group by group: group 1 with 2 copied floats
 * is entry 8.
 */
#include "Runtime/Math/Simd/VectorKernels.h"

TransformVerticesStridedFunc GetStridedTransformKernel(int group, int copyFloats)
{
    if (group < 0 || group >= kStridedTransformGroupCount || copyFloats < 0 || copyFloats >= kStridedTransformCopyCounts)
        return nullptr;
    return StridedTransformTable[group * kStridedTransformCopyCounts + copyFloats];
}
