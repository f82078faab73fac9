#pragma once
// The registry of graphics allocations the graphics devices keep: identifier -> (size, owner),
// with a running total. Any thread; guarded by its own recursive mutex. The file and line
// arguments name the calling site and are not used.

#include <cstddef>
#include <cstdint>

// An owner of 0 stands for the identifier itself. A second record for the same identifier is
// refused with "allocation already registered?" and the first kept.
void TrackGpuAllocation(uint32_t identifier, size_t size, uint32_t owner, const char* file, int line);
// Identifier 0 does nothing; an unknown identifier neither.
void UntrackGpuAllocation(uint32_t identifier, const char* file, int line);
size_t GetTrackedGpuMemorySize();
