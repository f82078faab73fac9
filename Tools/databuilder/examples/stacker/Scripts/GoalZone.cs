using System.Collections.Generic;
using IlvarEngine;

namespace Stacker
{
    // The goal zone, a trigger on the floor: each piece that comes into it scores once.
    public class GoalZone : MonoBehaviour
    {
        public int Score { get { return m_Scored.Count; } }

        readonly HashSet<int> m_Scored = new HashSet<int>();

        void OnTriggerEnter(Collider other)
        {
            Rigidbody body = other.attachedRigidbody;
            if (body != null && body.GetComponent<Piece>() != null)
                m_Scored.Add(body.GetInstanceID());
        }

        public void Clear()
        {
            m_Scored.Clear();
        }
    }
}
