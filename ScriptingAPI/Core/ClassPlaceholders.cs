using System;
using System.Reflection;

// Classes the engine looks up by name from its table of common classes before their areas of the
// scripting API exist. Each is the smallest form the look-up needs; it moves to its area's file,
// with its members, when that area lands.
namespace IlvarEngine
{
    public sealed class Camera : Behaviour {}
    public sealed class Light : Behaviour {}
    public sealed class Animation : Behaviour {}
    public class Renderer : Component {}
    public class AudioBehaviour : Behaviour {}
    public sealed class AudioSource : AudioBehaviour {}
    public class GUIElement : Behaviour {}
    public sealed class GUIText : GUIElement {}
    public sealed class GUITexture : GUIElement {}
    public sealed class NetworkView : Behaviour {}
    public class Joint : Component {}
    public sealed class HingeJoint : Joint {}
    public class ParticleEmitter : Component {}
    public sealed class ParticleSystem : Component {}
    public class Motion : Object {}
    public sealed class AnimationClip : Motion {}
    public class Texture : Object {}
    public sealed class RenderTexture : Texture {}
    public sealed class Font : Object
    {
        private static void InvokeFontTextureRebuildCallback_Internal() {}
    }
    public sealed class AnimationEvent {}
    public sealed class Event
    {
        private static void Internal_MakeMasterEventCurrent() {}
    }

    public sealed class AssetBundleCreateRequest : AsyncOperation {}
    public sealed class AssetBundleRequest : AsyncOperation {}

    public struct Resolution {}
    public struct Particle {}
    public struct CharacterInfo {}
    public struct Keyframe {}
    public struct BoneWeight {}
    public struct CacheIndex {}
    public struct GradientColorKey {}
    public struct GradientAlphaKey {}
    public struct AnimatorStateInfo {}
    public struct AnimatorTransitionInfo {}
    public struct AnimationInfo {}

    [AttributeUsage(AttributeTargets.Field)]
    public sealed class SerializeField : Attribute {}
    [AttributeUsage(AttributeTargets.Field)]
    public sealed class HideInInspector : Attribute {}
    public sealed class SerializePrivateVariables : Attribute {}

    public class GUIUtility
    {
        internal static void BeginGUI(int skinMode, int instanceID, int useGUILayout) {}
        internal static void EndGUI(int layoutType) {}

        // Leaves the current OnGUI at once; the engine ends the GUI frame without reporting it.
        public static void ExitGUI()
        {
            throw new ExitGUIException();
        }

        // True when the exception (or the one it wraps) is the GUI's exit.
        internal static bool EndGUIFromException(Exception exception)
        {
            while (exception is TargetInvocationException && exception.InnerException != null)
                exception = exception.InnerException;
            return exception is ExitGUIException;
        }
    }

    public sealed class ExitGUIException : Exception
    {
    }

    public class GUI
    {
        internal static void CallWindowDelegate(Delegate function, int id, GUIStyle style, int skinMode, float width, float height) {}
    }

    internal class SendMouseEvents
    {
        private static void DoSendMouseEvents(int mouseUsed, int skipRTCameras) {}
    }

    internal class AttributeHelperEngine
    {
        // No required-component attributes exist yet.
        private static Type[] GetRequiredComponents(Type klass)
        {
            return null;
        }

        private static bool CheckIsEditorScript(Type klass)
        {
            return false;
        }
    }

    // Calls a script method by name through reflection when the engine cannot pass its argument.
    internal class SetupCoroutine
    {
        public static object InvokeMember(object behaviour, string name, object variable)
        {
            object[] args = variable != null ? new object[] { variable } : null;
            return behaviour.GetType().InvokeMember(name, BindingFlags.InvokeMethod | BindingFlags.NonPublic | BindingFlags.Public | BindingFlags.Instance, null, behaviour, args, null, null, null);
        }

        public static object InvokeStatic(Type klass, string name, object variable)
        {
            object[] args = variable != null ? new object[] { variable } : null;
            return klass.InvokeMember(name, BindingFlags.InvokeMethod | BindingFlags.NonPublic | BindingFlags.Public | BindingFlags.Static, null, null, args, null, null, null);
        }
    }
}
