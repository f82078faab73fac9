using System.Collections.Generic;
using IlvarEngine;
using IlvarGame.Presentation;

namespace IlvarGame
{
    // Material warm-up and display shared by the switch and the material toggle.
    static class StateMaterials
    {
        // A copy made and dropped at once, so that the first flip does not stall on the material.
        public static void WarmUp(Material on, Material off)
        {
            if (on != null)
                Object.Destroy(Object.Instantiate(on));
            if (off != null)
                Object.Destroy(Object.Instantiate(off));
        }

        public static void ShowState(Material target, bool on, Material onMaterial, Material offMaterial)
        {
            if (target == null)
                return;
            Material source = on ? onMaterial : offMaterial;
            if (source != null)
                target.SetTexture(RoundTexts.MainTextureProperty, source.GetTexture(RoundTexts.MainTextureProperty));
        }
    }

    // A two-state switch flipped by an accepted object's touch (its tag, or the one activator):
    // a flip plays its sound, shows the state's picture on its displays and sets off its targets,
    // only on the first flip when OnceOnly.
    public class TriggerSwitch : MonoBehaviour
    {
        public GameObject[] Targets = new GameObject[0];
        public string ActivatorTag = "";
        public GameObject Activator;
        public GameObject Display;
        public GameObject SecondDisplay;
        public Material OnMaterial;
        public Material OffMaterial;
        public AudioClip OnSound;
        public AudioClip OffSound;
        public List<GameObject> Touched = new List<GameObject>();
        public List<Projectile> Hitters = new List<Projectile>();
        public bool OnceOnly = true;
        public bool Used;
        public bool On;

        const int kSwitchCounter = 5;

        void Start()
        {
            Touched = new List<GameObject>();
            Hitters = new List<Projectile>();
            StateMaterials.WarmUp(OnMaterial, OffMaterial);
            if (OnMaterial != null && OffMaterial != null && Display == null)
                Display = gameObject;
            UpdateDisplay();
        }

        void OnCollisionEnter(Collision collision)
        {
            TouchedBy(collision.gameObject);
        }

        void OnTriggerEnter(Collider other)
        {
            TouchedBy(other != null ? other.gameObject : null);
        }

        void TouchedBy(GameObject g)
        {
            // A once-only switch already used still flips for a new object: only its display and
            // sound change then (SetState).
            if (g == null || Touched.Contains(g))
                return;
            bool accepted = (!string.IsNullOrEmpty(g.tag) && g.tag == ActivatorTag) || (Activator != null && g == Activator);
            if (!accepted)
                return;
            if (ActivatorTag == RoundTexts.ProjectileTag)
            {
                RoundStats.Raise(kSwitchCounter);
                Projectile projectile = g.GetComponent<Projectile>();
                if (projectile != null && !Hitters.Contains(projectile))
                {
                    Hitters.Add(projectile);
                    if (Hitters.Count == 2)
                        RoundStats.Report(RoundTexts.TwoProjectileSwitchAchievement);
                }
            }
            Touched.Add(g);
            PropActions.Report("TriggerSwitch");
            Toggle();
        }

        public void Toggle()
        {
            SetState(!On);
        }

        public void SetState(bool on)
        {
            On = on;
            PlayStateSound();
            if (OnceOnly && Used)
            {
                UpdateDisplay();
                return;
            }
            Used = true;
            foreach (GameObject target in Targets)
            {
                if (target == null)
                    continue;
                AnimationSpeedControl speed = target.GetComponent<AnimationSpeedControl>();
                if (speed != null)
                {
                    if (!speed.IsRunning())
                        speed.Pause();
                    else
                        speed.Resume();
                    continue;
                }
                Animation animation = target.animation;
                if (animation != null)
                {
                    if (animation.isPlaying)
                        animation.Stop();
                    else
                        animation.Play();
                    continue;
                }
                target.BroadcastMessage(RoundTexts.TriggerMessage, SendMessageOptions.DontRequireReceiver);
            }
            UpdateDisplay();
        }

        public void ResetSwitch()
        {
            foreach (GameObject target in Targets)
            {
                if (target == null)
                    continue;
                AnimationSpeedControl speed = target.GetComponent<AnimationSpeedControl>();
                if (speed != null)
                    speed.Stop();
                if (target.animation != null)
                    target.animation.Stop();
                else
                    target.BroadcastMessage(RoundTexts.TriggerMessage, SendMessageOptions.DontRequireReceiver);
            }
            PlayStateSound();
            On = !On;
            UpdateDisplay();
            Used = false;
        }

        public void UpdateDisplay()
        {
            if (Display != null && Display.renderer != null)
            {
                Material[] materials = Display.renderer.materials;
                if (materials.Length > 0)
                    StateMaterials.ShowState(materials[materials.Length - 1], On, OnMaterial, OffMaterial);
            }
            if (SecondDisplay != null && SecondDisplay.renderer != null)
            {
                Material[] materials = SecondDisplay.renderer.materials;
                if (materials.Length > 0)
                    StateMaterials.ShowState(materials[0], On, OnMaterial, OffMaterial);
            }
        }

        void PlayParticles()
        {
            foreach (GameObject target in Targets)
            {
                ParticleSystem system = target != null ? target.GetComponent<ParticleSystem>() : null;
                if (system == null)
                    continue;
                system.Clear();
                system.Play();
            }
        }

        void PlayStateSound()
        {
            AudioSource source = audio;
            if (source == null)
                return;
            source.Stop();
            source.clip = null;
            source.clip = On ? OnSound : OffSound;
            if (source.clip != null)
                source.Play();
        }
    }

    // Flips its display material a short delay after it is told (the trigger message or Toggle),
    // and spawns its effect.
    public class MaterialToggle : MonoBehaviour
    {
        public GameObject Display;
        public GameObject EffectPrefab;
        public Material OnMaterial;
        public Material OffMaterial;
        // Seconds.
        public float Delay = 0.1f;
        public bool On;

        void Start()
        {
            StateMaterials.WarmUp(OnMaterial, OffMaterial);
            if (OnMaterial != null && OffMaterial != null && Display == null)
                Display = gameObject;
            ApplyMaterial();
        }

        public void Toggle()
        {
            On = !On;
            Invoke(RoundTexts.ApplyAndSpawnMessage, Delay);
        }

        void OnTriggerMessage()
        {
            Toggle();
        }

        void ApplyAndSpawn()
        {
            PropActions.Report("MaterialToggle");
            ApplyMaterial();
            SpawnEffect();
        }

        public void ApplyMaterial()
        {
            if (Display == null || Display.renderer == null)
                return;
            Material chosen = On ? OnMaterial : OffMaterial;
            if (chosen != null)
                Display.renderer.material = chosen;
        }

        void SpawnEffect()
        {
            if (EffectPrefab != null && Spawner.Instance != null)
                Spawner.Instance.Spawn(EffectPrefab, transform.position, Quaternion.identity);
        }
    }

    // A belt that carries the bodies inside its trigger volume sideways (along world x), scrolls
    // its belt textures and turns its rollers in step, easing its speed up and down; switched by
    // message.
    public class ConveyorBelt : MonoBehaviour
    {
        public GameObject BeltA;
        public GameObject BeltB;
        public Transform[] Rollers = new Transform[0];
        public Material MaterialA;
        public Material MaterialB;
        public AudioSource RunSound;
        public List<Rigidbody> Bodies = new List<Rigidbody>();
        // World units per second.
        public float Speed = 2f;
        public bool RunOnStart = true;
        public Vector2 OffsetA;
        public Vector2 OffsetB;
        // Texture units per world unit (negative).
        public float ScrollRateA;
        public float ScrollRateB;
        // Degrees per world unit of belt travel.
        public float RollerRate;
        public float TargetSpeed;
        public float CurrentSpeed;
        public bool Running;

        const float kSmallest = 1.1754944e-38f;
        // Share of the way to the target speed taken each physics step.
        const float kEasing = 0.06f;

        void Start()
        {
            TargetSpeed = Speed;
            CurrentSpeed = 0f;
            Running = RunOnStart;
            RunSound = transform.parent != null ? transform.parent.GetComponent<AudioSource>() : null;
            SetRunning(Running);
            Bodies = new List<Rigidbody>();
            PrepareBelt(BeltA, out MaterialA, out OffsetA, out ScrollRateA);
            PrepareBelt(BeltB, out MaterialB, out OffsetB, out ScrollRateB);
            // A roller that draws nothing (its mesh missing from a damaged file) has no size to
            // roll by: it stands still rather than turn by an infinite angle each frame.
            if (Rollers != null && Rollers.Length > 0 && Rollers[0] != null && Rollers[0].renderer != null && Rollers[0].renderer.bounds.extents.x > 0f)
                RollerRate = 57.29578f / (2f * Rollers[0].renderer.bounds.extents.x);
        }

        static void PrepareBelt(GameObject belt, out Material material, out Vector2 offset, out float rate)
        {
            material = null;
            offset = Vector2.zero;
            rate = 0f;
            if (belt == null || belt.renderer == null)
                return;
            GridMesh grid = belt.GetComponent<GridMesh>();
            if (grid != null)
                grid.Build();
            material = belt.renderer.material;
            offset = material.GetTextureOffset(RoundTexts.MainTextureProperty);
            float width = 2f * belt.renderer.bounds.extents.x;
            // The same for a belt without a size: its stripes stand still.
            if (width > 0f)
                rate = -1f / (width / material.GetTextureScale(RoundTexts.MainTextureProperty).x);
        }

        void Update()
        {
            RoundController round = RoundController.Instance;
            if (Mathf.Abs(CurrentSpeed) <= kSmallest || (round != null && round.paused))
                return;
            if (MaterialA != null)
            {
                OffsetA.x = Mathf.Repeat(OffsetA.x + ScrollRateA * CurrentSpeed * Time.deltaTime, 1f);
                MaterialA.SetTextureOffset(RoundTexts.MainTextureProperty, OffsetA);
            }
            if (MaterialB != null)
            {
                OffsetB.x = Mathf.Repeat(OffsetB.x + ScrollRateB * CurrentSpeed * Time.deltaTime, 1f);
                MaterialB.SetTextureOffset(RoundTexts.MainTextureProperty, OffsetB);
            }
            if (Rollers == null)
                return;
            foreach (Transform roller in Rollers)
            {
                if (roller != null)
                    roller.rotation = roller.rotation * Quaternion.Euler(0f, RollerRate * CurrentSpeed * Time.deltaTime, 0f);
            }
        }

        void FixedUpdate()
        {
            CurrentSpeed = Mathf.SmoothStep(CurrentSpeed, TargetSpeed, kEasing);
            RoundController round = RoundController.Instance;
            if (Mathf.Abs(CurrentSpeed) <= kSmallest || (round != null && round.paused))
                return;
            foreach (Rigidbody body in Bodies)
            {
                if (body == null)
                    continue;
                body.MovePosition(body.position + Vector3.right * CurrentSpeed * Time.deltaTime);
                PropActions.Report("ConveyorBelt");
            }
        }

        void OnTriggerEnter(Collider other)
        {
            Rigidbody body = other != null ? other.attachedRigidbody : null;
            if (body != null && !Bodies.Contains(body))
                Bodies.Add(body);
        }

        void OnTriggerExit(Collider other)
        {
            Rigidbody body = other != null ? other.attachedRigidbody : null;
            if (body != null)
                Bodies.Remove(body);
        }

        public void SetRunning(bool running)
        {
            Running = running;
            if (running)
            {
                TargetSpeed = Speed;
                if (RunSound != null)
                    RunSound.Play();
            }
            else
            {
                TargetSpeed = 0f;
                if (RunSound != null)
                    RunSound.Stop();
            }
        }

        public void ToggleRunning()
        {
            SetRunning(!Running);
        }

        void OnTriggerMessage()
        {
            ToggleRunning();
        }
    }

    // A trigger volume that cashes in the points of each prop entering it, with a floating score
    // text on the ground below.
    public class ScoreZone : MonoBehaviour
    {
        public GameObject PopupPrefab;
        public bool ShowText = true;

        void OnTriggerEnter(Collider other)
        {
            PhysicsProp prop = other != null ? other.GetComponent<PhysicsProp>() : null;
            RoundController round = RoundController.Instance;
            if (prop == null || round == null)
                return;
            if (PopupPrefab != null && prop.InitialPoints != 0 && Spawner.Instance != null)
            {
                GameObject popup = Spawner.Instance.Spawn(PopupPrefab, new Vector3(prop.transform.position.x, 0f, 0f), Quaternion.identity);
                TextMesh text = ShowText ? popup.GetComponent<TextMesh>() : null;
                if (text != null)
                    text.text = prop.InitialPoints >= 1 ? RoundTexts.ScorePrefix + prop.InitialPoints : prop.InitialPoints.ToString();
            }
            if (prop.InitialPoints != 0)
                PropActions.Report("ScoreZone");
            round.stageScore += prop.InitialPoints;
            prop.InitialPoints = 0;
        }

        void Hide()
        {
            gameObject.SetActive(false);
        }
    }
}
