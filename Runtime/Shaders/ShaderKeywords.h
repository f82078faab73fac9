#pragma once
// Shader keywords: every keyword name gets a small index (0-63) in one process-wide table, and a
// set of keywords is a 64-bit mask with bit i for index i. The global set says which keywords are
// on right now; a program picks the variant that matches it (plus the material's keywords).
// Main thread only; no lock.

#include <cstdint>
#include <string>

typedef int ShaderKeyword;

enum
{
    kMaxShaderKeywords = 64,
    // The index of a name that did not fit (the table was full): no bit at all.
    kNoShaderKeyword = 64,
};

class ShaderKeywordSet
{
public:
    ShaderKeywordSet() = default;
    explicit ShaderKeywordSet(uint64_t m) : mask(m) {}

    // Indices of 64 or more change nothing and test false.
    void Enable(ShaderKeyword index)
    {
        if (IsValidIndex(index))
            mask |= uint64_t(1) << index;
    }
    void Disable(ShaderKeyword index)
    {
        if (IsValidIndex(index))
            mask &= ~(uint64_t(1) << index);
    }
    bool IsEnabled(ShaderKeyword index) const { return IsValidIndex(index) && (mask & (uint64_t(1) << index)) != 0; }

    uint64_t GetMask() const { return mask; }
    void SetMask(uint64_t m) { mask = m; }
    // Indices 0-31 in the low word, 32-63 in the high word.
    uint32_t GetLow() const { return static_cast<uint32_t>(mask); }
    uint32_t GetHigh() const { return static_cast<uint32_t>(mask >> 32); }
    void Reset() { mask = 0; }

    friend ShaderKeywordSet operator|(ShaderKeywordSet a, ShaderKeywordSet b) { return ShaderKeywordSet(a.mask | b.mask); }
    ShaderKeywordSet& operator|=(ShaderKeywordSet other)
    {
        mask |= other.mask;
        return *this;
    }
    friend bool operator==(ShaderKeywordSet a, ShaderKeywordSet b) { return a.mask == b.mask; }
    friend bool operator!=(ShaderKeywordSet a, ShaderKeywordSet b) { return a.mask != b.mask; }

private:
    static bool IsValidIndex(ShaderKeyword index) { return index >= 0 && index < kMaxShaderKeywords; }
    uint64_t mask = 0;
};

// The keywords on right now; empty at program start.
extern ShaderKeywordSet gShaderKeywords;

namespace ShaderKeywords
{
// The index of a name (case matters). The first use builds the table with the 19 built-in names
// ("SPOT" 0 ... "HDR_LIGHT_PREPASS_ON" 18); a new name takes the next index while fewer than 64 are
// stored, else kNoShaderKeyword and nothing is stored.
ShaderKeyword GetKeywordIndex(const std::string& name);
// The number of names stored (0 before the first use).
int GetKeywordCount();
// Destroys the table; the next lookup starts again with the built-in names.
void Cleanup();
} // namespace ShaderKeywords
