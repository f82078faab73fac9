using System;
using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    public static class RenderTextureTests
    {
        public static void DescriptionBeforeTheSurfaces()
        {
            RenderTexture texture = new RenderTexture(300, 256, 24);
            Check.False(texture.IsCreated(), "described, not created");
            Check.True((int)texture.format != (int)RenderTextureFormat.Default, "the device's default format resolved");
            Check.False(texture.sRGB, "gamma colour space: no sRGB");
            Check.False(texture.isPowerOfTwo, "300 x 256");
            texture.isPowerOfTwo = true;
            Check.False(texture.isPowerOfTwo, "setting it does nothing");
            object[][] depths = { new object[] { 8, 16 }, new object[] { 17, 24 }, new object[] { 0, 0 }, new object[] { -3, 0 }, new object[] { 16, 16 } };
            foreach (object[] row in depths)
            {
                texture.depth = (int)row[0];
                Check.Equal((int)row[1], texture.depth, "depth " + row[0]);
            }
            texture.isCubemap = true;
            Check.True(texture.isCubemap && !texture.isVolume, "cube map");
            texture.isVolume = true;
            Check.True(texture.isVolume && !texture.isCubemap, "volume");
            texture.isVolume = false;
            texture.volumeDepth = 4;
            Check.Equal(4, texture.volumeDepth, "volume depth");

            Check.True(texture.Create(), "created");
            Check.True(texture.IsCreated(), "is created");
            Log.Clear();
            texture.width = 64;
            Log.Exactly("resize while created", "[Error] Resizing of render texture that is loaded not supported!");
            Check.Equal(300, texture.width, "the old width");
            texture.Release();
            Check.False(texture.IsCreated(), "released");
            texture.width = 64;
            Check.Equal(64, texture.width, "resizable again");
            Object.DestroyImmediate(texture);

            Probe.SetLinearColorSpace(true);
            RenderTexture linear = new RenderTexture(16, 16, 0, RenderTextureFormat.ARGB32, RenderTextureReadWrite.Default);
            Check.True(linear.sRGB, "linear colour space: sRGB");
            RenderTexture raw = new RenderTexture(16, 16, 0, RenderTextureFormat.ARGB32, RenderTextureReadWrite.Linear);
            Check.False(raw.sRGB, "linear read-write");
            Probe.SetLinearColorSpace(false);
            Object.DestroyImmediate(linear);
            Object.DestroyImmediate(raw);
        }

        // Both default formats are made in a format of the device's: the high-dynamic-range one
        // reached the device as it was, which made its colour surface of no format at all (an
        // incomplete framebuffer and a driver error) while Create answered true.
        public static void TheDefaultFormatsAreMadeInTheDevicesOwn()
        {
            Camera camera = Scene.MakeCamera("defaults");
            camera.clearFlags = CameraClearFlags.SolidColor;
            camera.backgroundColor = new Color(1f, 0f, 0f, 1f);
            camera.enabled = false;
            Texture2D pixel = new Texture2D(1, 1, TextureFormat.RGB24, false);
            foreach (RenderTextureFormat format in new RenderTextureFormat[] { RenderTextureFormat.Default, RenderTextureFormat.DefaultHDR })
            {
                RenderTexture target = new RenderTexture(16, 16, 16, format);
                Check.True(target.format != RenderTextureFormat.Default && target.format != RenderTextureFormat.DefaultHDR,
                    format + " resolved, not " + target.format);
                Log.Clear();
                Check.True(target.Create(), format + " created");
                camera.targetTexture = target;
                // A read that fails must not leave the last format's pixel looking right.
                pixel.SetPixels32(new Color32[] { new Color32(0, 0, 255, 255) });
                Probe.BeginFrame();
                camera.Render();
                RenderTexture.active = target;
                pixel.ReadPixels(new Rect(8f, 8f, 1f, 1f), 0, 0);
                RenderTexture.active = null;
                Probe.EndFrame();
                Check.NothingLogged(format + " drawn into");
                Color32 drawn = pixel.GetPixels32()[0];
                Check.True(drawn.r == 255 && drawn.g == 0 && drawn.b == 0, format + " holds the clear colour, not " + drawn);
                camera.targetTexture = null;
                Object.DestroyImmediate(target);
            }
            Object.DestroyImmediate(pixel);
            Scene.Destroy(camera);
        }

        public static void TemporaryTexturesAndTheActiveTarget()
        {
            RenderTexture temp = RenderTexture.GetTemporary(32, 16, 24);
            Check.True(temp != null, "from the pool");
            Check.Equal(32, temp.width, "width");
            Check.Equal(24, temp.depth, "depth");
            RenderTexture.ReleaseTemporary(temp);
            RenderTexture again = RenderTexture.GetTemporary(32, 16, 24);
            Check.True(again == temp, "a free one of equal properties is reused");
            RenderTexture.ReleaseTemporary(again);
            RenderTexture.ReleaseTemporary(null);
            Check.True(RenderTexture.GetTemporary(-1, -1) == null, "camera-sized without a current camera");

            RenderTexture own = new RenderTexture(8, 8, 0);
            Log.Clear();
            RenderTexture.ReleaseTemporary(own);
            Log.Exactly("not a temporary", "[Error] Attempting to release RenderTexture that were not gotten as a temp buffer");

            RenderTexture.active = own;
            Check.True(RenderTexture.active == own, "active");
            Check.True(own.IsCreated(), "activation creates the surfaces");
            RenderTexture.active = null;
            Check.True(RenderTexture.active == null, "the screen");
            Check.True(RenderTexture.enabled, "render textures enabled");
            Check.Equal(Vector2.zero, own.GetTexelOffset(), "no half-texel offset on this device");
            own.SetBorderColor(Color.red);
            own.SetGlobalShaderProperty("_GlobalRT");
            Object.DestroyImmediate(own);
        }

        public static void CameraPixelRectanglesOfTexturesAndSurfaces()
        {
            Probe.SetScreenSize(64, 64);
            Camera camera = Scene.MakeCamera("targets");
            RenderTexture target = new RenderTexture(128, 32, 0);
            camera.targetTexture = target;
            Check.True(camera.targetTexture == target, "target texture");
            // The automatic aspect follows the target as it does the rectangle.
            Check.Equal(4f, camera.aspect, "aspect of the texture target");
            camera.rect = new Rect(0.5f, 0f, 0.5f, 1f);
            Near.Rectangle(new Rect(64f, 0f, 64f, 32f), camera.pixelRect, "texture target");
            Check.Equal(2f, camera.aspect, "aspect of half the texture");
            camera.targetTexture = null;
            Near.Rectangle(new Rect(32f, 0f, 32f, 64f), camera.pixelRect, "window again");
            Check.Equal(0.5f, camera.aspect, "aspect of half the window");
            camera.aspect = 3f;
            camera.targetTexture = target;
            Check.Equal(3f, camera.aspect, "a script's aspect stays with a new target");
            camera.targetTexture = null;
            camera.ResetAspect();

            RenderTexture surfaces = new RenderTexture(40, 20, 16);
            RenderBuffer color = surfaces.colorBuffer;
            Check.True(surfaces.IsCreated(), "colorBuffer creates the surfaces");
            camera.SetTargetBuffers(color, surfaces.depthBuffer);
            Near.Rectangle(new Rect(20f, 0f, 20f, 20f), camera.pixelRect, "surface target");
            Check.Equal(1f, camera.aspect, "aspect of the surfaces");
            camera.SetTargetBuffers(new RenderBuffer(), new RenderBuffer());
            Near.Rectangle(new Rect(32f, 0f, 32f, 64f), camera.pixelRect, "(0, 0): the screen");

            RenderTexture noDepth = new RenderTexture(40, 20, 0);
            Log.Clear();
            camera.SetTargetBuffers(noDepth.colorBuffer, noDepth.depthBuffer);
            Check.NothingLogged("a depth-less texture's depth buffer");
            Near.Rectangle(new Rect(20f, 0f, 20f, 20f), camera.pixelRect, "depth-less target");
            camera.SetTargetBuffers(new RenderBuffer(), new RenderBuffer());

            RenderTexture small = new RenderTexture(16, 16, 16);
            RenderTexture screenSized = new RenderTexture(64, 64, 16);
            Log.Clear();
            camera.SetTargetBuffers(surfaces.colorBuffer, small.depthBuffer);
            camera.SetTargetBuffers(screenSized.colorBuffer, new RenderBuffer());
            camera.SetTargetBuffers(new RenderBuffer(), screenSized.depthBuffer);
            Log.Exactly("refused buffers", "[Error] Camera.SetTargetBuffers can only accept RenderBuffers with same ext.",
                "[Error] You're trying to set color buffer from the RenderTexture and depth buffer from the screen.",
                "[Error] You're trying to set color buffer from the screen and depth buffer from the RenderTexture.");
            Near.Rectangle(new Rect(32f, 0f, 32f, 64f), camera.pixelRect, "target unchanged");

            // Buffers taken before Release never reach the freed surfaces.
            RenderBuffer staleDepth = surfaces.depthBuffer;
            RenderBuffer staleColor = surfaces.colorBuffer;
            surfaces.Release();
            Log.Clear();
            camera.SetTargetBuffers(staleColor, staleDepth);
            Check.Equal(1, TestHost.TakeLogMessages().Length, "refused with an error");
            Near.Rectangle(new Rect(32f, 0f, 32f, 64f), camera.pixelRect, "target unchanged by stale buffers");

            Scene.Destroy(camera);
            foreach (RenderTexture t in new RenderTexture[] { target, surfaces, noDepth, small, screenSized })
                Object.DestroyImmediate(t);
        }

        public static void ScreenRequestsApplyAtTheNextUpdate()
        {
            Probe.SetScreenSize(64, 64);
            Check.Equal(64, Screen.width, "width");
            Screen.SetResolution(32, 48, false);
            Check.Equal(64, Screen.width, "unchanged until the update");
            Probe.UpdateScreen();
            Check.Equal(32, Screen.width, "after the update");
            Check.Equal(48, Screen.currentResolution.height, "current resolution");
            // A size below 1 is no screen's, one past the device's largest render target none it
            // draws: refused when asked, nothing pending.
            Log.Clear();
            foreach (int side in new int[] { 0, -5, int.MinValue, 1 << 30, int.MaxValue })
            {
                Screen.SetResolution(side, 48, false);
                Screen.SetResolution(48, side, false);
            }
            Check.Equal(10, TestHost.TakeLogMessages().Length, "one error each");
            Probe.UpdateScreen();
            Check.Equal(32, Screen.width, "the size stays");
            Check.Equal(48, Screen.height, "the size stays (height)");
            bool full = Screen.fullScreen;
            Screen.fullScreen = full;
            Probe.UpdateScreen();
            Check.Equal(full, Screen.fullScreen, "the same value does nothing");

            Screen.autorotateToPortrait = true;
            Screen.autorotateToLandscapeLeft = true;
            Screen.autorotateToPortrait = false;
            Check.False(Screen.autorotateToPortrait, "bit 1 cleared");
            Check.True(Screen.autorotateToLandscapeLeft, "bit 4 kept");
            Screen.sleepTimeout = -1;
            Check.True(Screen.resolutions != null, "resolutions readable");
            Probe.SetScreenSize(64, 64);
        }
    }
}
