// Clip curve evaluation: the streamed reader's cache and its bounds, the dense rows, and the
// per-clip records. Clips are made directly in a chained allocator.

#include "Runtime/Animation/vorrant/animation/ClipEvaluation.h"
#include "Runtime/Animation/vorrant/memory/ChainedAllocator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace vorrant;
using namespace vorrant::animation;

namespace
{
// Checks clip curve evaluation by building small clips in memory and comparing the evaluated
// floats with values worked out by hand. Frames of cubic keys are flattened into the streamed word
// format, or rows of samples are given for the dense form, and a float binding sizes the output.
// An evaluation then runs against a clip memory that the caller keeps, so what one call leaves in
// the stream cache carries over to the next. The stream or dense data and the binding must be set
// before a memory or output is created from the clip.
struct Key
{
    UInt32 curve;
    float a, b, c, d;
};
struct Frame
{
    float time;
    std::vector<Key> keys;
};

// Copies the bits instead of converting the number, because the stream holds float and integer
// fields in one array of 32-bit words.
UInt32 Word(float value)
{
    UInt32 word;
    std::memcpy(&word, &value, 4);
    return word;
}

// A frame takes 2 + 5n words: its time, its key count n, then a curve index and four coefficients
// per key. The two-key frame at the start of kTwoCurves takes 12 words.
std::vector<UInt32> Stream(const std::vector<Frame>& frames)
{
    std::vector<UInt32> words;
    for (const Frame& frame : frames)
    {
        words.push_back(Word(frame.time));
        words.push_back(UInt32(frame.keys.size()));
        for (const Key& key : frame.keys)
            words.insert(words.end(), {key.curve, Word(key.a), Word(key.b), Word(key.c), Word(key.d)});
    }
    return words;
}

class ClipFixture
{
public:
    // Must stay declared before clip, whose initializer already allocates from it.
    memory::ChainedAllocator allocator{0x1000};
    Clip* clip = CreateBlobRecord<Clip>(allocator, 4);

    void SetStream(const std::vector<UInt32>& words, UInt32 curves)
    {
        UInt32* data = CreateBlobArray<UInt32>(allocator, words.size(), 4);
        std::copy(words.begin(), words.end(), data);
        clip->m_StreamedClip.data.m_Count = UInt32(words.size());
        clip->m_StreamedClip.data.m_Data.Set(data);
        clip->m_StreamedClip.curveCount = curves;
    }
    // The sample count comes from the vector, not from frames times curves, so a test can hand
    // over a row set that is too short. Samples go row by row, one value per curve in each frame.
    void SetDense(SInt32 frames, UInt32 curves, float rate, float begin, const std::vector<float>& samples)
    {
        DenseClip& dense = clip->m_DenseClip;
        dense.m_FrameCount = frames;
        dense.m_CurveCount = curves;
        dense.m_SampleRate = rate;
        dense.m_BeginTime = begin;
        float* data = CreateBlobArray<float>(allocator, samples.size(), 4);
        std::copy(samples.begin(), samples.end(), data);
        dense.m_SampleArray.m_Count = UInt32(samples.size());
        dense.m_SampleArray.m_Data.Set(data);
    }
    // A binding of that many float values.
    void SetFloats(UInt32 count)
    {
        // The last field of each ValueConstant is the slot in the float array, so value i lands in
        // float i.
        ValueArrayConstant* binding = CreateBlobRecord<ValueArrayConstant>(allocator, 4);
        ValueConstant* values = CreateBlobArray<ValueConstant>(allocator, count, 4);
        for (UInt32 i = 0; i < count; ++i)
            values[i] = ValueConstant{i + 1, 0, kFloatType, i};
        binding->m_ValueArray.m_Count = count;
        binding->m_ValueArray.m_Data.Set(values);
        clip->m_Binding.Set(binding);
    }
    ClipMemory* Memory() { return CreateClipMemory(*clip, allocator); }
    // Every float of a fresh output after evaluating at each time in turn, unwritten floats -7.
    std::vector<float> Evaluate(ClipMemory& memory, std::initializer_list<float> times)
    {
        // The output is new on each call while the memory persists, so a -7 left in the result
        // means no evaluation in this call wrote that float.
        ClipOutput* output = CreateClipOutput(*clip, allocator);
        float* floats = output->m_Values->m_FloatValues.Get();
        for (UInt32 i = 0; i < output->m_Values->m_FloatCount; ++i)
            floats[i] = -7.0f;
        for (float time : times)
            EvaluateClip(*clip, ClipInput{time}, memory, *output);
        return std::vector<float>(floats, floats + output->m_Values->m_FloatCount);
    }
};

// A key holds until the next key of the same curve, and its cubic runs on the time since its own
// frame. At 2.5, curve 0 still uses the key from 1.0 and gives 10 − 1.5 = 8.5, while curve 1 gives
// 0.5³ = 0.125.
const std::vector<Frame> kTwoCurves = {
    {0.0f, {{0, 0, 0, 1, 0}, {1, 0, 0, 0, 5}}},  // curve 0: x, curve 1: 5
    {1.0f, {{0, 0, 0, -1, 10}}},                 // curve 0: 10 − (t − 1)
    {2.0f, {{1, 1, 0, 0, 0}}},                   // curve 1: x³
    {3.0f, {}},
};
} // namespace

TEST(VorrantClip, StreamedCacheIsIncrementalAndReplaysBackwards)
{
    ClipFixture fixture;
    fixture.SetStream(Stream(kTwoCurves), 2);
    fixture.SetFloats(2);
    ClipMemory* memory = fixture.Memory();
    // At a frame's exact time the previous segment still holds.
    EXPECT_EQ(fixture.Evaluate(*memory, {1.0f}), (std::vector<float>{1.0f, 5.0f}));
    // The offset counts bytes: 48 here, just the first frame's 12 words. The frame at 1.0 is still
    // unread because a frame takes effect only after its time.
    const UInt32 offset = memory->m_StreamedClipCache.m_ReadOffset;
    EXPECT_EQ(offset, 4u * (2 + 2 * 5));
    // The same time again reads no frame: a changed first frame is not seen.
    UInt32* words = fixture.clip->m_StreamedClip.data.Get();
    // Two header words, then four words into the first key, is its constant term. Reading the
    // frame again would turn curve 0 from 1 into 101.
    words[2 + 4] = Word(100.0f);
    EXPECT_EQ(fixture.Evaluate(*memory, {1.0f}), (std::vector<float>{1.0f, 5.0f}));
    EXPECT_EQ(memory->m_StreamedClipCache.m_ReadOffset, offset);
    // Put back because the backward step below has to read this frame again.
    words[2 + 4] = Word(0.0f);

    // 2.0, then 1.0, equals a fresh memory at 1.0.
    EXPECT_EQ(fixture.Evaluate(*memory, {2.5f}), (std::vector<float>{8.5f, 0.125f}));
    ClipMemory* fresh = fixture.Memory();
    EXPECT_EQ(fixture.Evaluate(*memory, {2.0f, 1.0f}), fixture.Evaluate(*fresh, {1.0f}));
    EXPECT_EQ(fixture.Evaluate(*memory, {1.5f}), (std::vector<float>{9.5f, 5.0f}));
}

TEST(VorrantClip, StreamedOnlyWritesItsOwnCurvesAndLanesAgree)
{
    // A dense form beside a stream is not used; floats past curveCount stay as they were.
    ClipFixture both;
    both.SetStream(Stream(kTwoCurves), 2);
    // The dense form has three curves, so using it would overwrite the third float, which must
    // stay -7.
    both.SetDense(2, 3, 30, 0, {1, 2, 3, 4, 5, 6});
    both.SetFloats(4);
    EXPECT_EQ(both.Evaluate(*both.Memory(), {0.5f}), (std::vector<float>{0.5f, 5.0f, -7.0f, -7.0f}));
    // An output with fewer floats than curves is not written past its end.
    ClipFixture narrow;
    narrow.SetStream(Stream(kTwoCurves), 2);
    narrow.SetFloats(1);
    EXPECT_EQ(narrow.Evaluate(*narrow.Memory(), {0.5f}), (std::vector<float>{0.5f}));

    // Counts from 1 to 9 run from less than one group of four to past two groups, so full groups
    // and leftovers both occur.
    for (UInt32 curves = 1; curves <= 9; ++curves)
    {
        SCOPED_TRACE(curves);
        std::vector<Key> keys;
        for (UInt32 c = 0; c < curves; ++c)
            keys.push_back({c, 0.1f * float(c), -0.3f, 1.7f + float(c), float(c) * 0.25f});
        ClipFixture fixture;
        fixture.SetStream(Stream({{0.0f, keys}, {5.0f, {}}}), curves);
        fixture.SetFloats(curves);
        ClipMemory* memory = fixture.Memory();
        const std::vector<float> all = fixture.Evaluate(*memory, {1.3f});
        // A separate memory makes the single-curve path read the stream itself instead of reusing
        // the cache filled by the full evaluation.
        ClipMemory* single = fixture.Memory();
        for (UInt32 c = 0; c < curves; ++c)
            EXPECT_EQ(all[c], EvaluateClipCurve(*fixture.clip, ClipInput{1.3f}, *single, c)) << c;
    }
}

TEST(VorrantClip, TheStreamReaderStaysInsideItsWords)
{
    // Curve 2 keyed out of range, curve 1 never keyed, a last frame whose keys run past the end.
    std::vector<UInt32> words = Stream({{0.0f, {{0, 0, 0, 0, 3}, {7, 0, 0, 0, 9}}}, {1.0f, {{0, 0, 0, 0, 4}}}});
    // This frame claims 1000 keys but only one word follows its header, so none of them may be
    // applied.
    words.push_back(Word(2.0f));
    words.push_back(1000);
    words.push_back(0);
    ClipFixture fixture;
    fixture.SetStream(words, 2);
    fixture.SetFloats(2);
    ClipMemory* memory = fixture.Memory();
    EXPECT_EQ(fixture.Evaluate(*memory, {0.5f}), (std::vector<float>{3.0f, 0.0f}));
    // Curve 0 keeps the 4 from the frame at 1.0. The read offset then stands at the end, 22 words
    // or 88 bytes, leaving nothing further to read.
    EXPECT_EQ(fixture.Evaluate(*memory, {50.0f}), (std::vector<float>{4.0f, 0.0f}));
    EXPECT_EQ(memory->m_StreamedClipCache.m_ReadOffset, 4u * words.size());
    EXPECT_EQ(EvaluateClipCurve(*fixture.clip, ClipInput{60.0f}, *memory, 5), 0.0f);
    // A stream cut inside a frame header stops there.
    ClipFixture cut;
    cut.SetStream({Word(0.0f)}, 1);
    cut.SetFloats(1);
    // The lone time word has no key count after it. Curve 0 is still written, as 0 from the
    // cleared cache, and not left at -7.
    EXPECT_EQ(cut.Evaluate(*cut.Memory(), {1.0f}), (std::vector<float>{0.0f}));
}

TEST(VorrantClip, DenseRowsBlendAndClamp)
{
    // 10 frames of 2 curves at 30 Hz: curve 0 is the frame number, curve 1 its square.
    std::vector<float> samples;
    for (int f = 0; f < 10; ++f)
        samples.insert(samples.end(), {float(f), float(f * f)});
    ClipFixture fixture;
    fixture.SetDense(10, 2, 30.0f, 0.0f, samples);
    fixture.SetFloats(2);
    ClipMemory* memory = fixture.Memory();
    // 0.05 s at 30 Hz is row 1.5, halfway between rows 1 and 2. Curve 1 gives (1 + 4) / 2 = 2.5,
    // not 1.5² = 2.25, since rows blend linearly.
    const std::vector<float> between = fixture.Evaluate(*memory, {0.05f});
    EXPECT_NEAR(between[0], 1.5f, 1e-5f);
    EXPECT_NEAR(between[1], 2.5f, 1e-5f);
    EXPECT_EQ(fixture.Evaluate(*memory, {1.0f}), (std::vector<float>{9.0f, 81.0f}));
    // Half a frame before the start extends the line through the first two rows, giving -0.5. Far
    // before the start, at -5 s, the first row is returned unchanged.
    const std::vector<float> before = fixture.Evaluate(*memory, {-0.5f / 30.0f});
    EXPECT_NEAR(before[0], 0.0f - 0.5f * (1.0f - 0.0f), 1e-5f);
    EXPECT_EQ(fixture.Evaluate(*memory, {-5.0f}), (std::vector<float>{0.0f, 0.0f}));
    EXPECT_NEAR(EvaluateClipCurve(*fixture.clip, ClipInput{0.05f}, *memory, 1), 2.5f, 1e-5f);

    // Each shape must leave the output untouched. The last needs 3 × 2 = 6 samples and has 5; as
    // the samples are 1, a write would show against the -7.
    const struct
    {
        const char* name;
        SInt32 frames;
        UInt32 curves;
        size_t samples;
    } empty[] = {{"no curves", 3, 0, 0}, {"no frames", 0, 2, 4}, {"fewer samples than frames x curves", 3, 2, 5}};
    for (const auto& c : empty)
    {
        SCOPED_TRACE(c.name);
        ClipFixture none;
        none.SetDense(c.frames, c.curves, 30.0f, 0.0f, std::vector<float>(c.samples, 1.0f));
        none.SetFloats(2);
        EXPECT_EQ(none.Evaluate(*none.Memory(), {0.1f}), (std::vector<float>{-7.0f, -7.0f}));
    }
}

TEST(VorrantClip, RecordsStartUnboundAndFreeEverything)
{
    ClipFixture fixture;
    fixture.SetStream(Stream(kTwoCurves), 2);
    fixture.SetDense(1, 3, 30, 0, {1, 2, 3});
    fixture.SetFloats(2);
    ClipMemory* memory = fixture.Memory();
    // Both forms count towards the bindings, 2 streamed plus 3 dense curves, although evaluation
    // uses only the stream when both are present.
    ASSERT_EQ(memory->m_GenericBindingCount, 5u);
    for (UInt32 i = 0; i < 5; ++i)
        EXPECT_EQ(memory->m_GenericBindings[i].m_NodeIndex + memory->m_GenericBindings[i].m_Component, -2);
    // A finite time never equals minus infinity, so the first evaluation cannot pass for a repeat
    // of the cached time.
    EXPECT_EQ(memory->m_StreamedClipCache.m_Time, -std::numeric_limits<float>::infinity());
    EXPECT_EQ(memory->m_StreamedClipCache.m_Cache[1].m_D, 0.0f);

    // Counts blocks outstanding, so a leak leaves the total positive and an extra release leaves
    // it negative. The clip itself comes from the fixture's allocator and does not enter the
    // count.
    struct Counting final : memory::Allocator
    {
        int live = 0;
        void* Allocate(size_t size, size_t) override
        {
            ++live;
            // The requested alignment is ignored in favour of 16, because Deallocate receives no
            // alignment and the aligned delete must match the one used here.
            return ::operator new(size, std::align_val_t(16));
        }
        void Deallocate(void* p) override
        {
            --live;
            ::operator delete(p, std::align_val_t(16));
        }
        void RecordAllocation(size_t, size_t, size_t, const char*, const char*, int) override {}
    } counting;
    DestroyClipMemory(CreateClipMemory(*fixture.clip, counting), counting);
    DestroyClipOutput(CreateClipOutput(*fixture.clip, counting), counting);
    DestroyClipMemory(nullptr, counting);
    DestroyClipOutput(nullptr, counting);
    EXPECT_EQ(counting.live, 0);
}
