using System;
using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    public static class ProbeCamTests
    {
        static void Log(string s) { Console.WriteLine("PROBE " + s); }
        static void Logs(string what) { foreach (string e in TestHost.TakeLogMessages()) Log(what + " LOG: " + e); }
        static string M(Matrix4x4 m) { return m.m00 + " " + m.m11 + " " + m.m22 + " " + m.m23 + " " + m.m32; }

        public static void Degenerate()
        {
            Probe.SetScreenSize(64, 64);
            Probe.MakeQuad(Vector3.forward * 5f, new Color(1f, 0f, 0f, 1f));
            Texture2D texture = new Texture2D(1, 1, TextureFormat.RGB24, false);
            Func<Color32> centre = () => { texture.ReadPixels(new Rect(32f, 32f, 1f, 1f), 0, 0); return texture.GetPixels32()[0]; };
            Action<Camera>[] setups = {
                c => { c.nearClipPlane = 1f; c.farClipPlane = 1f; },
                c => { c.nearClipPlane = 0f; },
                c => { c.nearClipPlane = -1f; },
                c => { c.farClipPlane = 1e38f; },
                c => { c.nearClipPlane = 1e-30f; c.farClipPlane = 1e30f; },
                c => { c.fieldOfView = 0f; },
                c => { c.fieldOfView = 180f; },
                c => { c.fieldOfView = 1e38f; },
                c => { c.fieldOfView = -30f; },
                c => { c.orthographic = true; c.orthographicSize = 0f; },
                c => { c.orthographic = true; c.orthographicSize = 1e38f; },
                c => { c.orthographic = true; c.orthographicSize = -1f; },
                c => { c.rect = new Rect(0f, 0f, 0f, 1f); },
                c => { c.rect = new Rect(0f, 0f, 1f, 0f); },
                c => { c.aspect = 0f; },
                c => { c.aspect = 1e38f; },
                c => { c.depth = 1e38f; },
                c => { GameObject p = new GameObject("scaledparent"); c.transform.parent = p.transform; p.transform.localScale = new Vector3(1e38f, 1e38f, 1e38f); c.transform.localPosition = new Vector3(1f, 1f, 1f); },
            };
            int i = 0;
            foreach (Action<Camera> setup in setups)
            {
                Camera camera = Scene.MakeCamera("deg" + i);
                camera.clearFlags = CameraClearFlags.SolidColor;
                camera.backgroundColor = Color.black;
                camera.enabled = false;
                setup(camera);
                Logs("setup " + i);
                Probe.BeginFrame();
                camera.Render();
                Color32 got = centre();
                Probe.EndFrame();
                Logs("render " + i);
                Ray ray = camera.ScreenPointToRay(new Vector3(10f, 20f, 0f));
                Vector3 sp = camera.WorldToScreenPoint(new Vector3(0f, 0f, 5f));
                Vector3 wp = camera.ScreenToWorldPoint(new Vector3(10f, 20f, 5f));
                Vector3 vp = camera.WorldToViewportPoint(new Vector3(0f, 0f, 5f));
                Logs("points " + i);
                Log(i + " near " + camera.nearClipPlane + " far " + camera.farClipPlane + " fov " + camera.fieldOfView + " ortho " + camera.orthographicSize + " aspect " + camera.aspect + " px " + camera.pixelRect + " centre " + got + " ray " + ray.origin + ray.direction + " sp " + sp + " wp " + wp + " vp " + vp + " proj " + M(camera.projectionMatrix) + " w2c " + M(camera.worldToCameraMatrix));
                Scene.Destroy(camera);
                i++;
            }
            Object.DestroyImmediate(texture);
            Probe.ClearQuads();
        }
    }
}
