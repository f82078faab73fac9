/*
 * Stores a scene's baked light probes and blends them into 27 coefficients at a world position.
 * Serialized data and SetData both end in DropCellsIfInvalid, so the lookup can index probes
 * through a cell without checking again. GetInterpolatedLightProbe picks a start cell, lets
 * FindTetrahedron walk from neighbour to neighbour guided by the signs of the weights, then sums
 * the coefficients of the final cell's probes. The renderer remembers that cell, which keeps the
 * next walk short when it has moved little.
 */
#include "Runtime/Camera/LightProbes.h"

#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>

namespace
{
const char* const kCoefficientNames[27] = {
    "sh[0]",  "sh[1]",  "sh[2]",  "sh[3]",  "sh[4]",  "sh[5]",  "sh[6]",  "sh[7]",  "sh[8]",  "sh[9]",  "sh[10]", "sh[11]", "sh[12]", "sh[13]",
    "sh[14]", "sh[15]", "sh[16]", "sh[17]", "sh[18]", "sh[19]", "sh[20]", "sh[21]", "sh[22]", "sh[23]", "sh[24]", "sh[25]", "sh[26]",
};
const char* const kIndexNames[4] = {"indices[0]", "indices[1]", "indices[2]", "indices[3]"};
const char* const kNeighborNames[4] = {"neighbors[0]", "neighbors[1]", "neighbors[2]", "neighbors[3]"};
// Row by row, the order of the type tree and of the binary form.
const char* const kMatrixNames[12] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13", "e20", "e21", "e22", "e23"};

// Wraps a plain float array so that it transfers as one nested field with twelve named members.
struct Matrix3x4Fields
{
    // Borrowed from the cell, not owned: reading through it fills the cell's own matrix.
    float* values;
    static const char* GetTypeString() { return "Matrix3x4f"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        for (int i = 0; i < 12; ++i)
            transfer.Transfer(values[i], kMatrixNames[i]);
    }
};

// Signed area of a triangle in the plane of two axes.
float SignedArea(float ax, float ay, float bx, float by, float cx, float cy)
{
    // The value is twice the area, positive for counter-clockwise corners: (0,0), (1,0), (0,1)
    // give 1. The factor cancels because callers only divide one result by another.
    return (bx - ax) * (cy - ay) - (cx - ax) * (by - ay);
}

bool IsCellIndex(int index, size_t count)
{
    // Serves probe indices as well as cell indices. The sign is tested before the cast to
    // unsigned.
    return index >= 0 && size_t(index) < count;
}
} // namespace

template<class TransferFunction>
void LightProbeCoefficients::Transfer(TransferFunction& transfer)
{
    for (int i = 0; i < 27; ++i)
        transfer.Transfer(sh[i], kCoefficientNames[i]);
}

template<class TransferFunction>
void Tetrahedron::Transfer(TransferFunction& transfer)
{
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(indices[i], kIndexNames[i]);
    for (int i = 0; i < 4; ++i)
        transfer.Transfer(neighbors[i], kNeighborNames[i]);
    Matrix3x4Fields fields{matrix};
    transfer.Transfer(fields, "matrix");
}

template<class TransferFunction>
void LightProbes::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_BakedPositions, "bakedPositions", kHideInEditorMask);
    transfer.Transfer(m_BakedCoefficients, "bakedCoefficients");
    transfer.Transfer(m_Tetrahedra, "tetrahedra", kHideInEditorMask);
    transfer.Transfer(m_HullRays, "hullRays", kHideInEditorMask);
}

IMPLEMENT_CLASS(LightProbes)
IMPLEMENT_OBJECT_SERIALIZE(LightProbes)

bool LightProbes::IsValid() const
{
    // Coefficients and hull rays are read with the same probe index as the positions, so the three
    // lengths must agree.
    const size_t probes = m_BakedPositions.size();
    if (m_BakedCoefficients.size() != probes || m_HullRays.size() != probes)
        return false;
    // Neighbours are not checked here; FindTetrahedron tests each one before stepping to it.
    for (const Tetrahedron& cell : m_Tetrahedra)
    {
        for (int k = 0; k < 3; ++k)
        {
            if (!IsCellIndex(cell.indices[k], probes))
                return false;
        }
        // A negative fourth index marks an outer cell and passes whatever its value, while the
        // first three must name probes in both kinds of cell.
        if (cell.indices[3] >= 0 && !IsCellIndex(cell.indices[3], probes))
            return false;
    }
    return true;
}

void LightProbes::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    DropCellsIfInvalid();
}

void LightProbes::DropCellsIfInvalid()
{
    if (!IsValid())
    {
        ErrorStringObject(Format("Light probe data of '%s' is inconsistent (%i probes, %i coefficient sets, %i hull rays); it is ignored.",
                                 GetName(), int(m_BakedPositions.size()), int(m_BakedCoefficients.size()), int(m_HullRays.size())),
                          GetInstanceID());
        // Only the cells go; the other arrays stay readable through the getters. Without cells the
        // lookup answers zero coefficients and cell -1.
        m_Tetrahedra.clear();
    }
}

void LightProbes::SetBakedCoefficients(const float* coefficients, int count)
{
    // The count is in floats, so 2 probes take exactly 54. A negative count is refused before the
    // cast could turn it into a huge one.
    if (coefficients == nullptr || count < 0 || size_t(count) != m_BakedPositions.size() * 27)
    {
        ErrorString(Format("Number of coefficient sets (%i) has to be equal to current light probe count (%i).", count / 27,
                           int(m_BakedPositions.size())));
        return;
    }
    m_BakedCoefficients.resize(m_BakedPositions.size());
    for (size_t i = 0; i < m_BakedCoefficients.size(); ++i)
        std::copy(coefficients + 27 * i, coefficients + 27 * (i + 1), m_BakedCoefficients[i].sh);
}

void LightProbes::SetData(const std::vector<Vector3f>& positions, const std::vector<LightProbeCoefficients>& coefficients,
                          const std::vector<Tetrahedron>& tetrahedra, const std::vector<Vector3f>& hullRays)
{
    m_BakedPositions = positions;
    m_BakedCoefficients = coefficients;
    m_Tetrahedra = tetrahedra;
    m_HullRays = hullRays;
    DropCellsIfInvalid();
}

void LightProbes::GetOuterCellWeights(const Vector3f& p, const Tetrahedron& cell, float weights[4], float& rayParameter) const
{
    const Vector3f& v0 = m_BakedPositions[size_t(cell.indices[0])];
    const Vector3f& v1 = m_BakedPositions[size_t(cell.indices[1])];
    const Vector3f& v2 = m_BakedPositions[size_t(cell.indices[2])];
    // Not normalized, so only its sign is a reliable test. With v0 at the origin, v1 = (1,0,0) and
    // v2 = (0,1,0) the cross product is (0,0,-1): a point at z = -2 gives 2, outside the hull, and
    // one at z = 2 gives -2.
    const float side = Dot(p - v0, Cross(v2 - v0, v1 - v0));
    rayParameter = side;
    if (side < 0.0f)
    {
        // Inside the hull: w3 = -1 sends the walk across the hull face.
        weights[0] = weights[1] = weights[2] = 0.0f;
        weights[3] = -1.0f;
        return;
    }
    // The rows apply to p itself, not to an offset from a probe as in inner cells, which is why
    // the fourth column is added here.
    const float a = cell.Get(0, 0) * p.x + cell.Get(0, 1) * p.y + cell.Get(0, 2) * p.z + cell.Get(0, 3);
    const float b = cell.Get(1, 0) * p.x + cell.Get(1, 1) * p.y + cell.Get(1, 2) * p.z + cell.Get(1, 3);
    const float c = cell.Get(2, 0) * p.x + cell.Get(2, 1) * p.y + cell.Get(2, 2) * p.z + cell.Get(2, 3);
    float t;
    if (cell.indices[3] == -1)
    {
        // t^3 + a t^2 + b t + c = 0, in double precision.
        const double pp = double(a) / 3.0;
        // Substituting t = s - pp leaves s^3 + 3q s + 2r = 0. A negative d = q^3 + r^2 means three
        // distinct real roots, which need the trigonometric form.
        const double q = double(b) / 3.0 - pp * pp;
        const double r = pp * pp * pp - pp * double(b) / 2.0 + double(c) / 2.0;
        const double d = q * q * q + r * r;
        if (d < 0.0)
        {
            // A negative d forces q below zero, so m is positive and can be divided by. An angle
            // of theta / 3 is at most 60 degrees and selects the largest root: a = -6, b = 11, c =
            // -6 has the roots 1, 2 and 3, gives pp = -2, q = -1/3, r = 0, and ends at t = 3.
            const double m = std::sqrt(-q * q * q);
            const double theta = std::acos(-r / m);
            const double root = std::cbrt(m);
            t = float((root - q / root) * std::cos(theta / 3.0) - pp);
        }
        else
        {
            // Cardano's formula for the real root. With a = b = 0 and c = -8, r is -4, d is 16, u
            // is 8, root is 2 and t is 2.
            const double u = std::sqrt(d) - r;
            const double root = u > 0.0 ? std::cbrt(u) : -std::cbrt(-u);
            t = float(-pp - q / root + root);
        }
    }
    else
    {
        const float discriminant = b * b - 4.0f * a * c;
        // A tiny a would blow up the division by 2a, so the equation is then solved as linear.
        // With a = 1, b = -3, c = 2 the discriminant is 1 and t is 2, the larger root.
        if (std::fabs(a) >= 1e-5f && discriminant >= 0.0f)
            t = (std::sqrt(discriminant) - b) / (2.0f * a);
        else if (std::fabs(a) < 1e-5f && std::fabs(b) > 1e-5f)
            t = -c / b;
        else
            t = b;
    }
    rayParameter = t;

    // Moves the hull triangle out along its probes' rays by t; the weights are then taken within
    // this moved triangle.
    const Vector3f q0 = v0 + m_HullRays[size_t(cell.indices[0])] * t;
    const Vector3f q1 = v1 + m_HullRays[size_t(cell.indices[1])] * t;
    const Vector3f q2 = v2 + m_HullRays[size_t(cell.indices[2])] * t;
    const Vector3f n = Cross(q1 - q0, q2 - q0);
    const float nx = std::fabs(n.x), ny = std::fabs(n.y), nz = std::fabs(n.z);
    int u = 1, v = 2; // the axes kept
    // Drops the axis along which the normal is largest. That projection keeps the most area, so
    // the divisor below is as far from zero as possible, and area ratios survive the projection.
    if (nx >= ny && nx >= nz)
    {
        u = 1;
        v = 2;
    }
    else if (ny >= nx && ny >= nz)
    {
        u = 0;
        v = 2;
    }
    else
    {
        u = 0;
        v = 1;
    }
    const float area = SignedArea(q0[u], q0[v], q1[u], q1[v], q2[u], q2[v]);
    weights[0] = SignedArea(p[u], p[v], q1[u], q1[v], q2[u], q2[v]) / area;
    weights[1] = SignedArea(q0[u], q0[v], p[u], p[v], q2[u], q2[v]) / area;
    weights[2] = 1.0f - weights[0] - weights[1];
    // Zero passes the inside test, so a walk leaves this cell only through a negative weight among
    // the first three.
    weights[3] = 0.0f;
}

void LightProbes::GetBarycentricWeights(const Vector3f& p, int cellIndex, float weights[4], float& rayParameter) const
{
    const Tetrahedron& cell = m_Tetrahedra[size_t(cellIndex)];
    // Only outer cells write rayParameter; for an inner cell it keeps the caller's value.
    if (cell.indices[3] < 0)
    {
        GetOuterCellWeights(p, cell, weights, rayParameter);
        return;
    }
    const Vector3f d = p - m_BakedPositions[size_t(cell.indices[3])];
    weights[0] = cell.Get(0, 0) * d.x + cell.Get(0, 1) * d.y + cell.Get(0, 2) * d.z;
    weights[1] = cell.Get(1, 0) * d.x + cell.Get(1, 1) * d.y + cell.Get(1, 2) * d.z;
    weights[2] = cell.Get(2, 0) * d.x + cell.Get(2, 1) * d.y + cell.Get(2, 2) * d.z;
    weights[3] = 1.0f - weights[0] - weights[1] - weights[2];
}

int LightProbes::FindTetrahedron(const Vector3f& position, int start, float weights[4], float& rayParameter) const
{
    const size_t count = m_Tetrahedra.size();
    // Needs at least one cell, which GetInterpolatedLightProbe ensures. An unusable start, such as
    // a remembered index from larger data, falls back to cell 0.
    int cell = IsCellIndex(start, count) ? start : 0;
    // Bounding the steps by the cell count ends a walk that would otherwise circle between cells.
    for (size_t step = 0; step < count; ++step)
    {
        GetBarycentricWeights(position, cell, weights, rayParameter);
        if (weights[0] >= 0.0f && weights[1] >= 0.0f && weights[2] >= 0.0f && weights[3] >= 0.0f)
            break;
        // Across the face opposite the smallest weight; ties go to the higher vertex.
        int k;
        if (weights[0] < weights[1] && weights[0] < weights[2] && weights[0] < weights[3])
            k = 0;
        else if (weights[1] < weights[2] && weights[1] < weights[3])
            k = 1;
        else if (weights[2] < weights[3])
            k = 2;
        else
            k = 3;
        // An outer cell that found p inside the hull has weights 0, 0, 0, -1, so k is 3 and the
        // walk crosses the hull triangle.
        const int next = m_Tetrahedra[size_t(cell)].neighbors[k];
        if (!IsCellIndex(next, count))
            return -1;
        cell = next;
    }
    return cell;
}

void LightProbes::GetInterpolatedLightProbe(const Vector3f& position, Renderer* renderer, float coefficients[27], int& cell,
                                            float weights[4], float& rayParameter) const
{
    // Cleared first because the loop below accumulates, and because the early returns must answer
    // zeros.
    std::fill(coefficients, coefficients + 27, 0.0f);
    std::fill(weights, weights + 4, 0.0f);
    const size_t count = m_Tetrahedra.size();
    if (count == 0)
    {
        cell = -1;
        return;
    }
    // A valid cell from the caller takes precedence over the renderer's remembered one.
    if (!IsCellIndex(cell, count) && renderer != nullptr)
        cell = renderer->GetLastLightProbeTetIndex();
    cell = FindTetrahedron(position, cell, weights, rayParameter);
    if (!IsCellIndex(cell, count))
    {
        cell = -1;
        std::fill(weights, weights + 4, 0.0f);
        return;
    }
    // Reached only after a successful walk, so a failed one leaves the remembered cell alone.
    if (renderer != nullptr)
        renderer->SetLastLightProbeTetIndex(cell);
    const Tetrahedron& found = m_Tetrahedra[size_t(cell)];
    // The fourth index of an outer cell is negative and must not reach the coefficient array.
    const int vertices = found.indices[3] < 0 ? 3 : 4;
    for (int k = 0; k < vertices; ++k)
    {
        const float* sh = m_BakedCoefficients[size_t(found.indices[k])].sh;
        for (int i = 0; i < 27; ++i)
            coefficients[i] += weights[k] * sh[i];
    }
}

LightProbes* GetLightProbes()
{
    LightmapSettings* settings = GetLightmapSettingsPtr();
    return settings != nullptr ? settings->GetLightProbes() : nullptr;
}
