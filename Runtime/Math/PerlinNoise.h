#pragma once
// Two-dimensional gradient noise (improved noise after Perlin's 2002 reference, with its
// permutation). Evaluated at (|x|, |y|), so the signs do not matter; 0 at integer lattice points,
// roughly within [-0.7, 0.8] elsewhere; NaN for infinite or NaN coordinates. Pure function: any thread.

float PerlinNoise2D(float x, float y);

// The terrain code's name for the same noise.
namespace PerlinNoise
{
inline float Noise(float x, float y)
{
    return PerlinNoise2D(x, y);
}
} // namespace PerlinNoise
