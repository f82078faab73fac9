using System;
using System.Reflection;
using IlvarEngine;
using Object = IlvarEngine.Object;
using Random = IlvarEngine.Random;

namespace IlvarTests
{
    // Engine calls that give a struct, read through reflection (MethodInfo.Invoke,
    // PropertyInfo.GetValue) as a script's direct call reads them.
    public static class StructResultTests
    {
        private const string kShader = "Shader \"Test/Values\" { Properties { _Color (\"Main\", Color) = (1, 1, 1, 1) } SubShader { Pass { Color [_Color] } } }";

        private static object Invoke(object target, Type type, string method, params object[] arguments)
        {
            Type[] types = Array.ConvertAll(arguments, a => a.GetType());
            return type.GetMethod(method, types).Invoke(target, arguments);
        }

        private static object Read(Type type, string property)
        {
            return type.GetProperty(property).GetValue(null, null);
        }

        public static void ReflectionReadsWhatTheDirectCallReads()
        {
            Color pixel = new Color(51 / 255f, 102 / 255f, 153 / 255f, 204 / 255f);
            Texture2D texture = new Texture2D(4, 4, TextureFormat.RGBA32, false);
            texture.SetPixel(1, 2, pixel);
            Cubemap cube = new Cubemap(4, TextureFormat.RGBA32, false);
            cube.SetPixel(CubemapFace.NegativeY, 3, 0, pixel);
            Material material = new Material(kShader);
            Color tint = new Color(0.25f, 0.5f, 0.75f, 1f);
            material.SetColor("_Color", tint);
            Matrix4x4 trs = Matrix4x4.TRS(new Vector3(1f, 2f, 3f), Quaternion.Euler(0f, 90f, 0f), new Vector3(2f, 2f, 2f));
            material.SetMatrix("_M", trs);
            // Half the 64 x 64 window, in its middle.
            GameObject holder = new GameObject("panel");
            holder.transform.position = new Vector3(0.5f, 0.5f, 0f);
            holder.transform.localScale = new Vector3(0.5f, 0.5f, 1f);
            GUITexture panel = (GUITexture)holder.AddComponent(typeof(GUITexture));
            Random.seed = 7;
            Vector3 onSphere = Random.onUnitSphere;
            Random.seed = 7;
            Quaternion rotation = Random.rotation;
            Matrix4x4 ortho = new Matrix4x4();
            ortho.m00 = 0.5f;
            ortho.m11 = 1f;
            ortho.m22 = -2f / 9.5f;
            ortho.m23 = -10.5f / 9.5f;
            ortho.m33 = 1f;
            Check.True(onSphere != Vector3.zero && rotation != Quaternion.identity, "the draws give values of their own");

            try
            {
                var cases = new[]
                {
                    new { what = "Texture2D.GetPixel", expected = (object)pixel,
                          direct = (Func<object>)(() => texture.GetPixel(1, 2)),
                          reflected = (Func<object>)(() => Invoke(texture, typeof(Texture2D), "GetPixel", 1, 2)) },
                    new { what = "Cubemap.GetPixel", expected = (object)pixel,
                          direct = (Func<object>)(() => cube.GetPixel(CubemapFace.NegativeY, 3, 0)),
                          reflected = (Func<object>)(() => Invoke(cube, typeof(Cubemap), "GetPixel", CubemapFace.NegativeY, 3, 0)) },
                    new { what = "Material.GetColor", expected = (object)tint,
                          direct = (Func<object>)(() => material.GetColor("_Color")),
                          reflected = (Func<object>)(() => Invoke(material, typeof(Material), "GetColor", "_Color")) },
                    new { what = "Material.GetMatrix", expected = (object)trs,
                          direct = (Func<object>)(() => material.GetMatrix("_M")),
                          reflected = (Func<object>)(() => Invoke(material, typeof(Material), "GetMatrix", "_M")) },
                    new { what = "GUIElement.GetScreenRect", expected = (object)new Rect(16f, 16f, 32f, 32f),
                          direct = (Func<object>)(() => panel.GetScreenRect(null)),
                          reflected = (Func<object>)(() => typeof(GUIElement).GetMethod("GetScreenRect", new[] { typeof(Camera) }).Invoke(panel, new object[] { null })) },
                    new { what = "Random.onUnitSphere", expected = (object)onSphere,
                          direct = (Func<object>)(() => { Random.seed = 7; return Random.onUnitSphere; }),
                          reflected = (Func<object>)(() => { Random.seed = 7; return Read(typeof(Random), "onUnitSphere"); }) },
                    new { what = "Random.rotation", expected = (object)rotation,
                          direct = (Func<object>)(() => { Random.seed = 7; return Random.rotation; }),
                          reflected = (Func<object>)(() => { Random.seed = 7; return Read(typeof(Random), "rotation"); }) },
                    new { what = "Matrix4x4.Ortho", expected = (object)ortho,
                          direct = (Func<object>)(() => Matrix4x4.Ortho(-2f, 2f, -1f, 1f, 0.5f, 10f)),
                          reflected = (Func<object>)(() => Invoke(null, typeof(Matrix4x4), "Ortho", -2f, 2f, -1f, 1f, 0.5f, 10f)) },
                };
                foreach (var c in cases)
                {
                    Check.Equal(c.expected, c.direct(), c.what + " called directly");
                    // Twice: the runtime makes the reflection call's wrapper on the first.
                    for (int call = 1; call <= 2; ++call)
                        Check.Equal(c.expected, c.reflected(), c.what + " through reflection, call " + call);
                }
            }
            finally
            {
                Object.DestroyImmediate(holder);
                Object.DestroyImmediate(material);
                Object.DestroyImmediate(cube);
                Object.DestroyImmediate(texture);
            }
        }

        // Reflection and a direct call agree on an internal call's result only when it is no
        // struct: a struct leaves through an out parameter.
        public static void NoInternalCallReturnsAStruct()
        {
            const BindingFlags all = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Instance | BindingFlags.Static | BindingFlags.DeclaredOnly;
            foreach (Type type in typeof(Object).Assembly.GetTypes())
            {
                foreach (MethodInfo method in type.GetMethods(all))
                {
                    Type result = method.ReturnType;
                    if ((method.GetMethodImplementationFlags() & MethodImplAttributes.InternalCall) != 0 && result.IsValueType && !result.IsPrimitive
                        && !result.IsEnum && result != typeof(void))
                        Check.Fail(type.FullName + "." + method.Name + " returns " + result.Name);
                }
            }
        }
    }
}
