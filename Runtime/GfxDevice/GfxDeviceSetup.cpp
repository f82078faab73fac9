#include "Runtime/GfxDevice/GfxDeviceSetup.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHost.h"
#include "Runtime/Graphics/ColorSpace.h"

namespace
{
DesiredColorSpaceQuery* gDesiredColorSpaceQuery = nullptr;
}

void SetDesiredColorSpaceQuery(DesiredColorSpaceQuery* query)
{
    gDesiredColorSpaceQuery = query;
}

bool InitializeGfxDevice()
{
    GfxDevice* device = CreateHostGfxDevice();
    SetGfxDevice(device);
    // The capabilities exist only now: the settings' own decision at load time could only say gamma.
    if (gDesiredColorSpaceQuery != nullptr)
    {
        const int desired = gDesiredColorSpaceQuery();
        if (desired != kUninitializedColorSpace)
            SetActiveColorSpace(desired);
    }
    return device != nullptr;
}
