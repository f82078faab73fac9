#include "Runtime/GfxDevice/GfxDeviceSetup.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHost.h"

bool InitializeGfxDevice()
{
    GfxDevice* device = CreateHostGfxDevice();
    SetGfxDevice(device);
    // The player's desired colour space is applied here once player settings exist.
    return device != nullptr;
}
