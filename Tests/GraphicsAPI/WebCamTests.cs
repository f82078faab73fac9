using System;
using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    public static class WebCamTests
    {
        private const string kNotRunning = "[Error] Cannot get pixels when webcam is not running";

        public static void WithoutCamerasNothingRuns()
        {
            Probe.SetCameras(new string[0], 4, 2, 0);
            Check.Equal(0, WebCamTexture.devices.Length, "no devices");
            WebCamTexture texture = new WebCamTexture();
            Check.Equal("no camera available.", texture.deviceName, "device name");
            Check.False(texture.isPlaying, "stopped when made");
            Log.Clear();
            Check.Equal(new Color(0f, 0f, 0f, 0f), texture.GetPixel(1, 1), "GetPixel before Play");
            Log.Exactly("GetPixel", kNotRunning);
            Check.Equal(0, texture.GetPixels(0, 0, 0, 5).Length, "an empty block needs no capture");
            Check.NothingLogged("empty block");
            Color[] zeros = texture.GetPixels(0, 0, 2, 2);
            Check.Equal(4, zeros.Length, "the block's array");
            Check.Equal(new Color(0f, 0f, 0f, 0f), zeros[3], "zeros");
            Log.Exactly("GetPixels", kNotRunning);
            Check.Raises<ArgumentException>(() => texture.GetPixels(0, 0, -2, -3), null, "negative sides");
            Check.Raises<ArgumentException>(() => texture.GetPixels(0, 0, 70000, 70000), null, "a count no array holds");

            Check.True(texture.GetPixels32(new Color32[5]) == null, "a wrong length");
            Log.Exactly("wrong length", "[Error] Input color array length needs to match width * height, but 5 != 16 * 16");
            Check.Equal(256, texture.GetPixels32().Length, "a new array of the texture's size");
            texture.Play();
            Check.True(texture.isPlaying, "without a camera it plays; no frames arrive");
            Log.Exactly("no camera", "[Error] No available webcams are found. Either there is no webcam connected, or they are all in use by other applications (like Skype).");
            texture.Stop();
            Log.Clear();
            Object.DestroyImmediate(texture);
        }

        public static void ScriptedCamerasDeliverFrames()
        {
            // ARGB bytes 255, 200, 100, 50 in memory order.
            int argb = BitConverter.ToInt32(new byte[] { 255, 200, 100, 50 }, 0);
            Probe.SetCameras(new string[] { "Front", "Front", "Front", "Back" }, 4, 2, argb);
            WebCamDevice[] devices = WebCamTexture.devices;
            Check.Equal(4, devices.Length, "listed");
            Check.Equal("Front", devices[0].name, "first");
            Check.Equal("Front 1", devices[1].name, "a repeated name gets a number");
            Check.Equal("Front 1 2", devices[2].name, "the numbers add up");
            Check.True(devices[0].facesUser && !devices[3].facesUser, "flags");

            WebCamTexture texture = new WebCamTexture("Back", 640, 480, 30);
            Check.Equal("Back", texture.deviceName, "requested name");
            Check.Equal(640, texture.requestedWidth, "requested width");
            Check.Equal(30f, texture.requestedFPS, "requested rate");
            texture.Play();
            Check.True(texture.isPlaying, "playing");
            Probe.UpdateVideoTextures();
            Check.True(texture.didUpdateThisFrame, "a frame arrived");
            Check.Equal(4, texture.width, "the frame's width");
            Color pixel = texture.GetPixel(3, 1);
            Check.Near(200.0 / 255.0, pixel.r, 1e-6, "red");
            Check.Near(50.0 / 255.0, pixel.b, 1e-6, "blue");
            Check.Equal(pixel, texture.GetPixel(7, -1), "coordinates wrap");
            Color32[] pixels = texture.GetPixels32();
            Check.Equal(8, pixels.Length, "4 x 2");
            Check.Equal(new Color32(200, 100, 50, 255), pixels[5], "RGBA32");
            Color32[] reuse = new Color32[8];
            Check.True(texture.GetPixels32(reuse) == reuse, "into the given array");
            Check.Equal(8, texture.GetPixels().Length, "whole frame");
            // Out of bounds wherever it lies: refused before an array of two billion colours is made.
            Check.Raises<ArgumentException>(() => texture.GetPixels(0, 0, 46340, 46340), null, "a block of more pixels than the frame has");
            Check.Raises<ArgumentException>(() => texture.GetPixels(0, 0, 9, 1), null, "one pixel more");

            texture.Pause();
            Check.False(texture.isPlaying, "paused");
            texture.Stop();
            Log.Clear();
            texture.GetPixel(0, 0);
            Log.Exactly("after Stop", kNotRunning);
            texture.deviceName = "Nowhere";
            texture.Play();
            Log.Exactly("unknown device", "[Error] Cannot find webcam device Nowhere.");
            Object.DestroyImmediate(texture);
            Probe.SetCameras(new string[0], 4, 2, 0);
        }
    }
}
