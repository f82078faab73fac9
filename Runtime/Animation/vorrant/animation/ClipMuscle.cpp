/*
 * Builds a default muscle clip whose index table names no curve, and counts the curves a clip
 * holds.
 */
#include "Runtime/Animation/vorrant/animation/ClipMuscle.h"

namespace vorrant
{
namespace animation
{
ClipMuscleConstant::ClipMuscleConstant()
{
    // Zero is a real curve number, so an unused entry needs -1.
    for (SInt32& index : m_IndexArray.m_Data)
        index = -1;
}

UInt32 ClipMuscleConstant::GetCurveCount()
{
    Clip* clip = m_Clip.Get();
    return clip != nullptr ? clip->m_StreamedClip.curveCount + clip->m_DenseClip.m_CurveCount : 0;
}

ClipMuscleConstant* CreateClipMuscleConstant(memory::Allocator& allocator)
{
    return CreateBlobRecord<ClipMuscleConstant>(allocator, 16);
}
} // namespace animation
} // namespace vorrant
