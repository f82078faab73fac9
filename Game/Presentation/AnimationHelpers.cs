using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarGame.Presentation
{
    // Freezes, thaws and stops every state of the object's Animation by its speed; the game's
    // animated props toggle it with IsRunning → Pause, else Resume, and end it with Stop.
    public class AnimationSpeedControl : MonoBehaviour
    {
        // Stopped by StopLinked through their ResetSwitch.
        public MonoBehaviour[] linkedProps;
        // 0 while paused or stopped.
        public float speed = 1f;
        public bool playDelayed;
        // Seconds.
        public float playDelay;
        // Restored by Resume and Stop.
        public float savedSpeed = 1f;

        // The smallest normal float: below it the speed counts as stopped.
        const float kSmallestNormal = 1.1754944e-38f;

        void Start()
        {
            if (playDelayed)
                Invoke("PlayAnimation", playDelay);
            savedSpeed = speed;
            Animation anim = animation;
            if (anim == null)
                return;
            foreach (AnimationState state in anim)
                state.speed = speed;
            if (!anim.isPlaying)
                speed = 0f;
        }

        public void PlayAnimation()
        {
            if (animation != null)
                animation.Play();
        }

        public void Pause()
        {
            Animation anim = animation;
            if (anim != null)
            {
                foreach (AnimationState state in anim)
                {
                    savedSpeed = state.speed;
                    state.speed = 0f;
                }
            }
            speed = 0f;
        }

        public void Resume()
        {
            Animation anim = animation;
            if (anim != null)
            {
                foreach (AnimationState state in anim)
                    state.speed = savedSpeed;
                if (!anim.isPlaying)
                    anim.Play();
            }
            speed = savedSpeed;
        }

        public void Stop()
        {
            Animation anim = animation;
            if (anim != null)
            {
                foreach (AnimationState state in anim)
                    state.speed = savedSpeed;
                anim.Stop();
            }
            speed = 0f;
        }

        public bool IsRunning()
        {
            return Mathf.Abs(speed) > kSmallestNormal;
        }

        public void StopLinked()
        {
            if (linkedProps == null)
                return;
            foreach (MonoBehaviour prop in linkedProps)
            {
                if (prop != null)
                    prop.SendMessage("ResetSwitch", SendMessageOptions.DontRequireReceiver);
            }
        }
    }

    // Plays one named clip at start-up.
    public class PlayAnimationOnStart : MonoBehaviour
    {
        public string clipName;

        void Start()
        {
            if (animation != null && animation.Play(clipName))
                PropActions.Report("PlayAnimationOnStart");
        }
    }

    // Plays the default clip, whose positions are offsets from the origin and whose scaleFactor
    // scales the start-up size; after each frame's animation the object is placed from them.
    public class AnimatedTransformOffset : MonoBehaviour
    {
        public Vector3 baseScale;
        public float scaleFactor = kUnanimatedFactor;
        const float kUnanimatedFactor = 0.01f;
        bool m_Animated;
        public bool applyOffset;
        public Vector3 startPosition;

        void Start()
        {
            startPosition = transform.position;
            if (animation != null)
                animation.Play();
            baseScale = transform.localScale;
        }

        void LateUpdate()
        {
            if (applyOffset)
                transform.position = transform.position + startPosition;
            transform.localScale = baseScale * scaleFactor;
            // Told once the clip has animated the size factor.
            if (!m_Animated && scaleFactor != kUnanimatedFactor)
            {
                m_Animated = true;
                PropActions.Report("AnimatedTransformOffset");
            }
        }

        // Reached by the clip's animation event.
        public void DestroySelf()
        {
            Object.Destroy(gameObject);
        }
    }

    // Sets one named state's normalized speed at start-up.
    public class AnimationSpeedOnStart : MonoBehaviour
    {
        public string stateName = "Take 001";
        public float normalizedSpeed = 0.05f;

        void Start()
        {
            if (animation == null)
                return;
            AnimationState state = animation[stateName];
            if (state == null)
                return;
            state.normalizedSpeed = normalizedSpeed;
            PropActions.Report("AnimationSpeedOnStart");
        }
    }
}
