#pragma once
// Welding of duplicate mesh vertices: vertices at exactly the same position become one, kept in
// first-occurrence order, and triangle indices are rewritten to the kept vertices. Any thread (no
// shared state).

#include "Runtime/Math/Vector3.h"

#include <cstdint>
#include <vector>

// True when duplicates were removed: `vertices` shrinks to the kept ones, every index t becomes
// remap[t] and `remap` holds the kept vertex of each original one. False, with everything
// unchanged, when no vertex repeats, an index is not below the vertex count, or there are more
// than 65536 vertices (the indices are 16-bit).
bool WeldVertices(std::vector<Vector3f>& vertices, std::vector<uint16_t>& triangles, std::vector<uint16_t>& remap);
