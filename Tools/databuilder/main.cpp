// ilvar-databuilder <description.json> <Data folder>
// Builds the Data folder a scene description describes. Exit status 0 on success, 1 when the
// description has a fault (the message on standard error names the file, object and field), 2 for
// wrong arguments.

#include "Runtime/Utilities/PathNameUtility.h"
#include "Tools/databuilder/DataBuilder.h"

#include <cstdio>
#include <string>
#include <unistd.h>

namespace
{
std::string Absolute(const std::string& path)
{
    if (IsAbsolutePath(path))
        return path;
    char folder[4096];
    if (getcwd(folder, sizeof(folder)) == nullptr)
        return path;
    return AppendPathName(folder, path);
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf(stderr, "usage: %s <description.json> <Data folder>\n", argc > 0 ? argv[0] : "ilvar-databuilder");
        return 2;
    }
    databuilder::StartObjectModel(nullptr);
    std::string error;
    if (!databuilder::BuildDataFolder(Absolute(argv[1]), Absolute(argv[2]), error))
    {
        std::fprintf(stderr, "ilvar-databuilder: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
