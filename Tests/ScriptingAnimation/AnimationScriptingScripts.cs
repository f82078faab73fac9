using System;
using System.Collections;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Runtime.Serialization;
using IlvarEngine;

// Managed test groups of the animation scripting API: curves, events, clips, the Animation
// component and its states, the animator (on its not-yet-initialized stand-in) and the finalizers.
namespace IlvarTests
{
    public static class AnimationScene
    {
        // An active game object with an Animation component holding clipCount legacy clips
        // "clip0", "clip1", ..., each with one position curve keyed at 0 and at length.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Animation MakeAnimated(int clipCount, float length);
        // The native state's fade speed and target.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float FadeSpeed(AnimationState state);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float FadeTarget(AnimationState state);
        // The component's play queue: count, and an entry's fade length and scope.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int QueueCount(Animation animation);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float QueueFade(Animation animation, int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int QueueScope(Animation animation, int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int EventCount(AnimationClip clip);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float EventTime(AnimationClip clip, int index);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Animator MakeAnimator();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern RuntimeAnimatorController MakeController();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Avatar MakeAvatar();
        // An initialized animator with the parameters "Speed" (float), "Mismatch" (integer), "Jump"
        // (bool), "Aim" (vector) and "Curve" (a float its clip drives), and one layer, "Base".
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Animator MakeParameterAnimator();
        // The runtime probe: while installed, it records the values handed on, as
        // "<operation> <value> <value> ...".
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void InstallProbe();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RemoveProbe();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string[] ProbeCalls();
        // A native event record that engine-handed events point at; the native test owns it.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern IntPtr HandedRecord();
        // zlib's CRC-32 of the string's UTF-8 bytes.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int ZlibCrc32(string text);
    }

    // A script class with no script asset.
    public class UnlistedBehaviour : MonoBehaviour
    {
    }

    public static class AnimationCurveScripts
    {
        static Keyframe[] Keys(params float[] times)
        {
            Keyframe[] keys = new Keyframe[times.Length];
            for (int i = 0; i < times.Length; ++i)
                keys[i] = new Keyframe(times[i], times[i] * 10f);
            return keys;
        }

        public static void KeysAreSortedAndCopied()
        {
            AnimationCurve empty = new AnimationCurve();
            Check.Equal(0, empty.length, "empty length");
            Check.True(empty.keys != null && empty.keys.Length == 0, "empty keys: an empty array");

            AnimationCurve curve = new AnimationCurve();
            curve.keys = Keys(2f, 0f, 1f);
            Keyframe[] keys = curve.keys;
            Check.Equal(3, keys.Length, "count");
            for (int i = 0; i < 3; ++i)
                Check.Equal((float)i, keys[i].time, "sorted " + i);
            keys[0].value = 99f;
            Check.Equal(0f, curve[0].value, "keys is a copy");
            Check.Equal(-1, curve.AddKey(1f, 5f), "AddKey at an existing time");
            Check.Equal(3, curve.length, "unchanged");
            Check.Equal(1, new AnimationCurve(Keys(1f, 0f)).AddKey(0.5f, 1f), "AddKey index");

            AnimationCurve stepped = new AnimationCurve();
            Check.Equal(0, stepped.AddKey(new Keyframe(0f, 1f, 7f, 8f)), "AddKey(key)");
            Check.Equal(8f, stepped[0].outSlope, "slopes kept");
            stepped.AddKey(new Keyframe(1f, 2f));
            Check.Equal(1, stepped.MoveKey(0, new Keyframe(3f, 4f)), "MoveKey: its new index");
            Check.Near(1.0, new AnimationCurve(new Keyframe(0f, 0f, 1f, 1f), new Keyframe(2f, 2f, 1f, 1f)).Evaluate(1f), 1e-6, "Evaluate");

            Keyframe key = new Keyframe(1f, 2f);
            Check.Equal(0f, key.inSlope, "two-argument key: slopes 0");
            key.editMode = 3;
            Check.Equal(0, key.editMode, "editMode reads 0");
        }

        // Curves evaluated at, or made of, values that are not finite or are huge answer at once in
        // every wrap mode (no wrapping loop runs for ever), and a sound curve's sound times answer
        // as before.
        public static void EvaluatingAbsurdTimesAndKeysAnswers()
        {
            WrapMode[] modes = { WrapMode.Clamp, WrapMode.Loop, WrapMode.PingPong, WrapMode.ClampForever };
            float[] times = { float.NaN, float.PositiveInfinity, float.NegativeInfinity, 1e30f, -1e30f, 16777217f };
            Keyframe[][] curves = {
                new Keyframe[] { new Keyframe(0f, 0f, 1f, 1f), new Keyframe(1f, 1f, 1f, 1f) },
                new Keyframe[] { new Keyframe(0f, 0f), new Keyframe(1e-30f, 1f) },
                new Keyframe[] { new Keyframe(-1e30f, 0f), new Keyframe(1e30f, 1f) },
                new Keyframe[] { new Keyframe(0f, 0f, float.PositiveInfinity, float.NaN), new Keyframe(1f, float.NaN) },
                new Keyframe[] { new Keyframe(float.NaN, 1f), new Keyframe(0f, 0f), new Keyframe(float.PositiveInfinity, 2f) },
                new Keyframe[] { new Keyframe(0.5f, 3f) },
            };
            foreach (Keyframe[] keys in curves)
                foreach (WrapMode mode in modes)
                {
                    AnimationCurve curve = new AnimationCurve(keys);
                    curve.preWrapMode = mode;
                    curve.postWrapMode = mode;
                    foreach (float t in times)
                        curve.Evaluate(t);
                }
            AnimationCurve sound = new AnimationCurve(new Keyframe(0f, 0f, 1f, 1f), new Keyframe(1f, 1f, 1f, 1f));
            sound.postWrapMode = WrapMode.Loop;
            Check.Near(0.5, sound.Evaluate(1.5f), 1e-5, "a sound curve still evaluates");
            Check.Equal(3f, new AnimationCurve(new Keyframe(0.5f, 3f)).Evaluate(float.NaN), "one key answers its value anywhere");
        }

        public static void WrapModesReadAsScriptsSeeThem()
        {
            int[,] cases = { { 0, 8 }, { 1, 8 }, { 2, 2 }, { 4, 4 }, { 8, 8 }, { 3, 8 } };
            for (int i = 0; i < cases.GetLength(0); ++i)
            {
                AnimationCurve curve = new AnimationCurve(Keys(0f, 1f));
                curve.preWrapMode = (WrapMode)cases[i, 0];
                curve.postWrapMode = (WrapMode)cases[i, 0];
                Check.Equal(cases[i, 1], (int)curve.preWrapMode, "pre " + cases[i, 0]);
                Check.Equal(cases[i, 1], (int)curve.postWrapMode, "post " + cases[i, 0]);
            }
            AnimationCurve looped = new AnimationCurve(new Keyframe(0f, 0f, 1f, 1f), new Keyframe(1f, 1f, 1f, 1f));
            looped.postWrapMode = WrapMode.Loop;
            Check.Near(0.5, looped.Evaluate(1.5f), 1e-5, "loop evaluates wrapped");
        }

        public static void FactoriesMakeTwoKeys()
        {
            Keyframe[] linear = AnimationCurve.CreateLinear(0f, 0f, 2f, 4f).keys;
            Check.Equal(2, linear.Length, "two keys");
            float[] expected = { 0f, 0f, 0f, 2f, 2f, 4f, 2f, 0f };
            for (int i = 0; i < 2; ++i)
            {
                Check.Equal(expected[4 * i], linear[i].time, "time " + i);
                Check.Equal(expected[4 * i + 1], linear[i].value, "value " + i);
                Check.Equal(expected[4 * i + 2], linear[i].inSlope, "in " + i);
                Check.Equal(expected[4 * i + 3], linear[i].outSlope, "out " + i);
            }
            Check.True(float.IsPositiveInfinity(AnimationCurve.CreateLinear(1f, 0f, 1f, 3f)[0].outSlope), "equal times: infinite slope");
            Check.True(float.IsNaN(AnimationCurve.CreateLinear(1f, 2f, 1f, 2f)[0].outSlope), "equal times and values: NaN");
            Keyframe[] smooth = AnimationCurve.CreateSmooth(2f, 1f, 0f, 3f).keys;
            Check.Equal(0f, smooth[0].time, "smooth: sorted by time");
            Check.Equal(3f, smooth[0].value, "smooth: first value");
            Check.Equal(0f, smooth[1].inSlope, "smooth: flat");
        }

        public static void BadIndicesRaiseBeforeTheCurveIsRead()
        {
            AnimationCurve curve = new AnimationCurve(Keys(0f, 1f));
            int[] indices = { -1, 2 };
            foreach (int index in indices)
            {
                string at = " at " + index;
                Check.Raises<IndexOutOfRangeException>(() => curve.MoveKey(index, new Keyframe(5f, 5f)), "", "MoveKey" + at);
                Check.Raises<IndexOutOfRangeException>(() => curve.RemoveKey(index), "", "RemoveKey" + at);
                Check.Raises<IndexOutOfRangeException>(() => { Keyframe k = curve[index]; }, "", "indexer" + at);
                Check.Raises<IndexOutOfRangeException>(() => curve.SmoothTangents(index, 0f), "", "SmoothTangents" + at);
            }
            Check.Equal(2, curve.length, "nothing removed");

            // A curve whose native curve is gone (as after its finalizer).
            AnimationCurve gone = (AnimationCurve)FormatterServices.GetUninitializedObject(typeof(AnimationCurve));
            Check.Raises<IndexOutOfRangeException>(() => gone.RemoveKey(-1), "", "negative index first");
            Check.Raises<NullReferenceException>(() => gone.RemoveKey(0), "", "then the missing curve");
            Check.Raises<NullReferenceException>(() => { int n = gone.length; }, "", "length");
            GC.SuppressFinalize(gone);
        }
    }

    public static class AnimationEventScripts
    {
        public static void ANewEventReadsEmpty()
        {
            AnimationEvent e = new AnimationEvent();
            Check.Equal(0f, e.time, "time");
            Check.Equal("", e.functionName, "functionName");
            Check.Equal("", e.stringParameter, "stringParameter");
            Check.Equal("", e.data, "data");
            Check.Equal(0f, e.floatParameter, "floatParameter");
            Check.Equal(0, e.intParameter, "intParameter");
            Check.Equal(0, (int)e.messageOptions, "messageOptions");
            Check.True(e.objectReferenceParameter == null, "objectReferenceParameter");
            Check.True(e.animationState == null, "animationState");
        }

        public static void FieldsReadBackAndTheStringHasTwoNames()
        {
            AnimationEvent e = new AnimationEvent();
            e.data = "written as data";
            Check.Equal("written as data", e.stringParameter, "data then stringParameter");
            e.stringParameter = "written as stringParameter";
            Check.Equal("written as stringParameter", e.data, "stringParameter then data");
            e.floatParameter = 2.5f;
            e.intParameter = -3;
            e.time = 1.25f;
            e.functionName = "Step";
            e.messageOptions = SendMessageOptions.DontRequireReceiver;
            Check.Equal(2.5f, e.floatParameter, "float");
            Check.Equal(-3, e.intParameter, "int");
            Check.Equal(1.25f, e.time, "time");
            Check.Equal("Step", e.functionName, "functionName");
            Check.Equal(1, (int)e.messageOptions, "messageOptions");

            AnimationClip clip = new AnimationClip();
            e.objectReferenceParameter = clip;
            Check.True(object.ReferenceEquals(clip, e.objectReferenceParameter), "object: its wrapper");
            e.objectReferenceParameter = null;
            Check.True(e.objectReferenceParameter == null, "null stores 0");
            IlvarEngine.Object.DestroyImmediate(clip);
            e.objectReferenceParameter = clip;
            Check.True(e.objectReferenceParameter == null, "a destroyed object stores 0");
        }

        public static void AddEventCopiesTheRecord()
        {
            AnimationClip clip = new AnimationClip();
            AnimationEvent e = new AnimationEvent();
            e.time = 0.5f;
            clip.AddEvent(e);
            e.time = 3f;
            Check.Equal(1, AnimationScene.EventCount(clip), "added");
            Check.Equal(0.5f, AnimationScene.EventTime(clip, 0), "the clip keeps its copy");
            Check.Raises<NullReferenceException>(() => clip.AddEvent(null), "(null)", "null event");
            AnimationEvent unbound = (AnimationEvent)FormatterServices.GetUninitializedObject(typeof(AnimationEvent));
            Check.Raises<NullReferenceException>(() => clip.AddEvent(unbound), "(null)", "event without a record");
            Check.Raises<NullReferenceException>(() => { float t = unbound.time; }, "Animation Event is out of scope", "read without a record");
            Check.Raises<IlvarException>(() => unbound.time = 1f,
                                          "AnimationEvents sent by an Animation Event callback may not modify the AnimationEvent data", "write: the owner flag first");
            IlvarEngine.Object.DestroyImmediate(clip);
        }
    }

    public static class AnimationClipScripts
    {
        public static void LengthIsTheEndOfTheRange()
        {
            AnimationClip clip = new AnimationClip();
            clip.SetCurve("", typeof(Transform), "m_LocalPosition.x", AnimationCurve.CreateLinear(0.5f, 0f, 2f, 1f));
            Check.Equal(2f, clip.length, "length");
            Check.Equal(2f, clip.stopTime, "stopTime");
            Check.Equal(0.5f, clip.startTime, "startTime");
            Check.Equal(60f, clip.frameRate, "frameRate");
            clip.SetCurve("", typeof(Transform), "m_LocalPosition", null);
            Check.Equal(1f, clip.length, "curve removed: the empty range");

            clip.wrapMode = WrapMode.PingPong;
            Check.Equal(4, (int)clip.wrapMode, "wrapMode");
            clip.localBounds = new Bounds(new Vector3(1f, 2f, 3f), new Vector3(2f, 4f, 6f));
            Check.Equal(3f, clip.localBounds.extents.z, "localBounds");
            clip.EnsureQuaternionContinuity();
            clip.ClearCurves();
            IlvarEngine.Object.DestroyImmediate(clip);
        }

        public static void SetCurveChecksItsType()
        {
            AnimationClip clip = new AnimationClip();
            TestHost.TakeLogMessages();
            Check.Raises<NullReferenceException>(() => clip.SetCurve("", null, "x", new AnimationCurve()), "(null)", "null type");
            clip.SetCurve("", typeof(UnlistedBehaviour), "speed", AnimationCurve.CreateLinear(0f, 0f, 3f, 1f));
            string[] log = TestHost.TakeLogMessages();
            Check.True(log.Length == 1 && log[0] == "[Error] The script class couldn't be found", "script without asset: " + string.Join(" | ", log));
            Check.Equal(1f, clip.length, "clip unchanged");
            IlvarEngine.Object.DestroyImmediate(clip);
        }

        public static void SampleAnimationPosesTheObjectWithTheClipsWrapMode()
        {
            GameObject go = new GameObject("Sampled");
            GameObject child = new GameObject("Child");
            child.transform.parent = go.transform;
            AnimationClip clip = new AnimationClip();
            clip.SetCurve("Child", typeof(Transform), "m_LocalPosition.x", AnimationCurve.CreateLinear(0f, 0f, 1f, 2f));
            clip.wrapMode = WrapMode.Loop;
            go.SampleAnimation(clip, 1.25f);
            Check.Near(0.5, child.transform.localPosition.x, 1e-5, "looping: 1.25 samples 0.25");
            clip.wrapMode = WrapMode.ClampForever;
            go.SampleAnimation(clip, 1.25f);
            Check.Near(2.0, child.transform.localPosition.x, 1e-5, "clamped: the last key");
            Check.Raises<NullReferenceException>(() => go.SampleAnimation(null, 0f), "", "no clip");
            TestHost.TakeLogMessages();
            foreach (float time in new[] { float.NaN, float.PositiveInfinity, float.NegativeInfinity })
            {
                go.SampleAnimation(clip, time);
                Check.Near(2.0, child.transform.localPosition.x, 0.0, "a non-finite time poses nothing: " + time);
                Check.Equal(1, TestHost.TakeLogMessages().Length, "one warning for " + time);
            }
            IlvarEngine.Object.DestroyImmediate(clip);
            IlvarEngine.Object.DestroyImmediate(go);
        }

        // A key that is not finite samples to NaN, and the sampling writes past the transform's own
        // refusals: the transform keeps what it had, through the component and through
        // SampleAnimation, and the other curves still pose it.
        public static void KeysThatAreNotFiniteLeaveTheTransformAsItWas()
        {
            Animation animation = AnimationScene.MakeAnimated(0, 1f);
            animation.transform.localPosition = new Vector3(3f, 4f, 5f);
            AnimationClip clip = new AnimationClip();
            clip.SetCurve("", typeof(Transform), "m_LocalPosition.x", new AnimationCurve(new Keyframe(0f, float.NaN), new Keyframe(1f, 1f)));
            clip.SetCurve("", typeof(Transform), "m_LocalScale.y", new AnimationCurve(new Keyframe(0f, float.PositiveInfinity), new Keyframe(1f, 1f)));
            clip.SetCurve("", typeof(Transform), "m_LocalRotation.x", new AnimationCurve(new Keyframe(0f, float.NaN), new Keyframe(1f, 0f)));
            clip.SetCurve("", typeof(Transform), "m_LocalRotation.w", AnimationCurve.CreateLinear(0f, 1f, 1f, 1f));
            animation.AddClip(clip, "broken");
            animation.Play("broken");
            animation.Sample();
            Check.Equal(new Vector3(3f, 4f, 5f), animation.transform.localPosition, "position kept by the component");
            Check.Equal(Vector3.one, animation.transform.localScale, "scale kept by the component");
            Check.Equal(Quaternion.identity, animation.transform.localRotation, "rotation kept by the component");
            animation.gameObject.SampleAnimation(clip, 0f);
            Check.Equal(new Vector3(3f, 4f, 5f), animation.transform.localPosition, "position kept by SampleAnimation");
            Check.Equal(Quaternion.identity, animation.transform.localRotation, "rotation kept by SampleAnimation");
            IlvarEngine.Object.DestroyImmediate(animation.gameObject);
            IlvarEngine.Object.DestroyImmediate(clip);
        }

        public static void ADestroyedClipRaises()
        {
            AnimationClip clip = new AnimationClip();
            IlvarEngine.Object.DestroyImmediate(clip);
            Check.Raises<NullReferenceException>(() => { float l = clip.length; }, "", "length");
            Check.Raises<NullReferenceException>(() => clip.ClearCurves(), "", "ClearCurves");
            Check.Raises<NullReferenceException>(() => clip.AddEvent(new AnimationEvent()), "", "AddEvent: event checked, then clip");
        }
    }

    public static class AnimationComponentScripts
    {
        public static void OverloadsFillTheirDefaults()
        {
            Animation animation = AnimationScene.MakeAnimated(2, 1f);
            animation.CrossFade("clip0");
            Check.Near(1.0 / 0.3, AnimationScene.FadeSpeed(animation["clip0"]), 1e-4, "CrossFade: over 0.3");
            Check.Equal(1f, AnimationScene.FadeTarget(animation["clip0"]), "CrossFade: to 1");
            animation.Blend("clip1");
            Check.Near(1.0 / 0.3, AnimationScene.FadeSpeed(animation["clip1"]), 1e-4, "Blend: over 0.3");
            Check.Equal(1f, AnimationScene.FadeTarget(animation["clip1"]), "Blend: to 1");
            Check.True(animation.isPlaying, "playing");

            Animation queued = AnimationScene.MakeAnimated(1, 1f);
            Animation crossQueued = AnimationScene.MakeAnimated(1, 1f);
            AnimationState first = queued.PlayQueued("clip0");
            AnimationState second = crossQueued.CrossFadeQueued("clip0", 0f, QueueStart.AfterOthers, PlayScope.SameLayer);
            Check.True(first != null && second != null, "queued copies");
            Check.Equal(AnimationScene.QueueCount(crossQueued), AnimationScene.QueueCount(queued), "queue count");
            Check.Equal(AnimationScene.QueueFade(crossQueued, 0), AnimationScene.QueueFade(queued, 0), "fade");
            Check.Equal(AnimationScene.QueueScope(crossQueued, 0), AnimationScene.QueueScope(queued, 0), "scope");
            Check.Equal(0f, AnimationScene.QueueFade(queued, 0), "PlayQueued: fade 0");
            queued.CrossFadeQueued("clip0");
            Check.Near(0.3, AnimationScene.QueueFade(queued, 1), 1e-6, "CrossFadeQueued: fade 0.3");
        }

        public static void AddClipUnderItsOwnNameAddsTheClipItself()
        {
            Animation animation = AnimationScene.MakeAnimated(0, 1f);
            AnimationClip clip = new AnimationClip();
            clip.name = "own";
            clip.SetCurve("", typeof(Transform), "m_LocalPosition.y", AnimationCurve.CreateLinear(0f, 0f, 2f, 1f));
            animation.AddClip(clip, "own");
            animation.AddClip(clip, "renamed");
            Check.Equal(2, animation.GetClipCount(), "clip count");
            Check.True(object.ReferenceEquals(clip, animation["own"].clip), "own name: the clip itself");
            Check.True(animation.FindClip("renamed") != null && !object.ReferenceEquals(clip, animation.FindClip("renamed")), "another name: a new clip");
            Check.True(animation.FindClip("absent") == null, "FindClip of no state");
            animation.RemoveClip("renamed");
            animation.RemoveClip(clip);
            Check.Equal(0, animation.GetClipCount(), "removed");
            Check.Raises<NullReferenceException>(() => animation.AddClip(null, "x"), "", "AddClip(null)");
            Check.Raises<NullReferenceException>(() => animation.RemoveClip((AnimationClip)null), "", "RemoveClip(null)");
        }

        public static void UnknownNamesLogAndPlayStillAnswersTrue()
        {
            Animation animation = AnimationScene.MakeAnimated(1, 1f);
            TestHost.TakeLogMessages();
            Check.True(animation.Play("missing"), "Play: true");
            string[] log = TestHost.TakeLogMessages();
            Check.True(log.Length == 1 && log[0].StartsWith("[Error] The animation state missing could not be played"), "logged: " + string.Join(" | ", log));
            Check.True(animation.PlayQueued("missing") == null, "PlayQueued: null");
            Check.True(animation.CrossFadeQueued("missing") == null, "CrossFadeQueued: null");
            TestHost.TakeLogMessages();
            Check.False(animation.Play(), "no default clip: false");
            Check.True(animation.Play("clip0"), "a known name");
            Check.True(animation.IsPlaying("clip0"), "IsPlaying");
            animation.Stop("clip0");
            Check.False(animation.IsPlaying("clip0"), "stopped by name");
            animation.Play("clip0", LegacyPlayScope.StopAll);
            animation.Stop();
            Check.False(animation.isPlaying, "all stopped");
            animation.clip = animation["clip0"].clip;
            Check.True(animation.Play(PlayScope.AllLayers), "default clip plays");
            animation.clip = null;
            Check.True(animation.clip == null, "clip cleared");
        }

        public static void StatesEnumerateAndAreOneObjectEach()
        {
            Animation animation = AnimationScene.MakeAnimated(3, 1f);
            int count = 0;
            foreach (AnimationState state in animation)
            {
                Check.Equal("clip" + count, state.name, "order");
                ++count;
            }
            Check.Equal(3, count, "three never-played clips, three states");
            IEnumerator enumerator = animation.GetEnumerator();
            Check.Raises<IlvarException>(() => { object c = enumerator.Current; }, "Animation State out of bounds!", "Current before MoveNext");
            while (enumerator.MoveNext()) {}
            Check.Raises<IlvarException>(() => { object c = enumerator.Current; }, "Animation State out of bounds!", "Current after the end");
            enumerator.Reset();
            Check.True(enumerator.MoveNext() && enumerator.Current != null, "after Reset");

            Check.True(object.ReferenceEquals(animation["clip1"], animation["clip1"]), "two lookups, one object");
            Check.True(animation["absent"] == null, "no state: null");
            AnimationState removed = animation["clip2"];
            animation.RemoveClip("clip2");
            Check.Raises<NullReferenceException>(() => { float t = removed.time; }, "", "state gone");
        }

        public static void StateMembers()
        {
            Animation animation = AnimationScene.MakeAnimated(1, 2f);
            AnimationState state = animation["clip0"];
            Check.Equal(2f, state.length, "length");
            state.normalizedTime = 0.5f;
            Check.Equal(1f, state.time, "normalizedTime 0.5 of 2: time 1");
            Check.Equal(0.5f, state.normalizedTime, "read back");
            state.speed = 3f;
            Check.Equal(1.5f, state.normalizedSpeed, "normalizedSpeed");
            state.normalizedSpeed = 2f;
            Check.Equal(4f, state.speed, "normalizedSpeed sets the speed");
            state.weight = 0.25f;
            Check.Equal(0.25f, state.weight, "weight");
            state.layer = 3;
            Check.Equal(3, state.layer, "layer");
            state.wrapMode = WrapMode.Loop;
            Check.Equal(2, (int)state.wrapMode, "wrapMode");
            state.blendMode = StateBlendMode.Additive;
            Check.Equal(1, (int)state.blendMode, "blendMode");
            state.name = "renamed";
            Check.Equal("renamed", state.name, "name");
            state.enabled = true;
            Check.True(state.enabled, "enabled");
            state.AddMixingTransform(animation.transform);
            state.RemoveMixingTransform(animation.transform);
            Check.Raises<NullReferenceException>(() => state.AddMixingTransform(null), "", "null mixing transform");

            // A clip whose keys all lie at 0: no normalized time or speed.
            AnimationClip still = new AnimationClip();
            still.name = "still";
            still.SetCurve("", typeof(Transform), "m_LocalPosition.x", new AnimationCurve(new Keyframe(0f, 1f)));
            animation.AddClip(still, "still");
            AnimationState zero = animation["still"];
            Check.Equal(0f, zero.length, "length 0");
            zero.time = 1f;
            Check.Equal(0f, zero.normalizedTime, "normalizedTime of length 0");
            Check.Equal(0f, zero.normalizedSpeed, "normalizedSpeed of length 0");
        }

        // A state's time, speed or weight that is not finite would be sampled into the transforms,
        // and a fade that is not finite gives the fading states a NaN weight: each is refused with
        // one warning, and the state keeps its values.
        public static void ValuesThatAreNotFiniteAreRefused()
        {
            Animation animation = AnimationScene.MakeAnimated(1, 2f);
            AnimationState state = animation["clip0"];
            animation.Play("clip0");
            state.time = 0.5f;
            TestHost.TakeLogMessages();
            foreach (float value in new float[] { float.NaN, float.NegativeInfinity })
            {
                state.time = value;
                state.normalizedTime = value;
                state.speed = value;
                state.normalizedSpeed = value;
                state.weight = value;
                animation.CrossFade("clip0", value);
                animation.Blend("clip0", value, 0.3f);
                Check.True(animation.CrossFadeQueued("clip0", value) == null, "nothing queued for " + value);
                Check.Equal(8, TestHost.TakeLogMessages().Length, "one warning each for " + value);
            }
            Check.Equal(0.5f, state.time, "time kept");
            Check.Equal(1f, state.speed, "speed kept");
            Check.Equal(1f, state.weight, "weight kept");
            Check.Equal(0, AnimationScene.QueueCount(animation), "an empty queue");
            animation.Sample();
            Vector3 position = animation.transform.localPosition;
            Check.False(float.IsNaN(position.x + position.y + position.z), "the pose stays a number");
        }

        public static void CullingAndBounds()
        {
            Animation animation = AnimationScene.MakeAnimated(1, 1f);
            Check.Equal(0, (int)animation.cullingType, "Always");
            Check.Equal(Vector3.zero, animation.localBounds.extents, "Always: zero bounds");
            animation.localBounds = new Bounds(new Vector3(1f, 1f, 1f), new Vector3(4f, 4f, 4f));
            Check.Equal(3, (int)animation.cullingType, "setting bounds: ByUserBounds");
            Check.Equal(2f, animation.localBounds.extents.x, "user bounds");
            animation.animateOnlyIfVisible = true;
            Check.Equal(1, (int)animation.cullingType, "ByRenderers");
            Check.True(animation.animateOnlyIfVisible, "animateOnlyIfVisible");
            animation.animateOnlyIfVisible = false;
            Check.Equal(0, (int)animation.cullingType, "Always again");
            animation.animatePhysics = true;
            Check.True(animation.animatePhysics, "animatePhysics");
            animation.playAutomatically = false;
            Check.False(animation.playAutomatically, "playAutomatically");
            animation.wrapMode = WrapMode.Loop;
            Check.Equal(2, (int)animation["clip0"].wrapMode, "component wrap mode reaches the states");
            animation.SyncLayer(1);
            animation.Rewind();
            animation.Rewind("clip0");
            animation.Sample();

            IlvarEngine.Object.DestroyImmediate(animation);
            Check.Raises<NullReferenceException>(() => { bool p = animation.isPlaying; }, "", "destroyed component");
        }
    }

    public static class AnimatorScripts
    {
        static void Logged(string[] expected, string what)
        {
            string[] log = TestHost.TakeLogMessages();
            bool same = log.Length == expected.Length;
            for (int i = 0; same && i < log.Length; ++i)
                same = log[i] == expected[i];
            if (!same)
                Check.Fail(what + ": expected [" + string.Join(" | ", expected) + "], got [" + string.Join(" | ", log) + "]");
        }

        public static void StringToHashIsTheStandardCrc()
        {
            Check.Equal(0, Animator.StringToHash(null), "null");
            Check.Equal(0, Animator.StringToHash(""), "empty");
            Check.Equal(unchecked((int)0xCBF43926), Animator.StringToHash("123456789"), "check value");
            string[] names = { "Speed", "Base Layer.Run", "\u00e9l\u00e8ve", "\u65e5\u672c", "a\u0000b" };
            foreach (string name in names)
                Check.Equal(AnimationScene.ZlibCrc32(name), Animator.StringToHash(name), "zlib " + name.Length);
        }

        public static void ValueTypesMatchByHash()
        {
            AnimatorStateInfo info = new AnimatorStateInfo();
            Check.True(info.MatchesName("") && info.MatchesTag(""), "zero hash matches the empty name");
            Check.False(info.loop, "loop");
            AnimatorTransitionInfo transition = new AnimatorTransitionInfo();
            Check.True(transition.MatchesName("") && transition.MatchesUserName(""), "transition");
            MatchTargetWeightMask mask = new MatchTargetWeightMask(new Vector3(1f, 0f, 1f), 0.5f);
            mask.rotationWeight = 0.75f;
            Check.Equal(0.75f, mask.rotationWeight, "rotationWeight");
            Check.Equal(1f, mask.positionXYZWeight.z, "positionXYZWeight");
        }

        public static void AnUninitializedAnimatorAnswersNeutrally()
        {
            Animator animator = AnimationScene.MakeAnimator();
            TestHost.TakeLogMessages();
            Check.True(animator.logWarnings, "warnings on by default");
            Check.Equal(0f, animator.GetFloat("Speed"), "GetFloat");
            Logged(new[] { "[Warning] Animator has not been initialized." }, "not initialized");
            animator.logWarnings = false;
            animator.SetFloat("Speed", 1f);
            Check.False(animator.GetBool(5), "GetBool");
            Check.Equal(0, animator.GetInteger("Count"), "GetInteger");
            Check.Equal(Vector3.zero, animator.GetVector("v"), "GetVector");
            Check.False(animator.IsParameterControlledByCurve("Speed"), "IsParameterControlledByCurve");
            Check.NothingLogged("silent with logWarnings off");
            animator.logWarnings = true;

            Check.False(animator.isHuman, "isHuman");
            Check.Equal(1f, animator.humanScale, "humanScale");
            Check.Equal(0f, animator.gravityWeight, "gravityWeight");
            Check.Equal(Vector3.zero, animator.rootPosition, "rootPosition");
            Check.Equal(1f, animator.rootRotation.w, "rootRotation identity");
            Check.Equal(1f, animator.deltaRotation.w, "deltaRotation identity");
            Check.Equal(0, animator.layerCount, "layerCount");
            Check.Equal("", animator.GetLayerName(0), "layer name");
            Check.Equal(1f, animator.GetLayerWeight(0), "layer 0 weight");
            Check.Equal(0f, animator.GetLayerWeight(7), "layer 7 weight");
            Check.Equal(0, animator.GetCurrentAnimatorStateInfo(0).nameHash, "state info");
            Check.Equal(0f, animator.GetAnimatorTransitionInfo(0).normalizedTime, "transition info");
            Check.Equal(0, animator.GetCurrentAnimationClipState(0).Length, "clip state");
            Check.Equal(0, animator.GetNextAnimationClipState(0).Length, "next clip state");
            Check.False(animator.IsInTransition(0), "IsInTransition");
            Check.False(animator.isMatchingTarget, "isMatchingTarget");
            Check.False(animator.IsControlled(animator.transform), "IsControlled");
            Check.Raises<NullReferenceException>(() => animator.IsControlled(null), "", "IsControlled(null)");
            Check.True(animator.GetBoneTransform(0) == null, "GetBoneTransform");
            Check.True(animator.avatar == null, "avatar");
            Check.Equal(1, animator.cullingMode, "cullingMode default");
            Check.True(animator.applyRootMotion, "applyRootMotion default");
            animator.speed = -2f;
            Check.Equal(-2f, animator.speed, "speed stored as is");
            animator.cullingMode = 0;
            Check.Equal(0, animator.cullingMode, "cullingMode");
            animator.animatePhysics = true;
            Check.True(animator.animatePhysics, "animatePhysics");
            Check.Equal(-1f, animator.recorderStopTime, "recorderStopTime");
            float start = animator.recorderStartTime;
            animator.recorderStartTime = 5f;
            Check.Equal(start, animator.recorderStartTime, "recorderStartTime unchanged");
            Check.NothingLogged("neutral answers log nothing");
        }

        // NaN and the infinities from a script are refused at the binding with the animator's warning;
        // the stored values stay.
        public static void NonFiniteValuesAreRefusedWithTheAnimatorsWarning()
        {
            Animator animator = AnimationScene.MakeAnimator();
            animator.speed = 1.5f;
            TestHost.TakeLogMessages();
            animator.speed = float.NaN;
            animator.rootPosition = new Vector3(float.NaN, 0f, 0f);
            animator.SetLayerWeight(0, float.PositiveInfinity);
            animator.ForceStateNormalizedTime(float.NegativeInfinity);
            animator.playbackTime = float.NaN;
            Logged(new[] {
                "[Warning] Animator.speed: NaN is not a finite value and is ignored.",
                "[Warning] Animator.rootPosition: NaN is not a finite value and is ignored.",
                "[Warning] Animator.SetLayerWeight: Infinity is not a finite value and is ignored.",
                "[Warning] Animator.ForceStateNormalizedTime: Infinity is not a finite value and is ignored.",
                "[Warning] Animator.playbackTime: NaN is not a finite value and is ignored.",
            }, "refused");
            Check.Equal(1.5f, animator.speed, "speed kept");
            Check.Equal(Vector3.zero, animator.rootPosition, "root position kept");
            Check.Equal(1f, animator.GetLayerWeight(0), "layer weight kept");

            Animator parameters = AnimationScene.MakeParameterAnimator();
            parameters.SetFloat("Speed", 2f);
            parameters.SetVector("Aim", new Vector3(1f, 2f, 3f));
            TestHost.TakeLogMessages();
            parameters.SetFloat("Speed", float.NaN);
            parameters.SetFloat(Animator.StringToHash("Speed"), float.PositiveInfinity);
            parameters.SetFloat("Speed", 1f, float.NaN, 0.1f);
            parameters.SetVector("Aim", new Vector3(0f, float.NaN, 0f));
            parameters.SetQuaternion("Aim", new Quaternion(float.NaN, 0f, 0f, 1f));
            Logged(new[] {
                "[Warning] Animator.SetFloat: NaN is not a finite value and is ignored.",
                "[Warning] Animator.SetFloat: Infinity is not a finite value and is ignored.",
                "[Warning] Animator.SetFloat: NaN is not a finite value and is ignored.",
                "[Warning] Animator.SetVector: NaN is not a finite value and is ignored.",
                "[Warning] Animator.SetQuaternion: NaN is not a finite value and is ignored.",
            }, "parameters refused");
            Check.Equal(2f, parameters.GetFloat("Speed"), "float parameter kept");
            Check.Equal(new Vector3(1f, 2f, 3f), parameters.GetVector("Aim"), "vector parameter kept");
        }

        public static void ParameterErrorsAreTextedWithTheNameOrHash()
        {
            Animator animator = AnimationScene.MakeParameterAnimator();
            int mismatch = Animator.StringToHash("Mismatch");
            int curve = Animator.StringToHash("Curve");
            TestHost.TakeLogMessages();
            animator.SetFloat("Mismatch", 1f);
            animator.SetBool(mismatch, true);
            animator.SetBool("Missing", true);
            animator.GetQuaternion(Animator.StringToHash("Missing"));
            animator.SetFloat("Curve", 1f);
            Logged(new[] {
                "[Warning] Parameter type 'Mismatch' does not match.",
                "[Warning] Parameter type 'Hash " + mismatch + "' does not match.",
                "[Warning] Parameter 'Missing' does not exist.",
                "[Warning] Parameter 'Hash " + Animator.StringToHash("Missing") + "' does not exist.",
                "[Warning] Parameter 'Curve' is controlled by a curve.",
            }, "codes 1, 2, 4");
            Check.Equal(3, animator.GetInteger("Mismatch"), "refused sets change nothing");
            Check.True(animator.IsParameterControlledByCurve("Curve"), "code 4: controlled");
            Check.True(animator.IsParameterControlledByCurve(curve), "code 4 by hash");
            Check.False(animator.IsParameterControlledByCurve("Mismatch"), "not controlled");
            Check.NothingLogged("curve state reports nothing for 0 and 4");
            Check.False(animator.IsParameterControlledByCurve("Missing"), "code 2");
            Logged(new[] { "[Warning] Parameter 'Missing' does not exist." }, "curve state reports 2");
            animator.logWarnings = false;
            animator.SetFloat("Mismatch", 1f);
            animator.SetFloat(curve, 1f);
            animator.GetVector("Missing");
            Check.NothingLogged("all silent with logWarnings off");
            animator.logWarnings = true;

            int speed = Animator.StringToHash("Speed");
            animator.SetFloat("Speed", 1f, 0.1f, 0.1f);
            Check.Near(0.5, animator.GetFloat("Speed"), 1e-6, "damped: 0 toward 1 by 0.1 of 0.1");
            animator.SetFloat(speed, 1f, 0.1f, -0.1f);
            Check.Near(0.75, animator.GetFloat(speed), 1e-6, "|delta time|");
            animator.SetFloat(speed, 4f, 0f, 0.1f);
            Check.Equal(4f, animator.GetFloat(speed), "no damping: the target");
            animator.SetVector("Aim", new Vector3(1f, 2f, 3f));
            Check.Equal(new Vector3(1f, 2f, 3f), animator.GetVector("Aim"), "vector");
            animator.SetQuaternion("Aim", new Quaternion(0f, 0f, 3f, 4f));
            Check.Near(0.8, animator.GetQuaternion("Aim").w, 1e-6, "quaternion read normalized");
            animator.SetBool("Jump", true);
            Check.True(animator.GetBool("Jump"), "bool");
            Check.NothingLogged("known parameters");

            Check.Equal(1, animator.layerCount, "layerCount");
            Check.Equal("Base", animator.GetLayerName(0), "layer name");
            animator.SetLayerWeight(0, 0.5f);
            Check.Equal(0.5f, animator.GetLayerWeight(0), "layer weight");
            Check.NothingLogged("a valid layer");
            Check.Equal(0f, animator.GetLayerWeight(3), "bad layer");
            Check.Equal("", animator.GetLayerName(-1), "bad layer name");
            Logged(new[] { "[Error] Invalid Layer Index", "[Error] Invalid Layer Index" }, "once per call");
        }

        public static void ValuesHandedToTheRuntime()
        {
            Animator animator = AnimationScene.MakeAnimator();
            AnimationScene.InstallProbe();
            try
            {
                AnimationScene.ProbeCalls();
                animator.SetLookAtWeight(0.5f);
                Check.Equal("SetLookAtBodyWeight 0|SetLookAtHeadWeight 0.5|SetLookAtEyesWeight 0|SetLookAtClampWeight 0.5",
                            string.Join("|", AnimationScene.ProbeCalls()), "look-at weights");
                animator.SetLookAtWeight(0.5f, 1f, 0.5f, 1f, 0.25f);
                Check.Equal("SetLookAtBodyWeight 0.5|SetLookAtHeadWeight 0.25|SetLookAtEyesWeight 0.5|SetLookAtClampWeight 0.25",
                            string.Join("|", AnimationScene.ProbeCalls()), "five weights");
                animator.MatchTarget(new Vector3(1f, 2f, 3f), Quaternion.identity, 2, new MatchTargetWeightMask(Vector3.one, 1f), 0.25f);
                string[] calls = AnimationScene.ProbeCalls();
                Check.True(calls.Length == 1 && calls[0] == "MatchTarget 1 2 3 0 0 0 1 2 1 1 1 1 0.25 1", "match up to 1.0: " + string.Join("|", calls));
                animator.SetIKPosition(AvatarIKGoal.RightHand, new Vector3(4f, 5f, 6f));
                Check.Equal("SetGoalPosition 3 4 5 6", string.Join("|", AnimationScene.ProbeCalls()), "goal");

                TestHost.TakeLogMessages();
                Check.Equal(Vector3.zero, animator.GetIKPosition((AvatarIKGoal)4), "goal 4: zero");
                Check.Equal(1f, animator.GetIKRotation((AvatarIKGoal)(-1)).w, "goal -1: identity");
                Check.Equal(0f, animator.GetIKPositionWeight((AvatarIKGoal)4), "goal 4: weight 0");
                animator.SetIKRotationWeight((AvatarIKGoal)4, 1f);
                animator.SetTarget(6, 1f);
                animator.MatchTarget(Vector3.zero, Quaternion.identity, 6, new MatchTargetWeightMask(Vector3.one, 1f), 0f, 1f);
                Logged(new[] { "[Error] Invalid Goal Index", "[Error] Invalid Goal Index", "[Error] Invalid Goal Index", "[Error] Invalid Goal Index",
                               "[Error] Invalid Target Index", "[Error] Invalid Target Index" }, "bad indices");
                Check.Equal(0, AnimationScene.ProbeCalls().Length, "bad indices hand nothing on");

                animator.SetLookAtWeight(float.NaN);
                animator.SetLookAtPosition(new Vector3(0f, float.PositiveInfinity, 0f));
                animator.SetIKPosition(AvatarIKGoal.RightHand, new Vector3(float.NaN, 0f, 0f));
                animator.SetIKRotation(AvatarIKGoal.RightHand, new Quaternion(0f, 0f, 0f, float.NaN));
                animator.SetIKPositionWeight(AvatarIKGoal.RightHand, float.NegativeInfinity);
                animator.SetIKRotationWeight(AvatarIKGoal.RightHand, float.NaN);
                animator.MatchTarget(new Vector3(float.NaN, 0f, 0f), Quaternion.identity, 2, new MatchTargetWeightMask(Vector3.one, 1f), 0f, 1f);
                animator.MatchTarget(Vector3.zero, Quaternion.identity, 2, new MatchTargetWeightMask(Vector3.one, 1f), 0f, float.PositiveInfinity);
                Logged(new[] {
                    "[Warning] Animator.SetLookAtWeight: NaN is not a finite value and is ignored.",
                    "[Warning] Animator.SetLookAtPosition: Infinity is not a finite value and is ignored.",
                    "[Warning] Animator.SetIKPosition: NaN is not a finite value and is ignored.",
                    "[Warning] Animator.SetIKRotation: NaN is not a finite value and is ignored.",
                    "[Warning] Animator.SetIKPositionWeight: Infinity is not a finite value and is ignored.",
                    "[Warning] Animator.SetIKRotationWeight: NaN is not a finite value and is ignored.",
                    "[Warning] Animator.MatchTarget: NaN is not a finite value and is ignored.",
                    "[Warning] Animator.MatchTarget: Infinity is not a finite value and is ignored.",
                }, "non-finite goals and weights");
                Check.Equal(0, AnimationScene.ProbeCalls().Length, "non-finite values hand nothing on");
            }
            finally
            {
                AnimationScene.RemoveProbe();
            }
        }

        public static void RecorderModesAndTheirWarnings()
        {
            Animator animator = AnimationScene.MakeAnimator();
            TestHost.TakeLogMessages();
            animator.StopPlayback();
            Check.Equal(-1f, animator.playbackTime, "outside playback: -1");
            animator.playbackTime = 2f;
            Logged(new[] { "[Warning] Can't call GetPlaybackTime while not in playback mode. You must call StartPlayback before.",
                           "[Warning] Can't call SetPlaybackTime while not in playback mode. You must call StartPlayback before." }, "playback time");
            animator.StartRecording(10);
            animator.StartPlayback();
            Logged(new[] { "[Warning] Can't call StartPlayback while in record mode. You must call StopRecording." }, "playback while recording");
            animator.StopRecording();
            animator.StartPlayback();
            animator.StartRecording(10);
            Logged(new[] { "[Warning] Can't call StartRecording while in playback mode. You must call StopPlayback." }, "recording in playback");
            Check.Equal(0f, animator.playbackTime, "in playback");
            Check.NothingLogged("in playback: no warning");
            animator.StopPlayback();
            animator.logWarnings = false;
            Check.Equal(-1f, animator.playbackTime, "after StopPlayback");
            animator.StartRecording(5);
            animator.StartPlayback();
            Check.NothingLogged("silent with logWarnings off");
        }

        public static void AssetsAndMissingObjects()
        {
            Animator animator = AnimationScene.MakeAnimator();
            RuntimeAnimatorController controller = AnimationScene.MakeController();
            animator.runtimeAnimatorController = controller;
            Check.True(object.ReferenceEquals(controller, animator.runtimeAnimatorController), "controller set");
            animator.runtimeAnimatorController = null;
            Check.True(object.ReferenceEquals(controller, animator.runtimeAnimatorController), "null keeps the controller");
            Avatar avatar = AnimationScene.MakeAvatar();
            animator.avatar = avatar;
            Check.True(object.ReferenceEquals(avatar, animator.avatar), "avatar set");
            animator.avatar = null;
            Check.True(animator.avatar == null, "avatar cleared");
            Check.False(animator.isInManagerList, "not listed");
            Check.False(avatar.isValid, "an empty avatar is not valid");
            Check.False(avatar.isHuman, "nor human");

            IlvarEngine.Object.DestroyImmediate(avatar);
            Check.Raises<NullReferenceException>(() => { bool v = avatar.isValid; }, "", "destroyed avatar");
            IlvarEngine.Object.DestroyImmediate(animator);
            Check.Raises<NullReferenceException>(() => { float s = animator.speed; }, "", "destroyed animator");
            Check.Raises<NullReferenceException>(() => animator.SetFloat("Speed", 1f), "", "destroyed animator, parameter");
            Check.Raises<NullReferenceException>(() => animator.GetCurrentAnimatorStateInfo(0), "", "destroyed animator, state info");
        }
    }

    public static class AnimationFinalizerScripts
    {
        static void MakeGarbage(int count)
        {
            for (int i = 0; i < count; ++i)
            {
                new AnimationCurve(new Keyframe(0f, 1f), new Keyframe(1f, 2f));
                AnimationEvent e = new AnimationEvent();
                e.functionName = "Garbage";
            }
        }

        // Engine-handed events (owner flag 0) pointing at a record they must never free.
        static void MakeHandedEvents(int count, IntPtr record)
        {
            FieldInfo pointer = typeof(AnimationEvent).GetField("m_Ptr", BindingFlags.NonPublic | BindingFlags.Instance);
            for (int i = 0; i < count; ++i)
            {
                object handed = FormatterServices.GetUninitializedObject(typeof(AnimationEvent));
                pointer.SetValue(handed, record);
            }
        }

        // Makes and drops the records, then collects; the native test counts the releases.
        public static void CollectTenThousand()
        {
            MakeGarbage(10000);
            MakeHandedEvents(10000, AnimationScene.HandedRecord());
            GC.Collect();
            GC.WaitForPendingFinalizers();
            GC.Collect();
            GC.WaitForPendingFinalizers();
        }
    }
}
