// DEPS: ilvar_platform_procedural
// Procedural package bytes through the kit's reader, and accepted ones through the linker and a
// handle that computes every output.
#include "Platform/Procedural/ProceduralKit.h"

#include <cstring>
#include <vector>

// The parsed package only bounds the work and supplies output ids and channels; the linker gets
// the raw bytes again and parses them itself. Linked data then goes to a handle, which is started
// once with the ids created here. Results go unchecked, so a bad input shows up only as a crash or
// sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace prockit;
    Package package;
    std::string error;
    if (!ReadPackage(data, size, false, package, error))
        return 0;
    // Outputs bounded so one input stays fast; the reader already bounds every side at 4096.
    for (const PackageOutput& o : package.outputs)
        if (size_t(o.width) * o.height > 256 * 256)
            return 0;
    LinkerContext* context = nullptr;
    LinkerHandle* linker = nullptr;
    if (substanceLinkerContextInit(&context, kLinkerContextVersion, kLinkerContextValue) != 0)
        return 0;
    if (substanceLinkerHandleInit(&linker, context) == 0 && substanceLinkerHandlePushAssemblyMemory(linker, data, size) == 0)
    {
        std::vector<uint32_t> uids;
        for (const PackageOutput& o : package.outputs)
        {
            // All four channels come from the one output, in order, with range 0 to 1. The id's
            // parity picks the format: 7 gives PVRTC4, 8 gives RGBA8.
            ShuffleDescriptor d{};
            for (int k = 0; k < 4; ++k)
                d.channels[k] = ShuffleChannel{o.uid, k, 0.0f, 1.0f};
            d.levelsSet = o.channel & 1;
            uint32_t uid = 0;
            if (substanceLinkerHandleCreateOutputEx(linker, &uid, (o.uid & 1) ? kFormatPVRTC4 : kFormatRGBA8, 0, 2, &d) == 0)
                uids.push_back(uid);
            substanceLinkerHandleSelectOutputs(linker, 1, o.uid);
        }
        const void* linked = nullptr;
        size_t linkedSize = 0;
        Context* kit = nullptr;
        if (substanceLinkerHandleLink(linker, &linked, &linkedSize) == 0 && substanceContextInit(&kit, nullptr, kContextVersion, 0) == 0)
        {
            // Rounding up to whole words keeps the copy inside the vector and aligned for 32-bit
            // reads: 10 bytes need 3 words.
            std::vector<uint32_t> aligned((linkedSize + 3) / 4);
            std::memcpy(aligned.data(), linked, linkedSize);
            Handle* handle = nullptr;
            if (substanceHandleInit(&handle, kit, aligned.data(), linkedSize, nullptr) == 0)
            {
                substanceHandlePushOutputs(handle, kPushOutputs, uids.data(), uint32_t(uids.size()), 0);
                substanceHandleStart(handle, 0);
                substanceHandleRelease(handle);
            }
            substanceContextRelease(kit);
        }
    }
    // The linker was created from the context, so it goes first.
    substanceLinkerHandleRelease(linker);
    substanceLinkerContextRelease(context);
    return 0;
}
