using IlvarEngine;

namespace Duel
{
    // The ball: the host moves it, bounces it off the rails and the paddles, and tells a goal
    // when it passes a paddle; a guest sees it through its network view.
    public class DuelBall : MonoBehaviour
    {
        const float Radius = 0.25f;
        Vector3 m_Velocity;
        static int s_Count;
        public static int Count { get { return s_Count; } }
        public static DuelBall Live { get; private set; }

        void OnEnable() { ++s_Count; Live = this; }
        void OnDisable() { --s_Count; if (Live == this) Live = null; }

        void Start()
        {
            float speed = DuelGame.Current != null ? DuelGame.Current.ballSpeed : 6f;
            float side = Random.value < 0.5f ? -1f : 1f;
            m_Velocity = new Vector3(Random.Range(0.35f, 0.7f) * side, 0, Random.value < 0.5f ? -1f : 1f).normalized * speed;
        }

        void Update()
        {
            if (!networkView.isMine)
                return;
            Vector3 position = transform.position + m_Velocity * Time.deltaTime;
            float limit = DuelGame.HalfWidth - Radius;
            if (Mathf.Abs(position.x) > limit)
            {
                position.x = Mathf.Sign(position.x) * limit;
                m_Velocity.x = -m_Velocity.x;
            }
            foreach (Paddle paddle in Paddle.All)
            {
                Vector3 at = paddle.transform.position;
                bool towards = (at.z - position.z) * m_Velocity.z > 0;
                if (towards && Mathf.Abs(at.z - position.z) < 0.2f + Radius && Mathf.Abs(at.x - position.x) < Paddle.HalfSize + Radius)
                {
                    m_Velocity.z = -m_Velocity.z;
                    m_Velocity.x += (position.x - at.x) * 1.5f;
                }
            }
            transform.position = position;
            if (Mathf.Abs(position.z) > DuelGame.HalfLength)
            {
                enabled = false;
                DuelGame.Current.Goal(position.z > 0);
            }
        }
    }
}
