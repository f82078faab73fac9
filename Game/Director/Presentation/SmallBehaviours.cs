using IlvarEngine;

namespace IlvarGame.Presentation
{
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
        bool m_Reported;

        void Update()
        {
            transform.Rotate(0f, spinSpeed * Time.deltaTime * 60f, 0f);
            if (spinSpeed != 0f && !m_Reported)
            {
                m_Reported = true;
                PropActions.Report("SpinItem");
            }
        }
    }
}
