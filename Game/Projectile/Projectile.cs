using System.Collections.Generic;
using IlvarEngine;
using IlvarGame.Presentation;
using Random = IlvarEngine.Random;

namespace IlvarGame
{
    // The body the player throws: grabbed with one finger, lifted and dragged, released on a
    // ballistic arc towards the aim point with a spin from the drag; a fast flick powers the throw.
    // After the throw it handles its first contact, the power look and bonus, cashing in and its
    // self-launch. Touch input comes from Input.touches. Main thread only.
    public class Projectile : PhysicsProp
    {
        // The swipe threshold is 45 × this, in inches per second.
        public static float TouchScale;
        // The swipe test uses sample positions and times (true) or the touches' own deltas (false).
        public static bool SwipeByPosition;

        public GameObject ShadowPrefab;
        public GameObject AimSurface;
        public GameObject IgnoredObjectA;
        public GameObject IgnoredObjectB;
        public GameObject AimMarker;
        public RaycastHit AimHit;
        public TrailRenderer Trail;
        public AnimationCurve GlowCurve = new AnimationCurve();
        public Transform CashInHolder;
        public SphereCollider Sphere;
        public List<DragSample> DragSamples = new List<DragSample>();
        public GameObject TrailObject;
        public GameObject SparkObject;
        public GameObject GlowObject;
        public Vector3 StartPosition;
        public float FollowFactor;
        public Vector3 AimPoint;
        public bool Held;
        public float TrailTime;
        public float GrabScreenY;
        public float GrabDepth;
        // Seconds held since the grab or the lift, in the round's real frame time.
        public float HoldTime;
        public bool Powered;
        public float GlowDuration;
        public float GlowTimer;
        public Vector3 GrabPosition;
        public Vector2 LastFingerPosition;
        public Vector3 SpawnPosition;
        public float BaseAngularDrag;
        public float PowerTimer = -1f;
        public bool HeldTooLong;
        public bool ContactHandled;
        public int FingerId = -1;
        public float SwipeSpeed;
        public Vector2 FingerPosition;
        public bool Released;
        public bool CashedIn;
        public bool AutoLaunched;
        public bool InFlight;
        public bool CountedAsThrown;
        public int KindIndex;
        // World units: above it a held projectile is lifted (made kinematic).
        public float LiftHeight;

        const float kSmallest = 1.1754944e-38f;
        const float kRayLength = 100f;
        const float kSwipeInchesPerSecond = 45f;
        const float kMaxLaunchSpeed = 80f;
        const float kShadowY = -0.3f;
        const float kShadowFarZ = -8f;

        static Projectile()
        {
            TouchScale = 1f;
            SwipeByPosition = true;
        }

        public Projectile()
        {
            FollowFactor = 0.2f;
            AimHit = new RaycastHit();
            GlowDuration = 1f;
            LiftHeight = 0.12f;
        }

        void Awake()
        {
            FingerId = -1;
            if (GameSettings.Instance != null)
                KindIndex = GameSettings.Instance.ProjectileKind;
        }

        protected override void Start()
        {
            Kind = 2;
            transform.rotation = Quaternion.Euler(Random.onUnitSphere * 180f);
            PropStart();
            RoundController round = RoundController.Instance;
            if (round != null)
            {
                AimSurface = round.aimSurface;
                IgnoredObjectA = round.ignoredObjectA;
                IgnoredObjectB = round.ignoredObjectB;
                AimMarker = round.aimMarker;
            }
            if (TrailObject != null)
                Trail = (TrailRenderer)TrailObject.GetComponent(typeof(TrailRenderer));
            if (Trail != null)
                Trail.autodestruct = false;
            PowerTimer = -1f;
            StartPosition = transform.position;
            Rigidbody body = rigidbody;
            if (body != null)
                body.drag = 0.8f;
            HoldTime = 0f;
            if (Trail != null)
                TrailTime = Trail.time;
            if (ShadowPrefab != null && Spawner.Instance != null)
            {
                GameObject shadow = Spawner.Instance.Spawn(ShadowPrefab);
                shadow.name = RoundTexts.ShadowName;
                if (shadow.renderer != null)
                    shadow.renderer.enabled = true;
                ShadowPrefab = shadow;
            }
            SpawnPosition = transform.position;
            Sphere = collider as SphereCollider;
            DragSamples = new List<DragSample>();
            if (body != null)
            {
                BaseAngularDrag = body.angularDrag;
                body.angularDrag = 0.8f;
                body.interpolation = RigidbodyInterpolation.Interpolate;
                body.sleepAngularVelocity = 0f;
                body.sleepVelocity = 0f;
                if (CashedIn)
                {
                    body.drag = 10f;
                    body.angularDrag = 10f;
                }
            }
        }

        protected override void Update()
        {
            PropUpdate();
            Rigidbody body = rigidbody;
            if (body == null || AutoLaunched)
                return;
            Vector3 mouse = Input.mousePosition;
            FingerPosition = new Vector2(mouse.x, mouse.y);
            UpdateShadow();
            RoundController round = RoundController.Instance;
            if (round != null && round.paused)
                return;
            HeldTooLong = false;
            if (Held)
                HoldTime += RoundController.RealDeltaTime;
            Camera main = Camera.main;
            // A ball knocked out of sight before its throw (a throw along the row strikes its
            // neighbour off the side of the screen) can no longer be taken up: it leaves the round,
            // and takes a throw with it when fewer balls are left to throw than throws (a ball
            // bought in the shop is one more), so that the round goes on to its end instead of
            // waiting for it. Sight is the play page's, once the camera rests there (on its way
            // back from the shop it passes the row by).
            if (!Released && !Held && !CashedIn && !CountedAsThrown && !RoundController.RoundOver && round != null && main != null
                && PlayViewAtRest() && OutOfSight(main))
            {
                CountedAsThrown = true;
                ReportFinished();
                int waiting = round.CountReadyProjectiles() + (round.throwTray != null ? round.throwTray.QueuedCount() : 0);
                if (round.throwsLeft > waiting)
                    round.ProjectileLaunched();
                return;
            }
            if (!CashedIn && HoldTime <= kSmallest && !Held && main != null)
                TryGrab(main, body);
            bool found = false;
            bool ended = false;
            float deltaLength = 0f;
            float deltaTime = 0f;
            if (FingerId > -1)
            {
                foreach (Touch touch in Input.touches)
                {
                    if (touch.fingerId != FingerId)
                        continue;
                    found = true;
                    FingerPosition = touch.position;
                    deltaLength = touch.deltaPosition.magnitude;
                    deltaTime = touch.deltaTime;
                    ended = touch.phase == TouchPhase.Ended || touch.phase == TouchPhase.Canceled;
                    break;
                }
            }
            if (!CashedIn && found && Held && main != null)
                Drag(main, body, deltaLength, deltaTime);
            if (ended)
            {
                if (!CashedIn && Held)
                    Release();
                if (!Released)
                    DragSamples.Clear();
            }
            if (Held && body.isKinematic && !Powered)
                SwipeCheck();
            if (Held && body.isKinematic && HoldTime > 0.5f)
            {
                HeldTooLong = true;
                if (round != null)
                    round.PlayNearMissCue();
                Release();
            }
            if (!Held && PowerTimer > 0f)
            {
                PowerTimer -= RoundController.RealDeltaTime;
                if (PowerTimer <= 0f)
                    PowerTimerExpired();
            }
            UpdateGlow(round, main);
            LastFingerPosition = FingerPosition;
            if (ended)
                FingerId = -1;
        }

        static bool PlayViewAtRest()
        {
            GameDirector director = GameDirector.Instance;
            return director != null && director.CurrentPage != null && director.CurrentPage == director.PlayPage && director.TargetPage == null
                   && !(director.BounceTime > 0f);
        }

        // Wholly beside the view or below it (or behind the camera).
        bool OutOfSight(Camera view)
        {
            Vector3 centre = view.WorldToScreenPoint(transform.position);
            if (centre.z <= 0f)
                return true;
            float radius = Sphere != null ? Sphere.radius * Mathf.Max(transform.lossyScale.x, transform.lossyScale.y) : 0.5f;
            float r = Mathf.Abs(view.WorldToScreenPoint(transform.position + view.transform.right * radius).x - centre.x);
            Rect sight = view.pixelRect;
            return centre.x + r < sight.xMin || centre.x - r > sight.xMax || centre.y + r < sight.yMin;
        }

        void UpdateShadow()
        {
            if (ShadowPrefab == null)
                return;
            ShadowPrefab.transform.position = new Vector3(transform.position.x, kShadowY, SpawnPosition.z);
            float alpha = Mathf.InverseLerp(kShadowFarZ, SpawnPosition.z, transform.position.z);
            Renderer shadowRenderer = ShadowPrefab.renderer;
            if (shadowRenderer != null && shadowRenderer.material != null)
            {
                Color colour = shadowRenderer.material.color;
                colour.a = alpha;
                shadowRenderer.material.color = colour;
            }
            if (alpha < 0.02f)
            {
                Destroy(ShadowPrefab);
                ShadowPrefab = null;
            }
        }

        void TryGrab(Camera main, Rigidbody body)
        {
            Collider own = collider;
            if (own == null)
                return;
            bool grabbed = false;
            foreach (Touch touch in Input.touches)
            {
                if (touch.phase != TouchPhase.Began)
                    continue;
                // Where the finger went down: a touch that began and moved on within one frame (a
                // quick drag at a low frame rate) is already off the projectile at its position.
                Vector2 down = touch.position - touch.deltaPosition;
                Ray ray = main.ScreenPointToRay(new Vector3(down.x, down.y, 0f));
                if (own.Raycast(ray, out AimHit, kRayLength))
                {
                    FingerPosition = down;
                    FingerId = touch.fingerId;
                    grabbed = true;
                    break;
                }
            }
            if (!grabbed)
                return;
            Held = true;
            DragSamples.Add(new DragSample(FingerPosition, Time.realtimeSinceStartup, 0f, 0f));
            if (transform.position.y > LiftHeight)
            {
                body.isKinematic = true;
                if (RoundController.Instance != null)
                    RoundController.Instance.PlayLiftSoundAt(body.position);
            }
            BeginGrab(main);
            LastFingerPosition = FingerPosition;
        }

        void BeginGrab(Camera main)
        {
            GrabScreenY = FingerPosition.y;
            GrabDepth = Mathf.Abs(main.transform.position.z - transform.position.z);
            HoldTime = 0f;
            GrabPosition = transform.position;
        }

        void Drag(Camera main, Rigidbody body, float deltaLength, float deltaTime)
        {
            float dy = (FingerPosition.y - GrabScreenY) / Screen.height;
            DragSamples.Add(new DragSample(FingerPosition, Time.realtimeSinceStartup, deltaLength, deltaTime));
            Vector3 screen = new Vector3(FingerPosition.x, FingerPosition.y, 0f);
            if (AimSurface != null && AimSurface.collider != null)
            {
                RaycastHit hit;
                if (AimSurface.collider.Raycast(main.ScreenPointToRay(screen), out hit, kRayLength))
                    AimHit = hit;
            }
            AimPoint = AimHit.point;
            Vector3 w = main.ScreenToWorldPoint(new Vector3(FingerPosition.x, FingerPosition.y, GrabDepth));
            if (w.y > LiftHeight && !body.isKinematic && !CashedIn)
                Lift(body);
            if (body.isKinematic)
            {
                w.x = Mathf.Lerp(w.x, GrabPosition.x, 0.5f);
                w.z = GrabPosition.z;
                w += Vector3.Normalize(AimPoint - GrabPosition) * dy * 10f;
                w.y += HoldTime * (1f - dy) * 2f;
                transform.position = Vector3.Slerp(transform.position, w, FollowFactor);
                if (HoldTime > 0.1f)
                {
                    if (deltaLength <= kSmallest)
                        Release();
                    else if (FingerPosition.y - LastFingerPosition.y <= -0.9f)
                        Release();
                }
            }
            else
            {
                body.velocity = new Vector3(6f * (w.x - transform.position.x), 0f, 0f);
            }
        }

        void Lift(Rigidbody body)
        {
            body.isKinematic = true;
            HoldTime = 0f;
            GrabPosition = transform.position;
            if (RoundController.Instance != null)
                RoundController.Instance.PlayLiftSoundAt(body.position);
            int mask = (1 << LayerMask.NameToLayer(RoundTexts.LiftLayerA)) | (1 << LayerMask.NameToLayer(RoundTexts.LiftLayerB));
            Collider own = collider;
            if (own != null)
            {
                foreach (Collider near in Physics.OverlapSphere(body.position, 5f, mask))
                {
                    if (near != null && near != own)
                        Physics.IgnoreCollision(near, own);
                }
            }
            LastFingerPosition = FingerPosition;
        }

        public void Release()
        {
            Held = false;
            Rigidbody body = rigidbody;
            if (body == null || !body.isKinematic)
            {
                HoldTime = 0f;
                return;
            }
            IgnoreObject(IgnoredObjectA);
            IgnoreObject(IgnoredObjectB);
            Released = true;
            InFlight = true;
            body.drag = 0f;
            if (Sphere != null)
                Sphere.radius *= 1.1f;
            PowerTimer = 1f;
            if (AimMarker != null)
                AimMarker.transform.position = AimPoint;
            body.isKinematic = false;
            Launch();
            Vector3 spin = Random.onUnitSphere * 60f;
            if (DragSamples.Count > 2)
            {
                spin = Vector3.zero;
                int k = Mathf.RoundToInt(DragSamples.Count * 0.7f);
                Vector2 d = DragSamples[DragSamples.Count - 1].Position - DragSamples[k].Position;
                d = new Vector2(d.x / Screen.width, d.y / Screen.height);
                spin.y = -d.x * 28f;
                spin.x = -d.y * 50f;
            }
            body.angularDrag = BaseAngularDrag;
            body.maxAngularVelocity = 14f;
            body.angularVelocity = spin;
        }

        void IgnoreObject(GameObject other)
        {
            if (other != null && other.collider != null && collider != null)
                Physics.IgnoreCollision(other.collider, collider);
        }

        // The flight time in seconds for the time held: 0.05 s at least, 1.8 × the hold.
        public static float FlightTime(float holdTime)
        {
            return Mathf.Max(0.05f, 1.8f * holdTime);
        }

        // The launch velocity towards the aim point from the body's position, at 45°, arriving
        // after the flight time; at most 80 units/s, then 40 % when held too long.
        public static Vector3 LaunchVelocity(Vector3 from, Vector3 aimPoint, float holdTime, bool heldTooLong, float gravityY)
        {
            Vector3 d = (aimPoint - from) * 0.5f;
            const float angle = 0.7853982f;
            float t = FlightTime(holdTime);
            float a = d.magnitude / (t * Mathf.Cos(angle));
            float b = (d.y - 0.5f * gravityY * t * t) / (t * Mathf.Sin(angle));
            d.y = 0f;
            d = Vector3.Normalize(d);
            Vector3 v = new Vector3(a * d.x, b, a * d.z);
            if (v.magnitude > kMaxLaunchSpeed)
                v = v / (v.magnitude / kMaxLaunchSpeed);
            if (heldTooLong)
                v = v * 0.4f;
            return v;
        }

        void Launch()
        {
            SwipeCheck();
            Rigidbody body = rigidbody;
            body.velocity = LaunchVelocity(body.position, AimPoint, HoldTime, HeldTooLong, Physics.gravity.y);
            if (Powered)
                PowerShot();
        }

        public void SwipeCheck()
        {
            int count = DragSamples.Count;
            if (count < 2)
                return;
            double dist = 0;
            double time = 0;
            float threshold = kSwipeInchesPerSecond * TouchScale;
            float dpi = GameSettings.ScreenDpi;
            int steps = 0;
            bool fast = false;
            for (int i = count - 1; i >= 1; --i)
            {
                if (SwipeByPosition)
                {
                    Vector3 a = DragSamples[i - 1].Position;
                    Vector3 b = DragSamples[i].Position;
                    dist += Vector3.Distance(a, b);
                    time += DragSamples[i].Time - DragSamples[i - 1].Time;
                }
                else
                {
                    dist += DragSamples[i].DeltaLength;
                    time += DragSamples[i].DeltaTime;
                }
                // No time has passed: the speed cannot be measured, and an infinite one would power
                // the throw.
                if (time > 0)
                {
                    SwipeSpeed = (float)(dist / time) / dpi;
                    if (SwipeSpeed >= threshold)
                    {
                        fast = true;
                        break;
                    }
                }
                ++steps;
                if (SwipeByPosition ? time >= 0.1 : (steps >= 2 && time >= 0.1))
                    break;
            }
            if (fast)
                SetPowered(true);
        }

        // ---- After the throw ----

        public void PowerShot()
        {
            RoundStats.Raise(4);
            GlowTimer = GlowDuration;
            Rigidbody body = rigidbody;
            body.velocity = body.velocity * 1.2f;
            body.mass = body.mass * 5f;
        }

        public void SetPowered(bool on)
        {
            RoundController round = RoundController.Instance;
            if (on)
            {
                if (round != null)
                {
                    round.poweredThrows += 1;
                    if (round.poweredThrows == 5 && RoundController.GameMode == 0)
                        RoundStats.Report(RoundTexts.FivePoweredAchievement);
                }
                Powered = true;
                if (renderer != null)
                    renderer.enabled = false;
                if (round != null && round.powerEffectPrefab != null && rigidbody != null)
                {
                    GameObject effect = (GameObject)Instantiate(round.powerEffectPrefab, rigidbody.position, Quaternion.identity);
                    if (Spawner.Instance != null)
                        effect.transform.parent = Spawner.Instance.transform;
                }
                foreach (Transform child in transform)
                    child.gameObject.SetActive(true);
                return;
            }
            if (!Powered)
                return;
            if (renderer != null)
                renderer.enabled = true;
            DetachTrailAndSparks();
        }

        void DetachTrailAndSparks()
        {
            if (Spawner.Instance == null)
                return;
            if (TrailObject != null)
                TrailObject.transform.parent = Spawner.Instance.transform;
            if (SparkObject != null)
                SparkObject.transform.parent = Spawner.Instance.transform;
        }

        public void PowerTimerExpired()
        {
            SetPowered(false);
            if (rigidbody != null)
                rigidbody.mass = 1f;
        }

        void UpdateGlow(RoundController round, Camera main)
        {
            if (Powered && GlowObject != null && main != null)
                GlowObject.transform.position = transform.position + (main.transform.position - transform.position).normalized;
            if ((round == null || !round.paused) && GlowTimer > 0f)
            {
                float k = GlowCurve != null ? GlowCurve.Evaluate(1f - GlowTimer / GlowDuration) : 1f;
                if (GlowObject != null && GlowObject.renderer != null && GlowObject.renderer.material != null)
                {
                    Material material = GlowObject.renderer.material;
                    material.color = Color.white * k;
                    material.SetColor(RoundTexts.GlowColourProperty, Color.white * k);
                }
                GlowTimer -= RoundController.RealDeltaTime;
            }
        }

        protected override void OnCollisionEnter(Collision collision)
        {
            PropCollision(collision);
            Rigidbody body = rigidbody;
            RoundController round = RoundController.Instance;
            // Only the first contact after the throw: balls resting in the tray touch one another
            // before they are thrown, and a touch there would take the thrown ball's target hit
            // (its sound, the end of the first level's throw hint) away.
            if (!ContactHandled && (Released || AutoLaunched) && body != null && body.position.y > -10f)
            {
                Collider other = collision.collider;
                bool groundHit = other != null && other.gameObject.tag == RoundTexts.GroundTag;
                bool otherHit = other != null && other.gameObject.tag == RoundTexts.SceneryTagB;
                if (groundHit)
                    RoundStats.Raise(12);
                PhysicsProp prop = other != null ? other.gameObject.GetComponent<PhysicsProp>() : null;
                if (prop != null)
                {
                    if (prop.Kind == 2)
                        RoundStats.Report(Powered ? RoundTexts.ProjectileOnProjectilePowered : RoundTexts.ProjectileOnProjectile);
                    else if (prop.ProjectileStatistic)
                        RoundStats.Raise(13);
                    InFlight = false;
                    ContactHandled = true;
                    if (round != null)
                    {
                        if (prop.Kind == 1)
                            round.PlayTargetHitAt(body.position);
                        else
                            round.PlayHitAt(body.position);
                    }
                    if (Powered && !groundHit && !otherHit && round != null)
                    {
                        round.stageScore += 200;
                        GameObject prefab = RoundController.GameMode == 0 ? round.directHitEffectStage : round.directHitEffectEndless;
                        if (prefab != null)
                        {
                            GameObject effect = (GameObject)Instantiate(prefab, body.position, Quaternion.identity);
                            if (prop.Kind != 1)
                            {
                                if (effect.audio != null)
                                    effect.audio.enabled = false;
                                SoundPlayer sound = effect.GetComponent<SoundPlayer>();
                                if (sound != null)
                                    sound.enabled = false;
                            }
                            if (Spawner.Instance != null)
                                effect.transform.parent = Spawner.Instance.transform;
                        }
                    }
                }
                else if (body.velocity.sqrMagnitude > 2f)
                {
                    ContactHandled = true;
                    if (round != null)
                        round.PlayHitAt(body.position);
                }
            }
            SetPowered(false);
        }

        public void CashIn(float delay)
        {
            RoundController round = RoundController.Instance;
            Rigidbody body = rigidbody;
            if (RoundController.GameMode != 0 || Released || PopupPrefab == null || round == null || body == null || body.isKinematic)
                return;
            CashedIn = true;
            body.drag = 10f;
            body.angularDrag = 10f;
            if (Spawner.Instance == null)
                return;
            Vector3 at = transform.position;
            at.y = 0f;
            GameObject popup = Spawner.Instance.Spawn(PopupPrefab, at, Quaternion.identity);
            PopupPrefab = popup;
            popup.SetActive(false);
            GameObject holder = new GameObject(RoundTexts.CashInHolderName);
            CashInHolder = holder.transform;
            CashInHolder.parent = Spawner.Instance.transform;
            CashInHolder.position = transform.position;
            CashInHolder.rotation = Quaternion.identity;
            popup.transform.parent = CashInHolder;
            popup.transform.localPosition = Vector3.zero;
            Invoke("ShowCashIn", delay);
        }

        void ShowCashIn()
        {
            if (PopupPrefab == null || CashInHolder == null)
                return;
            CashInHolder.position = transform.position;
            PopupPrefab.SetActive(true);
            if (PopupPrefab.animation != null)
                PopupPrefab.animation.Play();
        }

        public void LaunchForward()
        {
            print(RoundTexts.LaunchForwardLine);
            IgnoreObject(IgnoredObjectA);
            IgnoreObject(IgnoredObjectB);
            AutoLaunched = true;
            if (rigidbody != null)
                rigidbody.AddForce(Vector3.forward * 5f, ForceMode.Impulse);
        }

        public bool IsReleased()
        {
            return Released;
        }

        public bool IsPowered()
        {
            return Powered;
        }

        void OnDestroy()
        {
            DetachTrailAndSparks();
            if (Kind == 2 && ShadowPrefab != null && ShadowPrefab.name == RoundTexts.ShadowName)
                Destroy(ShadowPrefab);
        }

        public override void Pause()
        {
            base.Pause();
            ParticleSystem glow = GlowObject != null ? GlowObject.GetComponent<ParticleSystem>() : null;
            if (glow != null)
                glow.Pause();
            if (Trail != null)
                Trail.time = float.PositiveInfinity;
        }

        public override void Resume()
        {
            base.Resume();
            ParticleSystem glow = GlowObject != null ? GlowObject.GetComponent<ParticleSystem>() : null;
            if (glow != null)
                glow.Play();
            if (Trail != null)
                Trail.time = TrailTime;
        }

        // A debug view of the current drag in screen-normalized coordinates: a red line from the first
        // to the last sample and one between each pair. For a render callback (main thread only).
        public void DrawDragPath()
        {
            if (DragSamples == null || DragSamples.Count < 2)
                return;
            GL.PushMatrix();
            if (renderer != null && renderer.sharedMaterial != null)
                renderer.sharedMaterial.SetPass(0);
            GL.LoadOrtho();
            GL.Begin(GL.LINES);
            GL.Color(Color.red);
            DragVertex(DragSamples[0]);
            DragVertex(DragSamples[DragSamples.Count - 1]);
            for (int i = 1; i < DragSamples.Count; ++i)
            {
                DragVertex(DragSamples[i - 1]);
                DragVertex(DragSamples[i]);
            }
            GL.End();
            GL.PopMatrix();
        }

        static void DragVertex(DragSample sample)
        {
            GL.Vertex3(sample.Position.x / Screen.width, sample.Position.y / Screen.height, 0f);
        }

        // A thrown body ignores the trigger message.
        protected override void OnTriggerMessage()
        {
        }
    }
}
