// DEPS: ilvar_substance
// Preset texts and disk-cache file headers through their readers.
#include "Runtime/Substance/ProceduralMaterial.h"

#include <string>
#include <vector>

// The same bytes feed both readers independently, and results are ignored because only memory
// errors matter here.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size >= 16)
    {
        GeneratedTextureData record{};
        uint32_t count = 0;
        ReadSubstanceCacheRecord(data, int64_t(size), (data[0] & 1) ? 5 : 33, record, count);
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<SubstancePresetValue> values;
    // The lookup yields -1 for an empty name, otherwise length modulo 12, so 12 letters give 0 and
    // different names can collide.
    ParseSubstancePreset(
        text, [](const std::string& name) { return name.empty() ? -1 : int(name.size() % 12); }, values);
    return 0;
}
