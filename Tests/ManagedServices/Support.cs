using System;
using System.Reflection;
using System.Runtime.CompilerServices;
using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    // The recording stand-ins of the internal calls not bound yet.
    internal static class StandIns
    {
        // "Name(arguments)" of every stand-in call since the last take.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string[] TakeCalls();

        // What the answering stand-ins give: "TrySet" (1: stored), "isEditor".
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetAnswer(string name, int value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ClearAnswers();

        public static string Take()
        {
            return string.Join(" | ", TakeCalls());
        }

        public static string Ref(Object engineObject)
        {
            return "#" + engineObject.GetInstanceID();
        }
    }

    // The GUI elements and the mouse of the mouse events, and the engine's side of scripts.
    internal static class Scene
    {
        // The GUI element registry takes its pending changes, as the next layer draw does.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ApplyGUIElementChanges();

        // Lists a camera that no longer resolves at the render manager's current end.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ListUnresolvedCamera();

        // A new input frame: the pointer at (x, y), button 0 held or not.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetMouse(float x, float y, bool held);

        // One frame of mouse messages through the frame loop's entry.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SendMouseEvents(int mouseUsed);

        // A script asset for the class, so that AddComponent takes it.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RegisterScript(Type scriptClass);

        // The required components the engine's component rules get for the script.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Type[] EngineRequiredComponents(MonoBehaviour script);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern TextAsset MakeTextAsset(string text);
    }

    // The engine API's members that only the engine calls, reached by reflection.
    internal static class EngineMembers
    {
        private const BindingFlags kAll = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Static | BindingFlags.Instance;

        public static Type Class(string name)
        {
            return typeof(Object).Assembly.GetType(name, true);
        }

        // Exceptions of the call come out unwrapped.
        public static object Call(Type type, string method, params object[] args)
        {
            return Call(type, method, null, args);
        }

        public static object Call(Type type, string method, object target, object[] args)
        {
            MethodInfo found = null;
            foreach (MethodInfo candidate in type.GetMethods(kAll))
            {
                if (candidate.Name == method && candidate.GetParameters().Length == args.Length)
                    found = candidate;
            }
            if (found == null)
                throw new MissingMethodException(type.Name, method);
            try
            {
                return found.Invoke(target, args);
            }
            catch (TargetInvocationException e)
            {
                throw e.InnerException;
            }
        }

        public static void Set(object target, string field, object value)
        {
            target.GetType().GetField(field, kAll).SetValue(target, value);
        }

        public static object Get(object target, string field)
        {
            return target.GetType().GetField(field, kAll).GetValue(target);
        }
    }
}
