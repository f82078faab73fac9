#pragma once
// An interned shader property name: one signed 32-bit number that stands for the name text at run
// time. -1 is "no name". Ordinary names get 0, 1, 2... in the order they are first interned in
// the run (never stored in files). Built-in names carry a tag in the top two bits: 01 vector,
// 10 matrix, 11 texture; the low 30 bits are the position in the built-in list, which is where the
// device's built-in parameter store keeps the value.
//
// Interning and name look-up are locked: materials intern names on the loading thread while the
// main thread interns too.

#include <cstdint>

struct FastPropertyName
{
    enum : uint32_t
    {
        kBuiltinTagMask = 0xC0000000u,
        kBuiltinVectorTag = 0x40000000u,
        kBuiltinMatrixTag = 0x80000000u,
        kBuiltinTexEnvTag = 0xC0000000u,
        kBuiltinIndexMask = 0x3FFFFFFFu,
    };

    int32_t index = -1;

    FastPropertyName() = default;
    explicit FastPropertyName(const char* name) { Init(name); }

    // Sets `index` from a zero-terminated name; a null name leaves it -1.
    void Init(const char* name);

    // The name text: "<noninit>" for -1 and for an ordinary number that no interned name carries.
    // The pointer stays valid until CleanupFastPropertyNameTable.
    const char* GetName() const;

    bool IsValid() const { return index != -1; }
    bool IsBuiltin() const { return static_cast<uint32_t>(index) >= kBuiltinVectorTag && index != -1; }
    bool IsBuiltinVector() const { return (static_cast<uint32_t>(index) & kBuiltinTagMask) == kBuiltinVectorTag; }
    bool IsBuiltinMatrix() const { return (static_cast<uint32_t>(index) & kBuiltinTagMask) == kBuiltinMatrixTag && index != -1; }
    bool IsBuiltinTexEnv() const { return (static_cast<uint32_t>(index) & kBuiltinTagMask) == kBuiltinTexEnvTag && index != -1; }
    int BuiltinIndex() const { return static_cast<int>(static_cast<uint32_t>(index) & kBuiltinIndexMask); }

    friend bool operator==(FastPropertyName a, FastPropertyName b) { return a.index == b.index; }
    friend bool operator!=(FastPropertyName a, FastPropertyName b) { return a.index != b.index; }
    friend bool operator<(FastPropertyName a, FastPropertyName b) { return a.index < b.index; }
};

// Frees every interned name; the next Init starts a new table (ordinary numbers from 0 again).
// Called by the shader runtime's shutdown, on the main thread, when no name is in use.
void CleanupFastPropertyNameTable();
