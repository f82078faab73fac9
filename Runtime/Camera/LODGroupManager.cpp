/*
 * Turns each group's screen heights into switch distances when it is added or updated, so picking
 * a level per view is a comparison of distances. Records, active masks and fades are parallel
 * arrays that grow and shrink together. CalculateLODMasks overwrites the masks and fades for one
 * view, and GetLODFade reads what the latest call left, so it must follow the calculation for the
 * same view. Removal keeps the arrays dense by moving the last group.
 */
#include "Runtime/Camera/LODGroupManager.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
std::unique_ptr<LODGroupManager> gLODManager;

// Below this the transition band is off.
const float kMinTransitionHeight = 1.0e-5f;
LODGroupIndexMovedFunction gIndexMoved = nullptr;
} // namespace

void SetLODGroupIndexMovedFunction(LODGroupIndexMovedFunction function)
{
    gIndexMoved = function;
}

LODGroupManager& GetLODManager()
{
    if (!gLODManager)
        gLODManager = std::make_unique<LODGroupManager>();
    return *gLODManager;
}

void CleanupLODManager()
{
    gLODManager.reset();
}

LODGroupManager::LODGroupManager()
{
    // Fills the reserved entry 0. Its mask stays 0, since CalculateLODMasks starts at 1.
    m_Masks.push_back(0);
    m_Fades.push_back(0.0f);
    m_Groups.push_back(LODGroupData());
}

int LODGroupManager::AddLODGroup(LODGroup* group, const Vector3f& worldPoint, float worldSize,
                                 const float* heights, int lodCount, float transitionHeight)
{
    const int index = static_cast<int>(m_Groups.size());
    m_Masks.push_back(0);
    m_Fades.push_back(0.0f);
    m_Groups.push_back(LODGroupData());
    UpdateLODGroupParameters(index, group, worldPoint, worldSize, heights, lodCount, transitionHeight);
    m_Groups[index].forceLODLevelMask = 0;
    return index;
}

// Leaves the forced mask alone, so a group that changes keeps its forced level. heights must hold
// lodCount values, of which at most 8 are read.
void LODGroupManager::UpdateLODGroupParameters(int index, LODGroup* group, const Vector3f& worldPoint, float worldSize,
                                               const float* heights, int lodCount, float transitionHeight)
{
    LODGroupData& data = m_Groups[index];
    lodCount = std::clamp(lodCount, 0, kMaximumLODLevels);
    data.worldReferencePoint = worldPoint;
    data.lodGroup = group;
    data.lodCount = lodCount;
    float largest = 0.0f;
    for (int i = 0; i < kMaximumLODLevels; ++i)
    {
        // Size 2 at height 0.5 gives 4: the level holds while view size times camera distance is
        // below 4.
        data.distances[i] = i < lodCount ? worldSize / heights[i] : 0.0f;
        if (i < lodCount)
            largest = std::max(largest, data.distances[i]);
    }
    data.maxDistanceSqr = largest * largest;
    // The band is measured on the first level and used for all: size 1, height 0.5 and transition
    // 0.1 give 1 / 0.4 - 1 / 0.5 = 0.5.
    if (transitionHeight > kMinTransitionHeight && lodCount > 0)
        data.fadeDistance = worldSize / (heights[0] - transitionHeight) - worldSize / heights[0];
    else
        data.fadeDistance = 0.0f;
}

void LODGroupManager::RemoveLODGroup(int index)
{
    if (index <= 0 || index >= GetGroupCount())
        return;
    const int last = GetGroupCount() - 1;
    if (index != last)
    {
        // The mask and fade travel with the record, so the moved group keeps its results until the
        // next calculation.
        m_Masks[index] = m_Masks[last];
        m_Fades[index] = m_Fades[last];
        m_Groups[index] = m_Groups[last];
        if (m_Groups[index].lodGroup != nullptr && gIndexMoved != nullptr)
            gIndexMoved(m_Groups[index].lodGroup, index);
    }
    m_Masks.pop_back();
    m_Fades.pop_back();
    m_Groups.pop_back();
}

// The result points into m_Masks: the next call overwrites it, and adding a group can reallocate
// it.
const UInt8* LODGroupManager::CalculateLODMasks(const CullingSetup& setup)
{
    // Height of the view at unit distance (perspective) or in world units (orthographic).
    float viewSize = setup.isOrthographic ? 2.0f * setup.lodOrthoSize
                                          : 2.0f * std::tan(setup.lodFieldOfView * 0.5f * 3.14159265358979f / 180.0f);
    // A bias of 2 halves d, so in perspective each level holds twice as far.
    viewSize /= m_LODBias;
    for (size_t g = 1; g < m_Groups.size(); ++g)
    {
        const LODGroupData& data = m_Groups[g];
        UInt8 mask = 0;
        float fade = 0.0f;
        if (data.forceLODLevelMask != 0)
        {
            mask = static_cast<UInt8>(data.forceLODLevelMask);
            fade = 1.0f;
        }
        else
        {
            float d = viewSize;
            bool culled = false;
            if (!setup.isOrthographic)
            {
                d = viewSize * Magnitude(setup.lodPosition - data.worldReferencePoint);
                culled = d * d > data.maxDistanceSqr;
            }
            if (!culled)
            {
                // Takes the first distance above d, which is the finest fitting level if heights
                // descend. Starting at m_MaximumLODLevel skips finer ones: at 1, a near group gets
                // level 1.
                for (int i = std::max(0, m_MaximumLODLevel); i < data.lodCount; ++i)
                {
                    if (data.distances[i] <= d)
                        continue;
                    const float remaining = data.distances[i] - d;
                    if (data.fadeDistance != 0.0f && remaining < data.fadeDistance)
                    {
                        // With distance 4, band 0.5 and d 3.75, the remaining 0.25 gives fade 0.5
                        // with both levels active.
                        mask = static_cast<UInt8>((1u << i) | (1u << (i + 1)));
                        fade = remaining / data.fadeDistance;
                    }
                    else
                    {
                        mask = static_cast<UInt8>(1u << i);
                        fade = 1.0f;
                    }
                    break;
                }
            }
        }
        m_Masks[g] = mask;
        m_Fades[g] = fade;
    }
    return m_Masks.data();
}

float LODGroupManager::GetLODFade(int index, UInt32 rendererMask) const
{
    if (rendererMask == 0 || index < 0 || index >= GetGroupCount())
        return kNotFadingLODFadeValue;
    const UInt32 active = m_Masks[index];
    // Also true when no level is active, as active is then 0.
    if ((rendererMask & active) == active)
        return kNotFadingLODFadeValue;
    const float f = m_Fades[index];
    float result;
    // Two active bits: a transition between the current level (lower bit) and the next.
    const bool transition = active != 0 && (active & (active - 1)) != 0;
    if (transition)
    {
        const UInt32 lower = active & (~active + 1);
        // The two sides add up to 1: at f 0.25 the outgoing level gets 0.25 and the next 0.75.
        result = (rendererMask & lower) != 0 ? f : 1.0f - f;
    }
    else
        result = 1.0f - f;
    return std::clamp(result, 0.0f, kNotFadingLODFadeValue);
}
