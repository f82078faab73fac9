// DEPS: ilvar_animation ilvar_baseclasses ilvar_serialize
// An AnimationClip read from arbitrary bytes, then used the ways the player uses a loaded clip: its
// range, its curves sampled, its muscle clip resolved, and written again. Key counts, packed vectors,
// blob arrays and the muscle clip's size all come from the input.
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/vorrant/animation/ClipMuscle.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/BaseClasses/ObjectModelStartup.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace
{
void StartObjectModel()
{
    FILE* sink = fopen("/dev/null", "w");
    SetConsoleOutputStreamForTests(sink);
    objectmodeltest::StartObjectModel([] {
        RegisterClass_Motion();
        RegisterClass_AnimationClip();
    });
}

AnimationClip* NewClip()
{
    AnimationClip* clip = static_cast<AnimationClip*>(Object::CreateByClassID(ClassID(AnimationClip)));
    clip->Reset();
    return clip;
}

std::vector<UInt8> Write(AnimationClip& clip)
{
    std::vector<UInt8> bytes;
    MemoryCacheWriter cacher(bytes);
    StreamWriter writer;
    writer.GetCache().InitWrite(cacher);
    clip.TransferWrite(writer);
    writer.GetCache().CompleteWriting();
    return bytes;
}

// A valid clip's stream form for the patching mode: every list filled, compressed or not.
std::vector<UInt8> BaseClip(bool compressed)
{
    AnimationClip* clip = NewClip();
    clip->SetName("Base");
    AnimationCurve curve;
    curve.AddKey(Keyframe(0.0f, 1.0f));
    curve.AddKey(Keyframe(0.5f, 2.0f));
    curve.AddKey(Keyframe(1.0f, 0.0f));
    for (const char* attribute : {"m_LocalRotation.x", "m_LocalRotation.w", "m_LocalPosition.y", "m_LocalScale.z"})
        clip->SetCurve("Root/Child", ClassID(Transform), 0, attribute, &curve);
    clip->SetCurve("", 114, 3, "speed", &curve);
    AnimationEvent event;
    event.time = 0.5f;
    event.functionName = "Step";
    clip->AddEvent(event);
    clip->SetCompressed(compressed);
    const std::vector<UInt8> bytes = Write(*clip);
    DestroySingleObject(clip);
    return bytes;
}

template<class Record>
void Sample(std::vector<Record>& records, float time)
{
    for (Record& record : records)
    {
        if (record.curve.GetKeyCount() > 0)
            (void)record.curve.EvaluateClamped(time);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = (StartObjectModel(), true);
    (void)started;
    static const std::vector<UInt8> plain = BaseClip(false);
    static const std::vector<UInt8> compressed = BaseClip(true);
    if (size < 1)
        return 0;

    // First byte bit 0 clear: the rest is the stream. Set: the rest patches a valid clip's stream
    // (bit 2: its compressed form), three bytes per edit (16-bit offset, value); bit 1 then also
    // cuts it at the next byte's length.
    std::vector<UInt8> bytes;
    if ((data[0] & 1) == 0)
        bytes.assign(data + 1, data + size);
    else
    {
        bytes = (data[0] & 4) != 0 ? compressed : plain;
        size_t at = 1;
        if ((data[0] & 2) != 0 && size > 1)
        {
            bytes.resize(bytes.size() - data[1] % bytes.size());
            at = 2;
        }
        for (; at + 3 <= size && !bytes.empty(); at += 3)
            bytes[(size_t(data[at]) | size_t(data[at + 1]) << 8) % bytes.size()] = data[at + 2];
    }

    AnimationClip* clip = NewClip();
    {
        MemoryCacheReader cacher(bytes);
        StreamReader reader;
        reader.GetCache().InitRead(cacher, 0, bytes.size());
        clip->TransferRead(reader);
        reader.GetCache().EndRead();
    }
    clip->CompleteLoad(0);
    const std::pair<float, float> range = clip->GetRange();
    for (float time : {range.first, 0.25f, range.second})
    {
        Sample(clip->GetRotationCurves(), time);
        Sample(clip->GetPositionCurves(), time);
        Sample(clip->GetScaleCurves(), time);
        for (FloatCurve& record : clip->GetFloatCurves())
            (void)record.curve.Evaluate(time);
    }
    if (vorrant::animation::ClipMuscleConstant* muscle = clip->GetMuscleClip())
    {
        vorrant::animation::Clip* body = muscle->m_Clip.Get();
        for (UInt32 i = 0; i < body->m_StreamedClip.data.m_Count; ++i)
            (void)body->m_StreamedClip.data[i];
        for (UInt32 i = 0; i < body->m_DenseClip.m_SampleArray.m_Count; ++i)
            (void)body->m_DenseClip.m_SampleArray[i];
    }
    clip->EnsureQuaternionContinuity();
    const std::vector<UInt8> again = Write(*clip);
    (void)again;
    DestroySingleObject(clip);
    return 0;
}
