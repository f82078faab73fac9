#pragma once
// The baked light-probe asset of a scene (class 197): probe positions, 9 RGB spherical-harmonics
// coefficients per probe, a tetrahedralization of the probes with open outer cells that extend the
// hull to infinity, and per probe the direction the hull extends in. It answers the interpolated
// coefficients at a world position. Main thread only.

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Math/Vector3.h"

#include <vector>

class Renderer;

// One probe's coefficients: c0..c8, each as r, g, b.
struct LightProbeCoefficients
{
    float sh[27] = {};

    // The element type name the asset format gives these (shared with the lightmap entries).
    static const char* GetTypeString() { return "LightmapData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// A cell. Inner cells (indices[3] >= 0) map P - V3 through the matrix's 3x3 part to the first three
// weights; outer cells (indices[3] < 0) take the hull triangle indices[0..2] out along its rays,
// and the matrix rows give the ray polynomial's coefficients (-1: cubic, other: quadratic).
// neighbors[k] is the cell across the face opposite vertex k.
struct Tetrahedron
{
    int indices[4] = {0, 0, 0, 0};
    int neighbors[4] = {-1, -1, -1, -1};
    float matrix[12] = {}; // row r, column c at 4r + c (e00, e01, e02, e03, e10, ...)

    float Get(int row, int column) const { return matrix[4 * row + column]; }
    static const char* GetTypeString() { return "Tetrahedron"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class LightProbes : public NamedObject
{
    REGISTER_DERIVED_CLASS(LightProbes, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    LightProbes(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode) {}

    // Checks what the file gave: every cell's probe indices within the probes (indices[3] only for
    // inner cells), the coefficient and ray arrays as long as the positions. Failing data is
    // logged and then acts as data without cells.
    void CompleteLoad(int mode) override;

    int GetProbeCount() const { return int(m_BakedPositions.size()); }
    int GetTetrahedraCount() const { return int(m_Tetrahedra.size()); }
    const std::vector<Vector3f>& GetPositions() const { return m_BakedPositions; }
    const std::vector<LightProbeCoefficients>& GetCoefficients() const { return m_BakedCoefficients; }
    const std::vector<Tetrahedron>& GetTetrahedra() const { return m_Tetrahedra; }
    const std::vector<Vector3f>& GetHullRays() const { return m_HullRays; }

    // Replaces every probe's coefficients when count is 27 x the probe count; otherwise logs and
    // changes nothing.
    void SetBakedCoefficients(const float* coefficients, int count);
    // Fills the data at once (the data builder and tests), checked as loaded data is.
    void SetData(const std::vector<Vector3f>& positions, const std::vector<LightProbeCoefficients>& coefficients,
                 const std::vector<Tetrahedron>& tetrahedra, const std::vector<Vector3f>& hullRays);

    // The 27 interpolated coefficients at position. cell is the walk's start (outside the cells: the
    // renderer's last cell, else 0) and comes back as the cell found, -1 for none; weights and the
    // outer cell's ray parameter come back too. The renderer, when given, keeps the cell found.
    void GetInterpolatedLightProbe(const Vector3f& position, Renderer* renderer, float coefficients[27], int& cell, float weights[4],
                                   float& rayParameter) const;
    void GetBarycentricWeights(const Vector3f& position, int cell, float weights[4], float& rayParameter) const;
    // Answers the cell the walk ended in, or -1 when a neighbour leads outside the cells.
    int FindTetrahedron(const Vector3f& position, int start, float weights[4], float& rayParameter) const;

private:
    void GetOuterCellWeights(const Vector3f& position, const Tetrahedron& cell, float weights[4], float& rayParameter) const;
    bool IsValid() const;
    void DropCellsIfInvalid();

    std::vector<Vector3f> m_BakedPositions;
    std::vector<LightProbeCoefficients> m_BakedCoefficients;
    std::vector<Tetrahedron> m_Tetrahedra;
    std::vector<Vector3f> m_HullRays;
};

int RegisterClass_LightProbes();
// The scene's probes (the lightmap settings' reference), or null.
LightProbes* GetLightProbes();
