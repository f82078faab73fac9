#pragma once
// The animatable numbers of particle modules: a `MinMaxCurve` is a constant, a keyframe curve over a
// normalized time in [0, 1], or a random pick between two curves or two constants. Because modules
// evaluate these per particle, simple curves (at most three keys spanning [0, 1]) are also baked into
// a two-segment cubic (`BakedCubicCurve`); the analytic paths use a general piecewise cubic of up to
// eight segments (`SegmentedPolynomialCurve`) with its first and second integrals. Plain values
// without locks: keyframe evaluation writes the curve's cache, so one curve is evaluated by one
// thread at a time (each belongs to one particle system).

#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Math/FloatConversion.h"

#include <utility>

// Minimum and maximum.
typedef std::pair<float, float> CurveRange;

enum MinMaxCurveState
{
    kMMCScalar = 0,
    kMMCCurve = 1,
    kMMCTwoCurves = 2,
    kMMCTwoConstants = 3,
};

// Two cubics, highest power first: segment 0 over [0, split] in u = t, segment 1 beyond the split in
// u = t − split.
struct BakedCubicCurve
{
    float coeff[2][4] = {};
    float splitTime = 1.0f;
    // Filled by DoubleIntegrate only: the first integral of segment 0 over [0, split].
    float integralAtSplit = 0.0f;

    // False (form unchanged) for more than three keys, or when two or three keys do not span [0, 1]
    // within 0.0001.
    bool BuildFrom(const AnimationCurve& curve, float multiplier);
    // The segment is picked without a branch: particles evaluate at ages in no order.
    float Evaluate(float t) const
    {
        const int segment = splitTime < t ? 1 : 0;
        const float* c = coeff[segment];
        const float u = t - (segment != 0 ? splitTime : 0.0f);
        return c[3] + u * (c[2] + u * (c[1] + u * c[0]));
    }
    // In place: the coefficients become those of the integral (then EvaluateIntegral) or of the
    // double integral (then EvaluateDoubleIntegral). Each on an unintegrated copy.
    void Integrate();
    float EvaluateIntegral(float t) const;
    void DoubleIntegrate();
    float EvaluateDoubleIntegral(float t) const;
};

// Up to eight cubics, segment i over [end(i − 1), end(i)] in u = t − its start; the last ends at 1.01
// so that t = 1 always falls inside.
struct SegmentedPolynomialCurve
{
    enum { kMaxSegments = 8 };

    float coeff[kMaxSegments][4] = {};
    float integrationCache[kMaxSegments] = {};
    float doubleIntegrationCache[kMaxSegments] = {};
    float times[kMaxSegments] = {};
    int segmentCount = 1;

    // False (form zeroed, one segment) when the curve needs more than eight segments.
    bool BuildFrom(const AnimationCurve& curve, float multiplier);
    float Evaluate(float t) const;
    void Integrate();
    float EvaluateIntegral(float t) const;
    void DoubleIntegrate();
    float EvaluateDoubleIntegral(float t) const;
    // Segments a curve of these keys takes: (keys − 1) + (first time ≠ 0) + (last time ≠ 1), at
    // least 1.
    static int CountSegments(const AnimationCurve& curve);

private:
    int FindSegment(float t) const;
    float SegmentStart(int index) const { return index == 0 ? 0.0f : times[index - 1]; }
};

// The real roots of A x³ + B x² + C x + D, in double precision with the deflation in single; 0 to 3
// roots into roots, answered as the count.
int CubicPolynomialRoots(float a, float b, float c, float d, double roots[3]);
// Extremes of a keyframe curve between its keys (the first key's value alone for one key; (0, 0)
// with none).
CurveRange CalculateCurveRange(AnimationCurve& curve);

class MinMaxCurve
{
public:
    // Constant 1; curves from (0, 1) to (1, 1) and from (0, 0) to (1, 0), flat, clamped.
    MinMaxCurve();

    // The full evaluation at normalized time t with random value r in [0, 1].
    float Evaluate(float t, float r);
    // The baked forms with "scalar" inside; isBaked when both could be built.
    bool BakeCurves();
    bool FitsSegmentedCurves() const;
    // Over t in [0, 1], multiplied by "scalar".
    CurveRange GetRange();
    // Over t in [0, 1], of the first and second integrals of the curve form, from (0, 0).
    CurveRange GetIntegralRange() const;
    CurveRange GetDoubleIntegralRange() const;

    float GetScalar() const { return m_Scalar; }
    // Also rebakes.
    void SetScalar(float scalar);
    int GetMinMaxState() const { return m_MinMaxState; }
    void SetMinMaxState(int state);
    bool IsBaked() const { return m_IsBaked; }
    // The polynomial forms hold two curves only in the random modes.
    bool UsesMinCurve() const { return m_MinMaxState == kMMCTwoCurves || m_MinMaxState == kMMCTwoConstants; }
    AnimationCurve& GetMaxCurve() { return m_MaxCurve; }
    AnimationCurve& GetMinCurve() { return m_MinCurve; }
    const AnimationCurve& GetMaxCurve() const { return m_MaxCurve; }
    const AnimationCurve& GetMinCurve() const { return m_MinCurve; }
    const BakedCubicCurve& GetPolyMax() const { return m_PolyMax; }
    const BakedCubicCurve& GetPolyMin() const { return m_PolyMin; }

    // "scalar", "maxCurve", "minCurve", "minMaxState", aligned; reading rebakes.
    DECLARE_SERIALIZED_TYPE(MinMaxCurve)

private:
    BakedCubicCurve m_PolyMax;
    BakedCubicCurve m_PolyMin;
    float m_Scalar = 1.0f;
    SInt16 m_MinMaxState = kMMCScalar;
    bool m_IsBaked = false;
    AnimationCurve m_MaxCurve;
    AnimationCurve m_MinCurve;
};

template<class TransferFunction>
void MinMaxCurve::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Scalar, "scalar");
    transfer.Transfer(m_MaxCurve, "maxCurve");
    transfer.Transfer(m_MinCurve, "minCurve");
    transfer.Transfer(m_MinMaxState, "minMaxState");
    transfer.Align();
    if (transfer.IsReading())
        BakeCurves();
}

// max(value, low), with a NaN taken as low: what every clamp of stored settings does.
inline float ClampLow(float value, float low)
{
    return value > low ? value : low;
}

// The first or second integral over normalized time of a `MinMaxCurve`'s form, built once for many
// evaluations (the analytic forms of the simulation modules): the baked forms when the curve has
// them, else the segmented forms of the keyframe curves with "scalar"; constants integrate exactly.
class MinMaxCurveIntegral
{
public:
    MinMaxCurveIntegral(const MinMaxCurve& curve, bool doubleIntegral);
    // From 0 to t, the minimum and maximum forms blended by r as the values are.
    float Evaluate(float t, float r) const;

private:
    int m_Mode;
    bool m_Double;
    bool m_Baked;
    float m_Low = 0.0f;
    float m_High = 0.0f;
    BakedCubicCurve m_BakedMax, m_BakedMin;
    SegmentedPolynomialCurve m_SegmentedMax, m_SegmentedMin;
};
