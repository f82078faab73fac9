// The list of start-up methods: what a start compiled is listed, and the next start's compiling
// ahead skips every line that does not name a method it may compile.

#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/StartupMethods.h"
#include "Runtime/Utilities/File.h"
#include "Tests/Common/ConsoleCapture.h"
#include "Tests/Common/MonoTestHost.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace
{
MonoMethod* CorlibMethod(const char* space, const char* name, const char* method, int parameters)
{
    MonoClass* klass = mono_class_from_name(mono_get_corlib(), space, name);
    return klass != nullptr ? mono_class_get_method_from_name(klass, method, parameters) : nullptr;
}

std::string LineFor(MonoMethod* method, const char* guid = nullptr)
{
    char line[256];
    snprintf(line, sizeof(line), "mscorlib %s %08x", guid != nullptr ? guid : mono_image_get_guid(mono_get_corlib()),
             mono_method_get_token(method));
    return line;
}

struct ListFolder
{
    std::string folder;
    std::string list;
    ListFolder()
    {
        char pattern[] = "/tmp/ilvar_startup_methods_XXXXXX";
        folder = mkdtemp(pattern) != nullptr ? pattern : "";
        list = folder + "/StartupMethods.txt";
    }
    ~ListFolder()
    {
        unlink(list.c_str());
        rmdir(folder.c_str());
    }
    void Write(const std::string& text) const { WriteBytesToFile(text.data(), text.size(), list); }
    std::string Read() const
    {
        std::string text;
        ReadStringFromFile(&text, list);
        return text;
    }
};

const bool kHostInstalled = (MonoTestHost::InstallEnvironment("IlvarScriptingTests.dll", {}), true);

bool Always() { return true; }
bool Never() { return false; }

// Compiles, while recording, methods of the class library in turn until one is listed: the first
// this process had not compiled yet (a method is compiled once per process, so a test run again in
// the same process finds the ones before compiled already). Null when none was.
MonoMethod* CompileAFreshMethodWhileRecording(const ListFolder& files, std::string& listed)
{
    for (const char* name : {"BitConverter", "Convert"})
    {
        MonoClass* klass = mono_class_from_name(mono_get_corlib(), "System", name);
        if (klass == nullptr)
            continue;
        void* iterator = nullptr;
        while (MonoMethod* method = mono_class_get_methods(klass, &iterator))
        {
            BeginStartupMethodRecording();
            if (!IsRecordingStartupMethods())
                return nullptr;
            mono_compile_method(method);
            if (!EndStartupMethodRecording(files.list))
                return nullptr;
            listed = files.Read();
            if (listed.find(LineFor(method) + "\n") != std::string::npos)
                return method;
        }
    }
    return nullptr;
}
} // namespace

TEST(StartupMethods, WhatAStartCompiledIsListedAndCompiledAheadNextTime)
{
    ListFolder files;
    ASSERT_FALSE(files.folder.empty());
    // A method the start compiled is listed.
    std::string listed;
    MonoMethod* method = CompileAFreshMethodWhileRecording(files, listed);
    ASSERT_NE(method, nullptr) << listed;
    EXPECT_FALSE(IsRecordingStartupMethods());
    // The runtime's own wrappers are not listed, nor is anything of another assembly.
    EXPECT_EQ(listed.find(" 00000000"), std::string::npos) << listed;
    for (size_t start = 0; start < listed.size();)
    {
        const size_t end = listed.find('\n', start);
        const std::string line = listed.substr(start, end - start);
        EXPECT_TRUE(line.rfind("mscorlib ", 0) == 0 || line.rfind("IlvarEngine ", 0) == 0) << line;
        start = end == std::string::npos ? listed.size() : end + 1;
    }

    // The next start compiles each line; one that stops at once compiles none, and keeps them all.
    int lines = 0;
    for (char c : listed)
        lines += c == '\n';
    EXPECT_EQ(CompileStartupMethods(files.list, &Always), lines);
    EXPECT_EQ(CompileStartupMethods(files.list, &Never), 0);
    BeginStartupMethodRecording();
    ASSERT_TRUE(EndStartupMethodRecording(files.list));
    EXPECT_EQ(files.Read(), listed);
}

TEST(StartupMethods, LinesThatNameNoMethodToCompileAreSkipped)
{
    ListFolder files;
    ASSERT_FALSE(files.folder.empty());
    MonoMethod* good = CorlibMethod("System", "BitConverter", "DoubleToInt64Bits", 1);
    MonoMethod* engineCall = CorlibMethod("System", "Environment", "get_TickCount", 0);
    MonoMethod* abstractMethod = CorlibMethod("System.IO", "Stream", "Read", 3);
    MonoMethod* genericMethod = CorlibMethod("System", "Array", "Empty", 0);
    MonoMethod* ofGenericClass = CorlibMethod("System.Collections.Generic", "List`1", "Add", 1);
    for (MonoMethod* method : {good, engineCall, abstractMethod, genericMethod, ofGenericClass})
        ASSERT_NE(method, nullptr);
    const std::string guid = mono_image_get_guid(mono_get_corlib());
    const std::string damaged[] = {
        "",
        "garbage",
        "mscorlib",
        "mscorlib " + guid,
        "mscorlib " + guid + " zz",
        "mscorlib " + guid + " 0600000g",
        LineFor(good) + " more",
        LineFor(good, "00000000-0000-0000-0000-000000000000"),
        "mscorlib " + guid + " 02000002",
        "mscorlib " + guid + " 06000000",
        "mscorlib " + guid + " 06ffffff",
        "NoSuchAssembly " + guid + " 06000001",
        LineFor(engineCall),
        LineFor(abstractMethod),
        LineFor(genericMethod),
        LineFor(ofGenericClass),
        std::string(5000, 'x'),
    };
    for (const std::string& line : damaged)
    {
        files.Write(line + "\n");
        EXPECT_EQ(CompileStartupMethods(files.list, &Always), 0) << line;
    }
    // A missing list compiles nothing; the good line among the damaged ones compiles alone, once.
    unlink(files.list.c_str());
    EXPECT_EQ(CompileStartupMethods(files.list, &Always), 0);
    std::string text;
    for (const std::string& line : damaged)
        text += line + "\n";
    files.Write(text + LineFor(good) + "\n" + LineFor(good) + "\n");
    // A start whose driver is ready at once compiles none, and keeps only the lines of the list's
    // form naming a method row of a loaded build.
    EXPECT_EQ(CompileStartupMethods(files.list, &Never), 0);
    BeginStartupMethodRecording();
    ASSERT_TRUE(EndStartupMethodRecording(files.list));
    const std::string kept = files.Read();
    for (const char* gone : {"garbage", " zz", "0600000g", " more", "00000000-", "02000002", "06000000\n", "06ffffff", "NoSuchAssembly"})
        EXPECT_EQ(kept.find(gone), std::string::npos) << gone << "\n" << kept;
    EXPECT_NE(kept.find(LineFor(good) + "\n"), std::string::npos) << kept;
    files.Write(text + LineFor(good) + "\n" + LineFor(good) + "\n");
    EXPECT_EQ(CompileStartupMethods(files.list, &Always), 1);
    // The list written next keeps only what named a method.
    BeginStartupMethodRecording();
    ASSERT_TRUE(EndStartupMethodRecording(files.list));
    EXPECT_EQ(files.Read().rfind(LineFor(good) + "\n", 0), 0u) << files.Read();
    EXPECT_EQ(files.Read().find("garbage"), std::string::npos);
}

// The list's folder is made when a fresh caches folder lacks it; a file in its place (a person's
// or a damaged folder's) keeps the list from being written, which is said once, not silently.
TEST(StartupMethods, TheListsFolderIsMadeOrWhyItCannotBeIsSaid)
{
    ListFolder files;
    ASSERT_FALSE(files.folder.empty());
    const std::string nested = files.folder + "/caches/ilvar/StartupMethods.txt";
    const std::string blocked = files.folder + "/blocked";
    ASSERT_TRUE(WriteBytesToFile("x", 1, blocked));
    const struct
    {
        std::string list;
        bool written;
    } cases[] = {{nested, true}, {blocked + "/StartupMethods.txt", false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.list);
        // A list read that the next one differs from: the next one is written.
        files.Write("garbage\n");
        CompileStartupMethods(files.list, &Always);
        BeginStartupMethodRecording();
        ConsoleCapture console;
        EXPECT_EQ(EndStartupMethodRecording(c.list), c.written);
        EXPECT_EQ(IsFileCreated(c.list), c.written);
        EXPECT_EQ(console.EntryCount(), c.written ? 0 : 1) << console.Text();
        if (!c.written)
        {
            EXPECT_NE(console.Text().find("cannot make the folder " + blocked), std::string::npos) << console.Text();
        }
    }
    DeleteFileOrDirectory(files.folder + "/caches");
    unlink(blocked.c_str());
}
