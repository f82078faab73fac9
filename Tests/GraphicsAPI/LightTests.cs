using System;
using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    public static class LightTests
    {
        public static void ClampsOfTheSetters()
        {
            Light light = Scene.MakeLight("clamps", LightType.Spot);
            object[][] cases =
            {
                // property, value set, value read back
                new object[] { "intensity", 10f, 8f },
                new object[] { "intensity", -1f, 0f },
                new object[] { "intensity", 0.5f, 0.5f },
                new object[] { "range", -5f, 0f },
                new object[] { "spotAngle", 200f, 179f },
                new object[] { "spotAngle", 0f, 1f },
                new object[] { "spotAngle", 45f, 45f },
            };
            foreach (object[] row in cases)
            {
                var property = typeof(Light).GetProperty((string)row[0]);
                property.SetValue(light, row[1], null);
                Check.Equal((float)row[2], (float)property.GetValue(light, null), row[0] + " = " + row[1]);
            }
            Scene.Destroy(light);
        }

        // A NaN or an infinity from a script is refused where it would be stored, with one warning,
        // and the old value stays: a clamp would pass NaN on, and a NaN pose spreads to every child.
        public static void NonFiniteValuesAreRefusedAndTheOldOnesKept()
        {
            Light light = Scene.MakeLight("finite", LightType.Point);
            Camera camera = Scene.MakeCamera("finite");
            light.intensity = 0.5f;
            camera.fieldOfView = 40f;
            camera.transform.position = new Vector3(1f, 2f, 3f);
            camera.transform.localScale = new Vector3(2f, 2f, 2f);
            Log.Clear();
            light.intensity = float.NaN;
            light.range = float.PositiveInfinity;
            camera.fieldOfView = float.NaN;
            camera.transform.position = new Vector3(float.NaN, 0f, 0f);
            camera.transform.localScale = new Vector3(float.PositiveInfinity, 1f, 1f);
            Log.Exactly("refusals",
                        "[Warning] Light: NaN is not a finite value and is ignored.",
                        "[Warning] Light: Infinity is not a finite value and is ignored.",
                        "[Warning] Camera: NaN is not a finite value and is ignored.",
                        "[Warning] Transform.position: NaN is not a finite value and is ignored.",
                        "[Warning] Transform.localScale: Infinity is not a finite value and is ignored.");
            Check.Equal(0.5f, light.intensity, "intensity kept");
            Check.Equal(40f, camera.fieldOfView, "field of view kept");
            Check.Equal(new Vector3(1f, 2f, 3f), camera.transform.position, "position kept");
            Check.Equal(new Vector3(2f, 2f, 2f), camera.transform.localScale, "scale kept");
            Scene.Destroy(light);
            Scene.Destroy(camera);
        }

        public static void ShadowValuesWaitForTheConsistencyCheck()
        {
            Light light = Scene.MakeLight("shadows", LightType.Spot);
            light.shadowBias = 3f;
            light.shadowSoftness = 20f;
            light.shadowStrength = 0.25f;
            Check.Equal(3f, light.shadowBias, "bias kept as given");
            Check.Equal(20f, light.shadowSoftness, "softness kept as given");
            light.spotAngle = 40f;
            Check.Equal(1f, light.shadowBias, "bias clamped by the spot angle's check");
            Check.Equal(8f, light.shadowSoftness, "softness clamped");
            Check.Equal(0.25f, light.shadowStrength, "strength is not clamped");
            light.shadows = LightShadows.Soft;
            Check.Equal((int)LightShadows.Soft, (int)light.shadows, "shadow type");
            Scene.Destroy(light);
        }

        public static void SettingsAndInertMembers()
        {
            Light light = Scene.MakeLight("settings", LightType.Point);
            Check.Equal((int)LightType.Point, (int)light.type, "type");
            light.color = new Color(0.5f, 0.25f, 1f, 1f);
            Check.Equal(new Color(0.5f, 0.25f, 1f, 1f), light.color, "colour");
            light.renderMode = LightRenderMode.ForceVertex;
            Check.Equal((int)LightRenderMode.ForceVertex, (int)light.renderMode, "render mode");
            light.cullingMask = 6;
            Check.Equal(6, light.cullingMask, "culling mask");
            Check.True(light.cookie == null && light.flare == null, "no cookie or flare");
            light.inertFloat1 = 5f;
            Check.Equal(0f, light.inertFloat1, "inert float");
            Check.True(light.inertFlag, "inert flag");
            int before = Light.pixelLightCount;
            Light.pixelLightCount = -3;
            Check.Equal(-3, Light.pixelLightCount, "pixel light count written without checks");
            Light.pixelLightCount = before;
            Scene.Destroy(light);
            Light gone = light;
            Check.Raises<NullReferenceException>(() => { float f = gone.intensity; }, "", "destroyed light");
        }

        public static void GetLightsByTypeAndLayer()
        {
            Light a = Scene.MakeLight("a", LightType.Point);
            Light b = Scene.MakeLight("b", LightType.Point);
            Light spot = Scene.MakeLight("spot", LightType.Spot);
            b.cullingMask = 1 << 3;
            Light[] lit = Light.GetLights(LightType.Point, 0);
            Check.Equal(1, lit.Length, "layer 0 points");
            Check.True(lit[0] == a, "the one whose mask has layer 0");
            Check.Equal(2, Light.GetLights(LightType.Point, 3).Length, "layer 3 points");
            Check.Equal(2, Light.GetLights(LightType.Point, 256 + 3).Length, "only the low byte of the layer counts");
            Check.Equal(0, Light.GetLights(LightType.Point, 40).Length, "layer 40");
            Check.Equal(1, Light.GetLights(LightType.Spot, 3).Length, "spots");
            Check.Equal(0, Light.GetLights(LightType.Directional, 3).Length, "none of the type");
            a.enabled = false;
            Check.Equal(1, Light.GetLights(LightType.Point, 3).Length, "a disabled light is not registered");
            Scene.Destroy(a);
            Scene.Destroy(b);
            Scene.Destroy(spot);
        }
    }
}
