#include "Runtime/Allocator/MemoryMacros.h"

namespace
{
#define ILVAR_MEM_LABEL_NAME(name) #name,
#define ILVAR_MEM_LABEL_TEMP_NAME(name) #name "Temp",
const char* const kMemLabelNames[kMemLabelCount] = {
    ILVAR_AREA_MEM_LABELS(ILVAR_MEM_LABEL_NAME) "MemLabelSeperator",
    ILVAR_AREA_MEM_LABELS(ILVAR_MEM_LABEL_TEMP_NAME)};
#undef ILVAR_MEM_LABEL_NAME
#undef ILVAR_MEM_LABEL_TEMP_NAME
} // namespace

const char* GetMemLabelName(MemLabel label)
{
    if (label < 0 || label >= kMemLabelCount)
        return "Custom";
    return kMemLabelNames[label];
}
