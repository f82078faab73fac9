// The check of a script assembly's bytes before the scripting runtime reads them: the build's own
// assemblies and the class library's pass; damaged copies of the game's assemblies (emptied, cut
// short, not an assembly, bytes overwritten in the metadata tables or the blob heap, the metadata's
// signature lost) are refused with what is wrong.

#include "Runtime/Mono/AssemblyImageCheck.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tests/Common/FileBytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Only the folder itself is read, not its subfolders, and the paths come in whatever order readdir
// gives them. A folder that can't be opened yields an empty list and not an error, so a caller has
// to check the count itself.
std::vector<std::string> AssembliesIn(const std::string& folder)
{
    std::vector<std::string> paths;
    if (DIR* directory = opendir(folder.c_str()))
    {
        while (dirent* entry = readdir(directory))
        {
            const std::string name = entry->d_name;
            // The length must be above 4 before the last four characters are compared: it keeps
            // size() - 4 from wrapping around on short names such as "." and leaves out a file
            // named just ".dll".
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".dll") == 0)
                paths.push_back(AppendPathName(folder, name));
        }
        closedir(directory);
    }
    return paths;
}

// Folds the verdict and its reason into one string, so that a failed comparison prints what the
// check objected to and not merely false.
std::string Check(const std::vector<UInt8>& bytes)
{
    std::string problem;
    return CheckAssemblyImage(bytes.data(), bytes.size(), &problem) ? "ok" : problem;
}

TEST(AssemblyImageCheck, TheBuildsAndTheClassLibrarysAssembliesPass)
{
    std::vector<std::string> paths = AssembliesIn(ILVAR_MANAGED_DIR);
    for (const char* library : {"mscorlib.dll", "System.dll", "System.Core.dll", "System.Xml.dll"})
        paths.push_back(AppendPathName(ILVAR_MONO_CLASS_LIBRARY_DIR, library));
    // The four class library names are added whether or not the files exist, so more than 8 paths
    // means at least five came from the managed folder. Without this, an unreadable folder would
    // let the loop pass over the library alone.
    ASSERT_GT(paths.size(), 8u);
    for (const std::string& path : paths)
        EXPECT_EQ(Check(ReadWholeFile(path)), "ok") << path;
}

// Each damage once made the runtime stop the process at its own assertion, or would have it read
// outside the file.
TEST(AssemblyImageCheck, DamagedCopiesOfTheGamesAssembliesAreRefusedWithWhatIsWrong)
{
    const std::vector<UInt8> game = ReadWholeFile(AppendPathName(ILVAR_MANAGED_DIR, "IlvarGame.dll"));
    const std::vector<UInt8> engine = ReadWholeFile(AppendPathName(ILVAR_MANAGED_DIR, "IlvarEngine.dll"));
    ASSERT_FALSE(game.empty());
    ASSERT_FALSE(engine.empty());
    // Builds a damage that writes 16 equal bytes into a stream, starting at a fraction of its
    // length: for a stream of 1000 bytes at offset 200, 0.5 gives bytes 700 to 715. The inner
    // lambda captures by copy because it runs after this call has returned. The fraction must
    // leave 16 bytes before the end of the file.
    auto overwrite = [](const std::string& stream, double where, UInt8 value) {
        return [=](std::vector<UInt8>& bytes) {
            size_t offset = 0, length = 0;
            // A failed assertion leaves only this lambda. The bytes then stay undamaged, and the
            // test's own loop goes on to check them.
            ASSERT_TRUE(FindAssemblyMetadataStream(bytes, stream, &offset, &length)) << stream;
            const size_t at = offset + size_t(double(length) * where);
            std::fill(bytes.begin() + long(at), bytes.begin() + long(at + 16), value);
        };
    };
    const struct
    {
        const char* name;
        // Points at an image shared by several cases, so a damage must be given a copy of it.
        const std::vector<UInt8>* original;
        std::function<void(std::vector<UInt8>&)> damage;
        const char* problem;
    } cases[] = {
        {"emptied", &game, [](std::vector<UInt8>& bytes) { bytes.clear(); }, "it is empty"},
        {"cut to half", &game, [](std::vector<UInt8>& bytes) { bytes.resize(bytes.size() / 2); }, "reaches past the end of the file"},
        {"cut to 1000 bytes", &engine, [](std::vector<UInt8>& bytes) { bytes.resize(1000); }, "reaches past the end of the file"},
        {"a text renamed", &game, [](std::vector<UInt8>& bytes) { bytes.assign(300, 'x'); }, "it is not an assembly"},
        {"tables overwritten in the middle", &game, overwrite("#~", 0.5, 0xFF), "its metadata table "},
        {"the engine's tables overwritten", &engine, overwrite("#~", 0.7, 0xFF), "its metadata table "},
        {"the row counts overwritten", &game, overwrite("#~", 0.0, 0x7F), "its metadata table"},
        {"blobs overwritten", &game, overwrite("#Blob", 0.3, 0xFF), "damaged"},
        {"the metadata signature lost", &game,
         [](std::vector<UInt8>& bytes) {
             // The array holds five bytes with its terminating zero; the search stops at signature
             // + 4 to match the four letters alone.
             const char signature[] = "BSJB";
             std::search(bytes.begin(), bytes.end(), signature, signature + 4)[0] = 'X';
         },
         "its metadata has no signature"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<UInt8> bytes = *c.original;
        c.damage(bytes);
        const std::string problem = Check(bytes);
        EXPECT_NE(problem, "ok");
        // A part of the text is enough, since the expected strings hold only the fixed wording, as
        // in "its metadata table ", which a table's details may follow.
        EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
    }
}
} // namespace
