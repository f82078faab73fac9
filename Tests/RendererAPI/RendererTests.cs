using System;
using System.Reflection;
using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    // Each destroys its camera, or the camera's game object, from inside the camera's render call.
    public class DestroysCameraOnPreCull : MonoBehaviour
    {
        public static int calls;
        void OnPreCull() { ++calls; Object.DestroyImmediate(gameObject); }
    }
    public class DestroysCameraOnPreRender : MonoBehaviour
    {
        public static int calls;
        void OnPreRender() { ++calls; Object.DestroyImmediate(GetComponent<Camera>()); }
    }
    public class DestroysCameraParentOnPostRender : MonoBehaviour
    {
        public static int calls;
        void OnPostRender() { ++calls; Object.DestroyImmediate(transform.parent.gameObject); }
    }

    public static class RendererTests
    {
        // The render call goes on with the camera after the script's callback returns: destroying
        // it at once there is refused (Destroy removes it after the frame), and it renders again.
        public static void ACameraIsNotDestroyedAtOnceFromItsOwnRenderCallbacks()
        {
            const string refusal = "[Error] Destroying a camera while it renders is not allowed. Use Destroy instead: it removes the camera once the frame has been drawn.";
            Type[] scripts = { typeof(DestroysCameraOnPreCull), typeof(DestroysCameraOnPreRender), typeof(DestroysCameraParentOnPostRender) };
            foreach (Type script in scripts)
            {
                // Counted from 0: a run of this case before in the process left its count.
                script.GetField("calls").SetValue(null, 0);
                GameObject parent = new GameObject("rig");
                GameObject holder = new GameObject("eye", typeof(Camera));
                holder.transform.parent = parent.transform;
                Camera camera = holder.GetComponent<Camera>();
                holder.AddComponent(script);
                Log.Clear();
                camera.Render();
                Log.Exactly(script.Name, refusal);
                Check.True(camera != null && parent != null, script.Name + ": the camera and its hierarchy stay");
                camera.Render();
                Log.Exactly(script.Name + " again", refusal);
                FieldInfo calls = script.GetField("calls");
                Check.Equal(2, (int)calls.GetValue(null), script.Name + ": a callback each render");
                Object.DestroyImmediate(parent);
                Check.True(camera == null, script.Name + ": destroyed outside its render call");
            }
        }

        public static void RenderDrawsAfterAPassAndRestoresTheMatrices()
        {
            Probe.ForgetLastPass();
            Mesh quad = Scene.Quad("render");
            Material red = Scene.Flat(Color.red);
            MeshRenderer renderer = Scene.Show("render", quad, red);
            renderer.transform.position = new Vector3(0.5f, 0, 0);

            Probe.BeginPlainFrame();
            Log.Clear();
            renderer.Render(0);
            Log.Exactly("before a pass", "[Error] Render requires material.SetPass before!");
            Check.Equal(0, Probe.ReadPixel(48, 32), "nothing drawn");

            Check.True(red.SetPass(0), "pass set up");
            Probe.SetDeviceViewX(0f);
            renderer.Render(0);
            Check.Equal(0xFF0000, Probe.ReadPixel(48, 32), "the right half, where the renderer's transform put the quad");
            Check.Equal(0, Probe.ReadPixel(16, 32), "the left half stays clear");
            Check.Equal(0f, Probe.DeviceMatrix(false, 12), "world matrix restored");
            Check.Equal(1f, Probe.DeviceMatrix(false, 0), "world matrix restored (scale)");
            Check.Equal(0f, Probe.DeviceMatrix(true, 12), "view matrix restored");

            renderer.Render(3);
            Log.Exactly("material index out of range", "[Error] Render: material index 3 is out of range (the renderer has 1 materials)");
            Probe.EndFrame();
            Scene.Destroy(renderer);
            Object.DestroyImmediate(red);
            Object.DestroyImmediate(quad);
        }

        public static void MaterialsAreInstantiatedOnceAndWrittenBack()
        {
            Mesh quad = Scene.Quad("materials");
            Material shared = Scene.Flat(Color.green);
            shared.name = "Green";
            MeshRenderer renderer = Scene.Show("materials", quad, shared);
            Material instance = renderer.material;
            Check.True(instance != shared, "a copy");
            Check.Equal("Green (Instance)", instance.name, "named as an instance");
            Check.True(renderer.material == instance, "the second read gives the same copy");
            Check.True(renderer.sharedMaterial == instance, "written back as the shared material");

            Material second = Scene.Flat(Color.blue);
            renderer.sharedMaterials = new Material[] { shared, second };
            Material[] all = renderer.materials;
            Check.Equal(2, all.Length, "every material");
            Check.True(all[0] != shared && all[1] != second, "each instantiated");
            Check.True(renderer.sharedMaterials[1] == all[1], "and written back");

            Check.Raises<NullReferenceException>(() => renderer.sharedMaterials = null, "material array is null", "null shared materials");
            Check.Raises<NullReferenceException>(() => renderer.materials = null, "material array is null", "null materials");
            Check.Equal(2, renderer.sharedMaterials.Length, "nothing changed");

            Material doomed = Scene.Flat(Color.white);
            Object.DestroyImmediate(doomed);
            renderer.sharedMaterials = new Material[] { doomed, shared };
            Check.True(renderer.sharedMaterials[0] == null && renderer.sharedMaterials[1] == shared, "a destroyed element stores 0");
            Check.Equal(0, Probe.FirstMaterialID(renderer), "0, not the dead ID");
            renderer.material = doomed;
            Check.Equal(doomed.GetInstanceID(), Probe.FirstMaterialID(renderer), "set_material keeps the dead material's ID");

            Scene.Destroy(renderer);
            foreach (Object o in new Object[] { quad, shared, second, instance, all[0], all[1] })
                Object.DestroyImmediate(o);
        }

        public static void LightmapsSubsetsAndFlags()
        {
            Mesh quad = Scene.Quad("flags");
            MeshRenderer renderer = Scene.Show("flags", quad, null);
            Log.Clear();
            object[][] cases =
            {
                // value set, value read back, error logged
                new object[] { 3, 3, null },
                new object[] { -1, -1, null },
                new object[] { 255, -1, null },
                new object[] { 300, -1, "[Error] Lightmap index must be less than 256" },
                new object[] { -2, -1, "[Error] Lightmap index must be less than 256" },
            };
            foreach (object[] row in cases)
            {
                renderer.lightmapIndex = (int)row[0];
                Check.Equal((int)row[1], renderer.lightmapIndex, "lightmap index " + row[0]);
                if (row[2] == null)
                    Log.Exactly("lightmap index " + row[0]);
                else
                    Log.Exactly("lightmap index " + row[0], (string)row[2]);
            }
            renderer.lightmapTilingOffset = new Vector4(2, 2, 0.5f, 0.25f);
            Check.Equal(new Vector4(2, 2, 0.5f, 0.25f), renderer.lightmapTilingOffset, "tiling offset");

            Check.Equal(0, renderer.staticBatchIndex(), "never batched");
            Check.False(renderer.isPartOfStaticBatch, "not part of a batch");
            MethodInfo setSubset = typeof(Renderer).GetMethod("SetSubsetIndex", BindingFlags.Instance | BindingFlags.NonPublic);
            setSubset.Invoke(renderer, new object[] { 5, 2 });
            Check.Equal(6, renderer.sharedMaterials.Length, "the material list grew to six");
            Check.Equal("0 1 2 3 4 2", string.Join(" ", Array.ConvertAll(Probe.SubsetIndices(renderer), i => i.ToString())), "subsets filled, then entry 5 set");
            Check.True(renderer.isPartOfStaticBatch, "subset indices make it part of a batch");
            Check.Equal(quad.GetInstanceID(), renderer.staticBatchIndex(), "the batch value is the mesh drawn");
            setSubset.Invoke(renderer, new object[] { -1, 0 });
            Log.Exactly("negative index", "[Error] SetSubsetIndex: material index -1 is negative");

            renderer.castShadows = false;
            renderer.receiveShadows = false;
            renderer.useLightProbes = true;
            renderer.lightProbeAnchor = renderer.transform;
            Check.False(renderer.castShadows || renderer.receiveShadows, "shadow flags");
            Check.True(renderer.useLightProbes && renderer.lightProbeAnchor == renderer.transform, "light probes");
            renderer.SetPropertyBlock(new MaterialPropertyBlock());
            renderer.SetPropertyBlock(null);
            renderer.enabled = false;
            Check.False(renderer.enabled, "disabled");
            Scene.Destroy(renderer);
            Object.DestroyImmediate(quad);
            Check.Raises<NullReferenceException>(() => { bool b = renderer.enabled; }, "", "destroyed renderer");
        }

        public static void BoundsAndMatrices()
        {
            Mesh quad = Scene.Quad("bounds");
            MeshRenderer renderer = Scene.Show("bounds", quad, null);
            renderer.transform.position = new Vector3(3, 0, 0);
            renderer.transform.localScale = new Vector3(2, 2, 2);
            Near.Vector(new Vector3(3, 0, 0), renderer.bounds.center, 1e-5f, "world bounds centre");
            Near.Vector(new Vector3(1, 1, 0), renderer.bounds.extents, 1e-5f, "world bounds extents");
            renderer.gameObject.SetActive(false);
            Near.Vector(new Vector3(1, 1, 0), renderer.bounds.extents, 1e-5f, "inactive: the mesh filter's mesh in world space");
            Check.Equal(3f, renderer.localToWorldMatrix.m03, "local to world");
            Check.Equal(-1.5f, renderer.worldToLocalMatrix.m03, "world to local");
            Scene.Destroy(renderer);
            GameObject bare = new GameObject("bare", typeof(MeshRenderer));
            Check.Equal(Vector3.zero, bare.GetComponent<MeshRenderer>().bounds.extents, "nothing to draw: zero bounds");
            Object.DestroyImmediate(bare);
            Object.DestroyImmediate(quad);
        }

        public static void LineRenderers()
        {
            LineRenderer line = new GameObject("line", typeof(LineRenderer)).GetComponent<LineRenderer>();
            line.SetColors(new Color(0.5f, 1f, 2f, -1f), Color.black);
            Check.Equal(unchecked((int)0x80FFFF00), Probe.LineStartColor(line), "0.5 as 128, clamped at both ends");
            Log.Clear();
            line.SetVertexCount(1);
            Check.False(Probe.RendererVisibleFlag(line), "one point draws nothing");
            line.SetVertexCount(2);
            Check.True(Probe.RendererVisibleFlag(line), "two points draw");
            line.SetPosition(2, Vector3.one);
            Log.Exactly("index past the points", "[Error] LineRenderer.SetPosition index out of bounds!");
            line.SetVertexCount(-1);
            Log.Exactly("negative count", "[Error] LineRenderer.SetVertexCount: Vertex count can't be set to negative value!");
            line.useWorldSpace = true;
            Check.True(line.useWorldSpace, "world space");
            line.SetWidth(1f, 2f);
            Scene.Destroy(line);
        }

        // What would reach a renderer's bounds or vertices is refused when it is not finite, one
        // warning each, and the old value is drawn: a line's points, widths and colours, a trail's
        // time and widths, a projector's frustum, a flare's brightness and colour.
        public static void ValuesThatAreNotFiniteAreRefused()
        {
            LineRenderer line = new GameObject("line", typeof(LineRenderer)).GetComponent<LineRenderer>();
            line.useWorldSpace = true;
            line.SetVertexCount(2);
            line.SetPosition(1, new Vector3(2f, 0f, 0f));
            Vector3 extents = line.bounds.extents;
            TrailRenderer trail = new GameObject("trail", typeof(TrailRenderer)).GetComponent<TrailRenderer>();
            trail.time = 2f;
            Projector projector = (Projector)new GameObject("projector").AddComponent(typeof(Projector));
            projector.fieldOfView = 30f;
            LensFlare flare = (LensFlare)new GameObject("flare").AddComponent(typeof(LensFlare));
            flare.brightness = 0.5f;
            Log.Clear();
            Action[] refused = {
                () => line.SetPosition(1, new Vector3(float.PositiveInfinity, 0f, 0f)),
                () => line.SetWidth(float.NaN, 1f),
                () => line.SetColors(Color.red, new Color(0f, float.NaN, 0f, 1f)),
                () => trail.time = float.NaN,
                () => trail.startWidth = float.PositiveInfinity,
                () => projector.fieldOfView = float.NaN,
                () => projector.nearClipPlane = float.NegativeInfinity,
                () => flare.brightness = float.NaN,
                () => flare.color = new Color(float.PositiveInfinity, 0f, 0f, 1f),
            };
            for (int i = 0; i < refused.Length; ++i)
            {
                refused[i]();
                Check.Equal(1, TestHost.TakeLogMessages().Length, "one warning for case " + i);
            }
            Check.Equal(extents, line.bounds.extents, "the line's bounds are kept");
            Check.Equal(2f, trail.time, "trail time kept");
            trail.time = float.PositiveInfinity;
            Check.NothingLogged("an infinite time stops the trail fading");
            Check.True(float.IsPositiveInfinity(trail.time), "and is stored");
            Check.Equal(30f, projector.fieldOfView, "projector field of view kept");
            Check.Equal(0.5f, flare.brightness, "flare brightness kept");
            Scene.Destroy(line);
            Scene.Destroy(trail);
            Scene.Destroy(projector);
            Scene.Destroy(flare);
        }

        public static void TextMeshesRegenerateOnlyOnChange()
        {
            TextMesh text = new GameObject("text", typeof(MeshRenderer), typeof(TextMesh)).GetComponent<TextMesh>();
            text.text = "abc";
            int rebuilds = Probe.TextMeshRebuilds(text);
            object[][] cases =
            {
                // property, value
                new object[] { "text", "abc" },
                new object[] { "characterSize", 1f },
                new object[] { "fontSize", 0 },
                new object[] { "anchor", TextAnchor.UpperLeft },
                new object[] { "richText", true },
            };
            foreach (object[] row in cases)
            {
                typeof(TextMesh).GetProperty((string)row[0]).SetValue(text, row[1], null);
                Check.Equal(rebuilds, Probe.TextMeshRebuilds(text), "an equal " + row[0] + " lays nothing out");
            }
            text.characterSize = 2f;
            Check.Equal(rebuilds + 1, Probe.TextMeshRebuilds(text), "a changed value lays the text out once");
            Check.Equal(2f, text.characterSize, "stored");
            text.alignment = TextAlignment.Right;
            Check.Equal((int)TextAlignment.Right, (int)text.alignment, "alignment");
            Check.Equal("abc", text.text, "text");
            Scene.Destroy(text);
            Log.Clear();
        }

        public static void ProjectorsFlaresAndSkyboxes()
        {
            GameObject gameObject = new GameObject("effects", typeof(Projector), typeof(LensFlare), typeof(Skybox));
            Projector projector = gameObject.GetComponent<Projector>();
            projector.nearClipPlane = 0.5f;
            projector.fieldOfView = 30f;
            projector.isOrthoGraphic = true;
            projector.orthoGraphicSize = 4f;
            projector.ignoreLayers = 6;
            Check.Equal(0.5f, projector.nearClipPlane, "near");
            Check.Equal(30f, projector.fieldOfView, "field of view");
            Check.True(projector.orthographic, "orthographic through the other name");
            Check.Equal(4f, projector.orthographicSize, "size through the other name");
            Check.Equal(6, projector.ignoreLayers, "ignored layers");
            Material material = Scene.Flat(Color.white);
            projector.material = material;
            Check.True(projector.material == material, "projector material");

            LensFlare flare = gameObject.GetComponent<LensFlare>();
            flare.brightness = 3f;
            flare.color = new Color(1f, 0.5f, 0.25f, 1f);
            Check.Equal(3f, flare.brightness, "brightness");
            Check.Equal(new Color(1f, 0.5f, 0.25f, 1f), flare.color, "colour");
            Check.True(flare.flare == null, "no flare");

            Skybox sky = gameObject.GetComponent<Skybox>();
            sky.material = material;
            Check.True(sky.material == material, "sky material");
            sky.material = null;
            Check.True(sky.material == null, "cleared");
            Object.DestroyImmediate(gameObject);
            Object.DestroyImmediate(material);
            Log.Clear();
        }
    }

    internal static class RendererExtensions
    {
        public static int staticBatchIndex(this Renderer renderer)
        {
            return (int)typeof(Renderer).GetProperty("staticBatchIndex", BindingFlags.Instance | BindingFlags.NonPublic).GetValue(renderer, null);
        }
    }
}
