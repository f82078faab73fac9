/*
 * Checks path handling as plain text, then how relative paths use the base folder. The text
 * functions run through tables of inputs and expected results and need no files on disk. The last
 * test differs in that it changes a process-wide base folder, so it must find it empty and leave
 * it empty.
 */
#include "Runtime/Utilities/PathNameUtility.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// One row for any function that takes a path and returns a new string. The name is carried along
// because a function pointer would say nothing in a failure message.
struct TextCase
{
    std::string (*operation)(const std::string&);
    const char* name;
    const char* input;
    const char* expected;
};
} // namespace

TEST(PathNames, JoinPutsOneSlashBetweenNonEmptyParts)
{
    struct Case { const char* a; const char* b; const char* expected; };
    // Where two slashes meet, one is dropped and earlier ones stay: "a//" and "/b" give "a//b". An
    // empty part adds no slash.
    const Case cases[] = {
        {"a/", "/b", "a/b"}, {"a", "b", "a/b"}, {"", "b", "b"},   {"a", "", "a"},
        {"a/", "b", "a/b"},  {"a", "/b", "a/b"}, {"", "", ""},    {"/", "/", "/"},
        {"a//", "/b", "a//b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(AppendPathName(c.a, c.b), c.expected) << '"' << c.a << "\" + \"" << c.b << '"';

    EXPECT_EQ(AppendPathNameExtension("f", ""), "f");
    EXPECT_EQ(AppendPathNameExtension("a/f", "png"), "a/f.png");
}

TEST(PathNames, ComponentAndExtensionAlgebra)
{
    // Only a dot in the last component counts, so "dir.x/file" has no extension, and only the last
    // dot splits: "f.tar.gz" gives "gz" and "f.tar". A trailing slash means an empty last
    // component, so deleting it from "a/b/" leaves "a/b". Deleting from "/c" leaves "", not "/".
    const TextCase cases[] = {
        {GetPathNameExtension, "extension", "dir.x/file", ""},
        {GetPathNameExtension, "extension", "f.tar.gz", "gz"},
        {GetPathNameExtension, "extension", "a/b.c", "c"},
        {GetPathNameExtension, "extension", "a.", ""},
        {GetPathNameExtension, "extension", "noext", ""},
        {DeletePathNameExtension, "delete extension", "dir.x/file", "dir.x/file"},
        {DeletePathNameExtension, "delete extension", "a/b.c", "a/b"},
        {DeletePathNameExtension, "delete extension", "f.tar.gz", "f.tar"},
        {DeletePathNameExtension, "delete extension", "noext", "noext"},
        {DeleteLastPathNameComponent, "delete last", "a/b/c", "a/b"},
        {DeleteLastPathNameComponent, "delete last", "c", ""},
        {DeleteLastPathNameComponent, "delete last", "/c", ""},
        {DeleteLastPathNameComponent, "delete last", "a/b/", "a/b"},
        {GetLastPathNameComponent, "last", "a/b/c", "c"},
        {GetLastPathNameComponent, "last", "c", "c"},
        {GetLastPathNameComponent, "last", "a/", ""},
        {ConvertSeparatorsToPlatform, "separators", "a/b\\c", "a/b\\c"},
    };
    for (const TextCase& c : cases)
        EXPECT_EQ(c.operation(c.input), c.expected) << c.name << " of \"" << c.input << '"';
}

TEST(PathNames, PrefixMatchesWholeComponentsIgnoringCase)
{
    struct Case { const char* path; const char* prefix; bool expected; };
    // The prefix must end where a component ends: "a/b" matches "a/b/c" but not "a/bc". An empty
    // prefix matches every path in the table.
    const Case cases[] = {
        {"Textures/Wood", "textures", true}, {"TexturesX", "Textures", false}, {"anything", "", true},
        {"", "", true},                      {"Tex", "Textures", false},       {"TEXTURES", "textures", true},
        {"a/b/c", "A/B", true},              {"a/bc", "a/b", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPathPrefix(c.path, c.prefix), c.expected) << '"' << c.path << "\" / \"" << c.prefix << '"';
}

TEST(PathNames, RelativePathsResolveAgainstTheBaseFolder)
{
    EXPECT_FALSE(IsAbsolutePath(""));
    EXPECT_FALSE(IsAbsolutePath("a/b"));
    EXPECT_TRUE(IsAbsolutePath("/a"));

    // Without a base folder, a relative path comes back unchanged.
    EXPECT_EQ(GetBaseFolder(), "");
    EXPECT_EQ(PathToAbsolutePath("mainData"), "mainData");
    SetBaseFolder("/game/Data");
    EXPECT_EQ(PathToAbsolutePath("mainData"), "/game/Data/mainData");
    EXPECT_EQ(PathToAbsolutePath("/etc/x"), "/etc/x");
    // An empty path gives the base folder itself, with no slash added.
    EXPECT_EQ(PathToAbsolutePath(""), "/game/Data");
    // This replaces the same base folder that SetBaseFolder set, and its trailing slash is not
    // doubled in the result.
    SetApplicationDataPath("/other/");
    EXPECT_EQ(PathToAbsolutePath("level0"), "/other/level0");
    ClearBaseFolder();
    EXPECT_EQ(GetBaseFolder(), "");
}
