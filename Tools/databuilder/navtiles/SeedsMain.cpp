// Writes the navigation fixtures' tile sets into a folder, one file each: the fuzz target's seeds.
// Usage: ilvar-navtiles-seeds <folder>

#include "Tools/databuilder/navtiles/NavFixtures.h"

#include <cstdio>
#include <string>

// Builds all the fixture tile sets in memory first, then turns each into bytes with Blob and
// writes it under the folder, replacing a file of the same name. The folder must already exist,
// since fopen does not create it. The first failure ends the run with status 1 and keeps the files
// written before it.
int main(int argc, char** argv)
{
    if (argc != 2)
    {
        fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 2;
    }
    using namespace navtiles;
    const struct
    {
        const char* name;
        TileSetDescription set;
    } fixtures[] = {
        { "two-squares.mset", TwoSquares() },
        { "corridor-with-wall.mset", CorridorWithWall() },
        { "two-tiles-across-border.mset", TwoTilesAcrossBorder() },
        { "two-tile-corridor.mset", TwoTileCorridor() },
        { "off-mesh-link.mset", OffMeshLink(true) },
        { "two-layers.mset", TwoLayersInOneCell() },
        { "height-mesh.mset", DetailWithHeightMesh(true) },
        { "grid-no-tree.mset", Grid(2, 2, 3, false) },
    };
    for (const auto& f : fixtures)
    {
        const std::vector<uint8_t> blob = Blob(f.set);
        const std::string path = std::string(argv[1]) + "/" + f.name;
        FILE* file = fopen(path.c_str(), "wb");
        // Tested left to right, so fwrite runs only with an open file and bytes to write; an empty
        // blob counts as a failure too.
        if (file == nullptr || blob.empty() || fwrite(blob.data(), 1, blob.size(), file) != blob.size())
        {
            fprintf(stderr, "cannot write %s\n", path.c_str());
            if (file != nullptr)
                fclose(file);
            return 1;
        }
        fclose(file);
    }
    return 0;
}
