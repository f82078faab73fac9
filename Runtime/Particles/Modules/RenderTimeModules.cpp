// The modules that run when a system prepares its particles for drawing: colour over lifetime and by
// speed, size over lifetime and by speed, and the texture-sheet animation. They write the draw's
// output arrays only; the simulated particles stay as they are.

#include "Runtime/Particles/Modules/ColorBySpeedModule.h"
#include "Runtime/Particles/Modules/ColorModule.h"
#include "Runtime/Particles/Modules/SizeBySpeedModule.h"
#include "Runtime/Particles/Modules/SizeModule.h"
#include "Runtime/Particles/Modules/UVModule.h"
#include "Runtime/Particles/ParticleStore.h"

#include <algorithm>
#include <cmath>

namespace
{
// Each constant gives its module a separate random stream from the same particle seed, so a
// particle repeats its own draw every frame and the modules do not share one. Changing a constant
// changes the look of every randomised effect that uses it.
const UInt32 kColorRandomConstant = 0x591BC05Cu;
const UInt32 kColorBySpeedRandomConstant = 0x40EB95E4u;
const UInt32 kSizeRandomConstant = 0x8D2C8431u;
const UInt32 kSizeBySpeedRandomConstant = 0xF3857F6Fu;
const UInt32 kSheetCurveRandomConstant = 0x13740583u;
const UInt32 kSheetRowRandomConstant = 0xAF502044u;

// The + 1 makes 255 neutral despite the shift by 8: c = 200 with g = 255 gives 200 * 256 >> 8 =
// 200, and g = 0 gives 200 >> 8 = 0. The 32-bit casts keep the product from being cut to a byte.
ColorRGBA32 Multiply(ColorRGBA32 c, ColorRGBA32 g)
{
    return ColorRGBA32(UInt8((UInt32(c.r) * (UInt32(g.r) + 1)) >> 8), UInt8((UInt32(c.g) * (UInt32(g.g) + 1)) >> 8),
                       UInt8((UInt32(c.b) * (UInt32(g.b) + 1)) >> 8), UInt8((UInt32(c.a) * (UInt32(g.a) + 1)) >> 8));
}

// The gradient colour at t for a particle whose stream gives its blend byte.
ColorRGBA32 GradientAt(const MinMaxGradient& gradient, const BakedGradient& maxForm, const BakedGradient& minForm, float t,
                       UInt32 seed, UInt32 constant)
{
    const int mode = gradient.GetMinMaxState();
    // The single gradient needs no random value, so it returns before a stream is built.
    if (mode == kMMGGradient)
        return maxForm.Evaluate(t);
    const UInt8 b = MakeParticleRandomStream(seed, constant).GetByte();
    if (mode == kMMGRandomBetweenTwoGradients)
        return BakedGradient::EvaluateBlend(maxForm, minForm, t, b);
    // The remaining modes do not read the baked forms; the gradient itself takes the blend byte.
    return gradient.Evaluate(t, b);
}

// NaN fails the first comparison and comes out as 0, so the curves and gradients never see it.
float Clamp01(float t)
{
    return t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;
}

float SpeedOf(const ParticleStore& particles, size_t i)
{
    return Magnitude(particles.velocity[i] + particles.animatedVelocity[i]);
}

// The shared loop of both size modules: input turns a particle into the curve's parameter, and
// scale and offset are passed through to it. Sizes are multiplied in place, so the modules stack.
// A negative curve value counts as 0 and cannot flip a size.
void ScaleSizes(MinMaxCurve& curve, float* sizes, size_t first, size_t end, const ParticleStore& particles, UInt32 constant,
                float (*input)(const ParticleStore&, size_t, float, float), float scale, float offset)
{
    if (curve.GetMinMaxState() == kMMCScalar)
    {
        // A constant curve depends on neither age nor speed, so input is not called and no streams
        // are made.
        const float factor = std::max(curve.GetScalar(), 0.0f);
        for (size_t i = first; i < end; ++i)
            sizes[i] *= factor;
        return;
    }
    for (size_t i = first; i < end; ++i)
    {
        const float r = MakeParticleRandomStream(particles.randomSeed[i], constant).GetFloat();
        const float v = curve.Evaluate(input(particles, i, scale, offset), r);
        sizes[i] *= v > 0.0f ? v : 0.0f;
    }
}

// The two unnamed floats are there only to match the function pointer that ScaleSizes takes.
float AgeInput(const ParticleStore& particles, size_t i, float, float)
{
    return NormalizedAge(particles.startLifetime[i], particles.lifetime[i]);
}

float SpeedInput(const ParticleStore& particles, size_t i, float scale, float offset)
{
    return Clamp01(offset + scale * SpeedOf(particles, i));
}
} // namespace

void ColorModule::Update(const ParticleStore& particles, ColorRGBA32* colors, size_t first, size_t end)
{
    BakedGradient maxForm, minForm;
    m_Gradient.InitializeBaked(maxForm, minForm);
    for (size_t i = first; i < end; ++i)
    {
        const float t = NormalizedAge(particles.startLifetime[i], particles.lifetime[i]);
        colors[i] = Multiply(colors[i], GradientAt(m_Gradient, maxForm, minForm, t, particles.randomSeed[i], kColorRandomConstant));
    }
}

void ColorBySpeedModule::Update(const ParticleStore& particles, ColorRGBA32* colors, size_t first, size_t end)
{
    BakedGradient maxForm, minForm;
    m_Gradient.InitializeBaked(maxForm, minForm);
    // Maps m_Range to [0, 1] as one multiply and one add. With a range of (2, 6), scale is 0.25
    // and offset -0.5, so speed 5 gives 0.75; speeds outside the range are clamped.
    const float scale = 1.0f / (m_Range.y - m_Range.x);
    const float offset = -m_Range.x * scale;
    for (size_t i = first; i < end; ++i)
    {
        const float t = Clamp01(SpeedOf(particles, i) * scale + offset);
        colors[i] =
            Multiply(colors[i], GradientAt(m_Gradient, maxForm, minForm, t, particles.randomSeed[i], kColorBySpeedRandomConstant));
    }
}

void SizeModule::Update(const ParticleStore& particles, float* sizes, size_t first, size_t end)
{
    ScaleSizes(m_Curve, sizes, first, end, particles, kSizeRandomConstant, &AgeInput, 0.0f, 0.0f);
}

void SizeBySpeedModule::Update(const ParticleStore& particles, float* sizes, size_t first, size_t end)
{
    const float scale = 1.0f / (m_Range.y - m_Range.x);
    const float offset = -m_Range.x * scale;
    ScaleSizes(m_Curve, sizes, first, end, particles, kSizeBySpeedRandomConstant, &SpeedInput, scale, offset);
}

// Writes each particle's place in the sheet as a fraction of the whole sheet. A type other than 0
// or 1 leaves the array as it was.
void UVModule::Update(const ParticleStore& particles, float* sheetIndex, size_t first, size_t end)
{
    if (m_AnimationType != 0 && m_AnimationType != 1)
        return;
    // This reduces to 1 / m_TilesY, the share of the sheet that one row takes. With four rows h is
    // 0.25, and row index 2 starts at 0.5.
    const float h = float(m_TilesX) * (1.0f / float(m_TilesX * m_TilesY));
    const float fixedStart = h * std::floor(float(m_RowIndex) * h * float(m_TilesY));
    for (size_t i = first; i < end; ++i)
    {
        const float a = NormalizedAge(particles.startLifetime[i], particles.lifetime[i]);
        const float rc = MakeParticleRandomStream(particles.randomSeed[i], kSheetCurveRandomConstant).GetFloat();
        const float F = m_Cycles * m_Curve.Evaluate(a, rc);
        // Keeps the fractional part so that cycles repeat: 2.25 gives 0.25, and an exact 1.0 wraps
        // to 0, the first frame.
        const float f = F - std::floor(F);
        if (m_AnimationType == 0)
        {
            sheetIndex[i] = f;
            continue;
        }
        float start = fixedStart;
        if (m_RandomRow)
        {
            const float rr = MakeParticleRandomStream(particles.randomSeed[i], kSheetRowRandomConstant).GetFloat();
            // A draw of exactly 1 would give row 4 of 4; the minimum brings it back to row 3.
            const int row = std::min(int(std::floor(rr * float(m_TilesY))), m_TilesY - 1);
            start = float(row) * h;
        }
        // Moves from the row's start to its end as f grows: start 0.5, h 0.25 and f 0.5 give
        // 0.625.
        sheetIndex[i] = (start + h) * f + start * (1.0f - f);
    }
}
