#pragma once
#include "Runtime/Math/Simd/VectorKernels.h"

// Scalar forms of the vector kernels, with the same contracts and the same order of every sum: the
// host's kernels on processors without a vector path, and the reference the vector paths must match
// bit for bit.
namespace PortableKernels
{
#include "Runtime/Math/Simd/VectorKernelDeclarations.inl"
} // namespace PortableKernels
