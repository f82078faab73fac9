using IlvarEngine;
using IlvarGame.Presentation;

namespace IlvarGame
{
    public enum OptionKind
    {
        None = 0,
        Sound = 1,
        Music = 2,
        Twitter = 3,
        Facebook = 4,
        CloudSync = 5,
    }

    // An on/off switch of an option, kept in the preferences (1 on, 0 off) and applied to the
    // settings. While its clip plays the object's input behaviour is paused.
    public class OptionToggle : MonoBehaviour
    {
        public GameObject onObject;
        public GameObject offObject;
        public AnimationClip onClip;
        public AnimationClip offClip;
        public Behaviour inputBehaviour;
        public OptionKind optionKind;
        public bool state;

        const string kLogPrefix = "Option ";

        // Sound, music and cloud share the settings' own keys, so the stored switch is the one
        // the settings start with.
        public static string PreferenceKey(OptionKind kind)
        {
            switch (kind)
            {
                case OptionKind.Sound: return GameTexts.SoundSwitchKey;
                case OptionKind.Music: return GameTexts.MusicSwitchKey;
                case OptionKind.CloudSync: return GameTexts.CloudSwitchKey;
                default: return MenuTexts.OptionKeyPrefix + kind.ToString();
            }
        }

        void Start()
        {
            if (onObject != null && onObject.renderer != null)
                onObject.renderer.enabled = true;
            if (offObject != null && offObject.renderer != null)
                offObject.renderer.enabled = true;
            if (inputBehaviour == null)
                inputBehaviour = GetComponent<Behaviour>();
            if (optionKind != OptionKind.None && PlayerPrefs.HasKey(PreferenceKey(optionKind)))
                state = PlayerPrefs.GetInt(PreferenceKey(optionKind), 0) > 0;
            ApplyVisual();
        }

        public void Toggle()
        {
            SetState(!state);
        }

        // A menu button on the toggle's object switches it (the director's button-pressed message).
        void OnButtonPressed()
        {
            Toggle();
        }

        public void SetState(bool value)
        {
            state = value;
            if (optionKind != OptionKind.None)
            {
                string key = PreferenceKey(optionKind);
                Debug.Log(kLogPrefix + key + " = " + (state ? 1 : 0));
                PlayerPrefs.SetInt(key, state ? 1 : 0);
                GameSettings settings = GameSettings.Instance;
                if (settings != null)
                {
                    if (optionKind == OptionKind.Sound)
                        settings.SetSoundOn(state);
                    else if (optionKind == OptionKind.Music)
                        settings.SetMusicOn(state);
                    else if (optionKind == OptionKind.CloudSync)
                        settings.SetCloudSyncOn(state);
                }
                GameSettings.SaveProgress();
            }
            ApplyVisual();
        }

        void ApplyVisual()
        {
            AnimationClip clip = state ? onClip : offClip;
            if (clip != null && animation != null)
            {
                animation.Stop();
                animation.clip = clip;
                animation.Play();
                if (inputBehaviour != null)
                    inputBehaviour.enabled = false;
                Invoke("EnableInput", 0.5f);
                return;
            }
            if (offObject != null)
                offObject.active = !state;
            if (onObject != null)
                onObject.active = state;
        }

        void EnableInput()
        {
            if (inputBehaviour != null)
                inputBehaviour.enabled = true;
        }

        public void Refresh()
        {
            if (optionKind == OptionKind.None)
            {
                if (animation != null && animation.isPlaying)
                    animation.Stop();
                SetAlpha(offObject, state ? 0f : 1f);
                SetAlpha(onObject, state ? 1f : 0f);
            }
            if (optionKind == OptionKind.Twitter)
            {
                Debug.Log(kLogPrefix + "Twitter refresh");
                state = TwitterBinding.IsLoggedIn();
            }
            else if (optionKind == OptionKind.Facebook)
            {
                Debug.Log(kLogPrefix + "Facebook refresh");
                state = FacebookBinding.IsSessionValid();
            }
        }

        static void SetAlpha(GameObject target, float alpha)
        {
            if (target == null || target.renderer == null || target.renderer.material == null)
                return;
            Color colour = target.renderer.material.color;
            colour.a = alpha;
            target.renderer.material.color = colour;
        }
    }

    // Restarts an object: the second object runs its activation afresh, the first stays off.
    public class Reactivator : MonoBehaviour
    {
        public GameObject first;
        public GameObject second;

        void Start()
        {
            if (second != null)
                second.SetActive(false);
            if (first != null)
                first.SetActive(false);
            if (second != null)
            {
                second.SetActive(true);
                PropActions.Report("Reactivator");
            }
        }
    }

    // Marks a menu object for the scenes; no behaviour of its own.
    public class PageMarker : MonoBehaviour
    {
    }

    // A track the player drags along its axis; released it drifts at its cruise speed, speeds up
    // past its range and starts again from its lowest offset beyond twice the range, carrying
    // its bodies. Offsets in world units along the axis, speeds in units per second.
    public class DragTrack : MonoBehaviour
    {
        public static bool Dragging;

        public Collider handle;
        public Rigidbody[] carriedBodies = new Rigidbody[0];
        public Vector3[] carriedStarts = new Vector3[0];
        public Component[] resetItems = new Component[0];
        public Vector3 axis = new Vector3(0f, 1f, 0f);
        public float kickSpeed;
        public float cruiseSpeed = 1f;
        public float resetOffset = 1f;
        public float minOffset;
        public float range = 10f;
        public float offset;
        public float speed;
        public float boost = 1f;
        public Vector3 grabPoint;
        public Vector3 startPosition;

        void Start()
        {
            boost = 1f;
            Dragging = false;
            startPosition = transform.position;
            carriedBodies = GetComponentsInChildren<Rigidbody>();
            carriedStarts = new Vector3[carriedBodies.Length];
            for (int i = 0; i < carriedBodies.Length; ++i)
                carriedStarts[i] = carriedBodies[i].position;
            ResetTo(resetOffset);
        }

        void Update()
        {
            if (Input.GetMouseButton(0))
            {
                RaycastHit hit;
                Camera main = Camera.main;
                if (handle != null && main != null && handle.Raycast(main.ScreenPointToRay(Input.mousePosition), out hit, 100f))
                {
                    if (Input.GetMouseButtonDown(0))
                    {
                        grabPoint = hit.point;
                        Dragging = true;
                    }
                    if (Dragging)
                    {
                        Vector3 along = Vector3.Scale(axis, hit.point - grabPoint);
                        float d = along.magnitude;
                        if (Vector3.Dot(axis, along) < 0f)
                            d = -d;
                        grabPoint = hit.point;
                        offset += d;
                        speed = Time.deltaTime > 0f ? d / Time.deltaTime : 0f;
                    }
                }
                else
                {
                    Dragging = false;
                }
            }
            if (Input.GetMouseButtonUp(0))
                Dragging = false;
            if (!Dragging)
            {
                speed = Mathf.Lerp(speed, cruiseSpeed, cruiseSpeed >= Mathf.Abs(speed) ? 0.04f : 0.2f);
                offset += Time.deltaTime * speed * boost;
            }
            if (offset > 2f * range)
            {
                ResetTo(minOffset);
            }
            else if (offset > range)
            {
                boost = Mathf.Lerp(boost, 40f, 0.3f);
                speed = kickSpeed;
            }
            else
            {
                boost = Mathf.Lerp(boost, 1f, 0.1f);
            }
            if (offset < minOffset)
            {
                offset = minOffset;
                speed = kickSpeed;
            }
            transform.position = startPosition + axis * offset;
        }

        public void ResetTrack()
        {
            ResetTo(resetOffset);
        }

        public void ReleaseAll()
        {
            Dragging = false;
        }

        public void ResetTo(float value)
        {
            offset = value;
            transform.position = startPosition + axis * value;
            for (int i = 0; i < carriedBodies.Length; ++i)
            {
                Rigidbody body = carriedBodies[i];
                if (body == null || body.isKinematic)
                    continue;
                body.isKinematic = true;
                body.position = (i < carriedStarts.Length ? carriedStarts[i] : body.position) + axis * value;
                body.transform.position = body.position;
                body.rotation = Quaternion.identity;
                body.transform.rotation = Quaternion.identity;
                body.isKinematic = false;
                body.velocity = Vector3.zero;
                body.angularVelocity = Vector3.zero;
            }
            foreach (Component item in resetItems)
            {
                if (item == null)
                    continue;
                item.gameObject.SetActive(true);
                item.transform.parent = transform;
            }
        }
    }
}
