#pragma once
// The OpenGL ES 2.0 device on the headless context, once per benchmark process, set up for plain
// drawing into its 64 x 64 surface: no culling, depth test always, opaque blending.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHost.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Shaders/QuorselGlobals.h"

// False when no OpenGL ES 2.0 context can be had.
inline bool StartHeadlessGfxDevice()
{
    static bool started = [] {
        SetHostContextAPILevel(2);
        if (!InitializeGfxDevice())
            return false;
        InitializeQuorsel();
        GfxDevice& device = GetGfxDevice();
        device.SetViewport(0, 0, 64, 64);
        device.SetRasterState(device.CreateRasterState(GfxRasterState{kCullOff, 0, 0.0f}));
        GfxDepthState depth;
        depth.depthFunc = kFuncAlways;
        device.SetDepthState(device.CreateDepthState(depth));
        device.SetBlendState(device.CreateBlendState(GfxBlendState()), 0.0f);
        return true;
    }();
    return started;
}

inline void StopHeadlessGfxDevice()
{
    if (IsGfxDevice())
    {
        CleanupQuorsel();
        ShutdownHostGfxDevice();
    }
}
