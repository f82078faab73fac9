using IlvarEngine;

namespace Arena
{
    // The turret in the middle: its laser (the LineRenderer) runs from the muzzle to the point of
    // the scene under the pointer, and while the button is held it fires shots there, made from
    // the shot prefab with Instantiate (each shot destroys itself).
    public class Turret : MonoBehaviour
    {
        public GameObject shotPrefab;
        public float shotsPerSecond = 300f;
        public float muzzleHeight = 1.2f;

        // The top of the screen belongs to the GUI: a press there is no shot.
        public float hudHeight = 0.15f;

        public int Fired { get; private set; }
        public Vector3 AimPoint { get { return m_Aim; } }

        // Set by the autopilot: it aims and fires instead of the pointer.
        public bool Steered { get; set; }
        public bool Firing { get; set; }

        LineRenderer m_Laser;
        Vector3 m_Aim = new Vector3(0, 1, 5);
        float m_Owed;

        void Awake()
        {
            m_Laser = GetComponent<LineRenderer>();
        }

        Vector3 Muzzle { get { return transform.position + Vector3.up * muzzleHeight; } }

        public void AimAt(Vector3 point)
        {
            m_Aim = point;
        }

        void Update()
        {
            if (!Steered)
            {
                Vector3 pointer = Input.mousePosition;
                Camera camera = Camera.main;
                RaycastHit hit;
                if (camera != null && Physics.Raycast(camera.ScreenPointToRay(pointer), out hit, 100f))
                    m_Aim = new Vector3(hit.point.x, Mathf.Max(hit.point.y, 0.5f), hit.point.z);
                Firing = Input.GetMouseButton(0) && pointer.y < Screen.height * (1f - hudHeight) && Time.timeScale > 0f;
            }
            m_Laser.SetPosition(0, Muzzle);
            m_Laser.SetPosition(1, m_Aim);
            if (!Firing)
            {
                m_Owed = 0f;
                return;
            }
            m_Owed += shotsPerSecond * Time.deltaTime;
            Vector3 direction = m_Aim - Muzzle;
            if (direction.sqrMagnitude < 0.01f)
                return;
            Quaternion rotation = Quaternion.LookRotation(direction);
            while (m_Owed >= 1f)
            {
                m_Owed -= 1f;
                // A little spread, so that a stream of shots is a fan of trails.
                Quaternion spread = Quaternion.Euler(Random.Range(-2f, 2f), Random.Range(-2f, 2f), 0f);
                Instantiate(shotPrefab, Muzzle, rotation * spread);
                ++Fired;
            }
        }
    }
}
