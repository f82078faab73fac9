/*
 * Plane and box geometry behind the mesh queries: the nearest point on a triangle in 3D, an
 * even-odd containment test and a separating-axis overlap test in xz, and overlap tests for
 * integer and float boxes. The functions keep no state and work only on the arrays passed in.
 */
#include "Runtime/NavMesh/Tiles/NavMeshMath.h"

namespace dtnav
{

// Nearest point of a triangle by its Voronoi regions (vertices, edges, face).
void ClosestPtPointTriangle(float* closest, const float* p, const float* a, const float* b, const float* c)
{
    float ab[3], ac[3], ap[3];
    Sub(ab, b, a);
    Sub(ac, c, a);
    Sub(ap, p, a);
    const float d1 = Dot(ab, ap);
    const float d2 = Dot(ac, ap);
    if (d1 <= 0.0f && d2 <= 0.0f)
    {
        Copy(closest, a);
        return;
    }
    float bp[3];
    Sub(bp, p, b);
    const float d3 = Dot(ab, bp);
    const float d4 = Dot(ac, bp);
    if (d3 >= 0.0f && d4 <= d3)
    {
        Copy(closest, b);
        return;
    }
    const float vc = d1 * d4 - d3 * d2;
    // Edge ab, with v the fraction along it. For a (0,0,0), b (4,0,0), c (0,0,4) and p (1,5,-2),
    // d1 is 4, d3 is -12 and vc is -128, so v = 4 / 16 and the result is (1,0,0).
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f)
    {
        const float v = d1 / (d1 - d3);
        Mad(closest, a, ab, v);
        return;
    }
    float cp[3];
    Sub(cp, p, c);
    const float d5 = Dot(ab, cp);
    const float d6 = Dot(ac, cp);
    if (d6 >= 0.0f && d5 <= d6)
    {
        Copy(closest, c);
        return;
    }
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f)
    {
        const float w = d2 / (d2 - d6);
        Mad(closest, a, ac, w);
        return;
    }
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f)
    {
        const float w = (d4 - d3) / ((d4 - d3) + (d5 - d6));
        float bc[3];
        Sub(bc, c, b);
        Mad(closest, b, bc, w);
        return;
    }
    // Past the region tests, p projects inside the face and va, vb, vc are its unscaled
    // barycentric weights. With the same triangle and p (1,5,1) they are 128, 64 and 64, giving
    // (1,0,1).
    const float denom = 1.0f / (va + vb + vc);
    const float v = vb * denom;
    const float w = vc * denom;
    closest[0] = a[0] + ab[0] * v + ac[0] * w;
    closest[1] = a[1] + ab[1] * v + ac[1] * w;
    closest[2] = a[2] + ab[2] * v + ac[2] * w;
}



bool PointInPolygon2D(const float* pt, const float* verts, int nverts)
{
    bool inside = false;
    for (int i = 0, j = nverts - 1; i < nverts; j = i++)
    {
        const float* vi = &verts[i * 3];
        const float* vj = &verts[j * 3];
        if (EdgeCrossesRayXZ(pt, vi, vj))
            inside = !inside;
    }
    return inside;
}

namespace
{
void ProjectPoly(const float* axis, const float* poly, int npoly, float& rmin, float& rmax)
{
    rmin = rmax = axis[0] * poly[0] + axis[2] * poly[2];
    for (int i = 1; i < npoly; ++i)
    {
        const float d = axis[0] * poly[i * 3] + axis[2] * poly[i * 3 + 2];
        rmin = Min(rmin, d);
        rmax = Max(rmax, d);
    }
}
bool OverlapRange(float amin, float amax, float bmin, float bmax, float eps)
{
    // Ranges that touch or overlap by less than eps count as apart, so polygons that merely share
    // an edge do not overlap.
    return !((amin + eps) > bmax || (amax - eps) < bmin);
}
bool SeparatedOnEdgesOf(const float* p, int np, const float* q, int nq)
{
    static const float eps = 1e-4f;
    for (int i = 0, j = np - 1; i < np; j = i++)
    {
        const float* va = &p[j * 3];
        const float* vb = &p[i * 3];
        // The edge's normal in xz, left unnormalized: projections scale with the edge length, and
        // so does the distance that eps stands for.
        const float n[3] = { vb[2] - va[2], 0.0f, -(vb[0] - va[0]) };
        float amin, amax, bmin, bmax;
        ProjectPoly(n, p, np, amin, amax);
        ProjectPoly(n, q, nq, bmin, bmax);
        if (!OverlapRange(amin, amax, bmin, bmax, eps))
            return true;
    }
    return false;
}
}

bool ConvexPolygonsOverlap2D(const float* polya, int npolya, const float* polyb, int npolyb)
{
    // One separating axis is enough to rule out overlap, and for convex outlines it is found among
    // the edge normals of one or the other, so both sets are tried.
    return !SeparatedOnEdgesOf(polya, npolya, polyb, npolyb) && !SeparatedOnEdgesOf(polyb, npolyb, polya, npolya);
}

bool OverlapQuantBounds(const uint16_t* amin, const uint16_t* amax, const uint16_t* bmin, const uint16_t* bmax)
{
    // Bounds are inclusive: boxes that share only a face, edge or corner overlap.
    return !(amin[0] > bmax[0] || amax[0] < bmin[0] || amin[1] > bmax[1] || amax[1] < bmin[1] || amin[2] > bmax[2] || amax[2] < bmin[2]);
}

bool OverlapBounds(const float* amin, const float* amax, const float* bmin, const float* bmax)
{
    return !(amin[0] > bmax[0] || amax[0] < bmin[0] || amin[1] > bmax[1] || amax[1] < bmin[1] || amin[2] > bmax[2] || amax[2] < bmin[2]);
}
}
