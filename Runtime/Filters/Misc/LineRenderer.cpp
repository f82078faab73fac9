/*
 * Turns a list of points into a camera-facing ribbon and draws it as one triangle strip. Render
 * brings the points to world space in scratch memory and hands them to DrawLineStrip, which
 * reserves buffer space, has BuildLineStrip write two camera-space vertices for each point, and
 * draws them for the current camera. The setters change stored data, and those for points, width
 * and space call BoundsChanged; UpdateTransformInfo works out the local and world boxes from the
 * points.
 */
#include "Runtime/Filters/Misc/LineRenderer.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cmath>
#include <cstdint>

namespace
{
const TransferMetaFlags kSimpleFieldMetaFlag = 0x800;

// Two packed 8-bit lanes (r and b, or g and a after a shift) blended by w / 256.
UInt32 BlendLanes(UInt32 a, UInt32 b, UInt32 w)
{
    // One multiplication serves both lanes. When a channel falls, the subtraction borrows from the
    // bits above; adding a pays that back and the mask drops the rest, so 200 to 100 at w 128
    // gives 150. A rising channel stops just short of b: 0 to 255 at w 255 gives 254.
    return (a + (((b - a) * w) >> 8)) & 0x00FF00FFu;
}

// The table must hold five colours and t must lie in 0 to 1. The scaled t is at most 262143 =
// 0x3FFFF, so index is at most 3 and index + 1 stays inside. For t 0.5, f is 131071, giving index
// 1 and w 255, almost entry 2.
ColorRGBA32 BlendGradient(const ColorRGBA32* table, float t)
{
    const UInt32 f = UInt32(t * 262143.0f);
    const UInt32 index = f >> 16;
    const UInt32 w = (f >> 8) & 0xFFu;
    const UInt32 a = table[index].GetUInt32();
    const UInt32 b = table[index + 1].GetUInt32();
    const UInt32 rb = BlendLanes(a & 0x00FF00FFu, b & 0x00FF00FFu, w);
    const UInt32 ga = BlendLanes((a >> 8) & 0x00FF00FFu, (b >> 8) & 0x00FF00FFu, w);
    return ColorRGBA32::FromUInt32(rb | (ga << 8));
}

ColorRGBA32 LerpColor(const ColorRGBA32& start, const ColorRGBA32& end, float t)
{
    const float s = 1.0f - t;
    return ColorRGBA32(ColorRGBAf(float(start.r) / 255.0f * s + float(end.r) / 255.0f * t,
                                  float(start.g) / 255.0f * s + float(end.g) / 255.0f * t,
                                  float(start.b) / 255.0f * s + float(end.b) / 255.0f * t,
                                  float(start.a) / 255.0f * s + float(end.a) / 255.0f * t));
}

// Scratch points: on the stack below 2000 bytes, else from the renderer's temporary label.
class ScratchPoints
{
public:
    explicit ScratchPoints(size_t count)
    {
        const size_t bytes = count * sizeof(Vector3f) + 15;
        // With 12-byte points, 165 of them make 1980 + 15 = 1995 bytes and stay on the stack; 166
        // make 2007 and go to the heap.
        if (bytes >= sizeof(m_Stack))
        {
            m_Heap = ILVAR_MALLOC_ALIGNED(kMemRendererTemp, count * sizeof(Vector3f), 16);
            m_Points = static_cast<Vector3f*>(m_Heap);
        }
        else
            m_Points = reinterpret_cast<Vector3f*>(m_Stack);
    }
    ~ScratchPoints()
    {
        if (m_Heap != nullptr)
            ILVAR_FREE(kMemRendererTemp, m_Heap);
    }
    ScratchPoints(const ScratchPoints&) = delete;
    ScratchPoints& operator=(const ScratchPoints&) = delete;
    Vector3f* Get() { return m_Points; }

private:
    alignas(16) unsigned char m_Stack[2000];
    void* m_Heap = nullptr;
    Vector3f* m_Points = nullptr;
};
} // namespace

// The matrix, the colour table and the output pointers are not saved. The quoted names are those
// of the stored data, so their mixed style has to stay.
template<class TransferFunction>
void LineParameters::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(startWidth, "startWidth");
    transfer.Transfer(endWidth, "endWidth");
    transfer.Transfer(startColor, "m_StartColor");
    transfer.Transfer(endColor, "m_EndColor");
}

// Needs at least two points: points[1] is read before the loop and count - 1 is a divisor.
// outVertices must have room for 2 * count vertices. The last point has no next one and keeps the
// direction of the segment before it.
void BuildLineStrip(const LineParameters& parameters, const Vector3f* points, int count)
{
    LineVertex* out = static_cast<LineVertex*>(parameters.outVertices);
    const Matrix4x4f& toCamera = parameters.worldToCamera;
    const float lastIndex = float(count - 1);
    Vector3f current = toCamera.MultiplyPoint3(points[0]);
    Vector3f direction = current - toCamera.MultiplyPoint3(points[1]);
    for (int i = 0; i < count; ++i)
    {
        Vector3f next;
        if (i + 1 < count)
        {
            next = toCamera.MultiplyPoint3(points[i + 1]);
            direction = current - next;
        }
        const Vector3f& P = current;
        const Vector3f& D = direction;
        // The first two components of P x D, in camera space where the eye is the origin. The
        // cross product is perpendicular to the line of sight and to the segment, which turns the
        // ribbon's flat side to the camera. For P 0, 0, -10 and D -1, 0, 0 they are 0, 10,
        // normalized to 0, 1.
        float ox = P.y * D.z - P.z * D.y;
        float oy = P.z * D.x - P.x * D.z;
        const float squared = ox * ox + oy * oy;
        // Zero when the segment points at the eye or two neighbouring points coincide. Dividing
        // would give NaN, so the offset stays zero and the ribbon has no width there.
        if (squared != 0.0f)
        {
            const float length = std::sqrt(squared);
            ox /= length;
            oy /= length;
        }
        // t follows the index, not the distance: of five points the third has 0.5 wherever it
        // lies. Widths 1 and 3 then give a half width of 1.
        const float t = float(i) / lastIndex;
        const float halfWidth = (parameters.startWidth * (1.0f - t) + parameters.endWidth * t) * 0.5f;
        ox *= halfWidth;
        oy *= halfWidth;
        const ColorRGBA32 color = parameters.colorTable != nullptr ? BlendGradient(parameters.colorTable, t)
                                                                   : LerpColor(parameters.startColor, parameters.endColor, t);
        out[0] = LineVertex{Vector3f(P.x - ox, P.y - oy, P.z), color, t, 1.0f};
        out[1] = LineVertex{Vector3f(P.x + ox, P.y + oy, P.z), color, t, 0.0f};
        out += 2;
        if (parameters.outBounds != nullptr)
            parameters.outBounds->Encapsulate(points[i]);
        current = next;
    }
    if (parameters.outBounds != nullptr)
        parameters.outBounds->Encapsulate(points[count - 1]);
}

// Returns false, with nothing drawn, when there is no current camera, fewer than two points or no
// chunk to be had.
bool DrawLineStrip(LineParameters& parameters, const Vector3f* points, int count, const MaterialPropertyBlock* properties,
                   const ChannelAssigns& channels, MinMaxAABB* drawnBounds)
{
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCameraPtr() : nullptr;
    if (camera == nullptr || count < 2)
        return false;
    GfxDevice& device = GetGfxDevice();
    DynamicVBO& vbo = device.GetDynamicVBO();
    void* vertices = nullptr;
    void* indices = nullptr;
    const UInt32 vertexCount = UInt32(count) * 2;
    if (!vbo.AcquireChunk(kLineVertexChannels, vertexCount, 0, kDrawTriangleStrip, &vertices, &indices))
        return false;
    MinMaxAABB scratchBounds;
    parameters.outVertices = vertices;
    parameters.outBounds = drawnBounds != nullptr ? drawnBounds : &scratchBounds;
    parameters.worldToCamera = camera->GetWorldToCameraMatrix();
    BuildLineStrip(parameters, points, count);
    // Both pointers are good only during the build: the vertex memory goes back with ReleaseChunk,
    // and scratchBounds ends with this call.
    parameters.outVertices = nullptr;
    parameters.outBounds = nullptr;
    vbo.ReleaseChunk(vertexCount, 0);
    // The vertices are already in camera space, so the world matrix undoes the view transform that
    // the device applies after it.
    device.SetWorldMatrix(camera->GetCameraToWorldMatrix());
    if (properties != nullptr)
        device.SetMaterialProperties(*properties);
    vbo.DrawChunk(channels);
    return true;
}

LineRenderer::LineRenderer(MemLabelIdentifier label, ObjectCreationMode mode) : Renderer(kRendererLine, label, mode)
{
}

void LineRenderer::InitializeClass()
{
    // Lets data saved under m_WorldSpace load into the field that Transfer calls m_UseWorldSpace.
    RegisterFieldRename("LineRenderer", "m_WorldSpace", "m_UseWorldSpace");
}

template<class TransferFunction>
void LineRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Positions, "m_Positions", kSimpleFieldMetaFlag);
    transfer.Transfer(m_Parameters, "m_Parameters", kSimpleFieldMetaFlag);
    transfer.Transfer(m_UseWorldSpace, "m_UseWorldSpace");
    transfer.Align();
}

void LineRenderer::Reset()
{
    m_UseWorldSpace = true;
    m_Positions.assign({Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f)});
    m_Parameters.startColor = ColorRGBA32(255, 255, 255, 255);
    m_Parameters.endColor = ColorRGBA32(255, 255, 255, 255);
    SetVisible(true);
}

void LineRenderer::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    // One point makes no segment, so the line is hidden below two, the same rule as in
    // SetVertexCount.
    SetVisible(m_Positions.size() > 1);
    if ((mode & 1) == 0)
        BoundsChanged();
}

void LineRenderer::UpdateRenderer()
{
    Super::UpdateRenderer();
    if (m_BoundsDirty)
        BoundsChanged();
}

// A negative count is logged and then empties the line. Points that remain keep their positions
// and added ones start at the origin: going from 3 to 5 adds two there.
void LineRenderer::SetVertexCount(int count)
{
    if (count < 0)
    {
        ErrorString("LineRenderer.SetVertexCount: Vertex count can't be set to negative value!");
        count = 0;
    }
    // More points than one block of the allocator holds would end the player: refused, the line
    // keeps its points.
    if (size_t(count) > kMaxAllocationSize / sizeof(Vector3f))
    {
        ErrorString(Format("LineRenderer.SetVertexCount: Vertex count can't be set to %d, more points than can be allocated!", count));
        return;
    }
    SetInUpdateList(true);
    m_Positions.resize(size_t(count), Vector3f(0.0f, 0.0f, 0.0f));
    SetVisible(m_Positions.size() > 1);
    BoundsChanged();
}

void LineRenderer::SetPosition(int index, const Vector3f& position)
{
    SetInUpdateList(true);
    if (index < 0 || index >= GetVertexCount())
        ErrorString("LineRenderer.SetPosition index out of bounds!");
    else
        m_Positions[size_t(index)] = position;
    BoundsChanged();
}

void LineRenderer::SetWidth(float start, float end)
{
    m_Parameters.startWidth = start;
    m_Parameters.endWidth = end;
    BoundsChanged();
}

// Colours are packed to 8 bits a channel here. They do not move the box, so BoundsChanged is not
// called.
void LineRenderer::SetColors(const ColorRGBAf& start, const ColorRGBAf& end)
{
    m_Parameters.startColor = ColorRGBA32(start);
    m_Parameters.endColor = ColorRGBA32(end);
}

void LineRenderer::SetUseWorldSpace(bool useWorldSpace)
{
    m_UseWorldSpace = useWorldSpace;
    SetInUpdateList(true);
    BoundsChanged();
}

void LineRenderer::UpdateTransformInfo()
{
    Transform& transform = GetRenderingTransform();
    if (m_TransformDirty)
    {
        m_TransformInfo.transformType = transform.GetLocalToWorldMatrixAndType(m_TransformInfo.worldMatrix);
        m_TransformInfo.invScale = 1.0f;
    }
    if (!m_BoundsDirty)
        return;
    MinMaxAABB box;
    for (const Vector3f& point : m_Positions)
        box.Encapsulate(point);
    const AABB pointsBox(box);
    // World-mode points are already in world space, so the local box is derived with the inverse
    // matrix; in local mode it is the other way round. The derived box encloses a transformed box,
    // so under rotation it can be larger than the points need.
    if (m_UseWorldSpace)
    {
        m_TransformInfo.worldAABB = pointsBox;
        Matrix4x4f worldToLocal;
        transform.GetWorldToLocalMatrix(worldToLocal);
        TransformAABBByMatrix(pointsBox, worldToLocal, m_TransformInfo.localAABB);
    }
    else
    {
        m_TransformInfo.localAABB = pointsBox;
        Matrix4x4f localToWorld;
        transform.GetLocalToWorldMatrix(localToWorld);
        TransformAABBByMatrix(pointsBox, localToWorld, m_TransformInfo.worldAABB);
    }
}

void LineRenderer::Render(int, const ChannelAssigns& channels)
{
    const int count = GetVertexCount();
    if (count < 2)
        return;
    // Its destructor frees heap memory on each way out, the return for a missing Transform
    // included.
    ScratchPoints scratch{size_t(count)};
    Vector3f* points = scratch.Get();
    if (m_UseWorldSpace)
        std::copy(m_Positions.begin(), m_Positions.end(), points);
    else
    {
        GameObject* gameObject = GetGameObject();
        Transform* transform = gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
        if (transform == nullptr)
            return;
        for (int i = 0; i < count; ++i)
            points[i] = transform->TransformPoint(m_Positions[size_t(i)]);
    }
    DrawLineStrip(m_Parameters, points, count, GetPropertyBlock(), channels, nullptr);
}

IMPLEMENT_CLASS_WITH_INIT(LineRenderer, &LineRenderer::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(LineRenderer)
