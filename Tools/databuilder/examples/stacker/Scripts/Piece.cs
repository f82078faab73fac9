using IlvarEngine;

namespace Stacker
{
    // A piece of the tower: counts the pieces touching the floor (OnCollisionEnter and Exit with
    // it, and a piece destroyed while it touches) and the glue that breaks (OnJointBreak).
    public class Piece : MonoBehaviour
    {
        public static int OnFloor;
        public static int GlueBreaks;
        public static float LastBreakForce;

        bool m_OnFloor;

        void OnCollisionEnter(Collision collision)
        {
            if (collision.collider.name == "Floor" && !m_OnFloor)
            {
                m_OnFloor = true;
                ++OnFloor;
            }
        }

        void OnCollisionExit(Collision collision)
        {
            if (collision.collider.name == "Floor" && m_OnFloor)
            {
                m_OnFloor = false;
                --OnFloor;
            }
        }

        // A destroyed piece leaves the floor without an OnCollisionExit.
        void OnDestroy()
        {
            if (m_OnFloor)
                --OnFloor;
            m_OnFloor = false;
        }

        void OnJointBreak(float breakForce)
        {
            ++GlueBreaks;
            LastBreakForce = breakForce;
        }
    }
}
