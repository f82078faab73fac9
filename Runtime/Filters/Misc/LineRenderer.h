#pragma once
// A polyline drawn as a flat camera-facing ribbon (class 120, renderer kind 6): two vertices per
// point, offset sideways in the camera's view plane by half the width there, width and colour
// running linearly from the first point to the last. The ribbon builder and its working record are
// shared with the trail renderer. Main thread only.

#include "Runtime/Camera/EffectVertex.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

#include <vector>

class MinMaxAABB;

// The camera-facing ribbon builder's input and working state. The pointers are set for each draw.
struct LineParameters
{
    // 24-byte vertices: camera-space position, colour, one texture coordinate.
    void* outVertices = nullptr;
    // Grown by every input point (world space).
    MinMaxAABB* outBounds = nullptr;
    // Null: colours run from start to end colour; else five gradient keys at t = 0, 0.25 .. 1.
    const ColorRGBA32* colorTable = nullptr;
    ColorRGBA32 startColor{0, 0, 0, 0};
    ColorRGBA32 endColor{0, 0, 0, 0};
    Matrix4x4f worldToCamera = Matrix4x4f::identity;
    float startWidth = 1.0f;
    float endWidth = 1.0f;

    static const char* GetTypeString() { return "LineParameters"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Writes 2 x count vertices for the world-space points (count at least 2): for each point, first
// the vertex on the negative side (uv (t, 1)), then the one on the positive side (uv (t, 0)).
void BuildLineStrip(const LineParameters& parameters, const Vector3f* points, int count);

// Draws world-space points as a ribbon for the render manager's current camera through the
// device's dynamic buffer, with the renderer's property block. False (nothing drawn) without a
// current camera or when the chunk is refused. The drawn box (world space, points only) grows
// `drawnBounds` when given.
bool DrawLineStrip(LineParameters& parameters, const Vector3f* points, int count, const MaterialPropertyBlock* properties,
                   const ChannelAssigns& channels, MinMaxAABB* drawnBounds);

class LineRenderer : public Renderer
{
    REGISTER_DERIVED_CLASS(LineRenderer, Renderer)
    DECLARE_OBJECT_SERIALIZE()
public:
    LineRenderer(MemLabelIdentifier label, ObjectCreationMode mode);

    static void InitializeClass();

    void Reset() override;
    void CompleteLoad(int mode) override;
    void UpdateRenderer() override;
    void UpdateTransformInfo() override;
    void Render(int subsetIndex, const ChannelAssigns& channels) override;

    // Negative counts log and are taken as 0; new points are the origin.
    void SetVertexCount(int count);
    int GetVertexCount() const { return static_cast<int>(m_Positions.size()); }
    // Out-of-range indices log and change nothing.
    void SetPosition(int index, const Vector3f& position);
    const std::vector<Vector3f>& GetPositions() const { return m_Positions; }
    void SetWidth(float start, float end);
    void SetColors(const ColorRGBAf& start, const ColorRGBAf& end);
    bool GetUseWorldSpace() const { return m_UseWorldSpace; }
    void SetUseWorldSpace(bool useWorldSpace);
    const LineParameters& GetParameters() const { return m_Parameters; }

private:
    bool m_UseWorldSpace = false;
    LineParameters m_Parameters;
    std::vector<Vector3f> m_Positions;
};

int RegisterClass_LineRenderer();
