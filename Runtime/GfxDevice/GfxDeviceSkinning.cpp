// Skinning jobs of the device base: skinned meshes deform on the job scheduler's workers straight
// into the vertex buffers that draw them. Main thread; the jobs run on worker threads between
// SkinMesh and EndSkinning, each touching only its own entry and its mapped destination.
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Filters/Mesh/MeshSkinning.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Threads/JobScheduler.h"

#include <algorithm>
#include <new>

struct GfxDevice::SkinJobEntry
{
    SkinMeshInfo info;
    VBO* destination; // null when the description writes to its caller's memory
};

namespace
{
// Entries per block of the job list. Blocks are never moved, so a job's entry stays where it is
// while the job runs, however many entries follow it.
const size_t kSkinJobBlockSize = 64;

int32_t RunSkinJob(void* data)
{
    SkinJob(*static_cast<SkinMeshInfo*>(data));
    return 0;
}
} // namespace

GfxDevice::SkinJobEntry& GfxDevice::AppendSkinJobEntry()
{
    if (skinJobCount == skinJobBlocks.size() * kSkinJobBlockSize)
        skinJobBlocks.push_back(static_cast<SkinJobEntry*>(ILVAR_MALLOC(kMemDynamicArray, kSkinJobBlockSize * sizeof(SkinJobEntry))));
    SkinJobEntry* entry = new (&skinJobBlocks[skinJobCount / kSkinJobBlockSize][skinJobCount % kSkinJobBlockSize]) SkinJobEntry();
    ++skinJobCount;
    return *entry;
}

void GfxDevice::BeginSkinning(int expectedJobCount)
{
    const int expected = std::max(expectedJobCount, 0);
    // -1 (logged by the scheduler) when every group is taken: the jobs then run in SkinMesh.
    skinJobGroup = GetJobScheduler().BeginGroup(expected);
    skinJobsReserved = skinJobGroup >= 0 ? expected : 0;
    skinJobsSubmitted = 0;
    while (skinJobBlocks.size() * kSkinJobBlockSize < static_cast<size_t>(expected))
        skinJobBlocks.push_back(static_cast<SkinJobEntry*>(ILVAR_MALLOC(kMemDynamicArray, kSkinJobBlockSize * sizeof(SkinJobEntry))));
}

bool GfxDevice::SkinMesh(const SkinMeshInfo& info, VBO* destination)
{
    VertexStreamData mapped;
    if (destination != nullptr && !destination->MapVertexStream(mapped, 0))
    {
        SkinMeshInfo rejected = info;
        SkinJobCleanup(rejected);
        return false;
    }
    SkinJobEntry& entry = AppendSkinJobEntry();
    entry.info = info;
    entry.destination = destination;
    if (destination != nullptr)
        entry.info.outVertices = mapped.buffer;

    // A group takes no more jobs than it reserved: the rest run here and now.
    if (skinJobsSubmitted < skinJobsReserved && GetJobScheduler().SubmitJob(skinJobGroup, RunSkinJob, &entry.info, nullptr))
        ++skinJobsSubmitted;
    else
        RunSkinJob(&entry.info);
    return true;
}

void GfxDevice::EndSkinning()
{
    if (skinJobGroup >= 0)
        GetJobScheduler().WaitForGroup(skinJobGroup);
    skinJobGroup = -1;
    skinJobsReserved = 0;
    skinJobsSubmitted = 0;
    for (size_t i = 0; i < skinJobCount; ++i)
    {
        SkinJobEntry& entry = skinJobBlocks[i / kSkinJobBlockSize][i % kSkinJobBlockSize];
        if (entry.destination != nullptr)
            entry.destination->UnmapVertexStream(0);
        SkinJobCleanup(entry.info);
    }
    skinJobCount = 0;
}
