// DEPS: ilvar_animation ilvar_baseclasses ilvar_serialize
// A clip's curves evaluated from arbitrary words and counts: the streamed form's frames and keys,
// its curve count, the dense form's frame and curve counts and samples, and the times asked, forward
// and backward, into outputs of any size.
#include "Runtime/Animation/vorrant/animation/ClipEvaluation.h"
#include "Runtime/Animation/vorrant/memory/ChainedAllocator.h"

#include <cstdint>
#include <cstring>
#include <vector>

using namespace vorrant;
using namespace vorrant::animation;

namespace
{
// Takes the next word off the front of the input, moving data and size along. A tail shorter than
// four bytes leaves the other bytes zero, and an empty input yields 0, so callers need not check
// what is left.
UInt32 TakeWord(const uint8_t*& data, size_t& size)
{
    UInt32 word = 0;
    const size_t n = size < 4 ? size : 4;
    std::memcpy(&word, data, n);
    data += n;
    size -= n;
    return word;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    memory::ChainedAllocator allocator(0x1000);
    Clip* clip = CreateBlobRecord<Clip>(allocator, 4);
    // Bit 0 picks the form, bits 1-6 the curves, bits 7-12 the outputs, bits 13-16 the times less
    // one. 0x2085 gives a dense clip with 2 curves, 1 output and 2 times.
    const UInt32 header = TakeWord(data, size);
    const bool dense = (header & 1) != 0;
    const UInt32 curves = (header >> 1) & 63;
    const UInt32 outputs = (header >> 7) & 63;
    const UInt32 timeCount = ((header >> 13) & 15) + 1;
    std::vector<float> times;
    for (UInt32 i = 0; i < timeCount; ++i)
    {
        const UInt32 word = TakeWord(data, size);
        float time;
        // The bits are copied, not converted, so NaN, infinities and negative times occur too.
        std::memcpy(&time, &word, 4);
        times.push_back(time);
    }
    std::vector<UInt32> words;
    while (size > 0)
        words.push_back(TakeWord(data, size));

    if (dense)
    {
        DenseClip& form = clip->m_DenseClip;
        // Ranges from -1 to 255: a word of 0 or 257 gives -1, 256 gives 255.
        form.m_FrameCount = words.empty() ? 0 : SInt32(words[0] % 257) - 1;
        form.m_CurveCount = curves;
        form.m_SampleRate = 30.0f;
        form.m_BeginTime = 0.0f;
        // Word 0 went into the frame count, so samples start at word 1. Their count is what the
        // input really holds and may disagree with frames times curves.
        if (words.size() > 1)
        {
            float* samples = CreateBlobArray<float>(allocator, words.size() - 1, 4);
            std::memcpy(samples, words.data() + 1, (words.size() - 1) * 4);
            form.m_SampleArray.m_Count = UInt32(words.size() - 1);
            form.m_SampleArray.m_Data.Set(samples);
        }
    }
    else if (!words.empty())
    {
        UInt32* stream = CreateBlobArray<UInt32>(allocator, words.size(), 4);
        std::memcpy(stream, words.data(), words.size() * 4);
        clip->m_StreamedClip.data.m_Count = UInt32(words.size());
        clip->m_StreamedClip.data.m_Data.Set(stream);
        clip->m_StreamedClip.curveCount = curves;
    }
    // Outputs are chosen apart from curves, so the binding can be smaller or larger than the clip.
    // It must be set before the memory and output are created from the clip.
    if (outputs != 0)
    {
        ValueArrayConstant* binding = CreateBlobRecord<ValueArrayConstant>(allocator, 4);
        ValueConstant* values = CreateBlobArray<ValueConstant>(allocator, outputs, 4);
        for (UInt32 i = 0; i < outputs; ++i)
            values[i] = ValueConstant{i, 0, kFloatType, i};
        binding->m_ValueArray.m_Count = outputs;
        binding->m_ValueArray.m_Data.Set(values);
        clip->m_Binding.Set(binding);
    }

    ClipMemory* memory = CreateClipMemory(*clip, allocator);
    ClipOutput* output = CreateClipOutput(*clip, allocator);
    volatile float sink = 0.0f;
    // One memory serves all times in turn, so each evaluation meets the state left by the one
    // before.
    for (float time : times)
    {
        EvaluateClip(*clip, ClipInput{time}, *memory, *output);
        // Runs one index past the last curve on purpose; with 0 curves, index 0 is still asked.
        for (UInt32 c = 0; c <= curves; ++c)
            sink = sink + EvaluateClipCurve(*clip, ClipInput{time}, *memory, c);
    }
    (void)sink;
    return 0;
}
