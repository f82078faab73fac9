// The animator's recorder: after each update a snapshot of the whole memory tree (written as one
// block by the host-layout blob writer) stamped with the accumulated animation time; in playback
// the snapshot at or before a chosen time replaces the animator's tree, and the rest of the time
// is evaluated by the next update. Also the animator's recorder members and its per-frame hook.

#include "Runtime/Animation/Animator.h"

#include "Runtime/Animation/vorrant/runtime/AvatarMemory.h"
#include "Runtime/Animation/vorrant/runtime/AvatarWorkspace.h"
#include "Runtime/Serialize/TransferFunctions/BlobWriter.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstring>

using namespace vorrant;
using namespace vorrant::animation;

namespace
{
const size_t kSnapshotAlignment = 16;

// The tree written as one block on allocator; null when the allocator has none.
AvatarMemory* Snapshot(const AvatarMemory& memory, memory::Allocator& allocator)
{
    std::vector<UInt8> blob;
    {
        BlobWriter writer(blob, BlobWriter::HostLayout());
        TransferAvatarMemory(writer, memory);
    }
    if (blob.empty())
        return nullptr;
    void* block = allocator.Allocate(blob.size(), kSnapshotAlignment);
    if (block == nullptr)
        return nullptr;
    std::memcpy(block, blob.data(), blob.size());
    return static_cast<AvatarMemory*>(block);
}
} // namespace

// ---- AnimatorRecorder ----

AnimatorRecorder::~AnimatorRecorder()
{
    Clear();
}

void AnimatorRecorder::Clear()
{
    for (RecordedFrame& frame : m_Frames)
    {
        if (frame.m_Memory != nullptr)
            m_Allocator.Deallocate(frame.m_Memory);
        frame.m_Memory = nullptr;
    }
    m_Frames.clear();
}

void AnimatorRecorder::Init(int frameCount)
{
    Clear();
    if (frameCount > 0)
    {
        if (frameCount > kMaxFrames)
            WarningString("Could not allocate requested frameCount for Animator Recording. 10000 frames where allocated.");
        m_Frames.resize(size_t(std::min(frameCount, int(kMaxFrames))));
        m_FrameCapacity = SInt32(m_Frames.size());
    }
    else
    {
        m_FrameCapacity = 0;
    }
    m_StartIndex = -1;
    m_StopIndex = -1;
    m_CurrentIndex = -1;
}

void AnimatorRecorder::Reset()
{
    if (m_FrameCapacity < 0)
    {
        Clear();
        m_StartIndex = m_StopIndex = m_CurrentIndex = -1;
        return;
    }
    // The same ring (never above the limit, so no warning) or again no limit.
    Init(m_FrameCapacity);
}

void AnimatorRecorder::RecordFrame(float deltaTime, const AvatarMemory& memory)
{
    if (m_FrameCapacity == -1)
    {
        WarningString("Could not record Animator. Frame allocation has failed.");
        return;
    }
    const float time = m_StartIndex == -1 ? 0.0f : TimeAt(m_CurrentIndex) + deltaTime;
    AvatarMemory* snapshot = Snapshot(memory, m_Allocator);
    if (snapshot == nullptr)
    {
        WarningString("Could not record Animator. Frame allocation has failed.");
        return;
    }
    if (m_FrameCapacity == 0)
    {
        // After a seek back the frames past the current one are dropped first, so the new frame
        // follows the one it continues from.
        const size_t keep = size_t(m_CurrentIndex + 1);
        for (size_t i = keep; i < m_Frames.size(); ++i)
            m_Allocator.Deallocate(m_Frames[i].m_Memory);
        if (keep < m_Frames.size())
            m_Frames.resize(keep);
    }
    m_CurrentIndex = m_FrameCapacity > 0 ? (m_CurrentIndex + 1) % m_FrameCapacity : m_CurrentIndex + 1;
    if (m_CurrentIndex == m_StartIndex || m_StartIndex == -1)
        m_StartIndex = m_FrameCapacity > 0 ? (m_StartIndex + 1) % m_FrameCapacity : m_StartIndex + 1;
    m_StopIndex = m_CurrentIndex;
    if (m_FrameCapacity > 0)
    {
        RecordedFrame& frame = m_Frames[size_t(m_CurrentIndex)];
        if (frame.m_Memory != nullptr)
            m_Allocator.Deallocate(frame.m_Memory);
        frame.m_Memory = snapshot;
        frame.m_Time = time;
    }
    else
    {
        m_Frames.push_back(RecordedFrame{snapshot, time});
    }
}

AvatarMemory* AnimatorRecorder::GetFrameAtTime(float time, float& frameTime, memory::Allocator& copyAllocator)
{
    if (m_StartIndex == -1 || m_Frames.empty())
        return nullptr;
    SInt32 chosen = m_StopIndex;
    SInt32 previous = -1;
    SInt32 index = m_StartIndex;
    // At most one visit per frame, wrapping around a ring.
    for (size_t visited = 0; visited < m_Frames.size(); ++visited)
    {
        if (m_Frames[size_t(index)].m_Time > time)
        {
            chosen = previous != -1 ? previous : index;
            break;
        }
        if (index == m_StopIndex)
            break;
        previous = index;
        index = m_FrameCapacity > 0 ? (index + 1) % m_FrameCapacity : index + 1;
        if (size_t(index) >= m_Frames.size())
            break;
    }
    const RecordedFrame& frame = m_Frames[size_t(chosen)];
    if (frame.m_Memory == nullptr)
        return nullptr;
    frameTime = frame.m_Time;
    m_CurrentIndex = chosen;
    return Snapshot(*frame.m_Memory, copyAllocator);
}

float AnimatorRecorder::GetCurrentTime() const
{
    return m_CurrentIndex == -1 ? -1.0f : TimeAt(m_CurrentIndex);
}

float AnimatorRecorder::GetStartTime() const
{
    return m_CurrentIndex == -1 ? -1.0f : TimeAt(m_StartIndex);
}

float AnimatorRecorder::GetStopTime() const
{
    return m_CurrentIndex == -1 ? -1.0f : TimeAt(m_StopIndex);
}

// ---- The animator's recorder members ----

void Animator::SeekRecorder(float time)
{
    float frameTime = 0.0f;
    // The restored tree replaces the animator's own and is freed like it.
    AvatarMemory* copy = m_Recorder.GetFrameAtTime(time, frameTime, m_Allocator);
    if (copy == nullptr)
    {
        LogWarning("Can't playback from recorder, no recorded data found");
        m_PlaybackDeltaTime = 0.0f;
        m_PlaybackTime = 0.0f;
        return;
    }
    m_PlaybackTime = time;
    DestroyAvatarMemory(m_AvatarMemory, m_Allocator);
    m_AvatarMemory = copy;
    m_PlaybackDeltaTime = time - frameTime;
}

void Animator::StartPlayback()
{
    if (m_RecorderMode == kRecorderRecord)
    {
        LogWarning("Can't call StartPlayback while in record mode. You must call StopRecording.");
        return;
    }
    m_RecorderMode = kRecorderPlayback;
}

void Animator::StopPlayback()
{
    m_RecorderMode = kRecorderNormal;
}

float Animator::GetPlaybackTime()
{
    if (m_RecorderMode != kRecorderPlayback)
    {
        LogWarning("Can't call GetPlaybackTime while not in playback mode. You must call StartPlayback before.");
        return -1.0f;
    }
    return m_PlaybackTime;
}

void Animator::SetPlaybackTime(float time)
{
    if (m_RecorderMode != kRecorderPlayback)
    {
        LogWarning("Can't call SetPlaybackTime while not in playback mode. You must call StartPlayback before.");
        return;
    }
    SeekRecorder(time);
}

void Animator::StartRecording(int frameCount)
{
    if (m_RecorderMode == kRecorderPlayback)
    {
        LogWarning("Can't call StartRecording while in playback mode. You must call StopPlayback.");
        return;
    }
    m_Recorder.Init(frameCount);
    m_RecorderMode = kRecorderRecord;
}

void Animator::StopRecording()
{
    m_RecorderMode = kRecorderNormal;
}

float Animator::GetRecorderStartTime() const
{
    return m_Recorder.GetStartTime();
}

float Animator::GetRecorderStopTime() const
{
    return m_Recorder.GetStopTime();
}

void Animator::RecordStep(float deltaTime)
{
    if (m_RecorderMode == kRecorderRecord && m_Speed >= 0.0f && m_AvatarMemory != nullptr)
        m_Recorder.RecordFrame(deltaTime * m_Speed, *m_AvatarMemory);
}
