using System;
using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    public static class LightingTests
    {
        private static LOD[] Levels(Renderer renderer, params float[] heights)
        {
            LOD[] lods = new LOD[heights.Length];
            for (int i = 0; i < heights.Length; ++i)
                lods[i] = new LOD(heights[i], new Renderer[] { renderer, null });
            return lods;
        }

        public static void LODLevelsAreCheckedAndClamped()
        {
            Mesh quad = Scene.Quad("lod");
            MeshRenderer renderer = Scene.Show("lod", quad, null);
            LODGroup group = (LODGroup)renderer.gameObject.AddComponent(typeof(LODGroup));
            Log.Clear();
            group.SetLODS(Levels(renderer, 0.6f, 0.3f, 0.1f));
            Check.Equal(3, group.lodCount, "falling heights accepted");
            Log.Exactly("no complaint");

            group.SetLODS(Levels(renderer, 0.6f, 0.6f));
            Log.Exactly("equal heights",
                "[Error] SetLODs: Attempting to set LOD where the screen relative size is greater then or equal to a higher detail LOD level.");
            Check.Equal(3, group.lodCount, "the old levels kept");

            group.SetLODS(Levels(renderer, 1f, 0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f));
            Log.Exactly("ten levels", "[Warning] SetLODs: Attempting to set more then the maximum number of LODS (8) clamping");
            Check.Equal(8, group.lodCount, "the first eight kept");

            group.SetLODS(Levels(renderer, 1.5f, -0.2f));
            Check.Equal(2, group.lodCount, "1.5 stored as 1 and -0.2 as 0, still falling");
            group.SetLODS(Levels(renderer, -0.2f, -0.5f));
            Log.Exactly("both clamp to 0: equal", "[Error] SetLODs: Attempting to set LOD where the screen relative size is greater then or equal to a higher detail LOD level.");
            group.SetLODS(null);
            Check.Equal(0, group.lodCount, "null clears the levels");
            group.SetLODS(Levels(renderer, 0.5f, 0.25f));

            group.ForceLOD(1);
            Check.Equal(2, Probe.ForcedLODMask(group), "level 1 forced");
            group.ForceLOD(-1);
            Check.Equal(0, Probe.ForcedLODMask(group), "-1 clears the forced level");
            group.ForceLOD(2);
            Log.Exactly("past the levels", "[Warning] SetLODs: Attempting to force a LOD outside the number available LODs");

            group.localReferencePoint = new Vector3(1, 2, 3);
            Check.Equal(new Vector3(1, 2, 3), group.localReferencePoint, "reference point");
            group.size = 4f;
            Check.Equal(4f, group.size, "size");
            group.enabled = false;
            Check.False(group.enabled, "disabled");
            group.RecalculateBounds();
            Scene.Destroy(renderer);
            Object.DestroyImmediate(quad);
            Check.Raises<NullReferenceException>(() => { int n = group.lodCount; }, "", "destroyed group");
            Log.Clear();
        }

        public static void GradientKeysAndEvaluation()
        {
            Gradient gradient = new Gradient();
            gradient.SetKeys(new GradientColorKey[] { new GradientColorKey(Color.black, 0f), new GradientColorKey(Color.white, 1f) },
                             new GradientAlphaKey[] { new GradientAlphaKey(1f, 0f), new GradientAlphaKey(0f, 1f) });
            Check.Equal(gradient.Evaluate(0f), gradient.Evaluate(-1f), "below 0 clamps");
            Check.Equal(gradient.Evaluate(1f), gradient.Evaluate(2f), "above 1 clamps");
            Check.Equal(Color.white.r, gradient.Evaluate(1f).r, "white at the end");
            Check.Near(0.5, gradient.Evaluate(0.5f).r, 0.01, "half way");
            Check.Near(0.5, gradient.Evaluate(0.5f).a, 0.01, "alpha half way");

            GradientColorKey[] nine = new GradientColorKey[9];
            GradientColorKey[] eight = new GradientColorKey[8];
            for (int i = 0; i < 9; ++i)
            {
                GradientColorKey key = new GradientColorKey(Color.red, i / 8f);
                nine[i] = key;
                if (i < 8)
                    eight[i] = key;
            }
            GradientAlphaKey[] alphas = { new GradientAlphaKey(1f, 0f), new GradientAlphaKey(1f, 1f) };
            Log.Clear();
            object[][] refused =
            {
                new object[] { nine, alphas, "[Error] Max number of color keys is 8 (given 9)" },
                new object[] { null, alphas, "[Error] SetKeys: Invalid input ColorKey array" },
                new object[] { eight, null, "[Error] SetKeys: Invalid input AlphaKey array" },
                new object[] { eight, new GradientAlphaKey[10], "[Error] Max number of alpha keys is 8 (given 10)" },
            };
            foreach (object[] row in refused)
            {
                gradient.SetKeys((GradientColorKey[])row[0], (GradientAlphaKey[])row[1]);
                Log.Exactly((string)row[2], (string)row[2]);
                Check.Equal(Color.white.r, gradient.Evaluate(1f).r, "unchanged after: " + row[2]);
            }
            gradient.SetKeys(eight, alphas);
            Log.Exactly("eight keys accepted");
            Check.Equal(Color.red, gradient.Evaluate(0.7f), "all red");
        }

        public static void LightProbeCoefficients()
        {
            LightProbes probes = Probe.MakeLightProbes(2);
            Check.Equal(2, probes.count, "probes");
            Check.Equal(0, probes.cellCount, "no cells");
            Check.Equal(new Vector3(1, 0, 0), probes.positions[1], "positions");
            float[] coefficients = probes.coefficients;
            Check.Equal(54, coefficients.Length, "27 per probe");
            Check.Equal(126f, coefficients[27 + 26], "in probe order");

            Check.Raises<ArgumentException>(() => probes.coefficients = new float[53], "Coefficients array must have probeCount*9*3 elements", "wrong length");
            Check.Raises<ArgumentException>(() => probes.coefficients = null, "Coefficients array must have probeCount*9*3 elements", "null");
            float[] replaced = new float[54];
            replaced[0] = 7f;
            probes.coefficients = replaced;
            Check.Equal(7f, probes.coefficients[0], "replaced");
            Check.Equal(0f, probes.coefficients[53], "all of them");

            float[] interpolated = new float[27];
            for (int i = 0; i < 27; ++i)
                interpolated[i] = 5f;
            probes.GetInterpolatedLightProbe(new Vector3(0.5f, 0, 0), null, interpolated);
            Check.Equal(0f, Array.Find(interpolated, v => v != 0f), "no cells: 27 zeros");
            Check.Raises<ArgumentException>(() => probes.GetInterpolatedLightProbe(Vector3.zero, null, new float[26]), "Coefficients array must have 9*3 elements",
                "26 floats");

            LightmapSettings.lightProbes = probes;
            Check.True(LightmapSettings.lightProbes == probes, "the scene's probes");
            LightmapSettings.lightProbes = null;
            Check.True(LightmapSettings.lightProbes == null, "cleared");
            // A scene built without lighting settings has no probes to read.
            Probe.DetachLightmapSettings(true);
            Check.True(LightmapSettings.lightProbes == null, "no lighting settings, no probes");
            Probe.DetachLightmapSettings(false);
            Object.DestroyImmediate(probes);
        }

        public static void LightmapSettingsOfTheScene()
        {
            Texture2D far = new Texture2D(4, 4);
            Texture2D near = new Texture2D(4, 4);
            LightmapData data = new LightmapData();
            data.lightmap = far;
            data.lightmapNear = near;
            Check.True(data.lightmapFar == far, "the first texture under both names");
            LightmapSettings.lightmaps = new LightmapData[] { data, new LightmapData() };
            LightmapData[] back = LightmapSettings.lightmaps;
            Check.Equal(2, back.Length, "two lightmaps");
            Check.True(back[0] != data, "new objects");
            Check.True(back[0].lightmapFar == far && back[0].lightmapNear == near, "the textures");
            Check.True(back[1].lightmap == null, "an empty record");

            Check.Raises<NullReferenceException>(() => LightmapSettings.lightmaps = new LightmapData[] { data, null }, "(null)", "a null element");
            Check.Equal(2, LightmapSettings.lightmaps.Length, "nothing changed");
            LightmapSettings.lightmaps = null;
            Check.Equal(0, LightmapSettings.lightmaps.Length, "null clears them");

            LightmapSettings.lightmapsMode = LightmapsMode.Directional;
            Check.Equal((int)LightmapsMode.Directional, (int)LightmapSettings.lightmapsMode, "mode");
            ColorSpace baked = LightmapSettings.bakedColorSpace;
            LightmapSettings.bakedColorSpace = baked == ColorSpace.Linear ? ColorSpace.Gamma : ColorSpace.Linear;
            Check.Equal((int)baked, (int)LightmapSettings.bakedColorSpace, "setting the baked colour space does nothing");
            Object.DestroyImmediate(far);
            Object.DestroyImmediate(near);
        }
    }
}
