/*
 * Answers the current quality level through an installed function pointer, falling back to a
 * default-constructed level when the pointer or its answer is null.
 */
#include "Runtime/Camera/RenderQuality.h"

#include "Runtime/Misc/QualitySettings.h"

namespace
{
const QualitySetting* (*gCurrentQuality)() = nullptr;
const QualitySetting kDefaultQuality;
} // namespace

const QualitySetting& GetRenderQuality()
{
    const QualitySetting* current = gCurrentQuality != nullptr ? gCurrentQuality() : nullptr;
    return current != nullptr ? *current : kDefaultQuality;
}

void SetRenderQualityFunction(const QualitySetting* (*current)())
{
    gCurrentQuality = current;
}
