// DEPS: ilvar_platform_services
// One report line of a local gpsd on arbitrary bytes: a reading is made only of numbers, and a
// position is finite.
#include "Platform/Services/LocalLocation.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    LocationReading reading;
    if (!ParseGpsdReport(std::string(reinterpret_cast<const char*>(data), size), reading))
        return 0;
    if (reading.kind == LocationReading::kFix && (!std::isfinite(reading.latitude) || !std::isfinite(reading.longitude)))
        abort();
    return 0;
}
