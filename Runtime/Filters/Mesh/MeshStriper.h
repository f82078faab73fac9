#pragma once
// Triangle strips and triangle lists, both ways.
//
// The strip convention of the whole system: a strip of n indices describes the triangles
// (s[i], s[i+1], s[i+2]) for i = 0 .. n - 3; a triangle whose three indices are not pairwise
// different is degenerate and skipped; odd triangles are reversed, so triangle i is
// (s[i], s[i+1], s[i+2]) for even i and (s[i+1], s[i], s[i+2]) for odd i.
//
// The striper turns a triangle list into one connected strip: faces linked across shared edges,
// strips walked greedily from the least-connected faces (three start edges tried per face), each
// strip's winding fixed, and all strips joined with degenerate triangles. Every face of a strip
// keeps the winding it has in the list. Any thread, one striper per thread.

#include "Runtime/Serialize/SerializeTypes.h"

#include <vector>

// Non-degenerate triangles of a strip.
int CountStripTriangles(const UInt16* strip, int count);
int CountStripTriangles(const UInt32* strip, int count);

// Writes the strip's non-degenerate triangles (3 x CountStripTriangles indices) to dest in the
// winding of the strip convention; answers the number of indices written.
int StripToTriangleList(const UInt16* strip, int count, UInt16* dest);
int StripToTriangleList(const UInt16* strip, int count, UInt32* dest);
int StripToTriangleList(const UInt32* strip, int count, UInt32* dest);
// Grows the vector by 3 x CountStripTriangles and writes the triangles there.
void AppendStripAsTriangles(const UInt16* strip, int count, std::vector<UInt32>& triangles);
void AppendStripAsTriangles(const UInt32* strip, int count, std::vector<UInt32>& triangles);

// Faces of a triangle list with their neighbours across each edge. Edge 0 = {A, B}, edge 1 =
// {A, C}, edge 2 = {B, C}; as directed edges in winding order A to B, C to A, B to C. A link is
// kNoNeighbour or the neighbour's face index (low 30 bits) with the neighbour's own edge number
// (top 2 bits).
struct StripAdjacency
{
    static constexpr UInt32 kNoNeighbour = 0xFFFFFFFFu;
    static constexpr UInt32 kFaceMask = 0x3FFFFFFFu;

    struct Face
    {
        UInt32 vertices[3];
        UInt32 links[3];
    };

    // False when an edge is shared by three or more faces, or for more faces than links address.
    bool Init(const UInt32* triangles, UInt32 faceCount);

    std::vector<Face> faces;
};

struct StripResult
{
    UInt32 stripCount = 0;
    std::vector<UInt32> lengths;
    std::vector<UInt32> runs; // every strip's vertices back to back
};

class MeshStriper
{
public:
    // False when the adjacency cannot be built.
    bool Init(const UInt32* triangles, UInt32 faceCount);
    // Strips every face, then joins the strips into one (the result's count is then 1).
    bool Compute(StripResult& result);

private:
    UInt32 BestStrip(UInt32 startFace);
    UInt32 TrackStrip(UInt32 face, UInt32 a, UInt32 b, UInt32* vertices, UInt32* facesOut, std::vector<UInt8>& used, int parity) const;

    StripAdjacency m_Adjacency;
    std::vector<UInt8> m_Used;
    std::vector<UInt32> m_Lengths;
    std::vector<UInt32> m_Runs;
    // Per start edge: the candidate's vertices and faces, and a copy of the used bytes.
    std::vector<UInt32> m_Vertices[3];
    std::vector<UInt32> m_Faces[3];
    std::vector<UInt8> m_UsedCopy;
};

// Empties the output; false for 0 indices, for memory that cannot be had, or when an edge is shared
// by three or more triangles (callers then keep their list). On success the output holds one
// strip, with capacity equal to its length. count / 3 triangles are read.
bool StripifyTriangles(const UInt32* triangles, int count, std::vector<UInt32>& strip);
