using System;
using System.Runtime.CompilerServices;

namespace IlvarEngine
{
    // Anything an animator can play.
    public class Motion : Object
    {
    }

    // Keyframe curves for transforms and other float properties, and events that call scripts.
    public sealed class AnimationClip : Motion
    {
        public AnimationClip()
        {
            Internal_CreateAnimationClip(this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_CreateAnimationClip(AnimationClip self);

        // The end of the clip's time range (not the span from its start).
        public extern float length
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern float startTime
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern float stopTime
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }
        public extern float frameRate
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
        }

        // Sets the curve of the property of the objects of that type at the path, or removes it
        // (curve null).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void SetCurve(string relativePath, Type type, string propertyName, AnimationCurve curve);

        public void EnsureQuaternionContinuity()
        {
            INTERNAL_CALL_EnsureQuaternionContinuity(this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_EnsureQuaternionContinuity(AnimationClip self);

        public void ClearCurves()
        {
            INTERNAL_CALL_ClearCurves(this);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_ClearCurves(AnimationClip self);

        public extern WrapMode wrapMode
        {
            [MethodImpl(MethodImplOptions.InternalCall)] get;
            [MethodImpl(MethodImplOptions.InternalCall)] set;
        }

        // Adds a copy of the event, in time order.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void AddEvent(AnimationEvent evt);

        public Bounds localBounds
        {
            get
            {
                Bounds value;
                INTERNAL_get_localBounds(out value);
                return value;
            }
            set { INTERNAL_set_localBounds(ref value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_localBounds(out Bounds value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_set_localBounds(ref Bounds value);
    }
}
