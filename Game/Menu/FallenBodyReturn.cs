using IlvarEngine;

namespace IlvarGame
{
    // A pushable body of the menu that falls off its ledge comes back: once it is this far below
    // where it started, it is put back at its starting place, at rest. Main thread only.
    public class FallenBodyReturn : MonoBehaviour
    {
        // World units below the starting height.
        public float Drop = 3f;

        Vector3 m_StartPosition;
        Quaternion m_StartRotation;

        void Start()
        {
            m_StartPosition = transform.localPosition;
            m_StartRotation = transform.localRotation;
        }

        void FixedUpdate()
        {
            Transform parent = transform.parent;
            float startY = parent != null ? parent.TransformPoint(m_StartPosition).y : m_StartPosition.y;
            if (transform.position.y > startY - Drop)
                return;
            transform.localPosition = m_StartPosition;
            transform.localRotation = m_StartRotation;
            Rigidbody body = rigidbody;
            if (body != null)
            {
                body.velocity = Vector3.zero;
                body.angularVelocity = Vector3.zero;
            }
        }
    }

    // The shop page's credits: the settings' credits in the label, whenever they change.
    public class ShopCredits : MonoBehaviour
    {
        public IlvarGame.Presentation.TextLabel CreditsLabel;

        int m_Shown = -1;

        void Update()
        {
            GameSettings settings = GameSettings.Instance;
            if (settings == null || CreditsLabel == null || settings.Credits == m_Shown)
                return;
            m_Shown = settings.Credits;
            CreditsLabel.SetText(m_Shown.ToString());
        }
    }
}
