#pragma once
// A rotation curve in compressed form: key times in hundredths of a second as deltas, key values as
// 32-bit quaternions, slopes quantised to 6 bits. Animation clips store their rotation curves so
// when compression is on. Main thread (curves are).

#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/Serialize/PackedBitVector.h"

#include <string>

struct CompressedAnimationCurve
{
    PackedIntVector m_Times;
    PackedQuatVector m_Values;
    PackedFloatVector m_Slopes;
    int m_PreInfinity = 0;
    int m_PostInfinity = 0;
    std::string m_Path;

    // Packs the curve and its path. Key times below 0, which the format cannot hold, are stored as 0
    // (the other keys keep their times); answers whether any was. Out-slopes are stored only when
    // some key's out-slope differs from its in-slope.
    bool CompressQuaternionCurve(const AnimationCurveQuat& curve, const std::string& path);
    // Replaces the curve's keys and infinity modes and the path by the decoded ones (caches
    // emptied). False, with the curve left without keys, when the values or slopes do not match the
    // key count or an array does not hold its items.
    bool DecompressQuaternionCurve(AnimationCurveQuat& curve, std::string& path) const;

    static const char* GetTypeString() { return "CompressedAnimationCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Path, "m_Path");
        transfer.Align();
        transfer.Transfer(m_Times, "m_Times");
        transfer.Transfer(m_Values, "m_Values");
        transfer.Transfer(m_Slopes, "m_Slopes");
        transfer.Transfer(m_PreInfinity, "m_PreInfinity");
        transfer.Transfer(m_PostInfinity, "m_PostInfinity");
    }
};

// The free forms the clip's transfers call.
inline bool CompressRotationCurve(CompressedAnimationCurve& compressed, const AnimationCurveQuat& curve, const std::string& path)
{
    return compressed.CompressQuaternionCurve(curve, path);
}
inline bool DecompressRotationCurve(const CompressedAnimationCurve& compressed, AnimationCurveQuat& curve, std::string& path)
{
    return compressed.DecompressQuaternionCurve(curve, path);
}
