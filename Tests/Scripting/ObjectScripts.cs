using System;
using System.Collections;
using System.Runtime.CompilerServices;
using IlvarEngine;

// Managed fixtures of the object-link, script-class and text-asset tests.
namespace IlvarTests
{
    public static class ObjectCases
    {
        // A wrapper whose engine object is gone: equal to null, yet a live reference.
        public static bool IsDeadButReferenced(IlvarEngine.Object wrapper)
        {
            return wrapper == null && !object.ReferenceEquals(wrapper, null) && !wrapper && wrapper.Equals(null);
        }

        public static bool IsAlive(IlvarEngine.Object wrapper)
        {
            return wrapper != null && wrapper;
        }

        public static bool AreEqual(IlvarEngine.Object a, IlvarEngine.Object b)
        {
            return a == b;
        }

        // The message of the exception that reading the text raises ("none" when nothing is raised).
        public static string ReadTextMessage(TextAsset asset)
        {
            try
            {
                string text = asset.text;
                return "none: " + text;
            }
            catch (NullReferenceException e)
            {
                return e.Message;
            }
        }

        public static string ReadText(TextAsset asset)
        {
            return asset.text;
        }

        public static int ByteCount(TextAsset asset)
        {
            return asset.bytes.Length;
        }

        public static void PassNullText()
        {
            ObjectCalls.TakeText(null);
        }

        public static void PassText(string text)
        {
            ObjectCalls.TakeText(text);
        }

        public static string UndefinedTagMessage()
        {
            try
            {
                ObjectCalls.TagIndex("NoSuchTag");
                return "nothing was raised";
            }
            catch (IlvarException e)
            {
                return e.Message;
            }
        }

        public static string Echo(string text)
        {
            return text;
        }
    }

    public static class ObjectCalls
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int TagIndex(string tag);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void TakeText(string text);
    }

    public class StartCoroutineScript : MonoBehaviour
    {
        IEnumerator Start() { yield break; }
    }

    public class StartPlainScript : MonoBehaviour
    {
        void Start() {}
        void Update() {}
    }

    public class UpdateCoroutineScript : MonoBehaviour
    {
        IEnumerator Update() { yield break; }
    }

    public class UpdateWithParameterScript : MonoBehaviour
    {
        void Update(int frame) {}
    }

    public class RenderImageOneParameterScript : MonoBehaviour
    {
        void OnRenderImage(RenderTexture source) {}
    }

    public class RenderImageScript : MonoBehaviour
    {
        void OnRenderImage(RenderTexture source, RenderTexture destination) {}
    }

    public class CollisionIntScript : MonoBehaviour
    {
        void OnCollisionEnter(int collision) {}
    }

    public class CollisionNoParameterScript : MonoBehaviour
    {
        void OnCollisionEnter() {}
    }

    public class TriggerComponentScript : MonoBehaviour
    {
        void OnTriggerEnter(Component other) {}
    }

    public class PauseScript : MonoBehaviour
    {
        void OnApplicationPause(bool paused) {}
    }

    public class PauseIntScript : MonoBehaviour
    {
        void OnApplicationPause(int paused) {}
    }

    public class ModifyMeshScript : MonoBehaviour
    {
        void OnDidModifyMesh() {}
    }

    public abstract class AbstractScript : MonoBehaviour
    {
        void Update() {}
    }

    public class PrivateBaseUpdateScript : MonoBehaviour
    {
        private void Update() {}
    }

    public class PublicDerivedUpdateScript : PrivateBaseUpdateScript
    {
        public void Update() {}
    }

    public class StaticUpdateScript : MonoBehaviour
    {
        static void Update() {}
    }

    public class AssetScript : ScriptableObject
    {
        void OnEnable() {}
    }

    public class NotAScript
    {
        void Update() {}
    }

    public class GenericScript<T> : MonoBehaviour {}

    public class BenchScript : MonoBehaviour
    {
        public int frames;
        void Update() { frames++; }
    }
}
