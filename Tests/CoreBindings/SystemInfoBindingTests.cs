using System;
using IlvarEngine;

namespace IlvarTests
{
    public static class SystemInfoBindingTests
    {
        public static void TheDeviceQueries()
        {
            Check.True(SystemInfo.operatingSystem.StartsWith("Linux "), "system: " + SystemInfo.operatingSystem);
            Check.True(SystemInfo.processorType.Length > 0, "processor");
            Check.Equal(Environment.ProcessorCount, SystemInfo.processorCount, "processors");
            Check.True(SystemInfo.systemMemorySize > 0, "memory");
            Check.Equal(32, SystemInfo.deviceUniqueIdentifier.Length, "identifier");
            Check.True(SystemInfo.deviceName.Length > 0, "device name");
            Check.Equal(SystemInfo.processorType, SystemInfo.deviceModel, "the machine is the model");
            Check.Equal(DeviceType.Handheld, SystemInfo.deviceType, "handheld");
            Check.True(SystemInfo.supportsAccelerometer && SystemInfo.supportsLocationService, "accelerometer and location");
            Check.False(SystemInfo.supportsVibration, "no phone, no vibration");
        }

        public static void MesasCapabilities()
        {
            Check.True(SystemInfo.graphicsDeviceName.Length > 0, "renderer");
            Check.True(SystemInfo.graphicsDeviceVendor.Length > 0, "vendor");
            Check.True(SystemInfo.graphicsDeviceVersion.StartsWith("OpenGL ES"), "version: " + SystemInfo.graphicsDeviceVersion);
            Check.Equal(-1, SystemInfo.graphicsPixelFillrate, "fill rate");
            Check.True(SystemInfo.maxTextureSize >= 2048, "texture size " + SystemInfo.maxTextureSize);
            Check.True(SystemInfo.supportsRenderTextures, "render textures");
            Check.True(SystemInfo.supportedRenderTargetCount >= 1, "render targets");
            Check.True(SystemInfo.SupportsRenderTextureFormat(RenderTextureFormat.ARGB32), "ARGB32");
            foreach (int format in new int[] { -1, -1000, 20, 1000, int.MaxValue })
                Check.False(SystemInfo.SupportsRenderTextureFormat((RenderTextureFormat)format), "format " + format);
            Check.True(SystemInfo.supportsVertexPrograms, "vertex programs");
            Check.True(Enum.IsDefined(typeof(NPOTSupport), SystemInfo.npotSupport), "non-power-of-two level");
        }
    }
}
