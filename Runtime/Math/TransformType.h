#pragma once
// The scale class of a transform, shared by the transform hierarchy and the device's world-matrix
// set-up: bits 0-1 the scale kind, bit 2 an odd number of negative scale axes (a mirror: front
// faces flip). A node's own type is one of 0, 1, 2 or 6; a chain combines them.

#include <cstdint>

enum TransformType : std::uint8_t
{
    kNoScaleTransform = 0,
    kUniformScaleTransform = 1,
    kNonUniformScaleTransform = 2,
    // An odd number of mirrorings: the product of the scale components is negative.
    kOddNegativeScaleTransform = 4,
};
