using System;
using System.Security;
using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    public static class TextureTests
    {
        private const string kFailedCreate = "Failed to create texture because of invalid parameters.";

        private static int CountOf(Type type)
        {
            return Object.FindObjectsOfType(type).Length;
        }

        public static void CreationWithTheEnginesChecks()
        {
            Texture2D texture = new Texture2D(8, 4);
            Check.Equal((int)TextureFormat.ARGB32, (int)texture.format, "default format");
            Check.Equal(4, texture.mipmapCount, "mip maps on by default");
            Check.Equal(8, texture.width, "width");
            Check.Equal(4, texture.height, "height");
            Check.Equal(new Vector2(1f / 8f, 1f / 4f), texture.texelSize, "texel size");
            Check.True(texture.GetNativeTexturePtr() == IntPtr.Zero, "no native pointer");
            Check.True(texture.GetNativeTextureID() != 0, "a device texture ID");
            Check.Throws<Exception>(() => texture.width = 3, "the base class's size setter");
            Object.DestroyImmediate(texture);

            int before = CountOf(typeof(Texture));
            Log.Clear();
            Check.Raises<IlvarException>(() => new Texture2D(10001, 4), kFailedCreate, "10001 x 4");
            Log.Exactly("the engine's reason", "[Error] Texture has out of range widht / height");
            Check.Raises<IlvarException>(() => new Cubemap(100, TextureFormat.RGBA32, false), kFailedCreate, "cube map of 100");
            Check.Raises<IlvarException>(() => new Texture3D(2048, 4, 4, TextureFormat.RGBA32, false), kFailedCreate, "volume of 2048 x 4 x 4");
            Log.Clear();
            Check.Equal(before, CountOf(typeof(Texture)), "no texture left behind");

            Texture2D linear = new Texture2D(2, 2, TextureFormat.RGB24, false, true);
            Check.Equal(1, linear.mipmapCount, "no mip maps");
            Check.Equal((int)TextureFormat.RGB24, (int)linear.format, "format");
            Object.DestroyImmediate(linear);
            Texture3D volume = new Texture3D(4, 2, 8, TextureFormat.RGBA32, true);
            Check.Equal(8, volume.depth, "volume depth");
            Check.Equal(64, volume.GetPixels().Length, "volume level 0");
            Check.Equal(8, volume.GetPixels(1).Length, "volume level 1: 2 x 1 x 4");
            Object.DestroyImmediate(volume);
        }

        public static void PixelArraySizes()
        {
            Texture2D texture = new Texture2D(64, 32);
            Check.Equal(2048, texture.GetPixels().Length, "level 0");
            Check.Equal(1, texture.GetPixels(6).Length, "level 6: both sides clamp to 1");
            Check.Equal(512, texture.GetPixels32(1).Length, "GetPixels32 level 1");
            Check.Equal(6, texture.GetPixels(1, 2, 3, 2).Length, "a block");
            Check.Raises<ArgumentException>(() => texture.GetPixels(0, 0, -2, -3), null, "negative sides");
            Check.Raises<ArgumentException>(() => texture.GetPixels(0, 0, 65536, 65536), null, "a count no array holds");

            // Whole levels outside the chain are refused and touch nothing.
            Color32[] colors = texture.GetPixels32(0);
            colors[0] = new Color32(10, 20, 30, 40);
            texture.SetPixels32(colors);
            Log.Clear();
            Color32[] refused = texture.GetPixels32(7);
            Check.Equal(1, refused.Length, "size at level 7");
            Check.Equal(0, (int)refused[0].a, "nothing read");
            texture.SetPixels32(new Color32[1], -1);
            texture.SetPixels32(new Color32[1], 9);
            Log.Exactly("invalid levels", "[Error] Invalid mip level", "[Error] Invalid mip level", "[Error] Invalid mip level");
            Check.Equal(new Color32(10, 20, 30, 40), texture.GetPixels32()[0], "level 0 untouched");

            texture.SetPixels(null);
            Log.Exactly("a null array", "[Error] Array size must be at least width*height");
            Object.DestroyImmediate(texture);
        }

        // Pixel coordinates anywhere in the integer range wrap (or clamp) into the texture, and
        // samples at coordinates whose texel position leaves that range, or that are not finite,
        // stay colours of the texture.
        public static void CoordinatesFarOutsideTheTextureStayInIt()
        {
            Texture2D texture = new Texture2D(8, 8, TextureFormat.RGBA32, false);
            Color32[] colors = new Color32[64];
            for (int i = 0; i < 64; ++i)
                colors[i] = new Color32((byte)(i % 8 * 30), (byte)(i / 8 * 30), 0, 255);
            texture.SetPixels32(colors);
            int[][] cases = {
                // x, y, wrapped x, wrapped y, clamped x, clamped y
                new int[] { int.MinValue, int.MaxValue, 0, 7, 0, 7 },
                new int[] { int.MinValue + 1, int.MinValue + 3, 1, 3, 0, 0 },
                new int[] { int.MaxValue, -9, 7, 7, 7, 0 },
                new int[] { -1, 8, 7, 0, 0, 7 },
            };
            foreach (int[] c in cases)
            {
                string at = "(" + c[0] + ", " + c[1] + ")";
                texture.wrapMode = TextureWrapMode.Repeat;
                Check.Equal(texture.GetPixel(c[2], c[3]), texture.GetPixel(c[0], c[1]), "repeated " + at);
                texture.wrapMode = TextureWrapMode.Clamp;
                Check.Equal(texture.GetPixel(c[4], c[5]), texture.GetPixel(c[0], c[1]), "clamped " + at);
            }
            texture.wrapMode = TextureWrapMode.Repeat;
            texture.SetPixel(int.MaxValue, int.MinValue, Color.blue);
            Check.Equal(Color.blue, texture.GetPixel(7, 0), "a pixel set at the limits lands in the texture");

            float[] far = { 3e9f, -3e9f, float.NaN, float.PositiveInfinity, float.NegativeInfinity };
            foreach (TextureWrapMode mode in new TextureWrapMode[] { TextureWrapMode.Repeat, TextureWrapMode.Clamp })
            {
                texture.wrapMode = mode;
                foreach (float u in far)
                {
                    Color sample = texture.GetPixelBilinear(u, 0.25f);
                    Color expected = texture.GetPixelBilinear(mode == TextureWrapMode.Clamp && u == 3e9f ? 1f : 0f, 0.25f);
                    Check.Equal(expected, sample, mode + " sample at u = " + u);
                }
            }
            Log.Clear();
            Check.Raises<ArgumentException>(() => texture.GetPixels(7, 7, int.MaxValue, 1), null, "a block of more pixels than the texture has");
            Check.Raises<ArgumentException>(() => texture.GetPixels(0, 0, 9, 8), null, "one pixel more");
            Log.Exactly("refused before the engine reads", new string[0]);
            Check.Equal(16, texture.GetPixels(6, 6, 4, 4).Length, "a block of fewer pixels still reads what lies inside");
            Log.Clear();
            Object.DestroyImmediate(texture);
        }

        // Sizes, formats, blocks and levels a script gets wrong are refused, one error each, and the
        // texture keeps its size, format and pixels; Resize says false for each.
        public static void ResizesAndPixelBlocksOutOfRangeKeepTheTexture()
        {
            Texture2D texture = new Texture2D(4, 4, TextureFormat.RGBA32, false);
            Color32[] pixels = new Color32[16];
            for (int i = 0; i < 16; ++i)
                pixels[i] = new Color32((byte)(i * 10), 20, 30, 255);
            texture.SetPixels32(pixels);
            Log.Clear();
            object[][] cases = {
                new object[] { "Resize(-1, 4)", (Func<bool>)(() => texture.Resize(-1, 4)) },
                new object[] { "Resize(4, int.MinValue)", (Func<bool>)(() => texture.Resize(4, int.MinValue)) },
                new object[] { "Resize(10001, 4)", (Func<bool>)(() => texture.Resize(10001, 4)) },
                new object[] { "Resize(int.MaxValue, int.MaxValue)", (Func<bool>)(() => texture.Resize(int.MaxValue, int.MaxValue, TextureFormat.RGBA32, true)) },
                new object[] { "Resize to format 999", (Func<bool>)(() => texture.Resize(4, 4, (TextureFormat)999, false)) },
                new object[] { "Resize to format -1", (Func<bool>)(() => texture.Resize(4, 4, (TextureFormat)(-1), false)) },
                new object[] { "Resize to a compressed format", (Func<bool>)(() => texture.Resize(4, 4, TextureFormat.DXT1, false)) },
                new object[] { "a short array", (Func<bool>)(() => { texture.SetPixels(0, 0, 4, 4, new Color[15]); return false; }) },
                new object[] { "a block of 65536 x 65536", (Func<bool>)(() => { texture.SetPixels(0, 0, 65536, 65536, new Color[4]); return false; }) },
                new object[] { "a negative width", (Func<bool>)(() => { texture.SetPixels(0, 0, -1, 2, new Color[4]); return false; }) },
                new object[] { "a block left of the texture", (Func<bool>)(() => { texture.SetPixels(-1, 0, 2, 2, new Color[4]); return false; }) },
                new object[] { "a block past its corner", (Func<bool>)(() => { texture.SetPixels(3, 3, 2, 2, new Color[4]); return false; }) },
                new object[] { "a block at int.MaxValue", (Func<bool>)(() => { texture.SetPixels(int.MaxValue, 0, 2, 2, new Color[4]); return false; }) },
                new object[] { "level 5", (Func<bool>)(() => { texture.SetPixels(new Color[16], 5); return false; }) },
                new object[] { "level -1", (Func<bool>)(() => { texture.SetPixels(0, 0, 1, 1, new Color[1], -1); return false; }) },
            };
            foreach (object[] row in cases)
            {
                Check.False(((Func<bool>)row[1])(), row[0] + " is no success");
                Check.Equal(1, TestHost.TakeLogMessages().Length, "one error for " + row[0]);
                Check.Equal(4, texture.width, "width kept after " + row[0]);
                Check.Equal(4, texture.height, "height kept after " + row[0]);
                Check.Equal((int)TextureFormat.RGBA32, (int)texture.format, "format kept after " + row[0]);
                Check.Equal(pixels[9], texture.GetPixels32()[9], "pixels kept after " + row[0]);
            }
            // A whole level of one colour too few does nothing, without a word.
            texture.SetPixels32(new Color32[15]);
            Log.Exactly("a whole level of 15");
            Check.Equal(pixels[9], texture.GetPixels32()[9], "pixels kept after a whole level of 15");
            // Colour channels that are not finite or out of range are held to 0 ... 1 as any.
            texture.SetPixel(1, 1, new Color(float.NaN, float.PositiveInfinity, float.NegativeInfinity, 2f));
            Check.Equal(new Color32(0, 255, 0, 255), texture.GetPixels32()[5], "held to the byte range");
            Check.Near(30.0 / 255.0, texture.GetPixelBilinear(float.NaN, float.NaN).b, 1e-6, "a NaN sample is a colour of the texture");
            Check.True(texture.Resize(2, 3), "a size that can be held");
            Check.Equal(6, texture.GetPixels32().Length, "of the new size");
            Log.Exactly("nothing else said");
            Object.DestroyImmediate(texture);
        }

        public static void PixelsAndReadability()
        {
            Texture2D texture = new Texture2D(4, 4, TextureFormat.RGBA32, false);
            texture.SetPixel(1, 2, new Color(1f, 0.5f, 0f, 1f));
            Color read = texture.GetPixel(1, 2);
            Check.Near(0.5, read.g, 1.0 / 255.0, "green round trip");
            Check.Equal(1f, read.r, "red");
            texture.filterMode = FilterMode.Point;
            texture.wrapMode = TextureWrapMode.Clamp;
            texture.anisoLevel = 4;
            texture.mipMapBias = 0.5f;
            Check.Equal((int)FilterMode.Point, (int)texture.filterMode, "filter mode");
            Check.Equal((int)TextureWrapMode.Clamp, (int)texture.wrapMode, "wrap mode");
            Check.Equal(4, texture.anisoLevel, "aniso level");
            Check.Equal(0.5f, texture.mipMapBias, "mip bias");

            texture.name = "sealed";
            texture.Apply(false, true);
            string message = "Texture 'sealed' is not readable, the texture memory can not be accessed from scripts. You can make the texture readable in the Texture Import Settings.";
            Check.Raises<IlvarException>(() => texture.GetPixel(0, 0), message, "GetPixel after Apply(false, true)");
            Check.Raises<IlvarException>(() => texture.GetPixels32(), message, "GetPixels32");
            Check.Raises<IlvarException>(() => texture.EncodeToPNG(), message, "EncodeToPNG");
            Object.DestroyImmediate(texture);
            Texture2D gone = texture;
            Check.Raises<NullReferenceException>(() => gone.GetPixel(0, 0), "", "destroyed texture");
        }

        public static void PngEncodingAndImageLoading()
        {
            Texture2D texture = new Texture2D(4, 2, TextureFormat.RGBA32, false);
            Color32[] colors = new Color32[8];
            for (int i = 0; i < colors.Length; ++i)
                colors[i] = new Color32((byte)(i * 30), (byte)(255 - i), (byte)(i * 7), 255);
            texture.SetPixels32(colors);
            byte[] png = texture.EncodeToPNG();
            Check.True(png != null && png.Length > 8 && png[1] == (byte)'P' && png[2] == (byte)'N', "PNG bytes");

            Texture2D decoded = new Texture2D(1, 1);
            Check.True(decoded.LoadImage(png), "decoded");
            Check.Equal(4, decoded.width, "decoded width");
            Check.Equal(2, decoded.height, "decoded height");
            Color32[] back = decoded.GetPixels32();
            for (int i = 0; i < colors.Length; ++i)
                Check.Equal(colors[i], back[i], "pixel " + i);

            Check.True(decoded.LoadImage(new byte[] { 1, 2, 3, 4 }), "not an image still succeeds");
            Check.Equal(8, decoded.width, "placeholder width");
            Check.Equal((int)TextureFormat.RGB24, (int)decoded.format, "placeholder format");
            Object.DestroyImmediate(texture);
            Object.DestroyImmediate(decoded);
        }

        public static void PackingSkipsNullAndUnreadableTextures()
        {
            Texture2D a = new Texture2D(8, 8);
            Texture2D sealedOne = new Texture2D(4, 4);
            sealedOne.Apply(false, true);
            Texture2D atlas = new Texture2D(1, 1);
            Log.Clear();
            Rect[] rects = atlas.PackTextures(new Texture2D[] { a, null, sealedOne }, 0);
            Log.Exactly("unreadable element", "[Error] Texture atlas needs textures to have Readable flag set!");
            Check.Equal(3, rects.Length, "one rectangle per element");
            Check.True(rects[0].width > 0f && rects[0].height > 0f, "the readable one is placed");
            Check.Equal(new Rect(0f, 0f, 0f, 0f), rects[1], "null element");
            Check.Equal(new Rect(0f, 0f, 0f, 0f), rects[2], "unreadable element");
            // A negative padding would split the packing tree for ever: a failed pack, with one error.
            Check.True(atlas.PackTextures(new Texture2D[] { a }, -1) == null, "negative padding");
            Log.Exactly("negative padding", "[Error] Texture2D.PackTextures: the padding can't be negative");
            // Packings no shrinking can make fit answer null with a word of why.
            Check.True(atlas.PackTextures(new Texture2D[] { a }, 8, 8) == null, "a padding as large as the atlas");
            Log.Exactly("a padding as large as the atlas",
                        "[Error] PackTextures: the textures don't fit in an atlas of at most 8 x 8 pixels with a padding of 8; no atlas was made");
            Texture2D[] many = new Texture2D[5];
            for (int i = 0; i < many.Length; ++i)
                many[i] = new Texture2D(8, 8);
            Check.True(atlas.PackTextures(many, 0, 4) == null, "more textures than an 8-pixel atlas holds");
            Log.Exactly("more textures than an 8-pixel atlas holds",
                        "[Error] PackTextures: the textures don't fit in an atlas of at most 8 x 8 pixels with a padding of 0; no atlas was made");
            foreach (Texture2D texture in many)
                Object.DestroyImmediate(texture);
            Object.DestroyImmediate(a);
            Object.DestroyImmediate(sealedOne);
            Object.DestroyImmediate(atlas);

            Texture2D biased = new Texture2D(4, 4);
            biased.mipMapBias = -0.5f;
            biased.mipMapBias = float.NaN;
            biased.mipMapBias = float.NegativeInfinity;
            Check.Equal(-0.5f, biased.mipMapBias, "a bias that is not finite is refused");
            Check.Equal(2, TestHost.TakeLogMessages().Length, "one warning each");
            Object.DestroyImmediate(biased);
        }

        public static void ReadPixelsOfARenderedFrame()
        {
            Probe.SetScreenSize(64, 64);
            Camera camera = Scene.MakeCamera("reader");
            camera.clearFlags = CameraClearFlags.SolidColor;
            camera.backgroundColor = new Color(1f, 0f, 0f, 1f);
            camera.rect = new Rect(0f, 0f, 0.5f, 1f);
            Probe.BeginFrame();
            camera.Render();
            Texture2D texture = new Texture2D(16, 16, TextureFormat.RGB24, false);
            Color32[] black = new Color32[256];
            texture.SetPixels32(black);
            // Fractions dropped: x 24 .. 40 across the edge of the red half, 4 rows.
            texture.ReadPixels(new Rect(24.9f, 10.7f, 16.6f, 4.9f), 0, 0);
            Color32[] pixels = texture.GetPixels32();
            Check.Equal(255, (int)pixels[0].r, "inside the cleared half");
            Check.Equal(255, (int)pixels[3 * 16 + 7].r, "last red column, last row");
            Check.Equal(0, (int)pixels[3 * 16 + 8].r, "outside the camera's viewport");
            Check.Equal(0, (int)pixels[4 * 16].r, "rows beyond the height are untouched");
            // Partly outside the screen: clipped.
            texture.SetPixels32(black);
            texture.ReadPixels(new Rect(-4f, 60f, 8f, 8f), 0, 0);
            Check.Equal(255, (int)texture.GetPixels32()[0].r, "clipped read");
            Probe.SetScreenReadAllowed(false);
            Check.Raises<SecurityException>(() => texture.ReadPixels(new Rect(0f, 0f, 4f, 4f), 0, 0),
                "Reading from the screen is not allowed when you have used a downloaded texture without proper crossdomain.xml authorization",
                "after an unauthorised download");
            Probe.SetScreenReadAllowed(true);
            Probe.EndFrame();
            Object.DestroyImmediate(texture);
            Scene.Destroy(camera);
        }

        public static void LightCookiesOfTheWrongShapeAreRefused()
        {
            Light point = Scene.MakeLight("point", LightType.Point);
            Texture2D flat = new Texture2D(4, 4);
            point.cookie = flat;
            Check.True(point.cookie == null, "a 2D cookie on a point light");
            Cubemap cube = new Cubemap(4, TextureFormat.RGBA32, false);
            point.cookie = cube;
            Check.True(point.cookie == cube, "a cube map on a point light");

            Light spot = Scene.MakeLight("spot", LightType.Spot);
            spot.shadowBias = 3f;
            Texture2D wide = new Texture2D(8, 4);
            Log.Clear();
            spot.cookie = wide;
            Log.Exactly("non-square spot cookie", "[Error] Spotlight cookies must be square (width and height must be equal)");
            Check.True(spot.cookie == null, "refused");
            Check.Equal(1f, spot.shadowBias, "the cookie's check clamps the bias");
            spot.cookie = flat;
            Check.True(spot.cookie == flat, "a square cookie");
            Scene.Destroy(point);
            Scene.Destroy(spot);
            Object.DestroyImmediate(flat);
            Object.DestroyImmediate(cube);
            Object.DestroyImmediate(wide);
        }
    }
}
