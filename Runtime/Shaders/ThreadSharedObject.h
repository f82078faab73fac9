#pragma once
// The base of reference-counted objects that several owners share (property sheets, programs).
// The count starts at 1 (the creator's reference); adding and dropping are atomic with a full
// barrier, so the last reference may be dropped on any thread. Holders release only references they
// hold.

#include <atomic>

class ThreadSharedObject
{
public:
    ThreadSharedObject() = default;
    ThreadSharedObject(const ThreadSharedObject&) : ThreadSharedObject() {}
    ThreadSharedObject& operator=(const ThreadSharedObject&) = delete;
    virtual ~ThreadSharedObject() = default;

    void AddRef() { refCount.fetch_add(1, std::memory_order_seq_cst); }
    // Destroys the object when this was the last reference.
    void Release()
    {
        if (refCount.fetch_sub(1, std::memory_order_seq_cst) == 1)
            delete this;
    }
    int GetRefCount() const { return refCount.load(std::memory_order_seq_cst); }

private:
    std::atomic<int> refCount{1};
};
