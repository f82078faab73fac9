#pragma once
// The animatable colours of particle modules: a `MinMaxGradient` is a constant colour, a gradient
// over a normalized time, or a random blend between two colours or two gradients by a random byte.
// `BakedGradient` is a gradient's per-particle form: every distinct key time with its colour and the
// reciprocal of each stretch, so an evaluation needs no division. Integer fixed point throughout.

#include "Runtime/Math/Gradient.h"

enum MinMaxGradientState
{
    kMMGColor = 0,
    kMMGGradient = 1,
    kMMGRandomBetweenTwoColors = 2,
    kMMGRandomBetweenTwoGradients = 3,
};

// a blended toward c by weight / 256 (weight 0 to 256), each channel rounded down.
ColorRGBA32 BlendColor(ColorRGBA32 a, ColorRGBA32 c, UInt32 weight);

struct BakedGradient
{
    UInt32 colors[16];
    UInt32 times[16];
    UInt32 reciprocals[16];
    UInt32 count;

    void Build(const Gradient& gradient);
    // Opaque white below two entries.
    ColorRGBA32 Evaluate(float t) const;
    // The minimum form at t blended toward the maximum form at t by b / 256.
    static ColorRGBA32 EvaluateBlend(const BakedGradient& maxForm, const BakedGradient& minForm, float t, UInt8 b);
};
static_assert(sizeof(BakedGradient) == Gradient::kOptimizedWords * sizeof(UInt32), "the gradient's optimized words");

class MinMaxGradient
{
public:
    MinMaxGradient();

    // b is a random byte: 0 gives the minimum, 255 nearly the maximum. Modes other than 0, 1, 2 act
    // as 3.
    ColorRGBA32 Evaluate(float t, UInt8 b) const;
    // The maximum gradient's form, and the minimum's only in mode 3.
    void InitializeBaked(BakedGradient& maxForm, BakedGradient& minForm) const;

    Gradient& GetMaxGradient() { return m_MaxGradient; }
    Gradient& GetMinGradient() { return m_MinGradient; }
    ColorRGBA32 GetMinColor() const { return m_MinColor; }
    ColorRGBA32 GetMaxColor() const { return m_MaxColor; }
    void SetMinColor(ColorRGBA32 color) { m_MinColor = color; }
    void SetMaxColor(ColorRGBA32 color) { m_MaxColor = color; }
    int GetMinMaxState() const { return m_MinMaxState; }
    void SetMinMaxState(int state) { m_MinMaxState = SInt16(state); }

    DECLARE_SERIALIZED_TYPE(MinMaxGradient)

private:
    Gradient m_MaxGradient;
    Gradient m_MinGradient;
    ColorRGBA32 m_MinColor;
    ColorRGBA32 m_MaxColor;
    SInt16 m_MinMaxState = kMMGColor;
};

template<class TransferFunction>
void MinMaxGradient::Transfer(TransferFunction& transfer)
{
    transfer.TransferWithTypeString(m_MaxGradient, "maxGradient", "GradientNEW");
    transfer.TransferWithTypeString(m_MinGradient, "minGradient", "GradientNEW");
    transfer.Transfer(m_MinColor, "minColor");
    transfer.Transfer(m_MaxColor, "maxColor");
    transfer.Transfer(m_MinMaxState, "minMaxState");
    transfer.Align();
}
