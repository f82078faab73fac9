using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    // The native side of the fixtures.
    internal static class Probe
    {
        // A probe behaviour: records its completions, holds one object reference.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Behaviour AddProbe(GameObject gameObject);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetLink(Behaviour probe, Object target);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Object GetLink(Behaviour probe);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool IsEnabled(Behaviour probe);

        // From then on the probe's OnDisable destroys its game object immediately.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DestroyOwnerOnDisable(Behaviour probe);

        // One pass of the delayed calls after the Update list.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RunDelayedCalls();

        // A rigid body on no game object.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Component MakeDetachedComponent();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetTagNumber(GameObject gameObject, int tag);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int[] TakeCloneAwakeChildCounts();

        // The engine's look-up by class ID, or for class 114 by the script instance's class.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Component GetComponentOfClassOrScript(GameObject gameObject, int classID, Type scriptType);

        // A script component on the game object whose script instance is the given object.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void AddScript(GameObject gameObject, MonoBehaviour instance);
    }

    internal static class Expect
    {
        public static void Near(Vector3 expected, Vector3 actual, string what)
        {
            if ((expected - actual).magnitude > 1e-4f)
                Check.Fail(what + ": expected " + expected.ToString("F5") + ", got " + actual.ToString("F5"));
        }

        public static void Logged(string entry, string what)
        {
            string[] entries = TestHost.TakeLogMessages();
            if (Array.IndexOf(entries, entry) < 0)
                Check.Fail(what + ": expected the log entry \"" + entry + "\", got [" + string.Join(" | ", entries) + "]");
        }

        public static void ClassNames(GameObject gameObject, string expected, string what)
        {
            List<string> names = new List<string>();
            foreach (Component component in gameObject.GetComponents(typeof(Component)))
                names.Add(component.ToString());
            Check.Equal(expected, string.Join(", ", names.ToArray()), what);
        }
    }
}
