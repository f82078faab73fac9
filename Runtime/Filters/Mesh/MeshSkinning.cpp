#include "Runtime/Filters/Mesh/MeshSkinning.h"

namespace
{
// Written on the main thread before jobs are submitted; workers read them after the scheduler's
// hand-over.
SkinJobFunction gSkinJob = nullptr;
SkinJobFunction gSkinJobCleanup = nullptr;
} // namespace

void SkinJob(SkinMeshInfo& info)
{
    if (gSkinJob != nullptr)
        gSkinJob(info);
}

void SkinJobCleanup(SkinMeshInfo& info)
{
    if (gSkinJobCleanup != nullptr)
        gSkinJobCleanup(info);
}

void SetSkinJobFunctions(SkinJobFunction job, SkinJobFunction cleanup)
{
    gSkinJob = job;
    gSkinJobCleanup = cleanup;
}
