/*
 * Turns keyframed curves into cubic polynomials that can be evaluated, integrated once or twice
 * over curve time, and bounded. A MinMaxCurve bakes its pair of curves into a two-piece form when
 * each has at most three keys and, with two or more, spans 0 to 1; otherwise evaluation goes to
 * the keyframes and integrals go through a form with more segments. Integrating rewrites the
 * coefficients in place, so an object holds values, an integral or a double integral and must be
 * read with the matching Evaluate call; ranges and MinMaxCurveIntegral therefore integrate copies.
 * The scalar is multiplied in at build time, so changing it needs a new bake.
 */
#include "Runtime/Particles/ParticleSystemCurves.h"

#include <algorithm>
#include <cmath>

namespace
{
// Key times within this of 0 and 1 count as spanning the unit range for baking.
const float kBakeTimeTolerance = 0.0001f;
// The cubic solver's threshold on the leading coefficient (single-precision 0x38D1B717).
const float kCubicEpsilon = 0.0001f;
// Below this a leading coefficient counts as zero, which keeps the root formulas from dividing by
// a tiny number.
const float kQuadraticEpsilon = 1e-5f;
// The last segment reaches past 1 so that t = 1 falls inside it.
const float kLastSegmentEnd = 1.01f;

// The keyframe cubic of keys lhs, rhs as highest power first, u measured from key lhs.
void SegmentCoefficients(const AnimationCurve& curve, int lhs, int rhs, float out[4])
{
    AnimationCurve::Cache cache;
    curve.FillSegmentCache(cache, lhs, rhs, 0.0f);
    for (int i = 0; i < 4; ++i)
        out[i] = cache.coeff[i];
}

// The integral forms use the same four coefficients with one or two factors of u taken out; their
// callers multiply those back in.
float Horner(const float c[4], float u)
{
    return c[3] + u * (c[2] + u * (c[1] + u * c[0]));
}

void Grow(CurveRange& range, float value)
{
    range.first = std::min(range.first, value);
    range.second = std::max(range.second, value);
}

// Real roots of P x² + Q x + R into roots from index count; the new count.
int QuadraticRoots(double p, double q, double r, double* roots, int count)
{
    // Without a square term this is a line: one root, or none when the slope is negligible too. A
    // constant therefore reports no stationary point.
    if (std::fabs(p) < kQuadraticEpsilon)
    {
        if (std::fabs(q) > kQuadraticEpsilon)
            roots[count++] = -r / q;
        return count;
    }
    const double disc = q * q - 4.0 * p * r;
    if (disc < 0.0)
        return count;
    const double root = std::sqrt(disc);
    // A zero discriminant stores the same root twice, which does no harm when only a range is
    // grown. For x² - 3x + 2 the discriminant is 1, giving 2 and then 1.
    roots[count++] = (root - q) / (2.0 * p);
    roots[count++] = (-q - root) / (2.0 * p);
    return count;
}

// Stationary points of an integrated segment (the roots of its unscaled cubic) inside [0, length)
// and the segment's end contribute to the range of the integral.
template<class Evaluate>
void GrowByIntegratedSegment(const float integrated[4], float start, float length, Evaluate evaluate, CurveRange& range)
{
    // The integral of a segment is c0 u⁴ + c1 u³ + c2 u² + c3 u, so its slope has the factors 4,
    // 3, 2 and 1. The segment's start is not added here: callers seed the range with 0 at t = 0,
    // and each later start is the end of the segment before it.
    double roots[3];
    const int count =
        CubicPolynomialRoots(4.0f * integrated[0], 3.0f * integrated[1], 2.0f * integrated[2], integrated[3], roots);
    for (int i = 0; i < count; ++i)
        if (roots[i] >= 0.0 && roots[i] < double(length))
            Grow(range, evaluate(start + float(roots[i])));
    Grow(range, evaluate(start + length));
}

CurveRange BakedIntegralRange(const BakedCubicCurve& curve)
{
    BakedCubicCurve integrated = curve;
    integrated.Integrate();
    CurveRange range(0.0f, 0.0f);
    // The pieces are kept inside 0 to 1. A split at 1 leaves the second piece with no length, and
    // it only adds the value at 1 again.
    const float split = std::min(std::max(integrated.splitTime, 0.0f), 1.0f);
    auto evaluate = [&](float t) { return integrated.EvaluateIntegral(t); };
    GrowByIntegratedSegment(integrated.coeff[0], 0.0f, split, evaluate, range);
    GrowByIntegratedSegment(integrated.coeff[1], split, 1.0f - split, evaluate, range);
    return range;
}

CurveRange SegmentedIntegralRange(const SegmentedPolynomialCurve& curve)
{
    SegmentedPolynomialCurve integrated = curve;
    integrated.Integrate();
    CurveRange range(0.0f, 0.0f);
    auto evaluate = [&](float t) { return integrated.EvaluateIntegral(t); };
    float start = 0.0f;
    for (int i = 0; i < integrated.segmentCount; ++i)
    {
        // The last segment's stored end lies past 1, so it is cut back here to keep the range to
        // curve time 0 to 1. Segments left with no length are skipped.
        const float end = std::min(integrated.times[i], 1.0f);
        if (end > start)
            GrowByIntegratedSegment(integrated.coeff[i], start, end - start, evaluate, range);
        start = std::max(start, end);
    }
    return range;
}

// The slope of a double integral is a quartic, beyond the cubic solver, so the range is taken from
// twenty samples at 0.05 to 1.0 together with the value 0 at t = 0.
template<class Form>
CurveRange SampledDoubleIntegralRange(const Form& curve)
{
    Form integrated = curve;
    integrated.DoubleIntegrate();
    CurveRange range(0.0f, 0.0f);
    for (int i = 1; i <= 20; ++i)
        Grow(range, integrated.EvaluateDoubleIntegral(float(i) * 0.05f));
    return range;
}

CurveRange Union(const CurveRange& a, const CurveRange& b)
{
    return CurveRange(std::min(a.first, b.first), std::max(a.second, b.second));
}
} // namespace

// ---- BakedCubicCurve ----

bool BakedCubicCurve::BuildFrom(const AnimationCurve& curve, float multiplier)
{
    // Both refusals come before the reset, so a failed build leaves the previous polynomials in
    // place; the result has to be checked before they are used. A single key may lie at any time,
    // because it gives a constant.
    const int keys = curve.GetKeyCount();
    if (keys > 3)
        return false;
    if (keys >= 2 && (std::fabs(curve.GetKey(0).time) > kBakeTimeTolerance ||
                      std::fabs(curve.GetKey(keys - 1).time - 1.0f) > kBakeTimeTolerance))
        return false;

    *this = BakedCubicCurve();
    if (keys == 1)
    {
        coeff[0][3] = coeff[1][3] = curve.GetKey(0).value;
    }
    else if (keys == 2)
    {
        // One cubic covers the whole range, so both pieces receive it and splitTime stays at the
        // default from the reset.
        SegmentCoefficients(curve, 0, 1, coeff[0]);
        std::copy(coeff[0], coeff[0] + 4, coeff[1]);
    }
    else if (keys == 3)
    {
        SegmentCoefficients(curve, 0, 1, coeff[0]);
        SegmentCoefficients(curve, 1, 2, coeff[1]);
        // The second piece measures u from the middle key, so the split has to be exactly that
        // key's time.
        splitTime = curve.GetKey(1).time;
    }
    for (auto& segment : coeff)
        for (float& c : segment)
            c *= multiplier;
    return true;
}

void BakedCubicCurve::Integrate()
{
    // Each power u^n gains 1/(n+1), while one factor of u is left out and restored by
    // EvaluateIntegral. A second call would scale again and would not give the double integral.
    static const float kScale[4] = {0.25f, 1.0f / 3.0f, 0.5f, 1.0f};
    for (auto& segment : coeff)
        for (int i = 0; i < 4; ++i)
            segment[i] *= kScale[i];
}

float BakedCubicCurve::EvaluateIntegral(float t) const
{
    // Time is divided into the part before the split and the part after it, and the two areas add
    // up. For a constant 2 split at 0.5, t = 0.75 gives 0.5 · 2 + 0.25 · 2 = 1.5.
    const float b = std::min(t, splitTime);
    const float u = std::max(t - splitTime, 0.0f);
    return b * Horner(coeff[0], b) + u * Horner(coeff[1], u);
}

void BakedCubicCurve::DoubleIntegrate()
{
    // The single integral at the split must be taken from a copy before the coefficients below are
    // rescaled, since it needs the original ones.
    BakedCubicCurve integral = *this;
    integral.Integrate();
    integralAtSplit = splitTime * Horner(integral.coeff[0], splitTime);
    // Integrating u³, u², u and 1 twice gives u⁵/20, u⁴/12, u³/6 and u²/2; the common u² is
    // multiplied back in on evaluation.
    static const float kScale[4] = {1.0f / 20.0f, 1.0f / 12.0f, 1.0f / 6.0f, 0.5f};
    for (auto& segment : coeff)
        for (int i = 0; i < 4; ++i)
            segment[i] *= kScale[i];
}

float BakedCubicCurve::EvaluateDoubleIntegral(float t) const
{
    const float b = std::min(t, splitTime);
    const float u = std::max(t - splitTime, 0.0f);
    // Past the split, the integral already reached there keeps contributing linearly. For a
    // constant 2 split at 0.5, t = 1 gives 0.25 + 0.25 + 1 · 0.5 = 1, which is 2 · t²/2.
    return b * b * Horner(coeff[0], b) + u * u * Horner(coeff[1], u) + integralAtSplit * u;
}

// ---- SegmentedPolynomialCurve ----

int SegmentedPolynomialCurve::CountSegments(const AnimationCurve& curve)
{
    const int keys = curve.GetKeyCount();
    if (keys <= 1)
        return 1;
    // A flat segment is added before a first key that is not at 0 and after a last key that is not
    // at 1. Keys at 0.2, 0.6 and 1 give 2 + 1 + 0 = 3. The comparison is exact, unlike the
    // tolerance used for baking.
    return (keys - 1) + (curve.GetKey(0).time != 0.0f ? 1 : 0) + (curve.GetKey(keys - 1).time != 1.0f ? 1 : 0);
}

bool SegmentedPolynomialCurve::BuildFrom(const AnimationCurve& curve, float multiplier)
{
    *this = SegmentedPolynomialCurve();
    times[0] = kLastSegmentEnd;
    const int keys = curve.GetKeyCount();
    if (keys == 0)
        return true;
    if (keys == 1)
    {
        coeff[0][3] = multiplier * curve.GetKey(0).value;
        return true;
    }
    // The object has already been reset here, so unlike the baked form a failed build does not
    // keep the earlier curve. The check also keeps the writes below within the arrays.
    if (CountSegments(curve) > kMaxSegments)
        return false;

    int segment = 0;
    if (curve.GetKey(0).time != 0.0f)
    {
        // Only the constant term is set, which holds the first key's value from 0 up to that key.
        coeff[segment][3] = curve.GetKey(0).value;
        times[segment++] = curve.GetKey(0).time;
    }
    for (int i = 0; i + 1 < keys; ++i)
    {
        SegmentCoefficients(curve, i, i + 1, coeff[segment]);
        times[segment++] = curve.GetKey(i + 1).time;
    }
    if (curve.GetKey(keys - 1).time != 1.0f)
    {
        coeff[segment][3] = curve.GetKey(keys - 1).value;
        times[segment++] = kLastSegmentEnd;
    }
    segmentCount = segment;
    times[segmentCount - 1] = kLastSegmentEnd;
    for (int i = 0; i < segmentCount; ++i)
        for (float& c : coeff[i])
            c *= multiplier;
    return true;
}

int SegmentedPolynomialCurve::FindSegment(float t) const
{
    // The times are segment ends, so a t exactly on a key belongs to the segment before it. A t
    // past the last end continues the last segment's cubic.
    for (int i = 0; i < segmentCount; ++i)
        if (times[i] >= t)
            return i;
    return segmentCount - 1;
}

float SegmentedPolynomialCurve::Evaluate(float t) const
{
    const int i = FindSegment(t);
    return Horner(coeff[i], t - SegmentStart(i));
}

void SegmentedPolynomialCurve::Integrate()
{
    // The cache holds the integral from 0 to the start of each segment. It is computed from the
    // original coefficients, so this loop has to run before the scaling below. The last segment's
    // overlong end does not matter, because the sum after it is never stored.
    float sum = 0.0f;
    for (int i = 0; i < segmentCount; ++i)
    {
        integrationCache[i] = sum;
        const float length = times[i] - SegmentStart(i);
        sum += length * (coeff[i][3] + length * (coeff[i][2] / 2.0f + length * (coeff[i][1] / 3.0f + length * coeff[i][0] / 4.0f)));
    }
    static const float kScale[4] = {0.25f, 1.0f / 3.0f, 0.5f, 1.0f};
    for (int i = 0; i < segmentCount; ++i)
        for (int k = 0; k < 4; ++k)
            coeff[i][k] *= kScale[k];
}

float SegmentedPolynomialCurve::EvaluateIntegral(float t) const
{
    const int i = FindSegment(t);
    const float u = t - SegmentStart(i);
    return integrationCache[i] + u * Horner(coeff[i], u);
}

void SegmentedPolynomialCurve::DoubleIntegrate()
{
    SegmentedPolynomialCurve integral = *this;
    integral.Integrate();
    // The single integrals at the segment starts come from an integrated copy, because this
    // object's coefficients are about to take the double-integral scaling.
    std::copy(integral.integrationCache, integral.integrationCache + kMaxSegments, integrationCache);
    static const float kScale[4] = {1.0f / 20.0f, 1.0f / 12.0f, 1.0f / 6.0f, 0.5f};
    for (int i = 0; i < segmentCount; ++i)
        for (int k = 0; k < 4; ++k)
            coeff[i][k] *= kScale[k];
    // Each start value carries over the previous one, the single integral there times the segment
    // length, and the segment's own double integral. The coefficients must already be scaled at
    // this point.
    doubleIntegrationCache[0] = 0.0f;
    for (int i = 0; i + 1 < segmentCount; ++i)
    {
        const float length = std::max(times[i] - SegmentStart(i), 0.0f);
        doubleIntegrationCache[i + 1] = doubleIntegrationCache[i] + integrationCache[i] * length + length * length * Horner(coeff[i], length);
    }
}

float SegmentedPolynomialCurve::EvaluateDoubleIntegral(float t) const
{
    const int i = FindSegment(t);
    const float u = t - SegmentStart(i);
    return doubleIntegrationCache[i] + integrationCache[i] * u + u * u * Horner(coeff[i], u);
}

// ---- Solver and ranges ----

int CubicPolynomialRoots(float a, float b, float c, float d, double roots[3])
{
    // With a negligible cubic term the result may hold no roots at all; otherwise there is at
    // least one. Roots are not sorted and may repeat.
    if (std::fabs(a) < kCubicEpsilon)
        return QuadraticRoots(b, c, d, roots, 0);

    const double A = a;
    // Substituting x = y - f removes the square term and leaves y³ + 3g y + 2q = 0. The sign of g³
    // + q² then tells one real root (or repeated ones) from three distinct ones.
    const double f = double(b) / A / 3.0;
    const double e = double(c) / A;
    const double g = e / 3.0 - f * f;
    const double q = f * f * f - e * f / 2.0 + double(d) / A / 2.0;
    const double disc = g * g * g + q * q;
    double root;
    if (disc >= 0.0)
    {
        const double s = std::sqrt(disc) - q;
        // s = 0 only for g = 0 and q ≥ 0: the depressed cubic is y³ = −2q.
        if (s == 0.0)
            root = -f - std::cbrt(2.0 * q);
        else
        {
            const double cube = std::cbrt(s);
            root = -f - g / cube + cube;
        }
    }
    else
    {
        // A negative discriminant forces g below 0, so the square root and the divisions are
        // defined. The clamp stops rounding from pushing acos outside its domain and yielding NaN.
        // For x³ - 6x² + 11x - 6, f = -2, g = -1/3 and q = 0, so phi is a right angle and the root
        // is 3.
        const double rho = std::sqrt(-g * g * g);
        const double phi = std::acos(std::clamp(-q / rho, -1.0, 1.0));
        const double cube = std::cbrt(rho);
        root = (cube - g / cube) * std::cos(phi / 3.0) - f;
    }
    roots[0] = root;
    // Dividing the cubic by the root found leaves a quadratic for the rest. In the example above,
    // root 3 gives o = -3 and p = 2, which adds the roots 2 and 1.
    const float rootF = float(root);
    const float o = rootF * a + b;
    const float p = rootF * o + c;
    return QuadraticRoots(a, o, p, roots, 1);
}

CurveRange CalculateCurveRange(AnimationCurve& curve)
{
    const int keys = curve.GetKeyCount();
    if (keys == 0)
        return CurveRange(0.0f, 0.0f);
    // Keys alone do not bound the curve, since the tangents can carry it past them. Two keys of
    // value 0 at times 0 and 1, with slopes 4 and -4, give 4u - 4u², whose slope vanishes at u =
    // 0.5, so the range becomes 0 to 1.
    CurveRange range(curve.GetKey(0).value, curve.GetKey(0).value);
    for (int i = 0; i + 1 < keys; ++i)
    {
        float c[4];
        SegmentCoefficients(curve, i, i + 1, c);
        const float start = curve.GetKey(i).time;
        const float length = curve.GetKey(i + 1).time - start;
        double roots[2];
        int count = 0;
        if (std::fabs(3.0f * c[0]) < kQuadraticEpsilon)
        {
            if (std::fabs(2.0f * c[1]) > kQuadraticEpsilon)
                roots[count++] = -double(c[2]) / (2.0 * double(c[1]));
        }
        else
            count = QuadraticRoots(3.0 * c[0], 2.0 * c[1], c[2], roots, 0);
        // Roots outside the segment belong to the cubic's continuation, which the curve does not
        // follow there, so they must not widen the range.
        for (int k = 0; k < count; ++k)
            if (roots[k] >= 0.0 && start + float(roots[k]) < curve.GetKey(i + 1).time)
                Grow(range, Horner(c, float(roots[k])));
        Grow(range, Horner(c, length));
    }
    return range;
}

// ---- MinMaxCurve ----

MinMaxCurve::MinMaxCurve()
{
    const Keyframe maxKeys[2] = {Keyframe(0.0f, 1.0f), Keyframe(1.0f, 1.0f)};
    const Keyframe minKeys[2] = {Keyframe(0.0f, 0.0f), Keyframe(1.0f, 0.0f)};
    m_MaxCurve.SetKeys(maxKeys, 2);
    m_MinCurve.SetKeys(minKeys, 2);
    m_PolyMax.BuildFrom(m_MaxCurve, 1.0f);
    m_PolyMin.BuildFrom(m_MinCurve, 1.0f);
}

float MinMaxCurve::Evaluate(float t, float r)
{
    if (m_MinMaxState == kMMCTwoConstants)
    {
        // Only the first key of each curve counts in this mode, and a curve without keys counts as
        // 0. With scalar 2, first keys 1 and 3 and r = 0.25, the result is a blend of 2 and 6,
        // which is 3.
        const float low = m_MinCurve.GetKeyCount() > 0 ? m_MinCurve.GetKey(0).value : 0.0f;
        const float high = m_MaxCurve.GetKeyCount() > 0 ? m_MaxCurve.GetKey(0).value : 0.0f;
        return Lerp(m_Scalar * low, m_Scalar * high, r);
    }
    if (m_MinMaxState == kMMCScalar)
        return m_Scalar;
    // Every other mode acts as a curve; only mode 2 blends with the minimum curve.
    const bool twoCurves = m_MinMaxState == kMMCTwoCurves;
    // The baked polynomials already contain the scalar, so it is not applied again here; the
    // keyframe path below has to multiply it in.
    if (m_IsBaked)
        return twoCurves ? Lerp(m_PolyMin.Evaluate(t), m_PolyMax.Evaluate(t), r) : m_PolyMax.Evaluate(t);
    const float high = m_Scalar * m_MaxCurve.Evaluate(t);
    if (twoCurves)
        return r * high + (1.0f - r) * m_Scalar * m_MinCurve.Evaluate(t);
    return high;
}

bool MinMaxCurve::BakeCurves()
{
    // Both polynomials are always built, and the baked flag is set only if both fit, so no mixed
    // state arises. When the minimum curve is not in use the maximum stands in for it, so an
    // unused curve with too many keys cannot prevent baking.
    const bool maxBaked = m_PolyMax.BuildFrom(m_MaxCurve, m_Scalar);
    const bool minBaked = m_PolyMin.BuildFrom(UsesMinCurve() ? m_MinCurve : m_MaxCurve, m_Scalar);
    m_IsBaked = maxBaked && minBaked;
    return m_IsBaked;
}

bool MinMaxCurve::FitsSegmentedCurves() const
{
    // The integral ranges and MinMaxCurveIntegral ignore the result of the segmented build, so for
    // a curve that is not baked their integrals represent it only when this returns true.
    if (SegmentedPolynomialCurve::CountSegments(m_MaxCurve) > SegmentedPolynomialCurve::kMaxSegments)
        return false;
    return !UsesMinCurve() || SegmentedPolynomialCurve::CountSegments(m_MinCurve) <= SegmentedPolynomialCurve::kMaxSegments;
}

CurveRange MinMaxCurve::GetRange()
{
    CurveRange range = CalculateCurveRange(m_MaxCurve);
    if (UsesMinCurve())
        range = Union(range, CalculateCurveRange(m_MinCurve));
    // A negative scalar swaps the ends: the range 1 to 3 times -2 gives -2 and -6, which are
    // reordered to -6 and -2.
    const float a = range.first * m_Scalar;
    const float b = range.second * m_Scalar;
    return CurveRange(std::min(a, b), std::max(a, b));
}

CurveRange MinMaxCurve::GetIntegralRange() const
{
    if (m_IsBaked)
        return Union(BakedIntegralRange(m_PolyMax), BakedIntegralRange(m_PolyMin));
    // These temporary curves take the scalar through BuildFrom, so the range needs no scaling
    // afterwards.
    SegmentedPolynomialCurve high, low;
    high.BuildFrom(m_MaxCurve, m_Scalar);
    low.BuildFrom(UsesMinCurve() ? m_MinCurve : m_MaxCurve, m_Scalar);
    return Union(SegmentedIntegralRange(high), SegmentedIntegralRange(low));
}

CurveRange MinMaxCurve::GetDoubleIntegralRange() const
{
    if (m_IsBaked)
        return Union(SampledDoubleIntegralRange(m_PolyMax), SampledDoubleIntegralRange(m_PolyMin));
    SegmentedPolynomialCurve high, low;
    high.BuildFrom(m_MaxCurve, m_Scalar);
    low.BuildFrom(UsesMinCurve() ? m_MinCurve : m_MaxCurve, m_Scalar);
    return Union(SampledDoubleIntegralRange(high), SampledDoubleIntegralRange(low));
}

void MinMaxCurve::SetScalar(float scalar)
{
    m_Scalar = scalar;
    BakeCurves();
}

void MinMaxCurve::SetMinMaxState(int state)
{
    m_MinMaxState = SInt16(state);
    // The mode decides which curve feeds the minimum polynomial, so the old bake may not match the
    // new mode.
    BakeCurves();
}

MinMaxCurveIntegral::MinMaxCurveIntegral(const MinMaxCurve& curve, bool doubleIntegral)
    : m_Mode(curve.GetMinMaxState()), m_Double(doubleIntegral), m_Baked(curve.IsBaked())
{
    if (m_Mode == kMMCScalar)
    {
        m_Low = m_High = curve.GetScalar();
        return;
    }
    if (m_Mode == kMMCTwoConstants)
    {
        const AnimationCurve& low = curve.GetMinCurve();
        const AnimationCurve& high = curve.GetMaxCurve();
        m_Low = curve.GetScalar() * (low.GetKeyCount() > 0 ? low.GetKey(0).value : 0.0f);
        m_High = curve.GetScalar() * (high.GetKeyCount() > 0 ? high.GetKey(0).value : 0.0f);
        return;
    }
    const bool twoCurves = m_Mode == kMMCTwoCurves;
    if (m_Baked)
    {
        // The integrals are prepared once here from the curve's present state; later changes to
        // the curve do not reach this object, which then has to be built again.
        m_BakedMax = curve.GetPolyMax();
        m_BakedMin = twoCurves ? curve.GetPolyMin() : curve.GetPolyMax();
        if (doubleIntegral)
        {
            m_BakedMax.DoubleIntegrate();
            m_BakedMin.DoubleIntegrate();
        }
        else
        {
            m_BakedMax.Integrate();
            m_BakedMin.Integrate();
        }
        return;
    }
    m_SegmentedMax.BuildFrom(curve.GetMaxCurve(), curve.GetScalar());
    m_SegmentedMin.BuildFrom(twoCurves ? curve.GetMinCurve() : curve.GetMaxCurve(), curve.GetScalar());
    if (doubleIntegral)
    {
        m_SegmentedMax.DoubleIntegrate();
        m_SegmentedMin.DoubleIntegrate();
    }
    else
    {
        m_SegmentedMax.Integrate();
        m_SegmentedMin.Integrate();
    }
}

float MinMaxCurveIntegral::Evaluate(float t, float r) const
{
    if (m_Mode == kMMCScalar || m_Mode == kMMCTwoConstants)
    {
        // Constants are integrated directly: value · t, or value · t²/2 for the double integral.
        // With 2 and 6, r = 0.5 and t = 1, these are 4 and 2. The time is curve time, and nothing
        // here scales the result to seconds.
        const float value = m_Mode == kMMCScalar ? m_High : Lerp(m_Low, m_High, r);
        return value * (m_Double ? 0.5f * t * t : t);
    }
    float high, low;
    if (m_Baked)
    {
        high = m_Double ? m_BakedMax.EvaluateDoubleIntegral(t) : m_BakedMax.EvaluateIntegral(t);
        low = m_Double ? m_BakedMin.EvaluateDoubleIntegral(t) : m_BakedMin.EvaluateIntegral(t);
    }
    else
    {
        high = m_Double ? m_SegmentedMax.EvaluateDoubleIntegral(t) : m_SegmentedMax.EvaluateIntegral(t);
        low = m_Double ? m_SegmentedMin.EvaluateDoubleIntegral(t) : m_SegmentedMin.EvaluateIntegral(t);
    }
    // Blending after integration equals integrating the blended curve, because r is constant over
    // the span and integration is linear.
    return m_Mode == kMMCTwoCurves ? Lerp(low, high, r) : high;
}
