/*
 * Turns a clip and a time into curve values, from the cubic key stream when the clip has stream
 * words and from the dense sample rows otherwise; the two are not combined. For a stream, a seek
 * applies the frames earlier than the requested time to a cache of one cubic per curve, and the
 * cubics are then evaluated at that time. The cache and read offset carry over between calls, so
 * forward playback reads only new frames and going back restarts the stream. Evaluation thus
 * changes the clip memory, which must stay with the clip it was created for.
 */
#include "Runtime/Animation/vorrant/animation/ClipEvaluation.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace vorrant
{
namespace animation
{
namespace
{
// The header is the frame's time as float bits, then its key count.
const size_t kFrameHeaderWords = 2;
// A key is a curve index followed by four coefficients as float bits, so a frame with two keys
// takes 2 + 2 × 5 = 12 words.
const size_t kKeyWords = 5;

float WordFloat(UInt32 word)
{
    // Copying the bytes reinterprets the word without breaking the aliasing rules; 0x3F800000
    // becomes 1.0.
    float value;
    std::memcpy(&value, &word, sizeof value);
    return value;
}

float Cubic(const CurveKey& key, float time)
{
    // The cubic runs on time since the key's start. With A = B = 0, C = 2, D = 1 and a key at 1.0,
    // time 1.5 gives 2 × 0.5 + 1 = 2.
    const float x = time - key.m_Time;
    return ((key.m_A * x + key.m_B) * x + key.m_C) * x + key.m_D;
}

bool UsesStream(const Clip& clip)
{
    return clip.m_StreamedClip.data.m_Count != 0;
}

bool HasDenseSamples(const DenseClip& clip)
{
    if (clip.m_FrameCount <= 0 || clip.m_CurveCount == 0)
        return false;
    // Widening before the multiplication keeps the product from wrapping in 32 bits. Ten frames of
    // three curves need at least 30 samples.
    return UInt64(clip.m_FrameCount) * clip.m_CurveCount <= clip.m_SampleArray.m_Count && clip.m_SampleArray.Get() != nullptr;
}

void Free(memory::Allocator& allocator, void* pointer)
{
    if (pointer != nullptr)
        allocator.Deallocate(pointer);
}
} // namespace

bool CreateStreamedClipMemory(const Clip& clip, StreamedClipMemory& memory, memory::Allocator& allocator)
{
    const UInt32 curves = clip.m_StreamedClip.curveCount;
    // The record is made valid and empty before anything can fail, so the caller can destroy it
    // after a refusal.
    memory.m_Cache = nullptr;
    memory.m_CurveCount = 0;
    memory.m_Time = -std::numeric_limits<float>::infinity();
    memory.m_ReadOffset = 0;
    if (curves == 0)
        return true;
    memory.m_Cache = CreateBlobArray<CurveKey>(allocator, curves, 4);
    if (memory.m_Cache == nullptr)
        return false;
    std::memset(memory.m_Cache, 0, sizeof(CurveKey) * curves);
    memory.m_CurveCount = curves;
    return true;
}

ClipMemory* CreateClipMemory(const Clip& clip, memory::Allocator& allocator)
{
    ClipMemory* memory = CreateBlobRecord<ClipMemory>(allocator, 4);
    if (memory == nullptr)
        return nullptr;
    // The sum is taken in 64 bits so that the limit test below sees an overflow instead of a
    // wrapped count.
    const UInt64 bindings = UInt64(clip.m_StreamedClip.curveCount) + clip.m_DenseClip.m_CurveCount;
    memory->m_GenericBindings = nullptr;
    memory->m_GenericBindingCount = 0;
    // Both owned pointers must be null before the first allocation that may fail, because the
    // failure path hands the record to DestroyClipMemory, which frees whatever is not null.
    memory->m_StreamedClipCache = StreamedClipMemory{nullptr, 0, 0.0f, 0};
    bool ok = bindings <= 0xFFFFFFFFu;
    if (ok && bindings != 0)
    {
        memory->m_GenericBindings = CreateBlobArray<GenericBinding>(allocator, size_t(bindings), 4);
        ok = memory->m_GenericBindings != nullptr;
        if (ok)
        {
            memory->m_GenericBindingCount = UInt32(bindings);
            for (UInt32 i = 0; i < memory->m_GenericBindingCount; ++i)
                memory->m_GenericBindings[i] = GenericBinding{-1, -1};
        }
    }
    if (ok)
        ok = CreateStreamedClipMemory(clip, memory->m_StreamedClipCache, allocator);
    if (!ok)
    {
        DestroyClipMemory(memory, allocator);
        return nullptr;
    }
    return memory;
}

void DestroyClipMemory(ClipMemory* memory, memory::Allocator& allocator)
{
    if (memory == nullptr)
        return;
    Free(allocator, memory->m_GenericBindings);
    Free(allocator, memory->m_StreamedClipCache.m_Cache);
    allocator.Deallocate(memory);
}

ClipOutput* CreateClipOutput(const Clip& clip, memory::Allocator& allocator)
{
    ClipOutput* output = CreateBlobRecord<ClipOutput>(allocator, 4);
    if (output == nullptr)
        return nullptr;
    // The values are made from the binding table, not from the curve counts, which is why
    // EvaluateClip limits its writes to the smaller of the two.
    output->m_Values = CreateValueArray(clip.m_Binding.Get(), allocator);
    if (output->m_Values == nullptr)
    {
        allocator.Deallocate(output);
        return nullptr;
    }
    return output;
}

void DestroyClipOutput(ClipOutput* output, memory::Allocator& allocator)
{
    if (output == nullptr)
        return;
    DestroyValueArray(output->m_Values, allocator);
    allocator.Deallocate(output);
}

void StreamedClipSeek(const StreamedClip& clip, StreamedClipMemory& memory, float time)
{
    if (memory.m_Time == time)
        return;
    // Applying a frame overwrites the earlier cubics in the cache, so going back means reading
    // again from the first frame.
    if (memory.m_Time > time)
    {
        memory.m_Time = -std::numeric_limits<float>::infinity();
        memory.m_ReadOffset = 0;
    }
    const UInt32* words = clip.data.Get();
    const size_t wordCount = words != nullptr ? clip.data.m_Count : 0;
    size_t at = memory.m_ReadOffset / 4;
    while (at + kFrameHeaderWords <= wordCount)
    {
        const float frameTime = WordFloat(words[at]);
        // The comparison is strict: a frame exactly at the requested time stays unread, and the
        // segment before it is evaluated at its end. With frames at 0.5 and 1.0, seeking to 1.0
        // applies only the first. A NaN frame time also stops the loop.
        if (!(frameTime < time))
            break;
        // Dividing the words left, rather than multiplying the key count, avoids overflow. With 12
        // words and the frame at 0, (12 - 2) / 5 = 2 keys fit.
        const UInt32 keys = words[at + 1];
        // A frame whose keys run past the stream's end ends it.
        if (keys > (wordCount - at - kFrameHeaderWords) / kKeyWords)
        {
            // Parking the offset at the end makes later forward seeks stop at once.
            at = wordCount;
            break;
        }
        const UInt32* key = words + at + kFrameHeaderWords;
        for (UInt32 k = 0; k < keys; ++k, key += kKeyWords)
        {
            const UInt32 curve = key[0];
            if (curve < memory.m_CurveCount)
                memory.m_Cache[curve] = CurveKey{frameTime, WordFloat(key[1]), WordFloat(key[2]), WordFloat(key[3]), WordFloat(key[4])};
        }
        at += kFrameHeaderWords + size_t(keys) * kKeyWords;
    }
    // The offset is left at the first unapplied frame, where the next forward seek resumes.
    memory.m_ReadOffset = UInt32(at * 4);
    memory.m_Time = time;
}

bool DenseClipFrameLookup(const DenseClip& clip, float time, const float*& first, const float*& second, float& fraction)
{
    first = second = nullptr;
    fraction = 0.0f;
    if (!HasDenseSamples(clip))
        return false;
    // Time becomes a position in frames: 0.25 seconds from the begin time at 30 samples per second
    // is 7.5, giving rows 7 and 8 and fraction 0.5.
    const float u = (time - clip.m_BeginTime) * clip.m_SampleRate;
    float integral;
    fraction = std::modf(u, &integral);
    // Out-of-range times clamp to the first or last frame like the clamped index would.
    const SInt32 last = clip.m_FrameCount - 1;
    SInt32 index;
    // The range is tested before the cast because converting an out-of-range float to an integer
    // is undefined. The negated form also sends a NaN into this branch.
    if (!(integral > -2147483648.0f))
        index = std::numeric_limits<SInt32>::min();
    else if (!(integral < 2147483647.0f))
        index = std::numeric_limits<SInt32>::max() - 1;
    else
        index = SInt32(integral);
    auto clamp = [last](SInt64 i) { return SInt32(i < 0 ? 0 : (i > last ? last : i)); };
    const float* samples = clip.m_SampleArray.Get();
    first = samples + size_t(clamp(index)) * clip.m_CurveCount;
    // From the last frame on, both rows are the same, so the fraction has no effect: with 10
    // frames, position 9.4 blends row 9 with itself.
    second = samples + size_t(clamp(SInt64(index) + 1)) * clip.m_CurveCount;
    return true;
}

void EvaluateClip(const Clip& clip, const ClipInput& input, ClipMemory& memory, ClipOutput& output)
{
    ValueArray* values = output.m_Values;
    if (values == nullptr)
        return;
    float* out = values->m_FloatValues.Get();
    const UInt32 room = values->m_FloatCount;
    if (UsesStream(clip))
    {
        StreamedClipMemory& cache = memory.m_StreamedClipCache;
        StreamedClipSeek(clip.m_StreamedClip, cache, input.m_Time);
        const UInt32 count = std::min(cache.m_CurveCount, room);
        const float t = input.m_Time;
        UInt32 i = 0;
        // Four lanes at a time, the same nested form in every lane.
        for (; i + 4 <= count; i += 4)
        {
            float lanes[4];
            for (int lane = 0; lane < 4; ++lane)
                lanes[lane] = Cubic(cache.m_Cache[i + UInt32(lane)], t);
            std::memcpy(out + i, lanes, sizeof lanes);
        }
        // The curves left over from the groups of four; with 10 curves these are 8 and 9.
        for (; i < count; ++i)
            out[i] = Cubic(cache.m_Cache[i], t);
        return;
    }
    const float* first;
    const float* second;
    float fraction;
    // Without usable samples the output keeps the values it had.
    if (!DenseClipFrameLookup(clip.m_DenseClip, input.m_Time, first, second, fraction))
        return;
    const UInt32 count = std::min(clip.m_DenseClip.m_CurveCount, room);
    for (UInt32 c = 0; c < count; ++c)
        out[c] = first[c] + (second[c] - first[c]) * fraction;
}

float EvaluateClipCurve(const Clip& clip, const ClipInput& input, ClipMemory& memory, UInt32 curve)
{
    if (UsesStream(clip))
    {
        StreamedClipMemory& cache = memory.m_StreamedClipCache;
        // The seek updates the cache for all curves, so asking for several curves at one time
        // walks the stream only once.
        StreamedClipSeek(clip.m_StreamedClip, cache, input.m_Time);
        return curve < cache.m_CurveCount ? Cubic(cache.m_Cache[curve], input.m_Time) : 0.0f;
    }
    const float* first;
    const float* second;
    float fraction;
    if (curve >= clip.m_DenseClip.m_CurveCount || !DenseClipFrameLookup(clip.m_DenseClip, input.m_Time, first, second, fraction))
        return 0.0f;
    return first[curve] + (second[curve] - first[curve]) * fraction;
}
} // namespace animation
} // namespace vorrant
