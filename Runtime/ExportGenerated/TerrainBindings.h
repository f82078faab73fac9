#pragma once
// The terrain's internal calls: the renderers the managed Terrain owns, the terrain data asset and
// its prototypes, trees and details, and the wind zone, tree and terrain collider components.
// Main thread only.

#include "Runtime/ExportGenerated/InternalCall.h"

#include <vector>

// One table per managed class, in registration order (TerrainRenderer, DetailRenderer, TerrainData,
// TreeRenderer, WindZone, Tree, TerrainCollider).
std::vector<InternalCallTable> GetTerrainBindings();
