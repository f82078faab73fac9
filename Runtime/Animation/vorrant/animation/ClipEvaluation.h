#pragma once
// Sampling a clip's curves at a time: the streamed form (a time-ordered stream of cubic segment
// keys, read forward incrementally through a per-clip key cache) or the dense form (rows of samples
// at a fixed rate, blended linearly). The per-clip records live on the caller's runtime allocator.
//
// The stream comes from a file, so its reader is bounded by the stored word count: it stops at the
// stream's end, a frame whose keys run past the end ends the stream, and a key for a curve not below
// curveCount is passed over; a curve not yet keyed reads 0.

#include "Runtime/Animation/vorrant/animation/ClipMuscle.h"

namespace vorrant
{
namespace animation
{
// The segment in force for one curve: its start time and cubic coefficients.
struct CurveKey
{
    float m_Time;
    float m_A;
    float m_B;
    float m_C;
    float m_D;
};

struct StreamedClipMemory
{
    CurveKey* m_Cache;
    UInt32 m_CurveCount;
    float m_Time;        // -infinity until the first seek
    UInt32 m_ReadOffset; // bytes into the stream of the first frame not yet applied
};

// Which transform component a curve drives; -1 when it drives none.
struct GenericBinding
{
    SInt32 m_NodeIndex;
    SInt32 m_Component;
};

struct ClipMemory
{
    GenericBinding* m_GenericBindings;  // streamed + dense curve count entries
    UInt32 m_GenericBindingCount;
    StreamedClipMemory m_StreamedClipCache;
};

struct ClipOutput
{
    ValueArray* m_Values;
};

struct ClipInput
{
    float m_Time;
};

ClipMemory* CreateClipMemory(const Clip& clip, memory::Allocator& allocator);
// The key cache zeroed; false when the allocator refuses it.
bool CreateStreamedClipMemory(const Clip& clip, StreamedClipMemory& memory, memory::Allocator& allocator);
void DestroyClipMemory(ClipMemory* memory, memory::Allocator& allocator);
ClipOutput* CreateClipOutput(const Clip& clip, memory::Allocator& allocator);
void DestroyClipOutput(ClipOutput* output, memory::Allocator& allocator);

// Every curve of the form in use into the output's floats (never beyond the output's float count).
void EvaluateClip(const Clip& clip, const ClipInput& input, ClipMemory& memory, ClipOutput& output);
// One curve; 0 for a curve the form does not hold.
float EvaluateClipCurve(const Clip& clip, const ClipInput& input, ClipMemory& memory, UInt32 curve);

void StreamedClipSeek(const StreamedClip& clip, StreamedClipMemory& memory, float time);
// Rows of m_CurveCount samples and the fraction between them; false (rows null) when the clip has no
// frame or fewer samples than frames × curves.
bool DenseClipFrameLookup(const DenseClip& clip, float time, const float*& first, const float*& second, float& fraction);
} // namespace animation
} // namespace vorrant
