using IlvarEngine;
using IlvarGame.Presentation;

namespace IlvarGame
{
    // A star indicator: a lit and an unlit marker under one object; earning it lights it with an
    // effect, its animation and a push of a body.
    public class StarSlot : MonoBehaviour
    {
        public GameObject EarnEffect;
        public Transform LitMarker;
        public Transform UnlitMarker;
        public Component ExtraRenderer;
        public bool StartLit;
        public Vector3 RestScale = Vector3.one;

        void Start()
        {
            RestScale = transform.localScale;
            if (LitMarker == null)
                LitMarker = transform.Find(RoundTexts.LitMarkerName);
            if (UnlitMarker == null)
                UnlitMarker = transform.Find(RoundTexts.UnlitMarkerName);
            if (!StartLit)
            {
                SetMarker(LitMarker, false);
            }
            else
            {
                SetMarker(LitMarker, true);
                if (ExtraRenderer != null)
                    ExtraRenderer.gameObject.SetActive(false);
            }
            SetMarker(UnlitMarker, false);
        }

        static void SetMarker(Transform marker, bool active)
        {
            if (marker != null)
                marker.gameObject.SetActive(active);
        }

        public void ResetStar()
        {
            if (animation != null)
                animation.Stop();
            transform.localScale = RestScale;
        }

        public void SetLit(bool lit)
        {
            SetMarker(LitMarker, lit);
            SetMarker(UnlitMarker, !lit);
            if (!lit)
                SetExtraRenderer(false);
        }

        void SetExtraRenderer(bool enabled)
        {
            if (ExtraRenderer != null && ExtraRenderer.renderer != null)
                ExtraRenderer.renderer.enabled = enabled;
        }

        public void Earn(bool lit, Rigidbody body, Vector3 force)
        {
            if (!lit)
            {
                SetMarker(LitMarker, false);
                SetMarker(UnlitMarker, true);
                return;
            }
            if (LitMarker != null && LitMarker.gameObject.activeSelf)
                return;
            SetMarker(LitMarker, true);
            SetMarker(UnlitMarker, false);
            SetExtraRenderer(true);
            if (EarnEffect != null)
            {
                GameObject effect = null;
                if (Spawner.Instance == null)
                    effect = (GameObject)Instantiate(EarnEffect, transform.position, transform.rotation);
                else if (DeviceQuality.current.impactEffects)
                    effect = Spawner.Instance.Spawn(EarnEffect, transform.position, transform.rotation);
                if (effect != null)
                    effect.transform.parent = transform;
            }
            if (animation != null)
                animation.Play();
            if (body != null)
                body.AddForceAtPosition(force, transform.position);
        }
    }
}
