using IlvarEngine;
using Object = IlvarEngine.Object;
using Random = IlvarEngine.Random;

namespace IlvarGame.Presentation
{
    // Puts the object back where it started when told to (ResetPose message).
    public class StartPoseReset : MonoBehaviour
    {
        public Vector3 startPosition;
        public Quaternion startRotation;

        void Start()
        {
            startPosition = transform.position;
            startRotation = transform.rotation;
        }

        public void ResetPose()
        {
            if (!gameObject.activeSelf)
                return;
            transform.position = startPosition;
            transform.rotation = startRotation;
            PropActions.Report("StartPoseReset");
        }
    }

    // Records a dynamic body's pose (at start-up or on RecordPose) and puts it back, still, on
    // RestorePose; a kinematic or missing body is left alone.
    public class RigidbodyPoseReset : MonoBehaviour
    {
        public bool recorded;
        public Vector3 position;
        public Quaternion rotation;

        void Start()
        {
            if (!recorded)
                Record();
        }

        void Record()
        {
            position = transform.position;
            rotation = transform.rotation;
        }

        public void RecordPose()
        {
            Record();
            recorded = true;
        }

        public void RestorePose()
        {
            Rigidbody body = rigidbody;
            if (body == null || body.isKinematic)
                return;
            body.velocity = Vector3.zero;
            body.angularVelocity = Vector3.zero;
            body.isKinematic = true;
            transform.position = position;
            transform.rotation = rotation;
            body.isKinematic = false;
            PropActions.Report("RigidbodyPoseReset");
        }
    }

    // Shows the selected texture window of its sprite quad; retries each frame until the index is
    // valid.
    public class MeshPresetSelector : MonoBehaviour
    {
        // Texture window positions (top-left, texture units).
        public Vector2[] presets;
        public SpriteQuad target;
        public int selectedIndex;
        public int appliedIndex = -1;

        void Start()
        {
            target = (SpriteQuad)GetComponent(typeof(SpriteQuad));
            appliedIndex = -1;
        }

        void Update()
        {
            if (selectedIndex == appliedIndex || target == null || presets == null)
                return;
            if (selectedIndex < 0 || selectedIndex >= presets.Length)
                return;
            target.SetUVPosition(presets[selectedIndex]);
            appliedIndex = selectedIndex;
            PropActions.Report("MeshPresetSelector");
        }
    }

    // Gives its camera the main camera's aspect at start-up, then goes.
    public class MainAspectCopy : MonoBehaviour
    {
        void Start()
        {
            Camera main = Camera.main;
            if (camera != null && main != null)
                camera.aspect = main.aspect;
            Object.Destroy(gameObject);
        }
    }

    // Combines its objects into one static batch under the root at start-up.
    public class StaticBatchGroup : MonoBehaviour
    {
        public GameObject[] objects;
        public GameObject root;

        void Start()
        {
            if (objects == null || objects.Length == 0)
                return;
            StaticBatchingUtility.Combine(objects, root);
            PropActions.Report("StaticBatchGroup");
        }
    }

    // Removes (or only deactivates) its object a delay after it is enabled or started.
    public class TimedRemoval : MonoBehaviour
    {
        public bool scheduleOnEnable = true;
        public bool scheduleOnSecondCall;
        public bool deactivateOnly;
        // Seconds.
        public float delay;

        const string DeactivateMethod = "Deactivate";

        void OnEnable()
        {
            CancelInvoke(DeactivateMethod);
            if (scheduleOnEnable)
                Schedule();
        }

        void Start()
        {
            if (gameObject != null && scheduleOnSecondCall)
                Schedule();
        }

        public void Schedule()
        {
            if (deactivateOnly)
                Invoke(DeactivateMethod, delay);
            else
                Object.Destroy(gameObject, delay);
        }

        void Deactivate()
        {
            gameObject.SetActive(false);
        }
    }

    // Draws its audio source's pitch from 1 ± variation at start-up.
    public class RandomPitch : MonoBehaviour
    {
        public float variation;

        void Start()
        {
            if (audio != null)
            {
                audio.pitch = Random.Range(1f - variation, 1f + variation);
                PropActions.Report("RandomPitch");
            }
        }
    }

    // Ends the round's props that fall into it (their points, or their removal when removeProps),
    // sparing static props (kind 2) and exempt objects.
    public class PropKillZone : MonoBehaviour
    {
        public bool removeProps;

        void OnTriggerEnter(Collider other)
        {
            if (RoundController.Instance == null || other == null)
                return;
            PhysicsProp prop = other.GetComponent<PhysicsProp>();
            if (prop == null || prop.Kind == 2 || prop.gameObject.tag == PresentationTexts.KillZoneExemptTag)
                return;
            if (removeProps)
                prop.Points = 0;
            else
                prop.AwardAtGround();
            prop.ReportFinished();
            if (removeProps)
                Object.Destroy(prop.gameObject);
            PropActions.Report("PropKillZone");
        }
    }

    // Turns the object about y by a random whole number of degrees (0..359) at start-up.
    public class RandomYaw : MonoBehaviour
    {
        void Start()
        {
            transform.rotation = transform.rotation * Quaternion.Euler(0f, Random.Range(0, 360), 0f);
            PropActions.Report("RandomYaw");
        }
    }

    // Sets its renderer's own material's render queue at start-up.
    public class RenderQueueSetter : MonoBehaviour
    {
        public int baseQueue;
        public int offset;

        void Start()
        {
            if (renderer != null)
                renderer.material.renderQueue = baseQueue + offset;
        }
    }

    // Keeps its text mesh's font material.
    public class FontMaterialCache : MonoBehaviour
    {
        public Material fontMaterial;

        void Start()
        {
            TextMesh text = GetComponent<TextMesh>();
            if (text != null && text.font != null)
                fontMaterial = text.font.material;
        }
    }

    // Pushes its target a delay after start-up (an impulse along the direction, of the force).
    public class DelayedImpulse : MonoBehaviour
    {
        public Rigidbody target;
        public Vector3 direction;
        public float force;
        // Seconds.
        public float delay;

        void Start()
        {
            Invoke("Push", delay);
        }

        void Push()
        {
            if (target == null)
                return;
            target.AddForce(direction.normalized * force, ForceMode.Impulse);
            PropActions.Report("DelayedImpulse");
        }
    }

    // Scene references only.
    public class DataHolder : MonoBehaviour
    {
        public Object[] references;
    }
}
