using System.Collections.Generic;
using IlvarEngine;

namespace Stacker
{
    // The game: builds the tower from its prefabs (and again on Reset), blows up where the pointer
    // clicks (a ray from the pointer, a sphere cast when the ray misses, the bodies in a sphere
    // round the point pushed by AddExplosionForce), and shows the score and the buttons: Swing the
    // wrecking ball, slow motion, drop the ghost ball, Reset.
    public class StackerGame : MonoBehaviour
    {
        public GameObject boxPrefab, plankPrefab, gluedPrefab, compoundPrefab, roofPrefab;
        public WreckingBall ball;
        public GoalZone goal;
        public Rigidbody ghost;
        public float explosionForce = 600f;
        public float explosionRadius = 3f;
        public float slowMotion = 0.25f;
        // The top of the screen belongs to the GUI: a press there is no click on the scene.
        public float hudHeight = 0.2f;

        public readonly List<Rigidbody> Pieces = new List<Rigidbody>();
        public readonly List<Vector3> Starts = new List<Vector3>();
        public int Resets { get; private set; }
        public int Explosions { get; private set; }
        public bool Slow { get { return Time.timeScale < 1f; } }

        float m_FixedDeltaTime;
        Vector3 m_GhostStart;

        void Start()
        {
            m_FixedDeltaTime = Time.fixedDeltaTime;
            m_GhostStart = ghost.position;
            Build();
        }

        Rigidbody Add(GameObject prefab, Vector3 position, Quaternion rotation)
        {
            GameObject piece = (GameObject)Instantiate(prefab, position, rotation);
            Rigidbody body = piece.GetComponent<Rigidbody>();
            Pieces.Add(body);
            Starts.Add(position);
            return body;
        }

        // A floor of 3 x 3 boxes, ten layers of three planks crossed, the glued box on the middle
        // plank of the top layer, the compound body on it and the roof on its post.
        void Build()
        {
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j)
                    Add(boxPrefab, new Vector3(i - 1, 0.5f, j - 1), Quaternion.identity);
            Rigidbody middle = null;
            float y = 1.25f;
            for (int layer = 0; layer < 10; ++layer, y += 0.5f)
            {
                bool across = layer % 2 == 1;
                for (int k = 0; k < 3; ++k)
                    middle = Add(plankPrefab, across ? new Vector3(k - 1, y, 0f) : new Vector3(0f, y, k - 1),
                                 across ? Quaternion.Euler(0f, 90f, 0f) : Quaternion.identity);
                if (across)
                    middle = Pieces[Pieces.Count - 2];
            }
            Rigidbody glued = Add(gluedPrefab, new Vector3(0f, 6.5f, 0f), Quaternion.identity);
            glued.GetComponent<FixedJoint>().connectedBody = middle;
            Add(compoundPrefab, new Vector3(0f, 7f, 0f), Quaternion.identity);
            Add(roofPrefab, new Vector3(0f, 8f, 0f), Quaternion.identity);
        }

        public void ResetTower()
        {
            foreach (Rigidbody piece in Pieces)
                Destroy(piece.gameObject);
            Pieces.Clear();
            Starts.Clear();
            goal.Clear();
            Build();
            ghost.isKinematic = true;
            ghost.position = m_GhostStart;
            ball.Stop();
            Piece.GlueBreaks = 0;
            ++Resets;
        }

        public void DropGhost()
        {
            ghost.isKinematic = false;
            ghost.WakeUp();
        }

        public void SetSlowMotion(bool slow)
        {
            // The physics steps shrink with the time scale: the slowed motion stays as smooth.
            Time.timeScale = slow ? slowMotion : 1f;
            Time.fixedDeltaTime = m_FixedDeltaTime * Time.timeScale;
        }

        // A click at a screen point: an explosion where the ray from it meets the scene.
        public bool Click(Vector3 screenPoint)
        {
            Ray ray = Camera.main.ScreenPointToRay(screenPoint);
            RaycastHit hit;
            if (!Physics.Raycast(ray, out hit, 100f) && !Physics.SphereCast(ray, 0.5f, out hit, 100f))
                return false;
            Explode(hit.point);
            return true;
        }

        public void Explode(Vector3 point)
        {
            HashSet<Rigidbody> pushed = new HashSet<Rigidbody>();
            foreach (Collider collider in Physics.OverlapSphere(point, explosionRadius))
            {
                Rigidbody body = collider.attachedRigidbody;
                if (body != null && !body.isKinematic && pushed.Add(body))
                    body.AddExplosionForce(explosionForce, point, explosionRadius, 1f);
            }
            ++Explosions;
        }

        void Update()
        {
            if (Input.GetMouseButtonDown(0) && Input.mousePosition.y < Screen.height * (1f - hudHeight))
                Click(Input.mousePosition);
            if (Input.GetKeyDown(KeyCode.Escape))
                Application.Quit();
        }

        void OnGUI()
        {
            float w = Screen.width, h = Screen.height * hudHeight;
            GUI.Box(new Rect(8, 8, w - 16, h * 0.45f),
                    string.Format("Hits {0}   Goal {1}   On floor {2}   Glue {3}", ball.Hits, goal.Score, Piece.OnFloor,
                                  Piece.GlueBreaks > 0 ? "broken" : "holds"));
            float bw = (w - 16) / 4f, by = 8 + h * 0.5f, bh = h * 0.45f;
            if (GUI.Button(new Rect(8, by, bw - 4, bh), "Swing"))
                ball.Swing();
            if (GUI.Button(new Rect(8 + bw, by, bw - 4, bh), Slow ? "Normal" : "Slow"))
                SetSlowMotion(!Slow);
            if (GUI.Button(new Rect(8 + 2 * bw, by, bw - 4, bh), "Ghost"))
                DropGhost();
            if (GUI.Button(new Rect(8 + 3 * bw, by, bw - 4, bh), "Reset"))
                ResetTower();
        }
    }
}
