#pragma once
// The type of every m_Name: one pointer-sized word. Either it points to a constant string shared by
// the whole engine (the empty string or one of the common names), or, with bit 0 set, to the
// characters of a private copy. A private copy is preceded by a 4-byte header: the reference count in
// the low 16 bits and the owner's memory label in the high 16 bits; it is freed with that label when
// the last holder releases it. Copying a name shares the private copy.
//
// Threads: the count changes atomically, so names may be copied and released on any thread; one name
// word is not written by two threads at once.

#include "Runtime/BaseClasses/Object.h"

#include <cstdint>

class SharedNameString
{
public:
    SharedNameString();
    SharedNameString(const SharedNameString& other);
    SharedNameString& operator=(const SharedNameString& other);
    ~SharedNameString() { Release(); }

    // Releases, then points to the shared empty string.
    void Initialize();
    // Drops this holder's share; the word becomes 0, which reads as the empty string.
    void Release();
    // Releases, then shares a common string equal to the text or makes a private copy under label.
    void Assign(const char* text, MemLabelIdentifier label);

    const char* c_str() const;
    bool empty() const { return c_str()[0] == '\0'; }
    // True when the characters are a private copy (bit 0 of the word).
    bool IsPrivateCopy() const { return (m_Word & 1) != 0; }
    // The label a private copy was made under; -1 for shared constant strings.
    int GetPrivateCopyLabel() const;

private:
    uintptr_t m_Word;
};
