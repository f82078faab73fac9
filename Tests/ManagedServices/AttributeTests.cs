using System;
using System.Reflection;
using System.Runtime.Serialization;
using System.Security.Cryptography;
using IlvarEngine;
using Range = IlvarEngine.SocialPlatforms.Range;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    [ComponentDependency(typeof(Rigidbody))]
    public class NeedsBody : MonoBehaviour {}

    [ComponentDependency(typeof(Camera))]
    public class NeedsCamera : MonoBehaviour {}

    [ComponentDependency(typeof(Rigidbody), null, typeof(GUILayer))]
    public class NeedsMore : NeedsCamera {}

    public class NeedsNothing : MonoBehaviour {}

    // The attribute only on a base class.
    public class InheritsNeeds : NeedsCamera {}

    [ComponentDependency(typeof(Rigidbody))]
    public class NotAScript {}

    [RunInEditMode]
    public class EditModeBase : MonoBehaviour {}

    public class EditModeDerived : EditModeBase {}

    public class Reflected
    {
        public string calls = "";

        private string Plain()
        {
            calls += "Plain();";
            return "plain";
        }

        private string WithValue(object value)
        {
            calls += "WithValue(" + value + ");";
            return "value";
        }

        private static string Shared()
        {
            return "shared";
        }
    }

    public static class AttributeTests
    {
        private static Type Helper()
        {
            return EngineMembers.Class("IlvarEngine.AttributeHelperEngine");
        }

        private static string Required(Type script)
        {
            Type[] types = (Type[])EngineMembers.Call(Helper(), "GetRequiredComponents", script);
            return Names(types);
        }

        private static string Names(Type[] types)
        {
            if (types == null)
                return "null";
            string[] names = new string[types.Length];
            for (int i = 0; i < types.Length; ++i)
                names[i] = types[i] != null ? types[i].Name : "null";
            return string.Join(", ", names);
        }

        public static void RequiredComponentsByClassLevel()
        {
            string[][] cases = {
                new[] { Required(typeof(NeedsBody)), "Rigidbody, null, null", "one attribute right below MonoBehaviour" },
                new[] { Required(typeof(NeedsMore)), "Rigidbody, GUILayer, Camera", "two levels: the derived class's first, no nulls" },
                new[] { Required(typeof(NeedsNothing)), "null", "no attribute" },
                new[] { Required(typeof(NotAScript)), "null", "not a script" },
            };
            foreach (string[] c in cases)
                Check.Equal(c[1], c[0], c[2]);

            Check.True((bool)EngineMembers.Call(Helper(), "CheckIsEditorScript", typeof(EditModeDerived)), "a base's edit-mode attribute");
            Check.False((bool)EngineMembers.Call(Helper(), "CheckIsEditorScript", typeof(NeedsBody)), "none");
        }

        // The engine reads the attribute from the metadata before it asks the managed helper: a
        // class without one, its own or a base's, is answered without the helper.
        public static void TheEngineAddsWhatTheAttributeNames()
        {
            object[][] cases = {
                new object[] { typeof(NeedsBody), "Rigidbody, null, null", new[] { typeof(Rigidbody) }, "its own attribute" },
                new object[] { typeof(InheritsNeeds), "Camera, null, null", new[] { typeof(Camera) }, "a base's attribute" },
                new object[] { typeof(NeedsMore), "Rigidbody, GUILayer, Camera", new[] { typeof(Rigidbody), typeof(GUILayer), typeof(Camera) }, "its own and a base's" },
                new object[] { typeof(NeedsNothing), "null", new Type[0], "none" },
            };
            foreach (object[] c in cases)
            {
                Type scriptClass = (Type)c[0];
                string what = (string)c[3];
                Scene.RegisterScript(scriptClass);
                GameObject gameObject = new GameObject("needs");
                MonoBehaviour script = (MonoBehaviour)gameObject.AddComponent(scriptClass);
                Check.Equal((string)c[1], Names(Scene.EngineRequiredComponents(script)), "the engine's answer: " + what);
                foreach (Type required in (Type[])c[2])
                    Check.True(gameObject.GetComponent(required) != null, required.Name + " was added: " + what);
                Check.Equal(((Type[])c[2]).Length + 2, gameObject.GetComponents(typeof(Component)).Length, "nothing else was added: " + what);
                Object.DestroyImmediate(gameObject);
            }
        }

        public static void SetupCoroutineReachesPrivateMethods()
        {
            Type setup = EngineMembers.Class("IlvarEngine.SetupCoroutine");
            Reflected target = new Reflected();
            Check.Equal("plain", EngineMembers.Call(setup, "InvokeMember", target, "Plain", null), "no argument for null");
            Check.Equal("value", EngineMembers.Call(setup, "InvokeMember", target, "WithValue", 7), "one argument");
            Check.Equal("Plain();WithValue(7);", target.calls, "calls");
            Check.Equal("shared", EngineMembers.Call(setup, "InvokeStatic", typeof(Reflected), "Shared", null), "a static method");
        }

        public static void LayerMasksAndRecordsKeepTheirValues()
        {
            LayerMask mask = 1 << 9;
            int bits = mask;
            Check.Equal(512, bits, "to int");
            Check.Equal(512, mask.value, "value");

            Range range = new Range(11, 25);
            Check.Equal("from=11 count=25", Fields(range), "range");

            object touch = new Touch();
            EngineMembers.Set(touch, "m_FingerId", -7);
            EngineMembers.Set(touch, "m_TapCount", 3);
            Check.Equal(-7, ((Touch)touch).fingerId, "the touch's first field");
            Check.True(Fields(touch).StartsWith("m_FingerId=-7 "), "first in the record: " + Fields(touch));

            Type slider = EngineMembers.Class("IlvarEngine.SliderHandler");
            GUIStyle track = null;
            GUIStyle thumb = null;
            object handler = Activator.CreateInstance(slider, new object[] { new Rect(1f, 2f, 3f, 4f), 5f, 6f, 7f, 8f, track, thumb, true, 42 });
            Check.Equal("position=(x:1.00, y:2.00, width:3.00, height:4.00) currentValue=5 size=6 start=7 end=8 slider=null thumb=null horiz=True id=42",
                        Fields(handler), "slider handler");
        }

        // The instance fields in declaration order with their values.
        private static string Fields(object record)
        {
            FieldInfo[] fields = record.GetType().GetFields(BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic);
            string[] parts = new string[fields.Length];
            for (int i = 0; i < fields.Length; ++i)
            {
                object value = fields[i].GetValue(record);
                parts[i] = fields[i].Name + "=" + (value != null ? value.ToString() : "null");
            }
            return string.Join(" ", parts);
        }

        public static void EngineExceptionsPassMessageAndInnerExceptionOn()
        {
            Type[] types = { typeof(IlvarException), typeof(MissingReferenceException), typeof(MissingComponentException), typeof(UnassignedReferenceException) };
            Exception inner = new InvalidOperationException("inner");
            foreach (Type type in types)
            {
                Exception withInner = (Exception)Activator.CreateInstance(type, "outer", inner);
                Check.Equal("outer", withInner.Message, type.Name + " message");
                Check.True(object.ReferenceEquals(inner, withInner.InnerException), type.Name + " inner exception");
                Check.Equal("alone", ((Exception)Activator.CreateInstance(type, "alone")).Message, type.Name + " message alone");
                Check.True(((Exception)Activator.CreateInstance(type)).InnerException == null, type.Name + " empty");

                // The serialization constructor keeps the message.
                SerializationInfo info = new SerializationInfo(type, new FormatterConverter());
                withInner.GetObjectData(info, new StreamingContext());
                ConstructorInfo restore = type.GetConstructor(BindingFlags.Instance | BindingFlags.NonPublic, null,
                                                              new Type[] { typeof(SerializationInfo), typeof(StreamingContext) }, null);
                Exception restored = (Exception)restore.Invoke(new object[] { info, new StreamingContext() });
                Check.Equal("outer", restored.Message, type.Name + " restored");
            }
        }

        public static void TheSignatureCheckerVerifiesAndRefusesAChangedByte()
        {
            Type checkerType = EngineMembers.Class("IlvarEngine.SignatureChecker");
            object checker = checkerType.GetProperty("instance", BindingFlags.Static | BindingFlags.Public).GetValue(null, null);
            RSACryptoServiceProvider key = new RSACryptoServiceProvider(512);
            byte[] blob = key.ExportCspBlob(false);
            byte[] data = { 1, 2, 3, 4, 5, 6, 7, 8 };
            object[][] cases = {
                new object[] { key.SignData(data, new SHA1CryptoServiceProvider()), true, "SHA-1" },
                new object[] { key.SignData(data, new MD5CryptoServiceProvider()), false, "MD5" },
            };
            foreach (object[] c in cases)
            {
                byte[] signature = (byte[])c[0];
                bool sha1 = (bool)c[1];
                Check.True((bool)EngineMembers.Call(checkerType, "Verify", checker, new object[] { data, signature, blob, sha1 }), c[2] + " verifies");
                Check.False((bool)EngineMembers.Call(checkerType, "Verify", checker, new object[] { data, signature, blob, !sha1 }), c[2] + " other hash");
                byte[] changed = (byte[])data.Clone();
                changed[3] ^= 0x10;
                Check.False((bool)EngineMembers.Call(checkerType, "Verify", checker, new object[] { changed, signature, blob, sha1 }), c[2] + " one byte changed");
            }
            Check.Raises<ArgumentNullException>(() => EngineMembers.Call(checkerType, "Verify", checker, new object[] { null, new byte[1], blob, true }),
                                                 null, "no data");
            Check.Raises<ArgumentException>(() => EngineMembers.Call(checkerType, "Verify", checker, new object[] { data, new byte[0], blob, true }),
                                             null, "no signature");
        }
    }
}
