#pragma once
// A colour ramp over time 0..1 with up to 8 colour keys and up to 8 alpha keys, stored compactly
// (8-bit channels, 16-bit fixed-point times where 65535 is time 1) and evaluated with integer
// arithmetic, so every platform gives the same bytes. Keys in use are sorted by time and there are
// always at least 2 of each.

#include "Runtime/Math/Color.h"
#include "Runtime/Serialize/SerializeMathTypes.h"

// Argument records of SetKeys; they mirror the managed key structures.
struct GradientColorKey
{
    ColorRGBAf color;
    float time;
};
static_assert(sizeof(GradientColorKey) == 20, "GradientColorKey is a colour and a time");

struct GradientAlphaKey
{
    float alpha;
    float time;
};
static_assert(sizeof(GradientAlphaKey) == 8, "GradientAlphaKey is an alpha and a time");

class Gradient
{
public:
    enum
    {
        kMaxKeys = 8,
        // Optimized form: 16 colours, 16 times, 16 reciprocal words, the count.
        kOptimizedWords = 49,
    };

    // Two opaque white colour keys and two alpha keys at times 0 and 1.
    Gradient();

    // At most kMaxKeys of each are taken (a negative count takes none); fewer than 2 keys of a kind
    // leave a constant ramp of the first key (or of the key already stored when none is given).
    void SetKeys(const GradientColorKey* colorKeys, int colorCount, const GradientAlphaKey* alphaKeys, int alphaCount);
    // Time in 0..1; outside it, the first or last key.
    ColorRGBA32 Evaluate(float time) const;
    // The per-particle form: colours at each distinct key time, the times, the reciprocals of the
    // time steps (0x1000000 / step + 1) and the count.
    void BuildOptimized(UInt32 (&words)[kOptimizedWords]) const;

    int GetNumColorKeys() const { return m_NumColorKeys; }
    int GetNumAlphaKeys() const { return m_NumAlphaKeys; }
    // Key i's colour in r, g, b and alpha key i's alpha in a.
    ColorRGBA32 GetKey(int index) const { return m_Keys[index]; }
    UInt16 GetColorTime(int index) const { return m_ColorTimes[index]; }
    UInt16 GetAlphaTime(int index) const { return m_AlphaTimes[index]; }

    // Serialized form, 68 bytes: the 8 packed keys, the 16 times, the two counts, aligned.
    DECLARE_SERIALIZED_TYPE(Gradient)

private:
    // Counts read from a stream are brought into 2..8.
    void ValidateKeyCounts();
    void FixColorKeysBelowTwo();
    void FixAlphaKeysBelowTwo();
    ColorRGBA32 EvaluateFixed(UInt32 time) const;

    ColorRGBA32 m_Keys[kMaxKeys];
    UInt16 m_ColorTimes[kMaxKeys];
    UInt16 m_AlphaTimes[kMaxKeys];
    UInt8 m_NumColorKeys;
    UInt8 m_NumAlphaKeys;
};

template<class TransferFunction>
void Gradient::Transfer(TransferFunction& transfer)
{
    static const char* const kKeyNames[kMaxKeys] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
    static const char* const kColorTimeNames[kMaxKeys] = {"ctime0", "ctime1", "ctime2", "ctime3", "ctime4", "ctime5", "ctime6", "ctime7"};
    static const char* const kAlphaTimeNames[kMaxKeys] = {"atime0", "atime1", "atime2", "atime3", "atime4", "atime5", "atime6", "atime7"};
    for (int i = 0; i < kMaxKeys; ++i)
        transfer.Transfer(m_Keys[i], kKeyNames[i]);
    for (int i = 0; i < kMaxKeys; ++i)
        transfer.Transfer(m_ColorTimes[i], kColorTimeNames[i]);
    for (int i = 0; i < kMaxKeys; ++i)
        transfer.Transfer(m_AlphaTimes[i], kAlphaTimeNames[i]);
    transfer.Transfer(m_NumColorKeys, "m_NumColorKeys");
    transfer.Transfer(m_NumAlphaKeys, "m_NumAlphaKeys");
    transfer.Align();
    if (transfer.IsReading())
        ValidateKeyCounts();
}
