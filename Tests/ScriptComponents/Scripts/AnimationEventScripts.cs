using System;
using System.Collections;
using System.Reflection;
using System.Runtime.CompilerServices;
using IlvarEngine;
using IlvarTests;

namespace ScriptTests
{
    public enum EventSize { Small = 0, Large = 7 }
    public enum WideEventSize : long { Below = -1, Far = 1L << 40 }

    // What the animation tests do from inside an event callback (native, set by each test).
    public static class AnimationHooks
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Fired(string data);
    }

    // Animation event callbacks with every parameter kind events can fill, and some they cannot.
    public class EventReceiver : MonoBehaviour
    {
        public static AnimationEvent kept;

        void NoArgument() { Trace.Record("first NoArgument"); }
        void TakeFloat(float value) { Trace.Record("float " + value.ToString("R")); }
        void TakeInt(int value) { Trace.Record("int " + value); }
        void TakeEnum(EventSize value) { Trace.Record("enum " + value); }
        void TakeWideEnum(WideEventSize value) { Trace.Record("wide " + (long)value); }
        void TakeString(string value) { Trace.Record("string " + value); }
        void TakeGameObject(GameObject value) { Trace.Record("gameObject " + (value == null ? "null" : value.name)); }
        void TakeTransform(Transform value) { Trace.Record("transform " + (value == null ? "null" : value.name)); }
        void TakeEvent(AnimationEvent value)
        {
            kept = value;
            FieldInfo pointer = typeof(AnimationEvent).GetField("m_Ptr", BindingFlags.NonPublic | BindingFlags.Instance);
            FieldInfo source = typeof(AnimationEvent).GetField("m_Source", BindingFlags.NonPublic | BindingFlags.Instance);
            Trace.Record("event " + ((IntPtr)pointer.GetValue(value)).ToInt64() + " " + source.GetValue(value));
        }
        // Reads the handed event, then tries to change it.
        void InspectEvent(AnimationEvent value)
        {
            kept = value;
            Trace.Record("reads " + value.functionName + " " + value.floatParameter.ToString("R") + " " + value.data + " state " + (value.animationState != null));
            try
            {
                value.floatParameter = 9f;
                Trace.Record("changed");
            }
            catch (IlvarException e)
            {
                Trace.Record("refused: " + e.Message);
            }
        }
        // The event kept by the last InspectEvent, after its call.
        void ReadKept()
        {
            try
            {
                Trace.Record("read " + kept.floatParameter);
            }
            catch (NullReferenceException e)
            {
                Trace.Record("out of scope: " + e.Message);
            }
        }
        void TakeBool(bool value) { Trace.Record("bool " + value); }
        void TakeTwo(int a, int b) { Trace.Record("two"); }
        void Throw() { throw new InvalidOperationException("thrown in an event"); }
        void DestroyNow() { DestroyImmediate(this); Trace.Record("after DestroyImmediate"); }
        IEnumerator Routine()
        {
            Trace.Record("routine first step");
            yield return null;
            Trace.Record("routine second step");
        }
        int NotARoutine() { Trace.Record("not a routine"); return 3; }
        void Mark(string data)
        {
            Trace.Record("Mark " + data);
            AnimationHooks.Fired(data);
        }
    }

    public class SecondReceiver : MonoBehaviour
    {
        void NoArgument() { Trace.Record("second NoArgument"); }
        void Throw() { Trace.Record("second Throw"); }
    }
}
