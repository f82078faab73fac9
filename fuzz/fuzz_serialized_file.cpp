// DEPS: ilvar_serialize ilvar_baseclasses ilvar_camera
// Serialized files opened from arbitrary bytes: header, metadata and object table come from the
// input, so every size, count and offset must be checked against the file before use, and every
// object read must stay inside its range. Light probe assets among the objects are checked as loading
// does, then interpolated: their cells must never lead outside the probe and cell arrays.
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Serialize/SerializedTestAsset.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
const size_t kMaximumObjectsRead = 64;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static bool ready = [] {
        SetConsoleOutputStreamForTests(fopen("/dev/null", "w"));
        RegisterClass_LightProbes();
        RegisterSerializedTestClasses();
        return true;
    }();
    (void)ready;
    if (size < 1)
        return 0;

    // The first byte picks the options and where the file begins in the rest, which is the source.
    const UInt32 options = (data[0] & 1) != 0 ? UInt32(TransferFlagBuiltinResources) : 0u;
    const size_t start = (data[0] >> 1) & 7;
    std::vector<UInt8> bytes(data + 1, data + size);
    std::vector<UInt8*> blocks;
    for (size_t offset = 0; offset < bytes.size(); offset += kSerializedFileMemoryBlockSize)
        blocks.push_back(bytes.data() + offset);

    SerializedFile file;
    if (!file.InitFromMemory(blocks.data(), bytes.size(), start, options))
        return 0;
    // Every entry the table accepted lies inside the file.
    for (const SerializedObjectEntry& entry : file.GetObjects())
    {
        if (start + entry.byteStart + entry.byteSize > bytes.size())
            abort();
    }
    std::vector<SInt32> localIDs;
    file.GetAllLocalIDs(localIDs);
    for (size_t i = 0; i < localIDs.size() && i < kMaximumObjectsRead; ++i)
    {
        Object* object = nullptr;
        file.ReadObject(localIDs[i], 0, false, true, object);
        if (SerializedTestAsset* asset = dynamic_cast<SerializedTestAsset*>(object))
        {
            if (asset->m_Name.size() > bytes.size() || asset->m_Samples.size() > bytes.size())
                abort();
        }
        if (LightProbes* probes = dynamic_cast<LightProbes*>(object))
        {
            probes->CompleteLoad(0);
            const Vector3f points[] = {Vector3f::zero, Vector3f(1, 2, 3), Vector3f(-50, 7, 1e6f)};
            for (const Vector3f& point : points)
            {
                float coefficients[27], weights[4], rayParameter = 0;
                int cell = 0;
                probes->GetInterpolatedLightProbe(point, nullptr, coefficients, cell, weights, rayParameter);
                if (cell >= probes->GetTetrahedraCount())
                    abort();
            }
        }
        DestroySingleObject(object);
    }
    file.MarkDestroyed(localIDs.empty() ? 1 : localIDs[0]);
    return 0;
}
