/*
 * Builds entries in place at the tail of a singly linked list of chunks and destroys them at its
 * head, so each end works with its own chunk pointer and slot index. emplace_back links a further
 * chunk once the tail is full, and pop_front hands a chunk back once its last slot is passed. One
 * spare chunk travels from GiveBack to TakeChunk, which saves heap calls while the queue fills and
 * drains. front and pop_front do not test for an empty queue, so the caller must know that an
 * entry exists.
 */
#pragma once
// A first-in first-out list whose entries never move: they live in chunks of many entries, taken
// as the back grows and given back as the front passes them (one chunk is kept for reuse). A
// reference to an entry stays good until the entry is popped or the queue is cleared. Walked from
// front to back. Not thread-safe.

#include <cstddef>
#include <new>
#include <type_traits>
#include <utility>

template<class T, size_t kChunkBytes = 16384>
class ChunkedQueue
{
    // Whole entries per chunk, at least one: 24-byte entries give 16384 / 24 = 682, while a
    // 20000-byte entry gives 0, raised to 1, and its chunk outgrows kChunkBytes.
    static constexpr size_t kPerChunk = kChunkBytes / sizeof(T) > 0 ? kChunkBytes / sizeof(T) : 1;

    struct Chunk
    {
        Chunk* next = nullptr;
        alignas(T) unsigned char storage[kPerChunk * sizeof(T)];
        T* At(size_t index) { return std::launder(reinterpret_cast<T*>(storage) + index); }
    };

public:
    template<class Entry, class ChunkPointer>
    class Walker
    {
    public:
        Walker(ChunkPointer chunk, size_t index) : m_Chunk(chunk), m_Index(index) {}
        Entry& operator*() const { return *m_Chunk->At(m_Index); }
        Entry* operator->() const { return m_Chunk->At(m_Index); }
        Walker& operator++()
        {
            // On the last chunk the index rests at kPerChunk, the same position end() reports
            // while the tail is full; stepping to a null chunk would never match it.
            if (++m_Index == kPerChunk && m_Chunk->next != nullptr)
            {
                m_Chunk = m_Chunk->next;
                m_Index = 0;
            }
            return *this;
        }
        bool operator==(const Walker& other) const { return m_Chunk == other.m_Chunk && m_Index == other.m_Index; }
        bool operator!=(const Walker& other) const { return !(*this == other); }

    private:
        ChunkPointer m_Chunk;
        size_t m_Index;
    };
    typedef Walker<T, Chunk*> iterator;
    typedef Walker<const T, Chunk*> const_iterator;

    ChunkedQueue() = default;
    ChunkedQueue(const ChunkedQueue&) = delete;
    ChunkedQueue& operator=(const ChunkedQueue&) = delete;
    ~ChunkedQueue()
    {
        // clear() may park the last chunk in m_Spare, so the delete has to follow it.
        clear();
        delete m_Spare;
    }

    bool empty() const { return m_Size == 0; }
    size_t size() const { return m_Size; }

    T& front() { return *m_Head->At(m_HeadIndex); }
    const T& front() const { return *m_Head->At(m_HeadIndex); }

    template<class... Arguments>
    T& emplace_back(Arguments&&... arguments)
    {
        if (m_Tail == nullptr)
            m_Head = m_Tail = TakeChunk();
        else if (m_TailIndex == kPerChunk)
        {
            m_Tail->next = TakeChunk();
            m_Tail = m_Tail->next;
            m_TailIndex = 0;
        }
        T* entry = new (m_Tail->At(m_TailIndex)) T(std::forward<Arguments>(arguments)...);
        ++m_TailIndex;
        ++m_Size;
        return *entry;
    }

    void pop_front()
    {
        m_Head->At(m_HeadIndex)->~T();
        ++m_HeadIndex;
        --m_Size;
        // Tested before the chunk step below: when the last entry sat in the final slot of the
        // only chunk, next is null and that chunk would be lost.
        if (m_Size == 0)
        {
            // Empty: the one chunk left starts over.
            m_HeadIndex = m_TailIndex = 0;
            return;
        }
        if (m_HeadIndex == kPerChunk)
        {
            Chunk* passed = m_Head;
            m_Head = m_Head->next;
            m_HeadIndex = 0;
            GiveBack(passed);
        }
    }

    void clear()
    {
        // Entries that need no destruction go with their chunks.
        if constexpr (std::is_trivially_destructible<T>::value)
        {
            while (m_Head != m_Tail)
            {
                Chunk* passed = m_Head;
                m_Head = m_Head->next;
                GiveBack(passed);
            }
            m_Size = 0;
        }
        while (m_Size != 0)
            pop_front();
        if (m_Head != nullptr)
            GiveBack(m_Head);
        m_Head = m_Tail = nullptr;
        m_HeadIndex = m_TailIndex = 0;
    }

    iterator begin() { return m_Size == 0 ? end() : iterator(m_Head, m_HeadIndex); }
    iterator end() { return iterator(m_Tail, m_TailIndex); }
    const_iterator begin() const { return m_Size == 0 ? end() : const_iterator(m_Head, m_HeadIndex); }
    const_iterator end() const { return const_iterator(m_Tail, m_TailIndex); }

private:
    Chunk* TakeChunk()
    {
        Chunk* chunk = m_Spare != nullptr ? m_Spare : new Chunk;
        m_Spare = nullptr;
        // A reused chunk still carries its old link; a walker passing the full tail would follow
        // it instead of stopping at end().
        chunk->next = nullptr;
        return chunk;
    }
    void GiveBack(Chunk* chunk)
    {
        if (m_Spare == nullptr)
            m_Spare = chunk;
        else
            delete chunk;
    }

    Chunk* m_Head = nullptr;
    Chunk* m_Tail = nullptr;
    size_t m_HeadIndex = 0;
    // One past the newest entry in m_Tail; it can stay at kPerChunk until the next append takes a
    // chunk.
    size_t m_TailIndex = 0;
    size_t m_Size = 0;
    Chunk* m_Spare = nullptr;
};
