#include "Runtime/Geometry/Frustum.h"

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Matrix4x4.h"

#include <algorithm>
#include <cmath>

namespace
{
// Working storage of ClipFrustumByBox: the clipped solid has at most 11 faces (6 sides, 5 caps) of
// a few dozen points, so these bounds are only reached by degenerate input, whose excess faces are
// dropped.
constexpr int kMaxClipPoints = 768;
constexpr int kMaxClipFaces = 16;

const Vector3f kCornerClip[8] = {
    Vector3f(-1, -1, -1), Vector3f(1, -1, -1), Vector3f(1, 1, -1), Vector3f(-1, 1, -1),
    Vector3f(-1, -1, 1), Vector3f(1, -1, 1), Vector3f(1, 1, 1), Vector3f(-1, 1, 1),
};

// Faces of the frustum as corner indices: near, far, left, right, bottom, top.
const int kFrustumFaces[6][4] = {
    {0, 1, 2, 3}, {7, 6, 5, 4}, {0, 3, 7, 4}, {1, 5, 6, 2}, {4, 5, 1, 0}, {6, 7, 3, 2},
};

// Where the edge a-b with signed distances da, db of opposite sides crosses the plane. When the
// segment test refuses (the edge nearly lies in the plane, or rounding put t just outside [0, 1])
// the endpoint nearer to the plane stands in, so that no point is left undefined.
Vector3f EdgeCrossing(const Vector3f& a, const Vector3f& b, float da, float db, const Plane& plane)
{
    Vector3f point;
    if (IntersectSegmentPlane(a, b, plane, &point))
        return point;
    return Abs(da) <= Abs(db) ? a : b;
}

// Faces packed into one point array.
struct FaceList
{
    Vector3f points[kMaxClipPoints];
    int start[kMaxClipFaces];
    int count[kMaxClipFaces];
    int pointCount = 0;
    int faceCount = 0;

    void Clear() { pointCount = faceCount = 0; }
    int Room() const { return kMaxClipPoints - pointCount; }
    void AddFace(int n)
    {
        start[faceCount] = pointCount;
        count[faceCount] = n;
        pointCount += n;
        ++faceCount;
    }
};

// The sphere with the segment e0-e1 as diameter, when it also holds o0 and o1.
bool TrySphereOnSegment(const Vector3f& e0, const Vector3f& e1, const Vector3f& o0, const Vector3f& o1, Vector3f& center, float& radius)
{
    Vector3f mid = (e0 + e1) * 0.5f;
    float sqrRadius = SqrMagnitude(e0 - mid);
    if (SqrMagnitude(o0 - mid) > sqrRadius || SqrMagnitude(o1 - mid) > sqrRadius)
        return false;
    center = mid;
    radius = std::sqrt(sqrRadius);
    return true;
}
}

void CalculateFrustumCorners(const Matrix4x4f& clipToWorld, Vector3f corners[8])
{
    for (int i = 0; i < 8; ++i)
        clipToWorld.PerspectiveMultiplyPoint3(kCornerClip[i], corners[i]);
}

void SliceFrustumCorners(const Vector3f corners[8], float nearFraction, float farFraction, Vector3f sliced[8])
{
    Vector3f source[8];
    std::copy(corners, corners + 8, source);
    for (int i = 0; i < 4; ++i)
    {
        Vector3f depth = source[i + 4] - source[i];
        sliced[i] = source[i] + depth * nearFraction;
        sliced[i + 4] = source[i] + depth * farFraction;
    }
}

bool ClipPolygonAgainstPlane(const Vector3f* points, int count, const Plane& plane, Vector3f* outPoints, int* outCount,
                             Vector3f* planePoints, int* planePointCount)
{
    *outCount = 0;
    if (count < 3)
        return false;

    int emitted = 0;
    auto emitCrossing = [&](const Vector3f& p) {
        outPoints[emitted++] = p;
        if (planePoints != nullptr)
            planePoints[(*planePointCount)++] = p;
    };

    for (int i = 0; i < count; ++i)
    {
        const Vector3f& a = points[i];
        const Vector3f& b = points[(i + 1) % count];
        float da = plane.GetDistanceToPoint(a);
        float db = plane.GetDistanceToPoint(b);
        bool aFront = da >= 0.0f;
        bool bFront = db >= 0.0f;
        if (aFront && bFront)
        {
            outPoints[emitted++] = b;
        }
        else if (aFront)
        {
            emitCrossing(EdgeCrossing(a, b, da, db, plane));
        }
        else if (bFront)
        {
            emitCrossing(EdgeCrossing(a, b, da, db, plane));
            outPoints[emitted++] = b;
        }
    }
    *outCount = emitted;
    return emitted > 0;
}

void ProjectClippedPolygonsBounds(const Vector3f* const* polygons, const int* pointCounts, int polygonCount,
                                  const Plane& plane, const Matrix4x4f& matrix, MinMaxAABB& bounds)
{
    std::vector<Vector3f> clipped;
    for (int p = 0; p < polygonCount; ++p)
    {
        int count = pointCounts[p];
        if (count < 3)
            continue;
        clipped.resize(static_cast<size_t>(count) * 2);
        int clippedCount = 0;
        if (!ClipPolygonAgainstPlane(polygons[p], count, plane, clipped.data(), &clippedCount, nullptr, nullptr))
            continue;
        for (int i = 0; i < clippedCount; ++i)
        {
            Vector3f projected;
            matrix.PerspectiveMultiplyPoint3(clipped[i], projected);
            bounds.Encapsulate(projected);
        }
    }
    bounds.m_Min.x = FloatMax(bounds.m_Min.x, -1.0f);
    bounds.m_Min.y = FloatMax(bounds.m_Min.y, -1.0f);
    bounds.m_Max.x = FloatMin(bounds.m_Max.x, 1.0f);
    bounds.m_Max.y = FloatMin(bounds.m_Max.y, 1.0f);
}

void ClipFrustumByBox(const Vector3f corners[8], const Vector3f& boxMin, const Vector3f& boxMax, std::vector<Vector3f>& outPoints)
{
    // The box faces as planes keeping the inside, in cutting order.
    const Plane cuts[6] = {
        Plane(0, 1, 0, -boxMin.y), Plane(0, -1, 0, boxMax.y),
        Plane(1, 0, 0, -boxMin.x), Plane(-1, 0, 0, boxMax.x),
        Plane(0, 0, 1, -boxMin.z), Plane(0, 0, -1, boxMax.z),
    };

    // Two face lists used in turn and the points met on the current cut: about 28 KB, more than
    // a small thread stack should carry, so kept on the heap.
    std::vector<FaceList> lists(2);
    std::vector<Vector3f> capPoints(kMaxClipPoints);
    FaceList* current = &lists[0];
    FaceList* next = &lists[1];
    for (const int* face : kFrustumFaces)
    {
        for (int k = 0; k < 4; ++k)
            current->points[current->pointCount + k] = corners[face[k]];
        current->AddFace(4);
    }

    for (int c = 0; c < 6; ++c)
    {
        next->Clear();
        int capCount = 0;
        for (int f = 0; f < current->faceCount; ++f)
        {
            int count = current->count[f];
            if (next->faceCount == kMaxClipFaces || 2 * count > next->Room() || count > kMaxClipPoints - capCount)
                continue;
            int clippedCount = 0;
            if (ClipPolygonAgainstPlane(current->points + current->start[f], count, cuts[c],
                                        next->points + next->pointCount, &clippedCount, capPoints.data(), &capCount))
                next->AddFace(clippedCount);
        }

        // Close the solid over the cut, except after the last cut, whose points are all on faces
        // already. The points come face by face, a pair per face crossed, not in order around the
        // cut; every true edge of the cut is one such pair, so later cuts still find its corners.
        if (c < 5 && capCount > 0 && next->faceCount < kMaxClipFaces && capCount <= next->Room())
        {
            std::copy(capPoints.begin(), capPoints.begin() + capCount, next->points + next->pointCount);
            next->AddFace(capCount);
        }
        std::swap(current, next);
    }

    outPoints.assign(current->points, current->points + current->pointCount);
}

void CalculateBoundingSphere(const Vector3f corners[8], Vector3f& center, float& radius)
{
    const Vector3f& a = corners[0];
    const Vector3f& b = corners[3];
    const Vector3f& c = corners[5];
    const Vector3f& d = corners[7];
    if (TrySphereOnSegment(c, d, a, b, center, radius) || TrySphereOnSegment(a, b, c, d, center, radius))
        return;

    const Vector3f points[4] = {a, b, c, d};
    if (CalculateSphereFrom4Points(points, center, radius))
        return;

    // Degenerate corners have no circumscribed sphere; a sphere about their centre still holds them.
    center = (a + b + c + d) * 0.25f;
    float largest = 0.0f;
    for (const Vector3f& p : points)
        largest = FloatMax(largest, SqrMagnitude(p - center));
    radius = std::sqrt(largest);
}

bool CalculateSphereFrom4Points(const Vector3f points[4], Vector3f& center, float& radius)
{
    // Sphere x^2 + y^2 + z^2 = 2 c.p + k through each point: a 4x4 linear system in (2c, k)
    // solved by Cramer's rule. Rows are the points.
    auto determinant = [&](int replaced) {
        Matrix4x4f m;
        for (int r = 0; r < 4; ++r)
        {
            const Vector3f& p = points[r];
            const float row[4] = {p.x, p.y, p.z, 1.0f};
            for (int c = 0; c < 4; ++c)
                m.Get(r, c) = c == replaced ? SqrMagnitude(p) : row[c];
        }
        return m.GetDeterminant();
    };

    double a = determinant(-1);
    if (a == 0.0)
        return false;
    double cx = determinant(0) / (2.0 * a);
    double cy = determinant(1) / (2.0 * a);
    double cz = determinant(2) / (2.0 * a);
    double k = determinant(3) / a;
    double sqrRadius = k + cx * cx + cy * cy + cz * cz;
    if (!std::isfinite(sqrRadius) || sqrRadius < 0.0)
        return false;

    center = Vector3f(static_cast<float>(cx), static_cast<float>(cy), static_cast<float>(cz));
    radius = static_cast<float>(std::sqrt(sqrRadius));
    return true;
}
