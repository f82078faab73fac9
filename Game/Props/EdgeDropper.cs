using System.Collections.Generic;
using IlvarEngine;
using Random = IlvarEngine.Random;

namespace IlvarGame
{
    // Sits just outside a screen edge and releases the bodies queued in it one at a time: the first
    // after Interval, the next every Step seconds of play time. The round queues projectiles by name.
    public class EdgeDropper : MonoBehaviour
    {
        public GameObject[] Prefabs = new GameObject[0];
        public List<GameObject> Queue = new List<GameObject>();
        // Seconds.
        public float Interval;
        public float Step = 1f;
        public bool UseNamedRequests;
        public bool AutoStart;
        // Releases left of the front entry; counts down and is never set again here.
        public int CopiesLeft;
        public bool SnapToScreenEdge = true;
        public bool RandomRotation;
        // World units outside the screen edge.
        public float EdgeMargin;
        public float Timer;
        public bool Paused;

        void Start()
        {
            Camera main = Camera.main;
            if (SnapToScreenEdge && main != null)
            {
                Vector3 p = main.WorldToScreenPoint(transform.position);
                p.x = p.x < 0f ? 0f : Screen.width;
                Vector3 w = main.ScreenToWorldPoint(p);
                if (transform.position.x < 0f)
                    w.x -= EdgeMargin;
                else
                    w.x += EdgeMargin;
                transform.position = w;
            }
            if (UseNamedRequests && GameSettings.Instance != null && GameSettings.Instance.MirrorX)
            {
                Vector3 position = transform.position;
                position.x = -position.x;
                transform.position = position;
            }
            Queue = new List<GameObject>();
            if (AutoStart)
            {
                Timer = Interval;
                if (UseNamedRequests)
                    QueueByName(RoundTexts.ProjectileRequest);
                else
                    QueueAt(0);
            }
        }

        public void QueueByName(string name)
        {
            if (name == RoundTexts.ProjectileRequest)
            {
                if (RoundController.Instance != null)
                    Enqueue(RoundController.Instance.GetProjectilePrefab());
                return;
            }
            foreach (GameObject prefab in Prefabs)
            {
                if (prefab != null && prefab.name == name)
                {
                    Enqueue(prefab);
                    return;
                }
            }
        }

        public void QueueAt(int index)
        {
            if (Prefabs == null || Prefabs.Length == 0)
                return;
            GameObject prefab = Prefabs[Mathf.Clamp(index, 0, Prefabs.Length - 1)];
            if (prefab != null)
                Enqueue(prefab);
        }

        public void Enqueue(GameObject prefab)
        {
            if (prefab == null)
                return;
            if (Queue.Count == 0 && Timer <= 0f)
                Timer = Interval;
            Queue.Add(prefab);
        }

        public int QueuedCount()
        {
            return Queue.Count;
        }

        void TogglePausedOrQueueAll()
        {
            if (AutoStart)
            {
                Paused = !Paused;
                return;
            }
            foreach (GameObject prefab in Prefabs)
                Enqueue(prefab);
        }

        public void Clear()
        {
            Queue.Clear();
            Timer = 0f;
        }

        void Update()
        {
            if (Queue.Count == 0 || Paused)
                return;
            RoundController round = RoundController.Instance;
            if (round != null && round.paused)
                return;
            Timer -= RoundController.RealDeltaTime * Time.timeScale;
            if (Timer > 0f)
                return;
            Quaternion rotation = RandomRotation ? Quaternion.Euler(Random.onUnitSphere * 180f) : transform.rotation;
            if (Spawner.Instance != null)
            {
                GameObject released = Spawner.Instance.Spawn(Queue[0], transform.position, rotation);
                PropActions.Report("EdgeDropper");
                if (released.rigidbody != null)
                    released.rigidbody.rotation = transform.rotation;
            }
            CopiesLeft -= 1;
            if (CopiesLeft <= 0)
                Queue.RemoveAt(0);
            Timer += Step;
        }
    }
}
