#pragma once
// What the leaf tests share: a muscle clip whose curves are a dense 1 Hz table made directly in a
// chained allocator, with its leaf memory and output.

#include "Runtime/Animation/vorrant/animation/ClipMuscle.h"
#include "Runtime/Animation/vorrant/memory/ChainedAllocator.h"
#include "Runtime/Animation/vorrant/runtime/AvatarWorkspace.h"

#include <algorithm>
#include <vector>

namespace vorrant_test
{
using namespace vorrant;
using namespace vorrant::animation;

struct ClipFixture
{
    memory::ChainedAllocator constants{1u << 16};
    ClipMuscleConstant* muscle = CreateClipMuscleConstant(constants);
    // Plain allocations of the leaf records: the chained one frees nothing.
    memory::ChainedAllocator records{1u << 16};
    LeafMemory* memory = nullptr;
    LeafOutput* output = nullptr;

    // Curves of the dense clip: rows[f][c] is curve c at frame f (1 Hz from 0 s).
    ClipFixture(const std::vector<std::vector<float>>& rows)
    {
        Clip* clip = CreateBlobRecord<Clip>(constants, 4);
        const UInt32 curves = rows.empty() ? 0 : UInt32(rows[0].size());
        clip->m_DenseClip.m_FrameCount = int(rows.size());
        clip->m_DenseClip.m_CurveCount = curves;
        clip->m_DenseClip.m_SampleRate = 1.0f;
        std::vector<float> samples;
        for (const auto& row : rows)
            samples.insert(samples.end(), row.begin(), row.end());
        clip->m_DenseClip.m_SampleArray.m_Count = UInt32(samples.size());
        float* data = CreateBlobArray<float>(constants, samples.size(), 4);
        std::copy(samples.begin(), samples.end(), data);
        clip->m_DenseClip.m_SampleArray.m_Data.Set(data);
        ValueArrayConstant* binding = CreateBlobRecord<ValueArrayConstant>(constants, 4);
        binding->m_ValueArray.m_Count = curves;
        ValueConstant* values = CreateBlobArray<ValueConstant>(constants, curves, 4);
        for (UInt32 c = 0; c < curves; ++c)
            values[c] = ValueConstant{100 + c, 0, kFloatType, c};
        binding->m_ValueArray.m_Data.Set(values);
        clip->m_Binding.Set(binding);
        muscle->m_Clip.Set(clip);
        muscle->m_StartTime = 0.0f;
        muscle->m_StopTime = 1.0f;
        memory = CreateLeafMemory(*muscle, false, nullptr, records);
        output = CreateLeafOutput(*muscle, records);
    }
    // Entries first … first + count − 1 read curves from curve on.
    void Map(UInt32 first, UInt32 count, UInt32 curve)
    {
        for (UInt32 i = 0; i < count; ++i)
            muscle->m_IndexArray[first + i] = SInt32(curve + i);
    }
};
} // namespace vorrant_test
