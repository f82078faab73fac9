#include "Runtime/Filters/Mesh/MeshStriper.h"

#include "Runtime/Filters/Mesh/RadixSort.h"

#include <algorithm>

namespace
{
template<class T>
bool IsDegenerate(T a, T b, T c)
{
    return a == b || b == c || a == c;
}

template<class T>
int CountTriangles(const T* strip, int count)
{
    int triangles = 0;
    for (int i = 0; i + 2 < count; ++i)
        triangles += IsDegenerate(strip[i], strip[i + 1], strip[i + 2]) ? 0 : 1;
    return triangles;
}

template<class Source, class Dest>
int ToTriangleList(const Source* strip, int count, Dest* dest)
{
    int written = 0;
    for (int i = 0; i + 2 < count; ++i)
    {
        const Source a = strip[i];
        const Source b = strip[i + 1];
        const Source c = strip[i + 2];
        if (IsDegenerate(a, b, c))
            continue;
        // Odd triangles run the other way round: swapping the first two restores the winding.
        dest[written++] = Dest((i & 1) != 0 ? b : a);
        dest[written++] = Dest((i & 1) != 0 ? a : b);
        dest[written++] = Dest(c);
    }
    return written;
}

template<class Source>
void AppendTriangles(const Source* strip, int count, std::vector<UInt32>& triangles)
{
    const size_t start = triangles.size();
    triangles.resize(start + size_t(3) * size_t(CountTriangles(strip, count)));
    ToTriangleList(strip, count, triangles.data() + start);
}

// The edge number of the unordered pair {a, b} in the face, or -1.
int EdgeOf(const StripAdjacency::Face& face, UInt32 a, UInt32 b)
{
    const UInt32* v = face.vertices;
    auto is = [&](UInt32 x, UInt32 y) { return (x == a && y == b) || (x == b && y == a); };
    if (is(v[0], v[1]))
        return 0;
    if (is(v[0], v[2]))
        return 1;
    if (is(v[1], v[2]))
        return 2;
    return -1;
}

// The vertex opposite an edge: C for edge 0, B for edge 1, A for edge 2.
UInt32 Opposite(const StripAdjacency::Face& face, int edge)
{
    return face.vertices[2 - edge];
}

// Whether the face runs from `from` to `to` along one of its directed edges A to B, B to C, C to A.
bool HasDirectedEdge(const StripAdjacency::Face& face, UInt32 from, UInt32 to)
{
    const UInt32* v = face.vertices;
    return (v[0] == from && v[1] == to) || (v[1] == from && v[2] == to) || (v[2] == from && v[0] == to);
}
} // namespace

int CountStripTriangles(const UInt16* strip, int count)
{
    return CountTriangles(strip, count);
}

int CountStripTriangles(const UInt32* strip, int count)
{
    return CountTriangles(strip, count);
}

int StripToTriangleList(const UInt16* strip, int count, UInt16* dest)
{
    return ToTriangleList(strip, count, dest);
}

int StripToTriangleList(const UInt16* strip, int count, UInt32* dest)
{
    return ToTriangleList(strip, count, dest);
}

int StripToTriangleList(const UInt32* strip, int count, UInt32* dest)
{
    return ToTriangleList(strip, count, dest);
}

void AppendStripAsTriangles(const UInt16* strip, int count, std::vector<UInt32>& triangles)
{
    AppendTriangles(strip, count, triangles);
}

void AppendStripAsTriangles(const UInt32* strip, int count, std::vector<UInt32>& triangles)
{
    AppendTriangles(strip, count, triangles);
}

// ---- Adjacency ----

bool StripAdjacency::Init(const UInt32* triangles, UInt32 faceCount)
{
    faces.clear();
    if (faceCount > kFaceMask)
        return false;
    faces.resize(faceCount);
    // Edge records, three per face: (smaller vertex, larger vertex, face), edges {A, B}, {A, C},
    // {B, C}; the record's index gives face (index / 3) and edge (index % 3).
    std::vector<UInt32> smaller(size_t(faceCount) * 3);
    std::vector<UInt32> larger(size_t(faceCount) * 3);
    std::vector<UInt32> faceKeys(size_t(faceCount) * 3);
    static const int kEdgeVertices[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (UInt32 f = 0; f < faceCount; ++f)
    {
        Face& face = faces[f];
        for (int k = 0; k < 3; ++k)
        {
            face.vertices[k] = triangles[size_t(f) * 3 + k];
            face.links[k] = kNoNeighbour;
        }
        for (int e = 0; e < 3; ++e)
        {
            const UInt32 a = face.vertices[kEdgeVertices[e][0]];
            const UInt32 b = face.vertices[kEdgeVertices[e][1]];
            smaller[size_t(f) * 3 + e] = std::min(a, b);
            larger[size_t(f) * 3 + e] = std::max(a, b);
            faceKeys[size_t(f) * 3 + e] = f;
        }
    }

    // By face, then smaller, then larger: equal vertex pairs end up next to each other.
    RadixSort sorter;
    const UInt32 recordCount = faceCount * 3;
    sorter.Sort(faceKeys.data(), recordCount, true);
    sorter.Sort(smaller.data(), recordCount, true);
    const UInt32* order = sorter.Sort(larger.data(), recordCount, true);

    UInt32 i = 0;
    while (i < recordCount)
    {
        UInt32 end = i + 1;
        while (end < recordCount && smaller[order[end]] == smaller[order[i]] && larger[order[end]] == larger[order[i]])
            ++end;
        if (end - i >= 3)
        {
            faces.clear();
            return false;
        }
        if (end - i == 2)
        {
            const UInt32 first = order[i];
            const UInt32 second = order[i + 1];
            faces[first / 3].links[first % 3] = (second / 3) | ((second % 3) << 30);
            faces[second / 3].links[second % 3] = (first / 3) | ((first % 3) << 30);
        }
        i = end;
    }
    return true;
}

// ---- Striper ----

bool MeshStriper::Init(const UInt32* triangles, UInt32 faceCount)
{
    m_Lengths.clear();
    m_Runs.clear();
    return m_Adjacency.Init(triangles, faceCount);
}

UInt32 MeshStriper::TrackStrip(UInt32 face, UInt32 a, UInt32 b, UInt32* vertices, UInt32* facesOut, std::vector<UInt8>& used,
                               int parity) const
{
    const std::vector<StripAdjacency::Face>& faces = m_Adjacency.faces;
    UInt32 count = 0;
    vertices[count++] = a;
    vertices[count++] = b;
    UInt32 faceCount = 0;
    for (;;)
    {
        const StripAdjacency::Face& current = faces[face];
        const int edge = EdgeOf(current, a, b);
        if (edge < 0)
            break;
        const UInt32 d = Opposite(current, edge);
        vertices[count++] = d;
        facesOut[faceCount++] = face;
        used[face] = 1;

        const int nextEdge = EdgeOf(current, b, d);
        const UInt32 link = nextEdge >= 0 ? current.links[nextEdge] : StripAdjacency::kNoNeighbour;
        parity ^= 1;
        if (link == StripAdjacency::kNoNeighbour)
            break;
        const UInt32 next = link & StripAdjacency::kFaceMask;
        if (used[next] != 0)
            break;
        // The next triangle (b, d, e) is read reversed when odd: a neighbour with the list's own
        // winding then runs from d to b (odd) or from b to d (even); any other neighbour ends the
        // strip, so that no face is drawn from its back.
        const bool sameWinding = parity == 1 ? HasDirectedEdge(faces[next], d, b) : HasDirectedEdge(faces[next], b, d);
        if (!sameWinding)
            break;
        face = next;
        a = b;
        b = d;
    }
    return count;
}

UInt32 MeshStriper::BestStrip(UInt32 startFace)
{
    const StripAdjacency::Face& start = m_Adjacency.faces[startFace];
    const UInt32 A = start.vertices[0];
    const UInt32 B = start.vertices[1];
    const UInt32 C = start.vertices[2];
    const UInt32 edges[3][2] = {{A, B}, {C, A}, {B, C}};

    UInt32 lengths[3];
    UInt32 forward[3];
    for (int e = 0; e < 3; ++e)
    {
        UInt32* vertices = m_Vertices[e].data();
        UInt32* faces = m_Faces[e].data();
        m_UsedCopy = m_Used;
        // Forward from the start edge, then reversed, then on from the start face backwards.
        const UInt32 k = TrackStrip(startFace, edges[e][0], edges[e][1], vertices, faces, m_UsedCopy, 0);
        std::reverse(vertices, vertices + k);
        std::reverse(faces, faces + (k - 2));
        const UInt32 m = TrackStrip(startFace, vertices[k - 3], vertices[k - 2], vertices + (k - 3), faces + (k - 3), m_UsedCopy, 1);
        lengths[e] = k + m - 3;
        forward[e] = k;
    }

    int best = 0;
    for (int e = 1; e < 3; ++e)
        if (lengths[e] > lengths[best])
            best = e;
    UInt32* strip = m_Vertices[best].data();
    const UInt32 length = lengths[best];
    const UInt32 k = forward[best];
    const UInt32 consumed = length - 2;
    for (UInt32 f = 0; f < consumed; ++f)
        m_Used[m_Faces[best][f]] = 1;

    // An odd forward count leaves the start face read the wrong way round, and with it the strip.
    bool duplicateFirst = false;
    if ((k & 1) != 0)
    {
        if (length == 3 || length == 4)
            std::swap(strip[1], strip[2]);
        else
        {
            std::reverse(strip, strip + length);
            duplicateFirst = ((length - k) & 1) != 0;
        }
    }
    if (duplicateFirst)
        m_Runs.push_back(strip[0]);
    m_Runs.insert(m_Runs.end(), strip, strip + length);
    m_Lengths.push_back(length + (duplicateFirst ? 1 : 0));
    return consumed;
}

bool MeshStriper::Compute(StripResult& result)
{
    result = StripResult();
    const UInt32 faceCount = UInt32(m_Adjacency.faces.size());
    std::vector<UInt32> neighbours(faceCount);
    for (UInt32 f = 0; f < faceCount; ++f)
    {
        UInt32 count = 0;
        for (UInt32 link : m_Adjacency.faces[f].links)
            count += link != StripAdjacency::kNoNeighbour ? 1 : 0;
        neighbours[f] = count;
    }
    // Faces with the fewest neighbours start first; ties keep face order.
    RadixSort sorter;
    const UInt32* order = sorter.Sort(neighbours.data(), faceCount);

    m_Used.assign(faceCount, 0);
    // A strip has at most every face: face count + 2 vertices, and room for the walks' ends.
    for (int e = 0; e < 3; ++e)
    {
        m_Vertices[e].resize(size_t(faceCount) + 5);
        m_Faces[e].resize(size_t(faceCount) + 2);
    }
    m_Lengths.clear();
    m_Runs.clear();
    UInt32 consumed = 0;
    UInt32 next = 0;
    UInt32 strips = 0;
    while (consumed < faceCount)
    {
        while (m_Used[order[next]] != 0)
            ++next;
        consumed += BestStrip(order[next]);
        ++strips;
    }

    // One strip: between two strips the previous last and the next first vertex (two
    // degenerate triangles); after an odd count the next strip's parity is mended.
    std::vector<UInt32> joined;
    joined.reserve(m_Runs.size() + size_t(strips) * 3);
    size_t at = 0;
    for (UInt32 s = 0; s < strips; ++s)
    {
        const UInt32* run = m_Runs.data() + at;
        UInt32 length = m_Lengths[s];
        at += length;
        if (s > 0)
        {
            const size_t written = joined.size();
            joined.push_back(joined.back());
            joined.push_back(run[0]);
            if ((written & 1) != 0)
            {
                if (length >= 2 && run[0] == run[1])
                {
                    ++run;
                    --length;
                }
                else
                    joined.push_back(run[0]);
            }
        }
        joined.insert(joined.end(), run, run + length);
    }
    result.stripCount = 1;
    result.lengths.assign(1, UInt32(joined.size()));
    result.runs = std::move(joined);
    return true;
}

bool StripifyTriangles(const UInt32* triangles, int count, std::vector<UInt32>& strip)
{
    strip.clear();
    if (count <= 0 || triangles == nullptr)
        return false;
    MeshStriper striper;
    StripResult result;
    if (!striper.Init(triangles, UInt32(count / 3)) || !striper.Compute(result))
        return false;
    strip = std::move(result.runs);
    strip.shrink_to_fit();
    return true;
}
