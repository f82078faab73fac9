using IlvarEngine;

namespace IlvarGame.Presentation
{
    // The speed of a prop's animation: frozen (speeds kept) and restored by trigger lists.
    public class AnimationSpeed : MonoBehaviour
    {
        public float speed = 1f;
        float m_Kept = 1f;

        public bool IsRunning()
        {
            return Mathf.Abs(speed) > 1.1754944e-38f;
        }

        public void Freeze()
        {
            if (IsRunning())
                m_Kept = speed;
            speed = 0f;
            Apply();
        }

        public void Restore()
        {
            speed = m_Kept;
            Apply();
        }

        public void ResetSpeed()
        {
            speed = m_Kept = 1f;
            Apply();
        }

        void Apply()
        {
            if (animation == null)
                return;
            foreach (AnimationState state in animation)
                state.speed = speed;
        }
    }

    // The tap marker: emits while marked.
    public class TapMarker : MonoBehaviour
    {
        public float Rate = 20f;
        public bool Marked;

        public void SetMarked(bool marked)
        {
            if (marked == Marked)
                return;
            Marked = marked;
            ParticleEmitter emitter = GetComponent<ParticleEmitter>();
            if (emitter != null)
                emitter.minEmission = emitter.maxEmission = marked ? Rate : 0f;
        }
    }

    // The spinner of a menu page's items, degrees per second about the local y axis.
    public class SpinItem : MonoBehaviour
    {
        public float spinSpeed;

        void Update()
        {
            transform.Rotate(0f, spinSpeed * Time.deltaTime * 60f, 0f);
        }
    }
}
