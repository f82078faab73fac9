using System;
using System.Collections;
using IlvarEngine;
using IlvarTests;
using Object = IlvarEngine.Object;

namespace ScriptTests
{
    // A value holding a reference among plain data.
    public struct HeldValue
    {
        public int number;
        public Object item;
        public float weight;
    }

    // Statics of a script class, the places the walk from the statics reads.
    public static class LivenessStatics
    {
        public static Object held;
        public static HeldValue value;
        public static object[] many;
        [ThreadStatic] public static Object perThread;

        public static void Hold(Object item) { held = item; }
        public static void HoldInValue(Object item) { value.number = 7; value.item = item; }
        public static void HoldPerThread(Object item) { perThread = item; }
        // Kept only by the class library: the domain's data table.
        public static void HoldInCoreLibrary(Object item) { AppDomain.CurrentDomain.SetData("liveness", item); }
        public static void HoldGeneric(Object item) { GenericHolder<Object>.value = item; }
        // count plain objects, each in its own box.
        public static void HoldMany(int count)
        {
            many = new object[count];
            for (int i = 0; i < count; ++i)
                many[i] = new object[] { i };
        }
        public static void Clear()
        {
            held = null;
            value = new HeldValue();
            many = null;
            perThread = null;
            AppDomain.CurrentDomain.SetData("liveness", null);
            GenericHolder<Object>.value = null;
        }
    }

    public static class GenericHolder<T>
    {
        public static T value;
    }

    // A graph the walk from a root follows: values in an array, and one object on two paths.
    public sealed class LivenessRoot
    {
        public HeldValue[] values;
        public Object direct;
        public Object again;
        public LivenessRoot next;
        public string text = "not followed";

        public static LivenessRoot Make(Object inArray, Object onTwoPaths)
        {
            LivenessRoot root = new LivenessRoot();
            root.values = new HeldValue[3];
            root.values[1].item = inArray;
            root.direct = onTwoPaths;
            root.next = new LivenessRoot();
            root.next.again = onTwoPaths;
            return root;
        }
    }

    // Counts a managed call a thread other than the main one makes while the walk runs.
    public static class GateProbe
    {
        public static int calls;
        public static void Enter() { System.Threading.Interlocked.Increment(ref calls); }
    }

    // The unused-asset collection's scripts: assets kept by a static field, by a field of a live
    // behaviour and by a local of a suspended coroutine.
    public static class AssetStatics
    {
        public static Object kept;
        public static void Keep(Object asset) { kept = asset; }
        public static void KeepInGeneric(Object asset) { GenericHolder<Object>.value = asset; }
        public static void Clear()
        {
            kept = null;
            GenericHolder<Object>.value = null;
        }
    }

    public sealed class AssetKeeper : MonoBehaviour
    {
        public Object field;

        public void KeepInField(Object asset) { field = asset; }

        public void KeepInCoroutine(Object asset)
        {
            StartCoroutine(HoldLocally(asset));
        }

        IEnumerator HoldLocally(Object asset)
        {
            Object local = asset;
            yield return new WaitForSeconds(1000f);
            Trace.Record(local.name);
        }
    }

    public sealed class UnloadedScriptObject : ScriptableObject
    {
        void OnDisable() { Trace.Record("OnDisable " + name); }
    }
}
