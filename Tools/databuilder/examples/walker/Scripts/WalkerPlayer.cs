using IlvarEngine;

namespace Walker
{
    // The walker: while the mouse button (finger 0) is held it walks towards the point of the
    // floor under the pointer.
    public class WalkerPlayer : MonoBehaviour
    {
        public float speed = 5f;
        public float gravity = 20f;

        // Set by the autopilot instead of the pointer.
        public bool steered;
        public Vector3 steerTarget;

        // The top of the screen is the score's and the Pause button's: a press there is no step.
        public float hudHeight = 0.15f;

        CharacterController m_Controller;
        float m_Fall;
        bool m_Walking;

        void Awake()
        {
            m_Controller = GetComponent<CharacterController>();
        }

        void Update()
        {
            Vector3 move = Vector3.zero;
            Vector3 target;
            if (steered)
                move = Towards(steerTarget);
            else
            {
                if (Input.GetMouseButtonDown(0))
                    m_Walking = Input.mousePosition.y < Screen.height * (1f - hudHeight) && Time.timeScale > 0f;
                if (!Input.GetMouseButton(0))
                    m_Walking = false;
                if (m_Walking && PointedFloor(out target))
                    move = Towards(target);
            }
            if (move.sqrMagnitude > 1f)
                move.Normalize();
            if (move.sqrMagnitude > 0.01f)
                transform.rotation = Quaternion.LookRotation(move);
            m_Fall = m_Controller.isGrounded ? 0f : m_Fall + gravity * Time.deltaTime;
            m_Controller.Move((move * speed + Vector3.down * m_Fall) * Time.deltaTime);
        }

        Vector3 Towards(Vector3 target)
        {
            Vector3 d = target - transform.position;
            d.y = 0;
            return d.magnitude < 0.2f ? Vector3.zero : d / Mathf.Max(d.magnitude, 1f);
        }

        static bool PointedFloor(out Vector3 point)
        {
            point = Vector3.zero;
            Camera camera = Camera.main;
            if (camera == null)
                return false;
            RaycastHit hit;
            if (!Physics.Raycast(camera.ScreenPointToRay(Input.mousePosition), out hit, 200f))
                return false;
            point = hit.point;
            return true;
        }
    }
}
