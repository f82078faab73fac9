#pragma once
// Small vector helpers of the navigation library: 3 floats per point, y up, "2D" means x and z.

#include <cmath>
#include <cstdint>

namespace dtnav
{
static const float kLargestFloat = 3.4028235e38f;

inline float Min(float a, float b) { return a < b ? a : b; }
inline float Max(float a, float b) { return a > b ? a : b; }
inline int Min(int a, int b) { return a < b ? a : b; }
inline int Max(int a, int b) { return a > b ? a : b; }
// NaN goes to lo.
inline float Clamp(float v, float lo, float hi) { return v >= lo ? (v <= hi ? v : hi) : lo; }

inline void Copy(float* d, const float* s) { d[0] = s[0]; d[1] = s[1]; d[2] = s[2]; }
inline void Set(float* d, float x, float y, float z) { d[0] = x; d[1] = y; d[2] = z; }
inline void Sub(float* d, const float* a, const float* b) { d[0] = a[0] - b[0]; d[1] = a[1] - b[1]; d[2] = a[2] - b[2]; }
inline void Add(float* d, const float* a, const float* b) { d[0] = a[0] + b[0]; d[1] = a[1] + b[1]; d[2] = a[2] + b[2]; }
inline void Mad(float* d, const float* a, const float* b, float s) { d[0] = a[0] + b[0] * s; d[1] = a[1] + b[1] * s; d[2] = a[2] + b[2] * s; }
inline void Lerp(float* d, const float* a, const float* b, float t)
{
    d[0] = a[0] + (b[0] - a[0]) * t;
    d[1] = a[1] + (b[1] - a[1]) * t;
    d[2] = a[2] + (b[2] - a[2]) * t;
}
inline float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
inline float DistSqr(const float* a, const float* b)
{
    const float dx = b[0] - a[0], dy = b[1] - a[1], dz = b[2] - a[2];
    return dx * dx + dy * dy + dz * dz;
}
inline float Dist(const float* a, const float* b) { return std::sqrt(DistSqr(a, b)); }
inline float Dist2DSqr(const float* a, const float* b)
{
    const float dx = b[0] - a[0], dz = b[2] - a[2];
    return dx * dx + dz * dz;
}
inline float Dist2D(const float* a, const float* b) { return std::sqrt(Dist2DSqr(a, b)); }
inline void Normalize(float* v)
{
    const float len = std::sqrt(Dot(v, v));
    if (len > 0.0f)
    {
        v[0] /= len;
        v[1] /= len;
        v[2] /= len;
    }
}
// Equal within 1/16384 in 3D.
inline bool Equal(const float* a, const float* b)
{
    static const float thr = (1.0f / 16384.0f) * (1.0f / 16384.0f);
    return DistSqr(a, b) < thr;
}
// (c.x - a.x)(b.z - a.z) - (b.x - a.x)(c.z - a.z)
inline float TriArea2D(const float* a, const float* b, const float* c)
{
    const float abx = b[0] - a[0], abz = b[2] - a[2];
    const float acx = c[0] - a[0], acz = c[2] - a[2];
    return acx * abz - abx * acz;
}
inline float Perp2D(const float* u, const float* v) { return u[2] * v[0] - u[0] * v[2]; }

inline uint32_t NextPow2(uint32_t v)
{
    v--;
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    v++;
    return v;
}
inline uint32_t Ilog2(uint32_t v)
{
    uint32_t r = 0;
    while (v > 1)
    {
        v >>= 1;
        r++;
    }
    return r;
}

// Squared xz distance from pt to segment p-q, and the segment parameter of the nearest point.
inline float DistPtSegSqr2D(const float* pt, const float* p, const float* q, float& t)
{
    const float pqx = q[0] - p[0];
    const float pqz = q[2] - p[2];
    float dx = pt[0] - p[0];
    float dz = pt[2] - p[2];
    const float d = pqx * pqx + pqz * pqz;
    t = pqx * dx + pqz * dz;
    // Clamped to the segment without dividing where the quotient would be clamped anyway (the
    // same t, bit for bit: a negative dot ends at 0, a dot of at least d at 1).
    if (d > 0.0f)
    {
        if (t < 0.0f)
            t = 0.0f;
        else if (t >= d)
            t = 1.0f;
        else
            t /= d;
    }
    else if (t < 0.0f)
        t = 0.0f;
    else if (t > 1.0f)
        t = 1.0f;
    dx = p[0] + t * pqx - pt[0];
    dz = p[2] + t * pqz - pt[2];
    return dx * dx + dz * dz;
}
void ClosestPtPointTriangle(float* closest, const float* p, const float* a, const float* b, const float* c);
// On the triangle in xz (with a 0.0001 tolerance): the height there.
inline bool HeightOnTriangle(const float* p, const float* a, const float* b, const float* c, float& h)
{
    float v0[3], v1[3], v2[3];
    Sub(v0, c, a);
    Sub(v1, b, a);
    Sub(v2, p, a);
    const float dot00 = v0[0] * v0[0] + v0[2] * v0[2];
    const float dot01 = v0[0] * v1[0] + v0[2] * v1[2];
    const float dot02 = v0[0] * v2[0] + v0[2] * v2[2];
    const float dot11 = v1[0] * v1[0] + v1[2] * v1[2];
    const float dot12 = v1[0] * v2[0] + v1[2] * v2[2];
    const float denom = dot00 * dot11 - dot01 * dot01;
    if (denom == 0.0f)
        return false;
    const float u = (dot11 * dot02 - dot01 * dot12) / denom;
    const float w = (dot00 * dot12 - dot01 * dot02) / denom;
    const float eps = 1e-4f;
    if (u >= -eps && w >= -eps && (u + w) <= 1.0f + eps)
    {
        h = a[1] + v0[1] * u + v1[1] * w;
        return true;
    }
    return false;
}
// Whether the edge from vi to vj crosses the ray from pt towards +x (the even-odd test's step).
inline bool EdgeCrossesRayXZ(const float* pt, const float* vi, const float* vj)
{
    return ((vi[2] > pt[2]) != (vj[2] > pt[2])) && (pt[0] < (vj[0] - vi[0]) * (pt[2] - vi[2]) / (vj[2] - vi[2]) + vi[0]);
}
// Even-odd inside test in xz, with per-edge distances and parameters (edge j from vertex j to j+1).
inline bool PointPolygonEdgeDistances2D(const float* pt, const float* verts, int nverts, float* ed, float* et)
{
    bool inside = false;
    for (int i = 0, j = nverts - 1; i < nverts; j = i++)
    {
        const float* vi = &verts[i * 3];
        const float* vj = &verts[j * 3];
        if (EdgeCrossesRayXZ(pt, vi, vj))
            inside = !inside;
        ed[j] = DistPtSegSqr2D(pt, vj, vi, et[j]);
    }
    return inside;
}
bool PointInPolygon2D(const float* pt, const float* verts, int nverts);
bool ConvexPolygonsOverlap2D(const float* polya, int npolya, const float* polyb, int npolyb);
bool OverlapQuantBounds(const uint16_t* amin, const uint16_t* amax, const uint16_t* bmin, const uint16_t* bmax);
bool OverlapBounds(const float* amin, const float* amax, const float* bmin, const float* bmax);
}
