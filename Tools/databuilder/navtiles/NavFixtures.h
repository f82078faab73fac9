#pragma once
// Small hand-listed navigation meshes: the fixtures of the navigation tests, the fuzz seeds and
// the benchmark. Tiles are 10 x 10 with the origin at 0 unless a fixture says otherwise.

#include "Tools/databuilder/navtiles/NavTileWriter.h"

namespace navtiles
{
// Rectangle [x0, x1] x [z0, z1]; height y + slope * x at each corner.
int AddRect(TileDescription& tile, float x0, float z0, float x1, float z1, float y = 0.0f, float slope = 0.0f, uint32_t flags = 1);

// One tile: polygons 0 = [0,5] x [0,10] and 1 = [5,10] x [0,10].
TileSetDescription TwoSquares();
// One tile: a strip along x, z in [4, 6], of four polygons ([0,2.5], [2.5,5], [5,7.5], [7.5,10]),
// a ramp rising 0.1 per unit of x, walled along both long sides; polygon 2 has flags 2.
TileSetDescription CorridorWithWall();
// Tiles (0,0) and (1,0): tile 0 holds [0,10] x [0,5] and [0,10] x [5,10], tile 1 [10,20] x [0,10].
TileSetDescription TwoTilesAcrossBorder();
// Tiles (0,0) and (1,0): a winding corridor 2 wide from [0,4] x [0,2] in tile 0 to
// [16,20] x [0,2] in tile 1, crossing the border along z in [8, 10].
TileSetDescription TwoTileCorridor();
// One tile: polygons 0 = [0,3] x [0,10] and 1 = [7,10] x [0,10] joined only by a connection
// from (2, 0, 5) to (8, 0, 5).
TileSetDescription OffMeshLink(bool bidirectional);
// Cell (0,0) twice: layer 0 holds [0,5] x [0,10] at height 0, its +x edge a border facing
// layer 1's [5,10] x [0,10]; layer 1 also holds an upper floor [0,5] x [0,10] at height 4, which
// layer 0's connection from (2, 0, 5) up to (2, 4, 5) lands on.
TileSetDescription TwoLayersInOneCell();
// One tile, one polygon [0,10] x [0,10] at height 0 whose detail mesh holds its own two
// triangles and, over [0,5] x [0,10], two more at height 1.
TileSetDescription DetailWithHeightMesh(bool heightMeshFlag);
// tilesX x tilesZ tiles, each a grid of cells x cells squares.
TileSetDescription Grid(int tilesX, int tilesZ, int cells, bool tree);

// The fixture's tile-set bytes (fixtures always write).
std::vector<uint8_t> Blob(const TileSetDescription& set);
}
