/*
 * Checks the file utilities against the real filesystem: positioned access through File,
 * whole-file reading, writing and replacing, and folder creation, listing, deletion and in-use
 * detection. The tests build their files inside a ScratchFolder and then compare return values,
 * bytes on disk, the names left in the folder and, where logging matters, what a ConsoleCapture
 * collected. The replacement tests go further and use a lowered size limit, killed child processes
 * and competing ones to show that a reader finds one complete version. Some state is process-wide
 * (the base folder, the file size limit, a signal handler), so the tests that change it put it
 * back before they end.
 */
#include "FilesTestSupport.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using files_test::ConsoleCapture;
using files_test::ScratchFolder;
using files_test::WriteText;

namespace
{
// A failed read is recorded with its path but does not stop the caller, which then gets whatever
// the read left in the text. Callers that index into the result therefore check its size first.
std::string ReadAll(const std::string& path)
{
    std::string text;
    EXPECT_TRUE(ReadStringFromFile(&text, path)) << path;
    return text;
}

// Every name in the folder, hidden ones and ignored ones too.
std::set<std::string> AllNamesIn(const std::string& folder)
{
    // A folder that cannot be opened gives an empty set, the same as an empty folder. The results
    // are bare names, unlike GetFolderContentsAtPath, which puts the folder in front.
    std::set<std::string> names;
    if (DIR* listing = opendir(folder.c_str()))
    {
        while (const dirent* entry = readdir(listing))
        {
            if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, ".."))
                names.insert(entry->d_name);
        }
        closedir(listing);
    }
    return names;
}
} // namespace

TEST(Files, WriteAndReadByPosition)
{
    ScratchFolder folder;
    const std::string path = folder / "data.bin";
    File file;
    ASSERT_TRUE(file.Open(path, kWritePermission));
    EXPECT_EQ(file.GetPath(), path);
    EXPECT_TRUE(file.Write("hello", 5));
    // Writing at 10 after only 5 bytes leaves a gap at 5 to 9, which reads back as zero bytes. The
    // position ends at 10 + 5 = 15.
    EXPECT_TRUE(file.Write(10, "world", 5));
    EXPECT_EQ(file.GetPosition(), 15);
    file.Close();
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(file.GetPath(), "");
    // The length 15 is passed because the literal contains zero bytes; without it the expected
    // string would end after "hello".
    EXPECT_EQ(ReadAll(path), std::string("hello\0\0\0\0\0world", 15));

    ASSERT_TRUE(file.Open(path, kReadPermission));
    EXPECT_EQ(file.GetPosition(), 0);
    char buffer[16] = {};
    EXPECT_EQ(file.Read(10, buffer, 5), 5u);
    EXPECT_EQ(std::string(buffer, 5), "world");
    EXPECT_EQ(file.Read(0, buffer, 5), 5u);
    EXPECT_EQ(std::string(buffer, 5), "hello");
    // The end of the file is not an error: the bytes that were there.
    EXPECT_EQ(file.Read(12, buffer, 10), 3u);
    EXPECT_EQ(file.GetPosition(), 15);
    // At the end of the file a read returns 0 bytes, and the check above shows that the short read
    // left the position at 15, not at -1 as a failed access does.
    EXPECT_EQ(file.Read(buffer, 4), 0u);
    file.Close();

    ASSERT_TRUE(file.Open(path, kAppendPermission));
    // Append mode reports the end of the existing content as its position straight after opening,
    // before anything is written.
    EXPECT_EQ(file.GetPosition(), 15);
    EXPECT_TRUE(file.Write("!", 1));
    EXPECT_EQ(file.GetPosition(), 16);
    file.Close();
    EXPECT_EQ(GetFileLength(path), 16);
}

TEST(Files, ReadAndWriteSwitchOnOneStream)
{
    ScratchFolder folder;
    const std::string path = folder / "rw.bin";
    ASSERT_TRUE(WriteText(path, "abcdef"));
    File file;
    ASSERT_TRUE(file.Open(path, kReadWritePermission));
    char buffer[4] = {};
    EXPECT_EQ(file.Read(buffer, 2), 2u);
    // Writing straight after reading, at the position the read left.
    EXPECT_TRUE(file.Write(2, "XY", 2));
    EXPECT_EQ(file.Read(buffer, 2), 2u);
    EXPECT_EQ(std::string(buffer, 2), "ef");
    file.Close();
    EXPECT_EQ(ReadAll(path), "abXYef");

    File missing;
    // Read-write mode needs an existing file: unlike write mode, it does not create one.
    EXPECT_FALSE(missing.Open(folder / "absent", kReadWritePermission, kFileOpenQuiet));
}

TEST(Files, FailedAccessesLeavePositionMinusOne)
{
    ScratchFolder folder;
    const std::string path = folder / "f.bin";
    ASSERT_TRUE(WriteText(path, "0123456789"));
    char buffer[8];
    {
        File file;
        ASSERT_TRUE(file.Open(path, kReadPermission));
        // A negative offset fails the read. The position then reads -1, which marks it as unknown
        // until an access with an explicit position succeeds.
        EXPECT_EQ(file.Read(-4, buffer, 2), 0u);
        EXPECT_EQ(file.GetPosition(), -1);
        // A later positioned read seeks again and works.
        EXPECT_EQ(file.Read(3, buffer, 2), 2u);
        EXPECT_EQ(std::string(buffer, 2), "34");
        // The file is open for reading only, so the write is refused. The check at the end of the
        // test confirms that the ten digits on disk are unchanged.
        EXPECT_FALSE(file.Write(0, "x", 1));
        EXPECT_EQ(file.GetPosition(), -1);
        EXPECT_EQ(file.Read(0, buffer, 1), 1u);
        EXPECT_EQ(buffer[0], '0');
    }
    {
        File file;
        ASSERT_TRUE(file.Open(folder / "w.bin", kWritePermission));
        EXPECT_EQ(file.Read(0, buffer, 2), 0u);
        EXPECT_EQ(file.GetPosition(), -1);
    }
    EXPECT_EQ(ReadAll(path), "0123456789");
}

TEST(Files, AccessWithoutAnOpenFileIsRefusedWithItsMessage)
{
    ConsoleCapture capture;
    File file;
    char buffer[4];
    EXPECT_EQ(file.Read(buffer, 4), 0u);
    EXPECT_EQ(file.Read(0, buffer, 4), 0u);
    EXPECT_FALSE(file.Write("x", 1));
    EXPECT_FALSE(file.Write(0, "x", 1));
    // Closing a file that was never opened succeeds and logs nothing, so the four entries counted
    // below come from the two reads and the two writes.
    EXPECT_TRUE(file.Close());
    const std::string text = capture.Text();
    EXPECT_EQ(capture.EntryCount(), 4);
    EXPECT_EQ(text.find("Reading failed because the file was not opened\n"), 0u);
    EXPECT_NE(text.find("Writing failed because the file was not opened\n"), std::string::npos);
}

TEST(Files, FailedOpenLogsOnceUnlessQuiet)
{
    ScratchFolder folder;
    const std::string path = folder / "missing";
    {
        ConsoleCapture capture;
        File file;
        EXPECT_FALSE(file.Open(path, kReadPermission));
        EXPECT_EQ(capture.EntryCount(), 1);
        EXPECT_EQ(capture.Text().find("Failed to open file at path: " + path + "\n"), 0u);
    }
    {
        ConsoleCapture capture;
        File file;
        EXPECT_FALSE(file.Open(path, kReadPermission, kFileOpenQuiet));
        EXPECT_EQ(capture.Text(), "");
        EXPECT_FALSE(file.Open(path, 7, kFileOpenQuiet));
    }
}

// Five tries with 0.2 s between them: this test takes about 0.8 s.
TEST(Files, RetriedOpenTriesFiveTimesThenLogsOnce)
{
    ScratchFolder folder;
    const std::string path = folder / "missing";
    ConsoleCapture capture;
    File file;
    // The steady clock cannot be set back or forward while the test runs, so the measured time
    // depends only on the tries and their sleeps.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(file.Open(path, kReadPermission, kFileOpenRetry));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Four sleeps of 0.2 s lie between the five tries (a lower bound, not a speed check).
    EXPECT_GE(seconds, 0.79);
    // The failed tries in between stay silent: five tries still give one log entry.
    EXPECT_EQ(capture.EntryCount(), 1);
    EXPECT_EQ(capture.Text().find("Failed to open file at path: " + path + "\n"), 0u);
}

TEST(Files, WholeFileHelpers)
{
    ScratchFolder folder;
    const std::string path = folder / "whole.txt";
    EXPECT_TRUE(WriteText(path, "abc"));
    EXPECT_TRUE(IsFileCreated(path));
    EXPECT_FALSE(IsDirectoryCreated(path));
    EXPECT_EQ(GetFileLength(path), 3);
    // Length 0 is the answer for a missing file and for a folder as well as for an empty file, so
    // it cannot be used to test whether a file exists.
    EXPECT_EQ(GetFileLength(folder / "absent"), 0);
    EXPECT_EQ(GetFileLength(folder.Path()), 0);

    char buffer[4] = {};
    EXPECT_TRUE(ReadFromFile(path, buffer, 0, 3));
    EXPECT_EQ(std::string(buffer, 3), "abc");
    EXPECT_TRUE(ReadFromFile(path, buffer, 0, 2));
    // The read is all or nothing: asking for 4 bytes of a 3-byte file fails, while asking for 2
    // succeeds.
    EXPECT_FALSE(ReadFromFile(path, buffer, 0, 4));
    EXPECT_FALSE(ReadFromFile(folder / "absent", buffer, 0, 1));
    // From an offset: the bytes there, and only when the file holds them all.
    EXPECT_TRUE(ReadFromFile(path, buffer, 1, 2));
    EXPECT_EQ(std::string(buffer, 2), "bc");
    // Offset 2 plus 2 bytes needs a length of 4, but the file has 3. Offset 5 lies wholly past the
    // end, and a negative offset is refused too.
    EXPECT_FALSE(ReadFromFile(path, buffer, 2, 2));
    EXPECT_FALSE(ReadFromFile(path, buffer, 5, 1));
    EXPECT_FALSE(ReadFromFile(path, buffer, -1, 1));

    // The old content shows that a failed read clears the string, so a caller never goes on with
    // text from an earlier read.
    std::string text = "stale";
    EXPECT_FALSE(ReadStringFromFile(&text, folder / "absent"));
    EXPECT_EQ(text, "");
    text = "stale";
    EXPECT_FALSE(ReadStringFromFile(&text, folder.Path()));
    EXPECT_EQ(text, "");
    // An empty file reads successfully as an empty string; only the return value tells this apart
    // from the failures above.
    EXPECT_TRUE(WriteFileBytes("", 0, path));
    EXPECT_TRUE(ReadStringFromFile(&text, path));
    EXPECT_EQ(text, "");

    EXPECT_FALSE(WriteText(folder / "no/such/folder/f", "x"));
    EXPECT_FALSE(WriteText(folder.Path(), "x"));
}

// A replacement that does not fit (here the file size limit, as a full disk) keeps the old file
// whole and leaves nothing beside it; one that fits is there whole.
TEST(Files, AFailedReplacementKeepsTheOldFile)
{
    ScratchFolder folder;
    const std::string path = folder / "index";
    ASSERT_TRUE(WriteText(path, "old index"));
    ASSERT_TRUE(ReplaceFileWithBytes("new", 3, path));
    std::string text;
    ASSERT_TRUE(ReadStringFromFile(&text, path));
    EXPECT_EQ(text, "new");

    // By default SIGXFSZ ends the process when a write passes the size limit. With the signal
    // ignored, the write fails with an error the code can handle.
    void (*const previousHandler)(int) = signal(SIGXFSZ, SIG_IGN);
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Only the soft limit is lowered. The hard limit keeps its value, because an unprivileged
    // process could not raise it again afterwards.
    const rlimit small = {1024, saved.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string big(4096, 'x');
    std::string error;
    const bool replaced = ReplaceFileWithBytes(big.data(), big.size(), path, &error);
    // The limit and the handler are restored before any check runs: they apply to the whole
    // process, and a failing ASSERT would leave the test with them still in place.
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(replaced);
    // The error names the step that failed, followed by the system's text for it. The later
    // failure in a missing folder begins with "create: " because it never gets as far as writing.
    EXPECT_EQ(error, "write: File too large");
    ASSERT_TRUE(ReadStringFromFile(&text, path));
    EXPECT_EQ(text, "new");
    std::set<std::string> left;
    ASSERT_TRUE(GetFolderContentsAtPath(folder.Path(), left));
    // The listing holds full paths, so the one expected entry is the path itself.
    EXPECT_EQ(left, std::set<std::string>{path});

    EXPECT_FALSE(ReplaceFileWithBytes("x", 1, folder / "no/such/folder/f", &error));
    EXPECT_EQ(error.rfind("create: ", 0), 0u) << error;
}

// A process killed at any moment of its replacements leaves the file whole (one of the versions
// it wrote) and at most its unfinished temporary file, which the next replacement removes.
TEST(Files, AReplacementKilledMidWriteKeepsTheFileWholeAndTheNextOneRemovesWhatItLeft)
{
    ScratchFolder folder;
    const std::string path = folder / "shot.png";
    // 4 << 20 is 4 MiB, large enough that a kill can land while the temporary file is still being
    // written.
    const size_t size = size_t(4) << 20;
    ASSERT_TRUE(ReplaceFileWithBytes(std::string(size, 'a').data(), size, path));
    size_t mostLeft = 0;
    for (int kill = 0; kill < 12; ++kill)
    {
        // Names present before the child starts, including what an earlier kill left, must not be
        // taken for the new child's temporary file.
        const std::set<std::string> before = AllNamesIn(folder.Path());
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            std::string bytes(size, 'a');
            // The loop has no exit: the child replaces the file until it is killed and so never
            // returns into the test framework. The letter runs from 'b' to 'u' and wraps, since
            // 'u' - 'a' is 20 and 20 % 20 is 0. Each version is one repeated letter, which is what
            // makes a mixed file detectable.
            for (char version = 'b';; version = char('b' + (version - 'a') % 20))
            {
                bytes.assign(size, version);
                ReplaceFileWithBytes(bytes.data(), size, path);
            }
        }
        // Killed once its temporary file is there (a write of 4 MB takes milliseconds), at a
        // varying moment of that write; a loaded machine may take long to start the child.
        const auto writing = [&folder, &before] {
            // The target file already exists before the first child starts, so a new name can only
            // be a temporary file.
            for (const std::string& name : AllNamesIn(folder.Path()))
                if (before.count(name) == 0)
                    return true;
            return false;
        };
        // The wait is bounded at 50000 sleeps of 100 microseconds, at least 5 seconds in all, so a
        // child that never starts writing cannot hang the test.
        for (int waited = 0; waited < 50000 && !writing(); ++waited)
            usleep(100);
        // The extra delay grows from 0 to 11 * 250 = 2750 microseconds, which spreads the kills
        // over different stages of a replacement.
        usleep(useconds_t(kill * 250));
        ::kill(child, SIGKILL);
        int status = 0;
        // Waiting reaps the child and makes sure it is gone before the file is examined, so
        // nothing is still changing the folder.
        waitpid(child, &status, 0);
        const std::string text = ReadAll(path);
        // The size must be right before text[0] is used as the letter that all the other bytes are
        // compared with.
        ASSERT_EQ(text.size(), size);
        EXPECT_EQ(text.find_first_not_of(text[0]), std::string::npos) << "a mixed file after kill " << kill;
        // One is subtracted for the target file itself, leaving the number of temporary files. The
        // largest count over the rounds shows whether any kill interrupted a write.
        mostLeft = std::max(mostLeft, AllNamesIn(folder.Path()).size() - 1);
    }
    EXPECT_GT(mostLeft, 0u) << "no kill fell inside a write: the check below proves nothing";
    // Temporary files of the earlier scheme beside it: a process that is gone, one that lives on.
    ASSERT_TRUE(WriteText(path + ".tmp999999999", "gone"));
    // The suffix is this test's own process id, so its owner is certainly alive and the file must
    // survive the cleanup.
    const std::string living = "shot.png.tmp" + std::to_string(getpid());
    ASSERT_TRUE(WriteText(folder / living, "mine"));
    // One another replacement is writing (it holds the lock), and a file of the user's.
    ASSERT_TRUE(WriteText(path + ".saving.Wr1t3s", "half"));
    const int writing = open((path + ".saving.Wr1t3s").c_str(), O_RDONLY | O_CLOEXEC);
    // The lock stays held through the replacement below and ends when the descriptor is closed. It
    // is what separates this file from an abandoned one with the same kind of name.
    ASSERT_EQ(flock(writing, LOCK_EX), 0);
    ASSERT_TRUE(WriteText(path + ".backup", "kept"));
    ASSERT_TRUE(ReplaceFileWithBytes("new", 3, path));
    close(writing);
    // What the kills left and the file of the dead process are gone. The living process's file,
    // the locked one and the backup remain, so the cleanup goes by owner and name pattern and not
    // merely by the shared prefix.
    EXPECT_EQ(AllNamesIn(folder.Path()), (std::set<std::string>{"shot.png", living, "shot.png.saving.Wr1t3s", "shot.png.backup"}));
}

// Two processes replacing one file over and over: each replacement succeeds although each one
// clears the other's leftovers, and the file is always one of theirs whole.
TEST(Files, TwoProcessesReplacingOneFileNeverFail)
{
    ScratchFolder folder;
    const std::string path = folder / "__info";
    pid_t children[2];
    for (int i = 0; i < 2; ++i)
    {
        children[i] = fork();
        ASSERT_GE(children[i], 0);
        if (children[i] == 0)
        {
            // One process writes only 'a' and the other only 'b', so a file containing both
            // letters would prove that two replacements had mixed.
            const std::string bytes(65536, char('a' + i));
            int failures = 0;
            for (int round = 0; round < 400; ++round)
            {
                std::string error;
                if (!ReplaceFileWithBytes(bytes.data(), bytes.size(), path, &error))
                {
                    fprintf(stderr, "replacement %d of process %d: %s\n", round, i, error.c_str());
                    ++failures;
                }
            }
            // _exit ends the child at once, without destructors or exit handlers, so it does not
            // clean up objects the parent still uses. The exit code carries the result, because a
            // check failing in the child would not reach the parent's test report.
            _exit(failures == 0 ? 0 : 1);
        }
    }
    for (const pid_t child : children)
    {
        // The starting value -1 does not count as a normal exit, so a failed waitpid makes the
        // check fail instead of passing by accident.
        int status = -1;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string text = ReadAll(path);
    EXPECT_EQ(text.size(), 65536u);
    EXPECT_EQ(text.find_first_not_of(text[0]), std::string::npos);
    EXPECT_EQ(AllNamesIn(folder.Path()), std::set<std::string>{"__info"});
}

TEST(Files, WholeFileReadHoldsWhatIsReadWhateverLengthIsReported)
{
    ScratchFolder folder;
    // Several read chunks and a part of one, each byte telling its place.
    std::string large(100 * 1024 + 17, '\0');
    // The letter depends on the offset and on the 4096-byte block, so a lost, repeated or swapped
    // block changes the text. Byte 0 is 'a'; byte 4096 is 'a' + 2 + 1 = 'd'. The largest sum is 22
    // + 2, which keeps the values within the lower-case letters.
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = char('a' + i % 23 + i / 4096 % 3);
    const std::string largePath = folder / "large.bin";
    ASSERT_TRUE(WriteFileBytes(large.data(), large.size(), largePath));
    EXPECT_EQ(ReadAll(largePath), large);

    // A kernel file reports no length and still has text.
    const std::string status = ReadAll("/proc/self/status");
    // The length is 0 although the read returned text, so a whole-file read has to go on until the
    // end of the data and cannot rely on the reported length.
    EXPECT_EQ(GetFileLength("/proc/self/status"), 0);
    EXPECT_NE(status.find("Name:"), std::string::npos) << status;
}

// What a user's machine can leave in a file's place: none of it is opened in any mode, and a named
// pipe without a writer or a reader does not hold the open.
TEST(Files, OnlyRegularFilesOpen)
{
    ScratchFolder folder;
    const std::string pipe = folder / "pipe";
    const std::string loop = folder / "loop";
    const std::string sub = folder / "sub";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    // The link points to itself, so following it can never reach a file and the system gives up
    // with an error.
    ASSERT_EQ(symlink(loop.c_str(), loop.c_str()), 0);
    ASSERT_TRUE(CreateDirectory(sub));
    for (const std::string& path : {pipe, loop, sub, std::string("/dev/null")})
    {
        SCOPED_TRACE(path);
        for (int mode : {kReadPermission, kWritePermission, kReadWritePermission, kAppendPermission})
        {
            FILE* stream = OpenFileWithMode(path, mode);
            EXPECT_EQ(stream, nullptr) << mode;
            // Only reached when the check above has failed; closing the stream keeps later rounds
            // from running with a leaked one.
            if (stream != nullptr)
                fclose(stream);
        }
        std::string text = "stale";
        EXPECT_FALSE(ReadStringFromFile(&text, path));
        EXPECT_EQ(text, "");
        EXPECT_EQ(GetFileLength(path), 0);
        if (path != "/dev/null")
        {
            EXPECT_FALSE(WriteText(path, "x"));
        }
    }
    // A file claiming more than a whole-file read takes is refused unread.
    const std::string sparse = folder / "sparse";
    ASSERT_TRUE(WriteText(sparse, "x"));
    // Extending the file this way sets its length to 2 GiB without writing that much data, so the
    // refusal can be tested without filling the disk.
    ASSERT_EQ(truncate(sparse.c_str(), off_t(2) << 30), 0);
    std::string text;
    EXPECT_FALSE(ReadStringFromFile(&text, sparse));
    EXPECT_EQ(text, "");
    // Making, appending to and reading regular files is as before.
    const std::string made = folder / "made";
    EXPECT_TRUE(WriteText(made, "ab"));
    FILE* append = OpenFileWithMode(made, kAppendPermission);
    ASSERT_NE(append, nullptr);
    fputs("c", append);
    fclose(append);
    EXPECT_EQ(ReadAll(made), "abc");
}

TEST(Files, RelativePathsUseTheBaseFolder)
{
    ScratchFolder folder;
    // The base folder is shared by later calls, not tied to an object here. It is cleared only
    // after the relative delete below, which still needs it; leaving it set would redirect
    // relative paths in tests that follow.
    SetBaseFolder(folder.Path());
    EXPECT_TRUE(CreateDirectory("sub"));
    EXPECT_TRUE(WriteText("sub/c", "1"));
    EXPECT_TRUE(IsFileCreated(folder / "sub/c"));
    std::set<std::string> paths;
    EXPECT_TRUE(GetFolderContentsAtPath("sub", paths));
    // Results start with the folder as it was passed in, so a relative request gives relative
    // paths that can be handed straight back to the other functions.
    EXPECT_EQ(paths, (std::set<std::string>{"sub/c"}));
    File file;
    EXPECT_TRUE(file.Open("sub/c", kReadPermission));
    file.Close();
    EXPECT_TRUE(DeleteFileOrDirectory("sub"));
    ClearBaseFolder();
    EXPECT_FALSE(IsDirectoryCreated(folder / "sub"));
}

TEST(Files, CreatingFolders)
{
    ScratchFolder folder;
    ASSERT_TRUE(WriteText(folder / "file", "x"));
    EXPECT_FALSE(CreateDirectory(folder / "file"));
    EXPECT_TRUE(CreateDirectory(folder / "new"));
    EXPECT_TRUE(IsDirectoryCreated(folder / "new"));
    // An existing folder counts as success, but a file of that name does not. Missing parents also
    // make this call fail; only the recursive one creates them.
    EXPECT_TRUE(CreateDirectory(folder / "new"));
    EXPECT_FALSE(CreateDirectory(folder / "missing/child"));

    EXPECT_TRUE(CreateDirectoryRecursive(folder / "a/b/c"));
    EXPECT_TRUE(IsDirectoryCreated(folder / "a/b/c"));
    EXPECT_TRUE(CreateDirectoryRecursive(folder / "a/b/c"));
    EXPECT_TRUE(CreateDirectoryRecursive(folder / "a/b/d/"));
    EXPECT_FALSE(CreateDirectoryRecursive(folder / "file"));
    // A file in the middle of the path stops the recursive creation, and the file is not replaced
    // by a folder.
    EXPECT_FALSE(CreateDirectoryRecursive(folder / "file/x/y"));
    EXPECT_FALSE(IsDirectoryCreated(folder / "file/x"));
}

TEST(Files, FolderListingSkipsIgnoredNames)
{
    ScratchFolder folder;
    // Skipped are names starting with a dot, the whole name CVS in either case, and the endings ~
    // and .tmp in either case. Near misses stay: "cvsx" is not the whole name, "tmp" has no dot,
    // and "d.tmpl" goes on after the ending.
    for (const char* name : {".hidden", "CVS", "cvs", "a~", "b.TMP", "x.tmp", "c", "cvsx", "tmp", "d.tmpl", ".tmp"})
        ASSERT_TRUE(WriteText(folder / name, "")) << name;
    ASSERT_TRUE(CreateDirectory(folder / "sub"));
    // The entry already in the set shows that a listing adds to the set and does not clear it
    // first. The slash at the end of the folder path must not be doubled in the results.
    std::set<std::string> paths = {"kept"};
    EXPECT_TRUE(GetFolderContentsAtPath(folder.Path() + "/", paths));
    const std::string base = folder.Path() + "/";
    EXPECT_EQ(paths, (std::set<std::string>{"kept", base + "c", base + "cvsx", base + "d.tmpl", base + "sub", base + "tmp"}));
    EXPECT_FALSE(GetFolderContentsAtPath(folder / "absent", paths));
}

TEST(Files, DeletingRemovesTreesButNotLinkTargets)
{
    ScratchFolder folder;
    ASSERT_TRUE(CreateDirectoryRecursive(folder / "tree/inner/deep"));
    // The delete must see names that the folder listing ignores: a hidden file left behind would
    // keep its folder from being removed.
    ASSERT_TRUE(WriteText(folder / "tree/.hidden", "1"));
    ASSERT_TRUE(WriteText(folder / "tree/inner/deep/f", "2"));
    ASSERT_TRUE(CreateDirectory(folder / "outside"));
    ASSERT_TRUE(WriteText(folder / "outside/keep", "3"));
    // The link leads out of the tree. Deleting has to remove the link itself, since following it
    // would destroy the kept file outside.
    ASSERT_EQ(symlink((folder / "outside").c_str(), (folder / "tree/link").c_str()), 0);

    EXPECT_TRUE(DeleteFileOrDirectory(folder / "tree"));
    EXPECT_FALSE(IsDirectoryCreated(folder / "tree"));
    EXPECT_TRUE(IsFileCreated(folder / "outside/keep"));
    EXPECT_TRUE(DeleteFileOrDirectory(folder / "outside/keep"));
    EXPECT_FALSE(IsFileCreated(folder / "outside/keep"));
    EXPECT_FALSE(DeleteFileOrDirectory(folder / "absent"));
}

TEST(Files, InUseMeansLockedOrUnreadable)
{
    ScratchFolder folder;
    ASSERT_TRUE(CreateDirectoryRecursive(folder / "dl/inner"));
    ASSERT_TRUE(WriteText(folder / "dl/__lock", ""));
    ASSERT_TRUE(WriteText(folder / "dl/inner/part", "x"));
    // A link back to the enclosing folder must not send the search round for ever.
    ASSERT_EQ(symlink((folder / "dl").c_str(), (folder / "dl/inner/loop").c_str()), 0);
    // The mere presence of a file named __lock does not mean in use; no one holds a lock on it. A
    // missing path also counts as not in use.
    EXPECT_FALSE(IsFileOrDirectoryInUse(folder / "dl"));
    EXPECT_FALSE(IsFileOrDirectoryInUse(folder / "absent"));

    const int holder = open((folder / "dl/inner/part").c_str(), O_RDONLY);
    ASSERT_GE(holder, 0);
    // An flock lock belongs to the open file description, so a separate open of the same file
    // conflicts with it even within one process. That lets the test play both sides without a
    // child.
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    EXPECT_TRUE(IsFileOrDirectoryInUse(folder / "dl/inner/part"));
    // The locked file lies two levels down, so the answer for the outer folder depends on the
    // search going into subfolders.
    EXPECT_TRUE(IsFileOrDirectoryInUse(folder / "dl"));
    flock(holder, LOCK_UN);
    close(holder);
    EXPECT_FALSE(IsFileOrDirectoryInUse(folder / "dl"));

    // Permission bits do not stop root from opening the file, so the unreadable case can only be
    // tested as another user.
    if (geteuid() != 0)
    {
        ConsoleCapture capture;
        ASSERT_EQ(chmod((folder / "dl/__lock").c_str(), 0), 0);
        EXPECT_TRUE(IsFileOrDirectoryInUse(folder / "dl"));
        EXPECT_EQ(capture.EntryCount(), 1);
        // Readable permissions are put back so that the file is an ordinary one again when the
        // test ends.
        chmod((folder / "dl/__lock").c_str(), 0644);
    }
}
