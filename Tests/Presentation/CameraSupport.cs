using System;
using IlvarEngine;
using IlvarGame;
using IlvarGame.Presentation;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    // Fixtures of the camera and screen-effect groups.
    public static class Cameras
    {
        // A fresh case: the default quality option, no shared instances, real time at 0.
        public static void NewCase()
        {
            PresentationHost.NewCase();
            PresentationHost.SetRealtime(0f);
            DeviceQuality.current = new QualityOption();
            DeviceQuality.currentMaximumLOD = 300;
            Shader.globalMaximumLOD = 300;
            RoundController.Instance = null;
            RoundController.RealDeltaTime = 0f;
            GameDirector.Instance = null;
            GameDirector.PlayingScene = false;
            TestHost.TakeLogMessages();
        }

        // A round controller that never wakes: the shared instance the behaviours test for, with
        // the play clock's frame time set by the case.
        public static RoundController IdleRound(float realDeltaTime)
        {
            GameObject holder = new GameObject("Round");
            holder.SetActive(false);
            RoundController round = holder.AddComponent<RoundController>();
            RoundController.Instance = round;
            RoundController.RealDeltaTime = realDeltaTime;
            return round;
        }

        // An object that stays asleep (no Awake, no Start): for behaviours whose fields a case reads.
        public static T Asleep<T>(string name) where T : Component
        {
            GameObject holder = new GameObject(name);
            holder.SetActive(false);
            return holder.AddComponent<T>();
        }

        // A camera drawing nothing unless asked, into its own 64 x 64 texture when given one.
        public static Camera MakeCamera(GameObject holder)
        {
            Camera camera = holder.AddComponent<Camera>();
            camera.clearFlags = CameraClearFlags.SolidColor;
            camera.backgroundColor = Color.black;
            return camera;
        }

        // A unit quad facing -z with a mesh renderer (no material yet).
        public static Renderer Quad(string name)
        {
            GameObject holder = new GameObject(name);
            Mesh mesh = new Mesh();
            mesh.vertices = new[] { new Vector3(-0.5f, -0.5f, 0f), new Vector3(-0.5f, 0.5f, 0f), new Vector3(0.5f, 0.5f, 0f), new Vector3(0.5f, -0.5f, 0f) };
            mesh.triangles = new[] { 0, 1, 2, 0, 2, 3 };
            mesh.RecalculateBounds();
            holder.AddComponent<MeshFilter>().sharedMesh = mesh;
            return holder.AddComponent<MeshRenderer>();
        }

        public static RenderTexture Target(int size)
        {
            RenderTexture target = new RenderTexture(size, size, 16);
            target.Create();
            return target;
        }

        // Each pass of the material fills its target with one colour: pass n writes red n * 20,
        // green 255, so a read-back says which pass ran last. (Constant colours go through a
        // texture stage: a pass's plain Color command blits white.)
        public static Material PassColours(int passes)
        {
            string text = "Shader \"Test/Passes\" { Properties { _MainTex (\"Base\", 2D) = \"white\" {} } SubShader {";
            for (int i = 0; i < passes; ++i)
                text += " Pass { ZTest Always Cull Off ZWrite Off SetTexture [_MainTex] { constantColor (" + (i * 20) / 255f + ", 1, 0, 1) combine constant } }";
            return new Material(text + " } }");
        }

        public static Material Solid(float r, float g, float b, float a)
        {
            return new Material("Shader \"Test/Solid\" { Properties { _Color (\"Main\", Color) = (1, 1, 1, 1) _MainTex (\"Base\", 2D) = \"white\" {} } " +
                                "SubShader { Pass { ZTest Always Cull Off SetTexture [_MainTex] { constantColor (" + r + ", " + g + ", " + b + ", " + a + ") combine constant } } } }");
        }

        public static Color32 Pixel(RenderTexture texture)
        {
            RenderTexture previous = RenderTexture.active;
            RenderTexture.active = texture;
            Texture2D read = new Texture2D(1, 1, TextureFormat.RGB24, false);
            read.ReadPixels(new Rect(texture.width / 2, texture.height / 2, 1, 1), 0, 0);
            Color32 pixel = read.GetPixels32()[0];
            Object.DestroyImmediate(read);
            RenderTexture.active = previous;
            return pixel;
        }

        // Which pass of PassColours drew the texture last (-1: none of them).
        public static int LastPass(RenderTexture texture)
        {
            Color32 pixel = Pixel(texture);
            return pixel.g == 255 ? (pixel.r + 10) / 20 : -1;
        }

        public static void Clear(RenderTexture texture)
        {
            RenderTexture previous = RenderTexture.active;
            RenderTexture.active = texture;
            GL.Clear(true, true, Color.black);
            RenderTexture.active = previous;
        }

        public static void Destroy(params Object[] objects)
        {
            foreach (Object each in objects)
            {
                if (each == null)
                    continue;
                Component component = each as Component;
                Object.DestroyImmediate(component != null ? component.gameObject : each);
            }
        }

        public static void Near(Color expected, Color actual, string what)
        {
            Check.Near(expected.r, actual.r, 1e-4, what + " (r)");
            Check.Near(expected.g, actual.g, 1e-4, what + " (g)");
            Check.Near(expected.b, actual.b, 1e-4, what + " (b)");
            Check.Near(expected.a, actual.a, 1e-4, what + " (a)");
        }
    }
}
