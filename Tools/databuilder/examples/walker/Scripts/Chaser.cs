using IlvarEngine;

namespace Walker
{
    // A navigation agent that follows the walker and catches it when it comes near.
    public class Chaser : MonoBehaviour
    {
        public Transform target;
        public float repathInterval = 0.25f;
        public float catchDistance = 1.1f;

        NavMeshAgent m_Agent;
        float m_NextPath;

        void Start()
        {
            m_Agent = GetComponent<NavMeshAgent>();
        }

        void Update()
        {
            if (target == null || m_Agent == null)
                return;
            if (Time.time >= m_NextPath)
            {
                m_NextPath = Time.time + repathInterval;
                m_Agent.SetDestination(target.position);
            }
            Vector3 d = target.position - transform.position;
            d.y = 0;
            if (d.magnitude < catchDistance && WalkerGame.Current != null)
                WalkerGame.Current.Caught(this);
        }
    }
}
