// ilvar-databuilder [--managed DIR] [--sources DIR] <description.json> <Data folder>
// Builds the Data folder a scene description describes. With --managed, the scripting runtime starts
// as the player starts it, with the assemblies the description's scripting manager lists loaded from
// DIR, so that script components get their scripts' fields and the built-in resources their scripted
// objects. Exit status 0 on success, 1 when the description has a fault (the message on standard
// error names the file, object and field) or the scripts cannot be loaded, 2 for wrong arguments.
// --sources names the folder where the files that the description's "source" keys name are found
// (the description's own folder without it).

#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tools/databuilder/DataBuilder.h"
#include "Tools/databuilder/ScriptComponentLayout.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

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

int Fail(const std::string& error)
{
    std::fprintf(stderr, "ilvar-databuilder: %s\n", error.c_str());
    return 1;
}
} // namespace

int main(int argc, char** argv)
{
    const char* managed = nullptr;
    const char* sources = nullptr;
    std::vector<const char*> paths;
    bool valid = true;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--managed") == 0 && i + 1 < argc && managed == nullptr)
            managed = argv[++i];
        else if (std::strcmp(argv[i], "--sources") == 0 && i + 1 < argc && sources == nullptr)
            sources = argv[++i];
        else if (std::strncmp(argv[i], "--", 2) == 0)
            valid = false;
        else
            paths.push_back(argv[i]);
    }
    if (!valid || paths.size() != 2)
    {
        std::fprintf(stderr, "usage: %s [--managed DIR] [--sources DIR] <description.json> <Data folder>\n", argc > 0 ? argv[0] : "ilvar-databuilder");
        return 2;
    }
    // A write past the file size limit fails and is reported, as one on a full disk; the signal
    // would end the build without a word.
    signal(SIGXFSZ, SIG_IGN);
    const std::string descriptionPath = Absolute(paths[0]);
    databuilder::StartObjectModel(nullptr);
    std::string error;
    if (managed != nullptr)
    {
        std::string description;
        if (!ReadStringFromFile(&description, descriptionPath))
            return Fail("cannot read '" + descriptionPath + "'");
        std::vector<std::string> assemblies;
        if (!databuilder::DescriptionAssemblyNames(description, assemblies, error) ||
            !databuilder::StartManagedScripts(Absolute(managed), assemblies, error))
            return Fail(error);
        databuilder::InstallScriptComponentLayout(true);
    }
    const std::string sourceFolder = sources != nullptr ? Absolute(sources) : DeleteLastPathNameComponent(descriptionPath);
    if (!databuilder::BuildDataFolder(descriptionPath, sourceFolder, Absolute(paths[1]), error))
        return Fail(error);
    return 0;
}
