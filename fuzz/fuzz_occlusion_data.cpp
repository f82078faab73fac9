// DEPS: ilvar_platform_occlusion
// The occlusion kit's reader on arbitrary blocks, and a portal query over every block it accepts:
// the reader never reads past the block, and the query's indices stay below the object count.
#include "Platform/Occlusion/OcclusionKit.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // An exact copy, so that the sanitizer sees any read past the block's end.
    const std::vector<uint8_t> block(data, data + size);
    occlusion::Data* occlusionData = occlusion::CreateData(block.data(), block.size());
    if (occlusionData == nullptr)
        return 0;
    const uint32_t objects = occlusion::GetObjectCount(*occlusionData);
    void* queryMemory = ::operator new(occlusion::kQueryMemorySize, std::align_val_t(16));
    void* bufferMemory = ::operator new(occlusion::kBufferMemorySize, std::align_val_t(16));
    occlusion::Query* query = occlusion::CreateQuery(queryMemory, occlusion::kQueryMemorySize, *occlusionData);
    std::vector<uint32_t> gates(occlusion::GetGateVectorSize(*occlusionData) / 4, 0x55555555u);
    occlusion::SetGateStates(query, gates.data());
    occlusion::Buffer* buffer = occlusion::InitBuffer(bufferMemory, occlusion::kBufferMemorySize);
    occlusion::SetWorkMemory(query, buffer);
    // An identity projection from the origin: the unit cube around it is the frustum.
    occlusion::Camera camera;
    camera.Reset();
    for (int i = 0; i < 4; ++i)
        camera.worldToClip[i * 5] = 1.0f;
    std::vector<int32_t> indices(objects);
    occlusion::IndexList list;
    list.indices = indices.data();
    list.capacity = objects;
    occlusion::QueryPortalVisibility(query, 1, list, camera);
    if (list.count > objects)
        abort();
    for (uint32_t i = 0; i < list.count; ++i)
        if (indices[i] < 0 || uint32_t(indices[i]) >= objects)
            abort();
    const float lo[3] = {-1, -1, -1}, hi[3] = {1, 1, 1};
    (void)occlusion::IsBoxVisible(buffer, lo, hi);
    occlusion::DestroyQuery(query);
    ::operator delete(bufferMemory, std::align_val_t(16));
    ::operator delete(queryMemory, std::align_val_t(16));
    occlusion::DestroyData(occlusionData);
    return 0;
}
