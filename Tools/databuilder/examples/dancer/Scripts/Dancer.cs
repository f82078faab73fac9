using IlvarEngine;

namespace Dancer
{
    // The dancer: a click on the floor (a ray from the pointer) sends it walking there, faster the
    // farther it is; a click on the dancer itself makes it spin with a burst of sparks. Its
    // Animator's "Speed" follows the pace and its "Spin" starts the spin.
    public class Dancer : MonoBehaviour
    {
        public float runSpeed = 4f;
        public Transform sparks;

        // The top of the screen belongs to the GUI: a press there is no click on the scene.
        public float hudHeight = 0.2f;

        public int Spins { get; private set; }
        public float Speed { get { return m_Speed; } }

        Animator m_Animator;
        Rigidbody m_Body;
        Vector3 m_Target;
        float m_Speed;
        bool m_SpinStarted;

        void Awake()
        {
            m_Animator = GetComponent<Animator>();
            m_Body = GetComponent<Rigidbody>();
            m_Target = transform.position;
        }

        void Update()
        {
            if (Input.GetMouseButtonDown(0) && Time.timeScale > 0f && Input.mousePosition.y < Screen.height * (1f - hudHeight))
                Click(Input.mousePosition);
            // The spin's bool is a one-shot: cleared once the spin state has begun.
            if (m_SpinStarted && m_Animator.GetCurrentAnimatorStateInfo(0).MatchesName("Base Layer.Spin"))
            {
                m_Animator.SetBool("Spin", false);
                m_SpinStarted = false;
            }
        }

        // What a click at a screen point does: the dancer spins, the floor is a walk target.
        public void Click(Vector3 screenPoint)
        {
            Camera camera = Camera.main;
            RaycastHit hit;
            if (camera == null || !Physics.Raycast(camera.ScreenPointToRay(screenPoint), out hit, 100f))
                return;
            if (hit.collider.gameObject == gameObject)
                Spin();
            else if (hit.collider.name == "Floor")
                WalkTo(hit.point);
        }

        public void WalkTo(Vector3 point)
        {
            m_Target = new Vector3(point.x, 0f, point.z);
        }

        public void Spin()
        {
            ++Spins;
            m_Animator.SetBool("Spin", true);
            m_SpinStarted = true;
            if (sparks != null)
                sparks.GetComponent<ParticleSystem>().Play();
        }

        void FixedUpdate()
        {
            Vector3 d = m_Target - m_Body.position;
            d.y = 0f;
            float distance = d.magnitude;
            float wanted = distance < 0.1f ? 0f : Mathf.Clamp(distance, 1f, runSpeed);
            m_Speed = Mathf.MoveTowards(m_Speed, wanted, 8f * Time.fixedDeltaTime);
            if (distance > 0.01f)
            {
                float step = Mathf.Min(distance, m_Speed * Time.fixedDeltaTime);
                m_Body.MovePosition(m_Body.position + d / distance * step);
                m_Body.MoveRotation(Quaternion.LookRotation(d / distance));
            }
            m_Animator.SetFloat("Speed", m_Speed / runSpeed);
        }
    }
}
