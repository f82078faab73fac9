#pragma once
// Helpers of the web stream, cache and bundle tests: waiting with a time-out, a stream handle that
// holds one reference, archives of random files, a host folder root of the test's own (the download
// cache lives under its Library folder), and reading a stream's files back out of its blocks.

#include "Platform/Folders/HostFolders.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Misc/CachingManager.h"
#include "Runtime/Misc/IlvarWebStream.h"
#include "Runtime/Serialize/FileStream.h"
#include "Runtime/Utilities/File.h"
#include "Tests/AssetBundles/ArchiveBytes.h"
#include "Tests/Common/WaitFor.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <random>
#include <set>
#include <thread>

// One reference on a new stream, released at the end of the scope.
class StreamHandle
{
public:
    explicit StreamHandle(const char* cacheURL = nullptr, int version = 0, UInt32 crc = 0) : m_Stream(new IlvarWebStream(cacheURL, version, crc))
    {
        m_Stream->Retain();
    }
    ~StreamHandle() { Release(); }
    StreamHandle(const StreamHandle&) = delete;
    StreamHandle& operator=(const StreamHandle&) = delete;

    IlvarWebStream* operator->() const { return m_Stream; }
    IlvarWebStream& operator*() const { return *m_Stream; }
    void Release()
    {
        if (m_Stream != nullptr)
            m_Stream->Release();
        m_Stream = nullptr;
    }
    void Feed(const std::vector<UInt8>& bytes, size_t from, size_t to, bool final)
    {
        m_Stream->FeedDownloadedData(bytes.data() + from, to - from, final);
    }
    void FeedAll(const std::vector<UInt8>& bytes) { Feed(bytes, 0, bytes.size(), true); }

private:
    IlvarWebStream* m_Stream;
};

// Bytes that LZMA codes to about a third of their size: runs of random letters.
inline std::vector<UInt8> TextLikeBytes(size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<UInt8> bytes(count);
    for (size_t i = 0; i < count;)
    {
        const size_t run = 1 + random() % 12;
        const UInt8 letter = UInt8('a' + random() % 8);
        for (size_t j = 0; j < run && i < count; ++j)
            bytes[i++] = letter;
    }
    return bytes;
}

inline std::vector<UInt8> RandomBytes(size_t count, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<UInt8> bytes(count);
    for (UInt8& byte : bytes)
        byte = UInt8(random());
    return bytes;
}

// A file's bytes as a memory stream holds them.
inline std::vector<UInt8> BytesOfEntry(const FileEntry& entry)
{
    std::vector<UInt8> bytes;
    for (size_t position = entry.begin; position < entry.end; ++position)
        bytes.push_back(entry.blocks[position / kWebArchiveBlockSize][position % kWebArchiveBlockSize]);
    return bytes;
}

// The objects alive when it is made; DestroyNew destroys every object made since.
class LiveObjects
{
public:
    LiveObjects() { Object::FindAllDerivedObjectIDs(ClassID(Object), &m_Existing, false); }
    void DestroyNew()
    {
        const std::set<SInt32> existing(m_Existing.begin(), m_Existing.end());
        std::vector<SInt32> live;
        Object::FindAllDerivedObjectIDs(ClassID(Object), &live, false);
        for (SInt32 instanceID : live)
        {
            if (existing.count(instanceID) == 0)
                DestroySingleObject(Object::IDToPointer(instanceID));
        }
    }

private:
    std::vector<SInt32> m_Existing;
};

// A host folder root under /tmp for the test: the download cache is <root>/Library/IlvarCache. The
// caching manager is made afresh for it and destroyed with it.
class HostRootFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/ilvar_cache_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_Root = folder;
        SetHostFolderRoot(m_Root);
    }
    void TearDown() override
    {
        CleanupCachingManager();
        SetHostFolderRoot(std::string());
        DeleteFileOrDirectory(m_Root);
    }

    std::string CacheRoot() const { return GetCacheRootPath(); }
    std::string SharedFolder() const { return CacheRoot() + "/Shared"; }

    std::string m_Root;
};
