// The download cache: SHA-1 folder names, the "__info" files, the scan with its expiry, eviction,
// cleaning during a scan, abandoned downloads, and archives written into the cache by web streams
// (committed, replaced, refused names, bad lengths).

#include "Runtime/Misc/CachingManager.h"
#include "Runtime/Misc/FileStreamDiskCache.h"
#include "Runtime/Misc/SHA1.h"
#include "Platform/Folders/NoBackupFlag.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tests/AssetBundles/WebStreamTestSupport.h"
#include "Tests/Common/ConsoleCapture.h"
#include "Tests/Serialize/LogRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <ctime>
#include <sys/file.h>

namespace
{
using databuilder::ArchiveFile;
using databuilder::ArchiveLayout;

SInt32 Now()
{
    return SInt32(time(nullptr));
}

void WriteText(const std::string& path, const std::string& text)
{
    ASSERT_TRUE(CreateDirectoryRecursive(DeleteLastPathNameComponent(path)));
    ASSERT_TRUE(WriteBytesToFile(text.data(), text.size(), path));
}

std::string ReadText(const std::string& path)
{
    std::string text;
    ReadStringFromFile(&text, path);
    return text;
}
} // namespace

TEST(SHA1, KnownDigests)
{
    const struct
    {
        std::string text;
        const char* digest;
    } cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {std::string(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
        // Around the padding's edges: from 56 bytes on the length needs a block of its own.
        {std::string(55, 'x'), "cef734ba81a024479e09eb5a75b6ddae62e6abf1"},
        {std::string(56, 'x'), "901305367c259952f4e7af8323f480d59f81335b"},
        {std::string(64, 'x'), "bb2fa3ee7afb9f54c6dfb5d021f14b1ffe40c163"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(GetSHA1HexDigest(test.text), test.digest) << test.text.size();
}

TEST(CachedFolderName, TheFileNameAndVersionNameTheFolder)
{
    const std::string plain = GetCachedFolderName("http://one.example/path/bundle.ilvarweb", 0);
    EXPECT_EQ(plain, GetSHA1HexDigest("bundle.ilvarweb"));
    EXPECT_EQ(GetCachedFolderName("https://two.example/other/bundle.ilvarweb?session=4", 0), plain);
    const std::string versioned = GetCachedFolderName("https://two.example/other/bundle.ilvarweb?session=4", 3);
    EXPECT_EQ(versioned, GetSHA1HexDigest("bundle.ilvarweb@3"));
    EXPECT_NE(versioned, plain);
}

TEST(CachedFolderInfo, ReadingsOfArchiveInfoTexts)
{
    struct Case
    {
        const char* text;
        bool withNames;
        bool valid;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"-1\n100\n2\nCAB-a\nCAB-b\n", true, true, {"CAB-a", "CAB-b"}},
        {"-1\n100\n3\nCAB-a\nCAB-b\n", true, false, {}},
        {"-1\n100\n2\nCAB-a\nCAB-b\nCAB-c\n", true, true, {"CAB-a", "CAB-b"}},
        {"1\n100\n1\nCAB-a\n", true, false, {}},
        {"-1\n100\n0\n", true, false, {}},
        {"-1\n100\n0\nextra\n", true, true, {}},
        {"-1\n100\n-5\nCAB-a\n", true, false, {}},
        {"-1\n100\n99999999999\nCAB-a\n", true, false, {}},
        {"-1\n100\n1\n../escape\n", true, false, {}},
        {"-1\n100\n1\n__lock\n", true, false, {}},
        {"-1\n100\n", false, false, {}},
        {"-1\n100\n1\n", false, true, {}},
        {"-1\n", false, false, {}},
        {"", false, false, {}},
    };
    for (const Case& test : cases)
    {
        SInt32 time = -7;
        std::vector<std::string> names = {"untouched"};
        const bool valid = ParseCachedFolderInfo(test.text, &time, test.withNames ? &names : nullptr);
        EXPECT_EQ(valid, test.valid) << test.text;
        if (valid)
        {
            EXPECT_EQ(time, 100) << test.text;
            if (test.withNames)
            {
                EXPECT_EQ(names, test.names) << test.text;
            }
        }
    }
}

TEST(CachedFolderInfo, NamesACachedFolderRefuses)
{
    const struct
    {
        const char* name;
        bool valid;
    } cases[] = {
        {"CAB-a", true},        {"level/CAB-a", true}, {"", false},         {"/etc/passwd", false}, {"..", false},
        {"a/../../b", false},   {"./a", false},        {"a//b", false},     {"__info", false},      {"__lock", false},
        {"a/__info", false},    {"line\nbreak", false}, {"__information", true},
    };
    for (const auto& test : cases)
        EXPECT_EQ(IsValidCachedFileName(test.name), test.valid) << test.name;
}

class DownloadCache : public HostRootFixture
{
protected:
    // An archive folder in the shared cache with its "__info" (a time of 0 writes none) and files.
    std::string MakeArchiveFolder(const std::string& name, SInt32 lastUsed, const std::vector<std::pair<std::string, size_t>>& files)
    {
        const std::string folder = SharedFolder() + "/" + name;
        EXPECT_TRUE(CreateDirectoryRecursive(folder));
        std::vector<std::string> names;
        for (const auto& file : files)
        {
            const std::string bytes(file.second, 'c');
            EXPECT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), folder + "/" + file.first));
            names.push_back(file.first);
        }
        if (lastUsed != 0)
        {
            EXPECT_GT(WriteCachedFolderInfo(folder, names, lastUsed), 0);
        }
        return folder;
    }

    Cache& Active()
    {
        Cache& cache = GetCachingManager().GetActiveCache();
        EXPECT_TRUE(WaitFor([&] { return cache.IsReady(); }));
        return cache;
    }
};

TEST_F(DownloadCache, TheScanIndexesArchiveFoldersAndDeletesExpiredOnes)
{
    const std::string recent = MakeArchiveFolder("recent", Now() - 10, {{"CAB-a", 1000}});
    const std::string expired = MakeArchiveFolder("expired", Now() - Cache::kMaximumExpirationDelay - 100, {{"CAB-b", 500}});
    const std::string unknown = MakeArchiveFolder("unknown", 0, {{"CAB-c", 300}});
    Cache& cache = Active();

    EXPECT_FALSE(IsDirectoryCreated(expired));
    const std::vector<CacheEntry> entries = cache.GetEntries();
    ASSERT_EQ(entries.size(), 2u);
    // A folder without a readable "__info" goes first when room is needed.
    EXPECT_EQ(entries[0].path, unknown);
    EXPECT_EQ(entries[0].lastUsed, 0);
    EXPECT_EQ(entries[0].size, 300u);
    EXPECT_EQ(entries[1].path, recent);
    EXPECT_EQ(entries[1].size, 1000u + UInt32(GetFileLength(recent + "/__info")));
    EXPECT_EQ(cache.GetBytesUsed(), SInt64(entries[0].size + entries[1].size));
    SInt64 expiration = 0;
    SInt64 oldest = -1;
    EXPECT_TRUE(ParseCacheInfo(ReadText(SharedFolder() + "/__info"), &expiration, &oldest));
    EXPECT_EQ(oldest, 0);
    EXPECT_GE(expiration, SInt64(Now()) + Cache::kMaximumExpirationDelay - 5);
}

// A download may commit a folder while the scan runs; the scan lists it as well and must not count
// it a second time, while folders the index does not hold are still indexed.
TEST_F(DownloadCache, TheScanAndACommitIndexAFolderOnceInEitherOrder)
{
    const std::string committed = MakeArchiveFolder("committed", Now() - 10, {{"CAB-a", 1000}});
    const std::string listed = MakeArchiveFolder("listed", Now() - 20, {{"CAB-b", 500}});
    Cache& cache = Active();
    const size_t before = cache.GetEntries().size();
    const SInt64 bytesBefore = cache.GetBytesUsed();
    cache.RemoveEntry(committed);
    cache.RemoveEntry(listed);
    cache.AddEntry(committed, 1000);
    cache.IndexFolder(committed, 1000, true);
    cache.IndexFolder(listed, 500, true);
    std::vector<CacheEntry> entries = cache.GetEntries();
    EXPECT_EQ(entries.size(), before);
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(), [&](const CacheEntry& e) { return e.path == committed; }), 1);
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(), [&](const CacheEntry& e) { return e.path == listed; }), 1);
    EXPECT_EQ(cache.GetBytesUsed(), bytesBefore - SInt64(1000 + GetFileLength(committed + "/__info")) -
                                        SInt64(500 + GetFileLength(listed + "/__info")) + 1500);

    // The other way round: the scan lists a folder moved into place before its commit's entry is
    // made, and the commit's entry replaces the scan's.
    cache.RemoveEntry(committed);
    cache.IndexFolder(committed, 900, true);
    cache.AddEntry(committed, 1000);
    entries = cache.GetEntries();
    EXPECT_EQ(entries.size(), before);
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(), [&](const CacheEntry& e) { return e.path == committed && e.size == 1000; }), 1);
    EXPECT_EQ(cache.GetBytesUsed(), bytesBefore - SInt64(1000 + GetFileLength(committed + "/__info")) -
                                        SInt64(500 + GetFileLength(listed + "/__info")) + 1500);
}

TEST_F(DownloadCache, ExpirationDelayIsClampedToOneHundredFiftyDays)
{
    Cache& cache = Active();
    LogRecorder log;
    cache.SetExpirationDelay(Cache::kMaximumExpirationDelay + 1);
    EXPECT_EQ(log.Count("Cache expiration may not be higher then 12960000"), 1);
    EXPECT_EQ(cache.GetExpirationDelay(), Cache::kMaximumExpirationDelay);
    cache.SetExpirationDelay(-30);
    EXPECT_EQ(cache.GetExpirationDelay(), -30);
    EXPECT_EQ(log.Messages().size(), 1u);
}

TEST_F(DownloadCache, FreeSpaceDropsFoldersDeletedBehindItsBackAndEvictsTheOldestNotInUse)
{
    const std::string oldest = MakeArchiveFolder("oldest", Now() - 300, {{"CAB-a", 1000}});
    const std::string locked = MakeArchiveFolder("locked", Now() - 200, {{"CAB-b", 1000}});
    const std::string newest = MakeArchiveFolder("newest", Now() - 100, {{"CAB-c", 1000}});
    Cache& cache = Active();
    const SInt64 used = cache.GetBytesUsed();
    cache.SetMaximumBytes(used);

    // Gone behind the cache's back: room is made without deleting anything else.
    ASSERT_TRUE(DeleteFileOrDirectory(oldest));
    EXPECT_TRUE(cache.FreeSpace(1000));
    EXPECT_EQ(cache.GetEntries().size(), 2u);
    EXPECT_TRUE(IsDirectoryCreated(locked));
    EXPECT_TRUE(IsDirectoryCreated(newest));

    // A folder in use is skipped; the next oldest goes.
    File lock;
    ASSERT_TRUE(lock.Open(locked + "/CAB-b", kReadPermission));
    ASSERT_EQ(flock(fileno(lock.GetHandle()), LOCK_EX), 0);
    EXPECT_TRUE(cache.FreeSpace(cache.GetBytesFree() + 1000));
    EXPECT_TRUE(IsDirectoryCreated(locked));
    EXPECT_FALSE(IsDirectoryCreated(newest));
    EXPECT_FALSE(cache.FreeSpace(cache.GetBytesFree() + 1));
    EXPECT_TRUE(IsDirectoryCreated(locked));
    lock.Close();
}

TEST_F(DownloadCache, CleanDuringTheFirstScanStopsItAndDeletesTheCache)
{
    for (int i = 0; i < 300; ++i)
        MakeArchiveFolder("archive" + std::to_string(i), Now() - i, {{"CAB-a", 10}});
    Cache& cache = GetCachingManager().GetActiveCache();
    EXPECT_TRUE(GetCachingManager().CleanCache());
    EXPECT_TRUE(cache.IsReady());
    EXPECT_TRUE(cache.GetEntries().empty());
    EXPECT_EQ(cache.GetBytesUsed(), 0);
    EXPECT_FALSE(IsDirectoryCreated(SharedFolder()));
}

TEST_F(DownloadCache, AbandonedDownloadsAreClearedAndRunningOnesKept)
{
    const std::string abandoned = CacheRoot() + "/Temp/abandoned";
    const std::string running = CacheRoot() + "/Temp/running";
    WriteText(abandoned + "/__lock", "");
    WriteText(abandoned + "/CAB-a", "bytes");
    WriteText(running + "/__lock", "");
    File lock;
    ASSERT_TRUE(lock.Open(running + "/__lock", kReadPermission));
    ASSERT_EQ(flock(fileno(lock.GetHandle()), LOCK_EX), 0);
    GetCachingManager();
    EXPECT_FALSE(IsDirectoryCreated(abandoned));
    EXPECT_TRUE(IsDirectoryCreated(running));
    lock.Close();
}

TEST_F(DownloadCache, CachedWebStreamsCommitTheirFilesIntoTheCache)
{
    const std::vector<ArchiveFile> files = {{"CAB-props", TextLikeBytes(400000, 21)}, {"CAB-extra", RandomBytes(5000, 22)}};
    // Credentials before the host never reach the console.
    const std::string url = "http://player:secret@127.0.0.1/bundles/props.ilvarweb";
    for (ArchiveLayout::Format format : {ArchiveLayout::kCompressed, ArchiveLayout::kStored})
    {
        ConsoleCapture console;
        StreamHandle stream(url.c_str(), 7, 0);
        stream.FeedAll(BuildArchive(Layout(format), files));
        stream->WaitUntilProcessed();
        ASSERT_FALSE(stream->HasError()) << stream->GetError();
        EXPECT_TRUE(stream->IsDone());
        EXPECT_EQ(stream->GetFileStream()->GetKind(), format == ArchiveLayout::kCompressed ? FileStream::kCompressedDiskCache : FileStream::kUncompressedDiskCache);

        const std::string folder = SharedFolder() + "/" + GetCachedFolderName(url, 7);
        EXPECT_EQ(console.Text(), "http://127.0.0.1/bundles/props.ilvarweb cached to " + folder + "\n");
        EXPECT_TRUE(GetCachingManager().IsVersionCached(url, 7));
        EXPECT_FALSE(GetCachingManager().IsVersionCached(url, 6));
        for (const ArchiveFile& file : files)
        {
            const std::string written = ReadText(folder + "/" + file.name);
            EXPECT_TRUE(std::vector<UInt8>(written.begin(), written.end()) == file.bytes) << file.name;
        }
        std::vector<std::string> names;
        SInt32 lastUsed = 0;
        ASSERT_TRUE(ReadCachedFolderInfo(folder, &lastUsed, &names));
        EXPECT_EQ(names, (std::vector<std::string>{"CAB-props", "CAB-extra"}));
        EXPECT_GE(lastUsed, Now() - 60);
        EXPECT_FALSE(IsFileCreated(folder + "/__lock"));
        std::set<std::string> downloads;
        GetFolderContentsAtPath(CacheRoot() + "/Temp", downloads);
        EXPECT_TRUE(downloads.empty());
        // The second commit replaced the first: one entry of the files' and "__info"'s bytes.
        const std::vector<CacheEntry> entries = Active().GetEntries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].path, folder);
        EXPECT_EQ(entries[0].size, UInt32(400000 + 5000 + GetFileLength(folder + "/__info")));
    }

    const std::string folder = SharedFolder() + "/" + GetCachedFolderName(url, 7);
    const std::string probe = m_Root + "/probe";
    WriteText(probe, "x");
    if (SetNoBackupFlag(probe))
    {
        EXPECT_TRUE(HasNoBackupFlag(folder + "/CAB-props"));
        GetCachingManager().ResetNoBackupFlag(url, 7);
        EXPECT_FALSE(HasNoBackupFlag(folder + "/CAB-props"));
        GetCachingManager().SetNoBackupFlag(url, 7);
        EXPECT_TRUE(HasNoBackupFlag(folder + "/CAB-extra"));
    }
    ASSERT_TRUE(WriteCachedFolderInfo(folder, {"CAB-props", "CAB-extra"}, 5) > 0);
    EXPECT_TRUE(GetCachingManager().MarkAsUsed(url, 7));
    SInt32 lastUsed = 0;
    ASSERT_TRUE(ReadCachedFolderInfo(folder, &lastUsed, nullptr));
    EXPECT_GE(lastUsed, Now() - 60);
    EXPECT_FALSE(GetCachingManager().MarkAsUsed(url, 8));
}

TEST_F(DownloadCache, ArchivesWithNamesTheCacheRefusesLoadUncached)
{
    const std::vector<std::vector<ArchiveFile>> archives = {
        {{"CAB-a", RandomBytes(100, 31)}, {"../escape", RandomBytes(100, 32)}},
        {{"CAB-a", RandomBytes(100, 33)}, {"", RandomBytes(100, 34)}},
        {{"CAB-a", RandomBytes(100, 35)}, {m_Root + "/absolute", RandomBytes(100, 36)}},
        {{"CAB-a", RandomBytes(100, 37)}, {"__info", RandomBytes(100, 38)}},
        {{"CAB-a", RandomBytes(100, 39)}, {"CAB-a", RandomBytes(100, 40)}},
    };
    for (ArchiveLayout::Format format : {ArchiveLayout::kCompressed, ArchiveLayout::kStored})
    {
        for (const std::vector<ArchiveFile>& files : archives)
        {
            StreamHandle stream("http://127.0.0.1/refused.ilvarweb", 0, 0);
            stream.FeedAll(BuildArchive(Layout(format), files));
            stream->WaitUntilProcessed();
            EXPECT_FALSE(stream->HasError()) << files[1].name << ": " << stream->GetError();
            EXPECT_EQ(stream->GetCacheURL(), "") << files[1].name;
            ASSERT_NE(stream->GetFileStream(), nullptr);
            EXPECT_TRUE(stream->GetFileStream()->IsInMemory()) << files[1].name;
        }
    }
    EXPECT_FALSE(GetCachingManager().IsVersionCached("http://127.0.0.1/refused.ilvarweb", 0));
    EXPECT_FALSE(IsFileCreated(CacheRoot() + "/Temp/escape"));
    EXPECT_FALSE(IsFileCreated(m_Root + "/absolute"));
}

TEST_F(DownloadCache, ACachedArchiveOfTheWrongLengthIsNotCommitted)
{
    std::vector<UInt8> archive = BuildArchive(Layout(ArchiveLayout::kStored), {{"CAB-a", RandomBytes(1000, 41)}});
    archive.resize(archive.size() - 10);
    StreamHandle stream("http://127.0.0.1/short.ilvarweb", 0, 0);
    stream.FeedAll(archive);
    stream->WaitUntilProcessed();
    EXPECT_EQ(stream->GetError(), "Bad file length.");
    EXPECT_FALSE(GetCachingManager().IsVersionCached("http://127.0.0.1/short.ilvarweb", 0));
    stream.Release();
    std::set<std::string> downloads;
    GetFolderContentsAtPath(CacheRoot() + "/Temp", downloads);
    EXPECT_TRUE(downloads.empty());
}

TEST_F(DownloadCache, EntriesOutOfOrderBlockTheWriterWithoutEnd)
{
    GetCachingManager();
    CachedFolderWriter writer("http://127.0.0.1/tangled.ilvarweb", 0);
    const std::vector<UInt8> bytes(100, 'b');
    // The second file lies before the first, which is still open when the piece ends.
    const std::vector<FileEntry> tangled = {{"CAB-late", 300, nullptr, 50}, {"CAB-early", 50, nullptr, 0}};
    std::string error;
    EXPECT_FALSE(writer.WritePiece(tangled, 0, bytes.data(), bytes.size(), error));
    EXPECT_EQ(error, "Couldn't write to cache file!");

    CachedFolderWriter fresh("http://127.0.0.1/ordered.ilvarweb", 0);
    const std::vector<FileEntry> ordered = {{"CAB-one", 50, nullptr, 0}, {"CAB-two", 100, nullptr, 50}};
    EXPECT_TRUE(fresh.WritePiece(ordered, 0, bytes.data(), bytes.size(), error)) << error;
}
