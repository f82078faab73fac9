using System.Collections.Generic;
using IlvarEngine;
using IlvarGame.Presentation;

namespace IlvarTests
{
    // A linked prop that counts its resets.
    public class ResetCounter : MonoBehaviour
    {
        public int resets;

        public void ResetSwitch()
        {
            ++resets;
        }
    }

    public static class AnimationHelperTests
    {
        // An inactive object with an Animation holding a looping two-second clip "Swing" (also its
        // default clip) that moves it along x; it plays at start-up when playAutomatically.
        static GameObject Animated(bool playAutomatically)
        {
            GameObject holder = new GameObject("Animated");
            holder.SetActive(false);
            Animation anim = holder.AddComponent<Animation>();
            AnimationClip clip = new AnimationClip();
            clip.name = "Swing";
            clip.wrapMode = WrapMode.Loop;
            clip.SetCurve("", typeof(Transform), "m_LocalPosition.x", AnimationCurve.CreateLinear(0f, 0f, 2f, 4f));
            anim.AddClip(clip, "Swing");
            anim.clip = clip;
            anim.playAutomatically = playAutomatically;
            return holder;
        }

        static float StateSpeed(GameObject holder)
        {
            foreach (AnimationState state in holder.animation)
                return state.speed;
            return float.NaN;
        }

        public static void NotPlayingAtStartIsNotRunningAndAToggleResumesByPlaying()
        {
            Stage.NewCase();
            GameObject holder = Animated(false);
            AnimationSpeedControl control = Stage.Add<AnimationSpeedControl>(holder);
            holder.SetActive(true);
            Stage.Frame();
            Check.False(holder.animation.isPlaying, "idle");
            Check.False(control.IsRunning(), "not running");
            Check.Equal(1f, control.savedSpeed, "speed kept to resume with");
            // The props' toggle.
            if (control.IsRunning())
                control.Pause();
            else
                control.Resume();
            Check.True(holder.animation.isPlaying, "the default clip plays");
            Check.True(control.IsRunning(), "running");
            Check.Equal(1f, StateSpeed(holder), "at the saved speed");
        }

        public static void PauseFreezesResumeThawsStopResetsAndPauseTwiceLosesTheSpeed()
        {
            Stage.NewCase();
            GameObject holder = Animated(true);
            AnimationSpeedControl control = Stage.Add<AnimationSpeedControl>(holder);
            control.speed = 1.5f;
            holder.SetActive(true);
            Stage.Frame();
            Check.True(control.IsRunning(), "running at start");
            Check.Equal(1.5f, StateSpeed(holder), "states take the speed");
            control.Pause();
            Check.Equal(0f, StateSpeed(holder), "frozen");
            Check.Equal(1.5f, control.savedSpeed, "saved");
            float x = holder.transform.localPosition.x;
            Stage.Frames(5);
            Check.Equal(x, holder.transform.localPosition.x, "stands still while paused");
            control.Resume();
            Check.Equal(1.5f, control.speed, "resumed");
            Stage.Frames(5);
            Check.True(holder.transform.localPosition.x > x, "moves again");
            control.Stop();
            Check.False(holder.animation.isPlaying, "stopped");
            Check.Equal(1.5f, StateSpeed(holder), "states left at the saved speed");
            Check.False(control.IsRunning(), "not running after Stop");
            control.Resume();
            Check.True(holder.animation.isPlaying && control.IsRunning(), "the next toggle replays");

            control.Pause();
            control.Pause();
            Check.Equal(0f, control.savedSpeed, "the second Pause saves 0");
            control.Resume();
            Check.Equal(0f, control.speed, "speed 0 after Resume");
            Check.Equal(0f, StateSpeed(holder), "states at 0");
            Check.False(control.IsRunning(), "not running");
        }

        public static void DelayedPlaybackStartsAfterTheDelay()
        {
            Stage.NewCase();
            GameObject holder = Animated(false);
            AnimationSpeedControl control = Stage.Add<AnimationSpeedControl>(holder);
            control.playDelayed = true;
            control.playDelay = 0.5f;
            holder.SetActive(true);
            Stage.Frames(10);
            Check.False(holder.animation.isPlaying, "not before the delay");
            Stage.Frames(30);
            Check.True(holder.animation.isPlaying, "after the delay");
        }

        public static void PlayOnStartPlaysItsClipAndIgnoresAnObjectWithoutAnimation()
        {
            Stage.NewCase();
            GameObject holder = Animated(false);
            Stage.Add<PlayAnimationOnStart>(holder).clipName = "Swing";
            holder.SetActive(true);
            Stage.Frame();
            Check.True(holder.animation.IsPlaying("Swing"), "plays the named clip");

            GameObject bare = new GameObject("Bare");
            Stage.Add<PlayAnimationOnStart>(bare).clipName = "Swing";
            Stage.Frames(2);
            Check.NothingLogged("nothing happens without an Animation");
        }

        public static void TransformOffsetShrinksToOnePercentAndAddsTheStartPosition()
        {
            Stage.NewCase();
            GameObject holder = new GameObject("Offset");
            holder.transform.position = new Vector3(1f, 2f, 3f);
            holder.transform.localScale = new Vector3(2f, 4f, 6f);
            AnimatedTransformOffset offset = Stage.Add<AnimatedTransformOffset>(holder);
            Stage.Frame();
            Stage.Near(new Vector3(0.02f, 0.04f, 0.06f), holder.transform.localScale, "1 % of the start size");
            Stage.Near(new Vector3(1f, 2f, 3f), offset.startPosition, "start position");
            Stage.Frame();
            Stage.Near(new Vector3(0.02f, 0.04f, 0.06f), holder.transform.localScale, "from the start size, not compounded");

            // The clip writes an offset from the origin each frame; the late update adds the start.
            holder.transform.position = new Vector3(0f, 1f, 0f);
            offset.applyOffset = true;
            offset.scaleFactor = 0.5f;
            Stage.Frame();
            Stage.Near(new Vector3(1f, 3f, 3f), holder.transform.position, "offset placed from the start");
            Stage.Near(new Vector3(1f, 2f, 3f), holder.transform.localScale, "animated factor");
            offset.DestroySelf();
            Stage.Frame();
            Check.True(holder == null, "DestroySelf ends the object");
        }

        public static void SpeedOnStartSetsTheNamedStatesNormalizedSpeed()
        {
            Stage.NewCase();
            GameObject holder = Animated(true);
            AnimationSpeedOnStart start = Stage.Add<AnimationSpeedOnStart>(holder);
            Check.Equal(0.05f, start.normalizedSpeed, "default");
            start.stateName = "Swing";
            holder.SetActive(true);
            Stage.Frame();
            Check.Near(0.05, holder.animation["Swing"].normalizedSpeed, 1e-6, "normalized speed");
        }

        public static void StopLinkedResetsEveryLinkedPropThatExists()
        {
            Stage.NewCase();
            GameObject holder = Animated(false);
            AnimationSpeedControl control = Stage.Add<AnimationSpeedControl>(holder);
            ResetCounter first = Stage.Add<ResetCounter>(new GameObject("First"));
            ResetCounter second = Stage.Add<ResetCounter>(new GameObject("Second"));
            control.linkedProps = new MonoBehaviour[] { first, null, second };
            holder.SetActive(true);
            Stage.Frame();
            holder.SendMessage("StopLinked");
            Check.Equal(1, first.resets, "first reset");
            Check.Equal(1, second.resets, "second reset past the missing entry");
        }
    }
}
