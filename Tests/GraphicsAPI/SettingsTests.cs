using System;
using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    public static class SettingsTests
    {
        private const string kPlain = "Shader \"Test/Plain\" { SubShader { Tags { \"Queue\" = \"Transparent\" } Pass { Color (1, 0, 0, 1) } } }";

        public static void QualityLevelsAreClampedAndRemembered()
        {
            Check.Equal(6, QualitySettings.names.Length, "six default levels");
            QualitySettings.SetQualityLevel(99);
            Check.Equal(5, QualitySettings.GetQualityLevel(), "99 selects the last level");
            Check.Equal(5, PlayerPrefs.GetInt("IlvarGraphicsQuality", -1), "the preference");
            QualitySettings.currentLevel = -4;
            Check.Equal(0, QualitySettings.currentLevel, "a negative index gives 0");
            QualitySettings.DecreaseLevel();
            Check.Equal(0, QualitySettings.currentLevel, "DecreaseLevel at 0 stays");
            QualitySettings.IncreaseLevel();
            Check.Equal(1, QualitySettings.currentLevel, "IncreaseLevel");
            Check.Equal(1, PlayerPrefs.GetInt("IlvarGraphicsQuality", -1), "the preference follows");
        }

        public static void LevelSettersClampAsTheLevelsAllow()
        {
            object[][] cascades = { new object[] { 3, 2 }, new object[] { 9, 4 }, new object[] { 0, 1 }, new object[] { 4, 4 } };
            foreach (object[] row in cascades)
            {
                QualitySettings.shadowCascades = (int)row[0];
                Check.Equal((int)row[1], QualitySettings.shadowCascades, "cascades " + row[0]);
            }
            QualitySettings.shadowDistance = -5f;
            Check.Equal(0f, QualitySettings.shadowDistance, "shadow distance");
            QualitySettings.shadowProjection = (ShadowProjection)7;
            Check.Equal(1, (int)QualitySettings.shadowProjection, "projection");
            QualitySettings.pixelLightCount = -2;
            Check.Equal(-2, QualitySettings.pixelLightCount, "pixel lights stored unchanged");
            QualitySettings.lodBias = 1.5f;
            Check.Equal(1.5f, QualitySettings.lodBias, "lod bias");
            QualitySettings.softVegetation = true;
            Check.True(QualitySettings.softVegetation, "soft vegetation");
            // The clamps keep a NaN: floats that are not finite are refused, one warning each.
            QualitySettings.shadowDistance = 40f;
            Log.Clear();
            foreach (float value in new float[] { float.NaN, float.PositiveInfinity })
            {
                QualitySettings.shadowDistance = value;
                QualitySettings.lodBias = value;
                Check.Equal(2, TestHost.TakeLogMessages().Length, "one warning each for " + value);
            }
            Check.Equal(40f, QualitySettings.shadowDistance, "shadow distance kept");
            Check.Equal(1.5f, QualitySettings.lodBias, "lod bias kept");

            QualitySettings.maxQueuedFrames = 50;
            Check.Equal(10, Probe.DeviceMaxQueuedFrames(), "50 hands 10 to the device");
            QualitySettings.maxQueuedFrames = -7;
            Check.Equal(-1, QualitySettings.maxQueuedFrames, "-7 hands -1");

            Probe.TakeSurfaceRebuilds();
            int samples = QualitySettings.antiAliasing;
            QualitySettings.antiAliasing = samples;
            Check.Equal(0, Probe.TakeSurfaceRebuilds(), "an unchanged antiAliasing rebuilds nothing");
            QualitySettings.antiAliasing = samples == 4 ? 2 : 4;
            Check.Equal(1, Probe.TakeSurfaceRebuilds(), "a changed one rebuilds the surface");
            QualitySettings.antiAliasing = 5;
            Check.Equal(4, QualitySettings.antiAliasing, "snapped to 4");
            Probe.TakeSurfaceRebuilds();

            QualitySettings.anisotropicFiltering = AnisotropicFiltering.ForceEnable;
            Check.Equal((int)AnisotropicFiltering.ForceEnable, (int)Texture.anisotropicFiltering, "one global mode");
            QualitySettings.anisotropicFiltering = AnisotropicFiltering.Enable;
            Check.Equal((int)ColorSpace.Gamma, (int)QualitySettings.activeColorSpace, "gamma by default");
        }

        public static void RenderSettingsWithoutASceneAnswerDefaults()
        {
            RenderSettings.fog = true;
            Check.False(RenderSettings.fog, "no scene settings: nothing stored");
            Check.True(RenderSettings.skybox == null, "no skybox");
        }

        public static void GlobalKeywordsAndProperties()
        {
            int id = Shader.PropertyToID("_GlobalTint");
            Check.Equal(id, Shader.PropertyToID("_GlobalTint"), "one ID per name");
            Check.True(id != Shader.PropertyToID("_Other"), "another name, another ID");
            Shader.EnableKeyword("IlvarTestKeyword");
            Shader.DisableKeyword("IlvarTestKeyword");
            Shader.SetGlobalColor("_GlobalTint", new Color(1f, 2f, 3f, 4f));
            Shader.SetGlobalVector("_GlobalTint", new Vector4(1f, 2f, 3f, 4f));
            Shader.SetGlobalFloat("_GlobalFloat", 2f);
            Shader.SetGlobalMatrix("_GlobalMatrix", Matrix4x4.identity);
            Check.Raises<NullReferenceException>(() => Shader.SetGlobalTexture("_GlobalTex", null), "", "null global texture");
            Log.Clear();
            Shader.SetGlobalTextureMatrixName("", "_M");
            Shader.SetGlobalTextureMatrixName("_GlobalTex", "");
            Log.Exactly("empty names", "[Error] SetGlobalTextureMatrixName: Invalid empty propertyName",
                "[Error] SetGlobalTextureMatrixName: Invalid empty matrixName");
            Shader.SetGlobalTexGenMode("_NoSuchTexture", TexGenMode.SphereMap);
            Shader.SetGlobalTextureMatrixName("_NoSuchTexture", "_M");
            Check.NothingLogged("names without a global texture are ignored");

            int before = Shader.globalMaximumLOD;
            Shader.globalMaximumLOD = 300;
            Check.Equal(300, Shader.globalMaximumLOD, "global maximum LOD");
            Shader.globalMaximumLOD = before;

            Material material = new Material(kPlain);
            Shader shader = material.shader;
            Check.Equal(3000, shader.renderQueue, "the shader's queue");
            Check.True(shader.isSupported, "supported");
            shader.maximumLOD = 200;
            Check.Equal(200, shader.maximumLOD, "shader maximum LOD");
            Shader gone = null;
            Check.Raises<NullReferenceException>(() => { int q = gone.renderQueue; }, null, "null shader");
            Check.True(Shader.Find("No/Such/Shader") == null, "unknown name");
            Object.DestroyImmediate(material);
        }
    }
}

namespace IlvarTests
{
    // With the scene's render settings in place (the group's fixture makes them).
    public static class SceneRenderSettingsTests
    {
        // A NaN fog distance or density hid the whole scene in the fog colour; a NaN ambient colour
        // drew every lit object black. Values that are not finite are refused, one warning each.
        public static void ValuesThatAreNotFiniteAreRefusedAndTheOldOnesKept()
        {
            RenderSettings.fogDensity = 0.05f;
            RenderSettings.fogStartDistance = 10f;
            RenderSettings.fogEndDistance = 60f;
            RenderSettings.haloStrength = 0.25f;
            RenderSettings.flareStrength = 0.75f;
            Color ambient = new Color(0.3f, 0.3f, 0.35f, 1f), fog = new Color(0.6f, 0.6f, 0.7f, 1f);
            RenderSettings.ambientLight = ambient;
            RenderSettings.fogColor = fog;
            Check.NothingLogged("finite values");
            foreach (float value in new float[] { float.NaN, float.PositiveInfinity, float.NegativeInfinity })
            {
                RenderSettings.fogDensity = value;
                RenderSettings.fogStartDistance = value;
                RenderSettings.fogEndDistance = value;
                RenderSettings.haloStrength = value;
                RenderSettings.flareStrength = value;
                RenderSettings.ambientLight = new Color(0.5f, value, 0.5f, 1f);
                RenderSettings.fogColor = new Color(0.5f, 0.5f, 0.5f, value);
                string[] warnings = TestHost.TakeLogMessages();
                Check.Equal(7, warnings.Length, "one warning a setter for " + value);
                Check.True(warnings[0].EndsWith("RenderSettings: " + (float.IsNaN(value) ? "NaN" : "Infinity") + " is not a finite value and is ignored."), warnings[0]);
            }
            Check.Equal(0.05f, RenderSettings.fogDensity, "density kept");
            Check.Equal(10f, RenderSettings.fogStartDistance, "start kept");
            Check.Equal(60f, RenderSettings.fogEndDistance, "end kept");
            Check.Equal(0.25f, RenderSettings.haloStrength, "halo kept");
            Check.Equal(0.75f, RenderSettings.flareStrength, "flare kept");
            Check.True(RenderSettings.ambientLight == ambient, "ambient kept");
            Check.True(RenderSettings.fogColor == fog, "fog colour kept");
            // Reversed, negative and huge finite values are the script's own choice and stored.
            RenderSettings.fogStartDistance = 60f;
            RenderSettings.fogEndDistance = -1e30f;
            Check.Equal(-1e30f, RenderSettings.fogEndDistance, "a finite end is stored");
            Check.NothingLogged("finite values");
        }
    }
}
