#pragma once
// Scalar helpers shared by the vector, matrix and geometry code. Single precision unless a name
// says otherwise; angles in radians unless a name says degrees.

#include <cmath>
#include <cstdint>
#include <limits>

constexpr float kPI = 3.14159265358979323846f;
constexpr float kTwoPI = 2.0f * kPI;
constexpr float kInfinity = std::numeric_limits<float>::infinity();

inline float Deg2Rad(float degrees) { return degrees * (kPI / 180.0f); }
inline float Rad2Deg(float radians) { return radians * (180.0f / kPI); }

inline float Abs(float v) { return std::fabs(v); }
inline float Sqr(float v) { return v * v; }
inline float FloatMin(float a, float b) { return a < b ? a : b; }
inline float FloatMax(float a, float b) { return a > b ? a : b; }
inline float clamp(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }
inline float clamp01(float v) { return clamp(v, 0.0f, 1.0f); }
inline float Lerp(float from, float to, float t) { return to * t + from * (1.0f - t); }

// True when the two values differ by less than epsilon.
inline bool CompareApproximately(float a, float b, float epsilon = 0.000001f) { return std::fabs(a - b) < epsilon; }

inline bool IsFinite(float v) { return std::isfinite(v); }

inline int FloorfToInt(float v) { return static_cast<int>(std::floor(v)); }
inline int RoundfToInt(float v) { return static_cast<int>(std::floor(v + 0.5f)); }

// Maps 0..1 to a byte: clamped, scaled by 255 and rounded half up. NaN gives 0.
inline uint8_t NormalizedToByte(float v)
{
    if (!(v > 0.0f))
        return 0;
    if (v >= 1.0f)
        return 255;
    return static_cast<uint8_t>(v * 255.0f + 0.5f);
}
inline float ByteToNormalized(uint8_t v) { return v * (1.0f / 255.0f); }
