/*
 * Serves a file to readers as fixed-size blocks held in memory, usable between a lock and its
 * unlock. A lock first looks in the map; on a miss it evicts an unlocked block if the cache is
 * full, reuses its buffer and fills it through a read-ahead window or straight from disk. Direct
 * reads bypass the blocks. Both ways end in the same positioned read, which puts zeros where it
 * gets no bytes, so callers receive no failure result.
 */
#include "Runtime/Serialize/FileCacherRead.h"

#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

FileCacherRead::FileCacherRead(const std::string& path, size_t blockSize, size_t maxBlocks)
    : m_Path(path), m_BlockSize(blockSize), m_MaxBlocks(maxBlocks)
{
    // Without waiting: a named pipe in the file's place is refused like any other non-file.
    m_File = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat info;
    if (m_File >= 0 && (::fstat(m_File, &info) != 0 || !S_ISREG(info.st_mode)))
    {
        ::close(m_File);
        m_File = -1;
    }
    if (m_File >= 0)
        m_FileSize = size_t(info.st_size);
    else
    {
        ErrorString(Format("Could not open file %s for read", path.c_str()));
        m_FileSize = 0;
    }
}

FileCacherRead::~FileCacherRead()
{
    if (m_File >= 0)
        ::close(m_File);
}

// The last block can be shorter: with 7168-byte blocks, a 10000-byte file gives 7168 for block 0,
// 2832 for block 1 and 0 from block 2 on.
size_t FileCacherRead::BytesInBlock(int block) const
{
    const size_t offset = size_t(block) * m_BlockSize;
    if (block < 0 || offset >= m_FileSize)
        return 0;
    return std::min(m_BlockSize, m_FileSize - offset);
}

void FileCacherRead::ReadAt(void* destination, size_t position, size_t size)
{
    UInt8* out = static_cast<UInt8*>(destination);
    size_t done = 0;
    while (done < size && m_File >= 0)
    {
        // pread may return fewer bytes than asked, so the loop goes on until the range is full,
        // the file ends or an error comes.
        const ssize_t count = ::pread(m_File, out + done, size - done, off_t(position + done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        done += size_t(count);
    }
    std::memset(out + done, 0, size - done);
}

void FileCacherRead::ReadBlock(int block, UInt8* destination, size_t size)
{
    const size_t position = size_t(block) * m_BlockSize;
    // Block 1 read after block 0 counts as sequential and loads blocks 1 to 16; a jump outside the
    // window is read alone and leaves the window as it was.
    const bool sequential = block == m_LastReadBlock + 1;
    m_LastReadBlock = block;
    if (position < m_WindowStart || position + size > m_WindowStart + m_WindowBytes)
    {
        if (!sequential)
        {
            ReadAt(destination, position, size);
            return;
        }
        if (m_Window == nullptr)
            m_Window.reset(new UInt8[kReadAheadBlocks * m_BlockSize]);
        m_WindowStart = position;
        m_WindowBytes = std::min(kReadAheadBlocks * m_BlockSize, m_FileSize - position);
        ReadAt(m_Window.get(), m_WindowStart, m_WindowBytes);
    }
    std::memcpy(destination, m_Window.get() + (position - m_WindowStart), size);
}

FileCacherRead::Blocks::iterator FileCacherRead::Find(int block)
{
    if (m_Last != m_Blocks.end() && m_Last->first == block)
        return m_Last;
    const Blocks::iterator found = m_Blocks.find(block);
    if (found != m_Blocks.end())
        m_Last = found;
    return found;
}

void FileCacherRead::EvictOne()
{
    Blocks::iterator oldest = m_Blocks.end();
    for (Blocks::iterator i = m_Blocks.begin(); i != m_Blocks.end(); ++i)
    {
        if (i->second.lockCount == 0 && (oldest == m_Blocks.end() || i->second.lastUse < oldest->second.lastUse))
            oldest = i;
    }
    if (oldest == m_Blocks.end())
        return;
    // Erasing invalidates the iterator that Find remembers, so it is reset first.
    if (oldest == m_Last)
        m_Last = m_Blocks.end();
    m_SpareBuffer = std::move(oldest->second.buffer);
    m_Blocks.erase(oldest);
}

void FileCacherRead::LockCacheBlock(int block, UInt8** start, UInt8** end)
{
    Blocks::iterator found = Find(block);
    const size_t count = BytesInBlock(block);
    if (found == m_Blocks.end())
    {
        if (m_Blocks.size() >= m_MaxBlocks)
            EvictOne();
        found = m_Blocks.emplace(block, CacheBlock()).first;
        m_Last = found;
        // Only the block's bytes are ever handed out: the buffer needs no clearing first.
        found->second.buffer = m_SpareBuffer != nullptr ? std::move(m_SpareBuffer) : std::unique_ptr<UInt8[]>(new UInt8[m_BlockSize]);
        // A block past the end is cached with nothing read, and its start equals its end.
        if (count > 0)
            ReadBlock(block, found->second.buffer.get(), count);
    }
    found->second.lastUse = ++m_UsageCounter;
    ++found->second.lockCount;
    *start = found->second.buffer.get();
    *end = *start + count;
}

void FileCacherRead::UnlockCacheBlock(int block)
{
    Blocks::iterator found = Find(block);
    if (found == m_Blocks.end())
        return;
    // Only a cache that grew past its maximum shrinks here; otherwise the block stays for the next
    // lock.
    if (--found->second.lockCount == 0 && m_Blocks.size() > m_MaxBlocks)
        EvictOne();
}

void FileCacherRead::DirectRead(void* destination, size_t position, size_t size)
{
    // Testing position first keeps the unsigned subtraction from wrapping. A range past the end is
    // logged, yet still read, with zeros after the file's last byte.
    if (position > m_FileSize || m_FileSize - position < size)
        ErrorString("m_FileSize - position < size");
    ReadAt(destination, position, size);
}
