using IlvarEngine;

namespace IlvarGame
{
    // A pressable 3D button: it sinks while pressed (the director's shared easing and depth),
    // forwards its two messages to a target and shows its lock indicator. The director picks,
    // presses and carries out buttons.
    public class MenuButton : MonoBehaviour
    {
        public GameObject Indicator;
        public Transform PressTransform;
        public AudioClip ClickSound;
        public GameObject MessageTarget;
        // 0 inert; 2 takes its Value from the parent's button.
        public int Action;
        public int Value;
        public bool Shown;
        // Seconds.
        public float ActionDelay;
        public bool RestoreOnReset = true;
        public bool Silent;
        public float PressTimer;
        public float PressAmount;
        public bool Loose;
        public Vector3 RestLocalPosition;
        public Quaternion RestRotation;
        public MenuPage DestinationPage;
        public int FlightOption;
        // 0 release over the same button within 50 px, 1 at once on press, 2 release over it.
        public int TriggerMode;
        public bool HoldDisabled;

        void Start()
        {
            if (Action == 2 && transform.parent != null)
            {
                MenuButton parent = transform.parent.gameObject.GetComponent<MenuButton>();
                if (parent != null)
                    Value = parent.Value;
            }
            if (PressTransform == null)
                PressTransform = transform;
            RestLocalPosition = PressTransform.localPosition;
            RestRotation = PressTransform.rotation;
            Loose = false;
        }

        void Update()
        {
            if (Loose || (PressTimer <= 0f && PressAmount <= 0f) || PressTransform == null)
                return;
            GameDirector director = GameDirector.Instance;
            float easeIn = director != null ? director.PressEaseIn : 0.2f;
            float easeOut = director != null ? director.PressEaseOut : 0.05f;
            float depth = director != null ? director.PressDepth : 0.25f;
            if (PressTimer > 0f)
            {
                PressTimer -= Time.deltaTime;
                if (PressAmount < 1f)
                    PressAmount = Mathf.Lerp(PressAmount, 1f, easeIn);
            }
            else
            {
                PressAmount = Mathf.Lerp(PressAmount, 0f, easeOut);
            }
            PressAmount = Mathf.Clamp01(PressAmount);
            PressTransform.localPosition = new Vector3(RestLocalPosition.x, RestLocalPosition.y, RestLocalPosition.z + PressAmount * depth);
        }

        public void SetShown(bool shown)
        {
            if (Indicator == null)
                return;
            Shown = shown;
            Indicator.active = shown;
        }

        public void SendPrimary()
        {
            if (MessageTarget != null)
                MessageTarget.SendMessage(RoundTexts.PrimaryMessage, SendMessageOptions.DontRequireReceiver);
        }

        public void SendSecondary()
        {
            if (MessageTarget != null)
                MessageTarget.SendMessage(RoundTexts.SecondaryMessage, SendMessageOptions.DontRequireReceiver);
        }

        // Tumbles away as a physics body; a second call adds no second body.
        public void KnockLoose()
        {
            if (rigidbody != null)
                return;
            Loose = true;
            Shown = true;
            Rigidbody body = gameObject.AddComponent<Rigidbody>();
            body.drag = 0f;
            body.angularDrag = 0.35f;
            body.mass = 10f;
            Vector2 circle = IlvarEngine.Random.insideUnitCircle;
            Vector3 torque = Quaternion.Euler(90f, 0f, 0f) * new Vector3(circle.x, circle.y, 0f) * 3f;
            body.AddTorque(torque, ForceMode.Impulse);
            body.AddForce(IlvarEngine.Random.insideUnitSphere * 10f, ForceMode.Impulse);
        }

        // A loose button is put back together before its screen is seen again.
        void OnDisable()
        {
            ResetPose();
        }

        public void ResetPose()
        {
            if (Loose)
            {
                if (rigidbody != null)
                    Destroy(rigidbody);
                transform.localPosition = RestLocalPosition;
                transform.rotation = RestRotation;
                Loose = false;
            }
            if (gameObject.activeInHierarchy && rigidbody != null && RestoreOnReset)
                transform.localPosition = RestLocalPosition;
        }

        public void Press()
        {
            PressTimer = 0.1f;
        }

        public void PlayClick()
        {
            AudioSource source = audio;
            if (source != null)
            {
                source.enabled = true;
                source.clip = ClickSound;
                source.Play();
            }
            else if (ClickSound != null)
            {
                AudioSource.PlayClipAtPoint(ClickSound, transform.position);
            }
        }
    }
}
