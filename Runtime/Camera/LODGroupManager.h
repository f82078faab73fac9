#pragma once
// One compact record per registered level-of-detail group, and per culled view the mask of active
// levels and the cross-fade of every group. Index 0 is reserved: it always means no active level.
// Main thread only.

#include "Runtime/Camera/CullingParameters.h"

#include <vector>

class LODGroup;

// Records hold eight distances and masks are bytes.
const int kMaximumLODLevels = 8;
// The LOD fade of objects that are not cross-fading.
const float kNotFadingLODFadeValue = 0.999f;

struct LODGroupData
{
    Vector3f worldReferencePoint;
    float maxDistanceSqr = 0.0f;
    float distances[kMaximumLODLevels] = {};
    int lodCount = 0;
    float fadeDistance = 0.0f;
    LODGroup* lodGroup = nullptr;
    UInt32 forceLODLevelMask = 0;
};

class LODGroupManager
{
public:
    LODGroupManager();

    // Appends a record; returns its index (1 or more).
    int AddLODGroup(LODGroup* group, const Vector3f& worldPoint, float worldSize, const float* screenRelativeHeights,
                    int lodCount, float transitionHeight);
    void UpdateLODGroupParameters(int index, LODGroup* group, const Vector3f& worldPoint, float worldSize,
                                  const float* screenRelativeHeights, int lodCount, float transitionHeight);
    void UpdateLODGroupPosition(int index, const Vector3f& worldPoint) { m_Groups[index].worldReferencePoint = worldPoint; }
    // The last group moves into the freed index; the moved group is told its new index.
    void RemoveLODGroup(int index);
    void SetForceLODMask(int index, UInt32 mask) { m_Groups[index].forceLODLevelMask = mask; }

    const UInt8* CalculateLODMasks(const CullingSetup& setup);
    float GetLODFade(int index, UInt32 rendererMask) const;

    void SetLODBias(float bias) { m_LODBias = bias; }
    float GetLODBias() const { return m_LODBias; }
    void SetMaximumLODLevel(int level) { m_MaximumLODLevel = level; }
    int GetMaximumLODLevel() const { return m_MaximumLODLevel; }

    int GetGroupCount() const { return static_cast<int>(m_Groups.size()); }
    const LODGroupData& GetGroup(int index) const { return m_Groups[index]; }
    UInt8 GetActiveMask(int index) const { return m_Masks[index]; }
    float GetFade(int index) const { return m_Fades[index]; }

private:
    std::vector<UInt8> m_Masks;
    std::vector<float> m_Fades;
    std::vector<LODGroupData> m_Groups;
    float m_LODBias = 1.0f;
    int m_MaximumLODLevel = 0;
};

LODGroupManager& GetLODManager();
void CleanupLODManager();

// Tells a group that the manager moved its record to newIndex; set by the LOD group component.
typedef void (*LODGroupIndexMovedFunction)(LODGroup* group, int newIndex);
void SetLODGroupIndexMovedFunction(LODGroupIndexMovedFunction function);
