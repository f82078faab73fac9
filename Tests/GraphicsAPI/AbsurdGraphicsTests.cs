using System;
using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    // Materials, textures, render textures and cameras a script gives values out of every range,
    // null names and destroyed objects: each call answers (a value, an exception or a logged
    // error), the object keeps what it held, and the scene draws as before afterwards.
    public static class AbsurdGraphicsTests
    {
        private const string kColored =
            "Shader \"Test/AbsurdColored\" { Properties { _Color (\"Main\", Color) = (1, 1, 1, 1) _Cutoff (\"Cut\", Float) = 0.5 " +
            "_MainTex (\"Base\", 2D) = \"white\" {} } SubShader { Pass { Color [_Color] } } }";

        private static Color32 Centre(Texture2D reader)
        {
            reader.ReadPixels(new Rect(32f, 32f, 1f, 1f), 0, 0);
            return reader.GetPixels32()[0];
        }

        // The red quad in front of a sound camera, read back at the centre.
        private static Color32 DrawnCentre()
        {
            Camera sound = Scene.MakeCamera("sound");
            sound.clearFlags = CameraClearFlags.SolidColor;
            sound.backgroundColor = Color.black;
            sound.enabled = false;
            Texture2D reader = new Texture2D(1, 1, TextureFormat.RGB24, false);
            Probe.BeginFrame();
            sound.Render();
            Color32 drawn = Centre(reader);
            Probe.EndFrame();
            Object.DestroyImmediate(reader);
            Scene.Destroy(sound);
            return drawn;
        }

        public static void MaterialCallsWithNullNamesAndAbsurdValuesKeepTheMaterial()
        {
            Material material = new Material(kColored);
            material.SetFloat("_Cutoff", 0.25f);
            material.color = new Color(0.5f, 0.25f, 1f, 1f);
            TestHost.TakeLogMessages();
            Action[] calls = {
                () => material.SetFloat(null, 3f),
                () => material.GetFloat(null),
                () => material.SetColor(null, Color.red),
                () => material.GetColor(null),
                () => material.SetVector(null, Vector4.one),
                () => material.GetVector(null),
                () => material.SetTexture(null, null),
                () => material.GetTexture(null),
                () => material.SetMatrix(null, Matrix4x4.identity),
                () => material.GetMatrix(null),
                () => material.HasProperty(null),
                () => material.SetTextureOffset(null, Vector2.one),
                () => material.SetTextureScale(null, Vector2.one),
                () => material.GetTextureOffset(null),
                () => material.GetTextureScale(null),
                () => material.GetTag(null, true),
                () => material.GetTag("RenderType", false, null),
                () => material.SetFloat("", 1f),
                () => material.SetFloat(new string('x', 1 << 20), 1f),
                () => material.SetPass(int.MaxValue),
                () => material.SetPass(-1),
                () => material.renderQueue = int.MinValue,
                () => material.renderQueue = int.MaxValue,
                () => material.shaderKeywords = null,
                () => material.shaderKeywords = new string[] { null, "", new string('k', 100000) },
                () => material.shader = null,
                () => material.Lerp(material, material, float.NaN),
                () => material.CopyPropertiesFromMaterial(null),
                () => Shader.Find(null),
                () => Shader.Find(new string('s', 1 << 20)),
                () => Shader.PropertyToID(null),
                () => Shader.SetGlobalFloat(null, 1f),
                () => Shader.SetGlobalTexture(null, null),
                () => Shader.SetGlobalColor(null, Color.red),
            };
            for (int i = 0; i < calls.Length; ++i)
            {
                try
                {
                    calls[i]();
                }
                catch (NullReferenceException)
                {
                }
                catch (ArgumentException)
                {
                }
                TestHost.TakeLogMessages();
                Check.Equal(0.25f, material.GetFloat("_Cutoff"), "the float kept after call " + i);
            }
            Check.Equal(new Color(0.5f, 0.25f, 1f, 1f), material.color, "the colour kept");
            Check.True(material.shader != null, "a shader still");
            // A blend by NaN passes the clamp to [0, 1]: refused, where an infinite one is the end.
            Material end = new Material(kColored);
            end.SetFloat("_Cutoff", 1f);
            material.Lerp(material, end, float.NaN);
            string[] entries = TestHost.TakeLogMessages();
            Check.Equal("[Warning] Material.Lerp: NaN is not a finite value and is ignored.", string.Join(" | ", entries), "one warning");
            Check.Equal(0.25f, material.GetFloat("_Cutoff"), "the float kept by a NaN blend");
            material.Lerp(material, end, float.PositiveInfinity);
            Check.Equal(1f, material.GetFloat("_Cutoff"), "an infinite blend is the end's");
            Check.NothingLogged("an infinite blend is no refusal");
            Object.DestroyImmediate(end);
            Object.DestroyImmediate(material);
            Material gone = material;
            Check.Raises<NullReferenceException>(() => gone.SetFloat("_Cutoff", 1f), "", "a destroyed material");
            Check.Raises<NullReferenceException>(() => gone.shaderKeywords = new string[0], "", "keywords of a destroyed material");
            TestHost.TakeLogMessages();
        }

        public static void TextureCallsOutOfRangeKeepTheTexture()
        {
            Texture2D texture = new Texture2D(4, 4, TextureFormat.RGBA32, true);
            Color32[] pixels = new Color32[16];
            for (int i = 0; i < 16; ++i)
                pixels[i] = new Color32((byte)(i * 10), 20, 30, 255);
            texture.SetPixels32(pixels);
            texture.Apply(false);
            Texture2D atlas = new Texture2D(2, 2);
            TestHost.TakeLogMessages();
            Action[] calls = {
                () => texture.GetPixels(99),
                () => texture.GetPixels(-1),
                () => texture.GetPixels(int.MaxValue),
                () => texture.GetPixels(0, 0, 4, 4, 99),
                () => texture.GetPixels(0, 0, int.MaxValue, int.MaxValue),
                () => texture.GetPixels(-5, -5, 10, 10),
                () => texture.GetPixels(3, 3, -2, -2),
                () => texture.GetPixels32(99),
                () => texture.GetPixels32(-1),
                () => texture.SetPixels32(null),
                () => texture.SetPixels(null),
                () => texture.SetPixels32(pixels, 99),
                () => texture.SetPixels32(pixels, -1),
                () => texture.GetPixel(int.MaxValue, int.MinValue),
                () => texture.SetPixel(int.MaxValue, int.MinValue, Color.red),
                () => texture.GetPixelBilinear(float.PositiveInfinity, float.NegativeInfinity),
                () => texture.GetPixelBilinear(1e30f, -1e30f),
                () => texture.anisoLevel = int.MinValue,
                () => texture.anisoLevel = int.MaxValue,
                () => texture.wrapMode = (TextureWrapMode)99,
                () => texture.filterMode = (FilterMode)(-7),
                () => texture.mipMapBias = float.NaN,
                () => atlas.PackTextures(null, 1),
                () => atlas.PackTextures(new Texture2D[] { null, texture }, 0, int.MaxValue),
                () => atlas.PackTextures(new Texture2D[] { texture }, 0, -1),
                () => atlas.PackTextures(new Texture2D[] { texture }, int.MinValue, 16),
                () => atlas.PackTextures(new Texture2D[0], 0, 16),
                () => texture.ReadPixels(new Rect(float.NaN, 0f, 1f, 1f), 0, 0),
                () => texture.ReadPixels(new Rect(0f, 0f, 1e30f, 1e30f), int.MaxValue, int.MinValue),
                () => texture.ReadPixels(new Rect(0f, 0f, float.PositiveInfinity, 1f), 0, 0),
            };
            for (int i = 0; i < calls.Length; ++i)
            {
                try
                {
                    calls[i]();
                }
                catch (NullReferenceException)
                {
                }
                catch (ArgumentException)
                {
                }
                catch (IlvarException)
                {
                }
                TestHost.TakeLogMessages();
                Check.Equal(4, texture.width, "width kept after call " + i);
                Check.Equal(4, texture.height, "height kept after call " + i);
                Check.Equal(90, (int)texture.GetPixels32()[9].r, "pixels kept after call " + i);
            }
            Object.DestroyImmediate(atlas);
            Object.DestroyImmediate(texture);
            Texture2D gone = texture;
            Check.Raises<NullReferenceException>(() => gone.GetPixels32(), "", "pixels of a destroyed texture");
            Check.Raises<NullReferenceException>(() => gone.Apply(), "", "Apply of a destroyed texture");
            TestHost.TakeLogMessages();

            // Textures made at sizes nothing can hold are refused or made empty, never half made.
            int[][] sizes = {
                new int[] { 0, 0 }, new int[] { -1, 4 }, new int[] { int.MaxValue, int.MaxValue }, new int[] { 1 << 20, 1 << 20 },
                new int[] { int.MinValue, 1 },
            };
            foreach (int[] size in sizes)
            {
                try
                {
                    Texture2D made = new Texture2D(size[0], size[1]);
                    made.GetPixels32();
                    made.Apply();
                    Object.DestroyImmediate(made);
                }
                catch (Exception)
                {
                }
                TestHost.TakeLogMessages();
            }
        }

        public static void RenderTexturesOfAbsurdSizesAreRefused()
        {
            Probe.SetScreenSize(64, 64);
            int[][] shapes = {
                new int[] { 0, 0, 0 }, new int[] { -1, 16, 0 }, new int[] { 16, 16, -5 }, new int[] { 16, 16, 99 },
                new int[] { int.MaxValue, int.MaxValue, 24 }, new int[] { 1 << 20, 1 << 20, 16 }, new int[] { 16, int.MinValue, 0 },
            };
            foreach (int[] shape in shapes)
            {
                try
                {
                    RenderTexture made = new RenderTexture(shape[0], shape[1], shape[2]);
                    made.Create();
                    RenderTexture.active = made;
                    RenderTexture.active = null;
                    made.Release();
                    Object.DestroyImmediate(made);
                }
                catch (Exception)
                {
                }
                try
                {
                    RenderTexture temporary = RenderTexture.GetTemporary(shape[0], shape[1], shape[2]);
                    if (temporary != null)
                        RenderTexture.ReleaseTemporary(temporary);
                }
                catch (Exception)
                {
                }
                TestHost.TakeLogMessages();
            }
            RenderTexture.ReleaseTemporary(null);
            RenderTexture sized = new RenderTexture(16, 16, 0);
            foreach (int absurd in new int[] { 0, -1, int.MaxValue, int.MinValue })
            {
                sized.width = absurd;
                sized.height = absurd;
                sized.volumeDepth = absurd;
                TestHost.TakeLogMessages();
            }
            sized.width = 16;
            sized.height = 16;
            sized.volumeDepth = 1;
            Check.True(sized.Create(), "a sound size is made");
            Object.DestroyImmediate(sized);
            TestHost.TakeLogMessages();
        }

        public static void CamerasOfAbsurdPlanesAndAnglesRenderAndTheSceneStaysDrawable()
        {
            Probe.SetScreenSize(64, 64);
            Probe.MakeQuad(Vector3.forward * 5f, new Color(1f, 0f, 0f, 1f));
            System.Action<Camera>[] setups = {
                c => { c.nearClipPlane = 10f; c.farClipPlane = 1f; },
                c => { c.nearClipPlane = -10f; c.farClipPlane = -1f; },
                c => c.farClipPlane = 0f,
                c => c.fieldOfView = -60f,
                c => c.fieldOfView = 360f,
                c => c.fieldOfView = -1e38f,
                c => c.aspect = -1f,
                c => { c.orthographic = true; c.orthographicSize = -5f; },
                c => { c.orthographic = true; c.nearClipPlane = 5f; c.farClipPlane = 5f; },
                c => c.rect = new Rect(2f, 2f, -1f, -1f),
                c => c.rect = new Rect(-1e30f, -1e30f, 1e30f, 1e30f),
                c => c.pixelRect = new Rect(0f, 0f, -64f, -64f),
                c => c.depth = -1e38f,
                c => c.cullingMask = 0,
                c => c.clearFlags = (CameraClearFlags)99,
                c => c.renderingPath = (RenderingPath)(-7),
                c => c.transparencySortMode = (TransparencySortMode)42,
                c => c.SetReplacementShader(null, null),
                c => c.targetTexture = null,
                c => c.layerCullDistances = new float[32] { -1, 0, 1e38f, float.PositiveInfinity, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
            };
            Texture2D reader = new Texture2D(1, 1, TextureFormat.RGB24, false);
            TestHost.TakeLogMessages();
            for (int i = 0; i < setups.Length; ++i)
            {
                Camera camera = Scene.MakeCamera("absurd " + i);
                camera.clearFlags = CameraClearFlags.SolidColor;
                camera.backgroundColor = Color.black;
                camera.enabled = false;
                try
                {
                    setups[i](camera);
                }
                catch (Exception)
                {
                }
                Probe.BeginFrame();
                camera.Render();
                Probe.EndFrame();
                Ray ray = camera.ScreenPointToRay(new Vector3(10f, 20f, 0f));
                Vector3 sum = ray.origin + ray.direction;
                Check.True(!float.IsNaN(sum.x + sum.y + sum.z), "a ray that is a number from setup " + i + ": " + ray);
                camera.WorldToScreenPoint(new Vector3(0f, 0f, 5f));
                camera.ScreenToWorldPoint(new Vector3(float.NaN, 1e30f, float.PositiveInfinity));
                camera.ViewportPointToRay(new Vector3(float.NaN, float.NaN, 0f));
                TestHost.TakeLogMessages();
                Scene.Destroy(camera);
                Check.Equal(255, (int)DrawnCentre().r, "the quad drawn after setup " + i);
            }
            Object.DestroyImmediate(reader);
            Probe.ClearQuads();
            TestHost.TakeLogMessages();
        }
    }
}
