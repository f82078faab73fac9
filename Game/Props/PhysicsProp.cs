using System.Collections.Generic;
using IlvarEngine;
using IlvarGame.Presentation;

namespace IlvarGame
{
    // A rigid body of the play scene that can be knocked over: it registers with the round, awards
    // its points and reports itself once it has fallen, fires its trigger lists, sounds on hard
    // contacts, freezes with the round's pause and destroys itself far below the stage. The base of
    // the projectile and of the special props. Main thread only.
    // Start, Update and OnCollisionEnter are virtual so that the engine's call by name reaches a
    // subclass's own version, which runs the base steps where its rules say.
    public class PhysicsProp : MonoBehaviour
    {
        public GameObject PopupPrefab;
        public GameObject FallEffectPrefab;
        public GameObject[] HitTriggers = new GameObject[0];
        public GameObject[] FallTriggers = new GameObject[0];
        public GameObject[] MessageTriggers = new GameObject[0];
        public SoundSet Sounds = new SoundSet();
        public GameObject FirstHitEffectPrefab;
        public GameObject HardHitEffectPrefab;
        public List<Projectile> Hitters = new List<Projectile>();
        public int Points;
        public int InitialPoints;
        // Body kind: 0 scenery, 1 target, 2 projectile, 3 shattering, 4 bonus target, 5 hit-count.
        public int Kind;
        public bool FirstHitDone;
        public bool FallTriggersDone;
        public bool MessageTriggersDone;
        public bool Registered;
        public Vector3 SavedAngularVelocity;
        public Vector3 SavedVelocity;
        public bool SavedKinematic;
        public bool Paused;
        public bool AnimationWasPlaying;
        // World units: a registered prop whose body is below this has fallen.
        public float FallHeight;
        public bool NeverReports;
        public bool DisableColliderAtRest;
        public bool ProjectileStatistic;
        public bool BelowSplashLine;
        // Seconds into the clip when paused; -1 when nothing is to be resumed.
        public float SavedAudioTime;

        // Squared relative speed above which a contact sounds.
        const float kImpactSpeedSq = 10f;
        const float kHardHitSpeedSq = 2000f;
        const float kDestroyHeight = -10f;

        public PhysicsProp()
        {
            FallHeight = -0.2f;
            SavedAudioTime = -1f;
        }

        protected virtual void Start()
        {
            PropStart();
        }

        // The start-up every prop runs: hitter list, registration, sound set.
        protected void PropStart()
        {
            Hitters = new List<Projectile>();
            SavedAudioTime = -1f;
            InitialPoints = Points;
            Rigidbody body = rigidbody;
            if (body != null)
                body.useConeFriction = false;
            RegisterWithRound();
            AudioSource source = audio;
            if (source == null && HasSounds())
                source = (AudioSource)gameObject.AddComponent(typeof(AudioSource));
            if (Sounds == null)
                Sounds = new SoundSet();
            Sounds.source = source;
            Sounds.hasSource = true;
        }

        protected virtual void Update()
        {
            PropUpdate();
        }

        protected void PropUpdate()
        {
            CheckFall();
            if (DisableColliderAtRest)
            {
                Rigidbody body = rigidbody;
                if (body != null && body.velocity.sqrMagnitude <= 1f && collider != null)
                    collider.enabled = false;
            }
        }

        bool HasSounds()
        {
            return Sounds != null && Sounds.clips != null && Sounds.clips.Length > 0;
        }

        public void RegisterWithRound()
        {
            if (RoundController.Instance != null)
                RoundController.Instance.RegisterBody(this);
        }

        public void ReportFinished()
        {
            if (Registered && !NeverReports && RoundController.Instance != null)
                RoundController.Instance.BodyFinished(this);
        }

        public void AwardAtGround()
        {
            if (RoundController.Instance != null)
                AwardPoints(new Vector3(transform.position.x, 0f, 0f));
        }

        public void AwardPoints(Vector3 position)
        {
            RoundController round = RoundController.Instance;
            if (RoundController.GameMode == 1)
                Points = Kind == 1 && round != null ? round.multiplier : 0;
            if (!Registered || Points == 0 || round == null)
                return;
            GameObject prefab = PopupPrefab != null ? PopupPrefab : round.scoreTextPrefab;
            if (prefab != null && Spawner.Instance != null)
            {
                GameObject copy = Spawner.Instance.Spawn(prefab, position, Quaternion.identity);
                PopupPrefab = copy;
                TextMesh text = copy.GetComponent<TextMesh>();
                if (text != null)
                    text.text = Points > 0 ? RoundTexts.ScorePrefix + Points : Points.ToString();
            }
            round.stageScore += Points;
            Points = 0;
        }

        public void CheckFall()
        {
            Rigidbody body = rigidbody;
            if (body == null)
                return;
            RoundController round = RoundController.Instance;
            if (Registered)
            {
                if (body.position.y < FallHeight)
                {
                    AwardAtGround();
                    ReportFinished();
                    if (!FallTriggersDone)
                    {
                        TriggerTargets(FallTriggers);
                        FallTriggersDone = true;
                    }
                    if (round != null && RoundController.GameMode == 1 && FallEffectPrefab != null && Spawner.Instance != null)
                        Spawner.Instance.Spawn(FallEffectPrefab, new Vector3(transform.position.x, 0f, 0f), Quaternion.identity);
                }
                return;
            }
            if (round == null)
                return;
            if (!BelowSplashLine && body.position.y <= round.splashLineHeight)
            {
                BelowSplashLine = true;
                if ((Kind == 1 || Kind == 4) && round.splashPrefab != null && Spawner.Instance != null)
                    Spawner.Instance.Spawn(round.splashPrefab, transform.position, Quaternion.identity);
                PlaySoundAtPosition();
            }
            if (body.position.y < kDestroyHeight)
                Destroy(gameObject);
        }

        protected virtual void OnCollisionEnter(Collision collision)
        {
            PropCollision(collision);
        }

        protected void PropCollision(Collision collision)
        {
            float speedSq = collision.relativeVelocity.sqrMagnitude;
            GameObject other = collision.gameObject;
            if (other != null && other.tag == RoundTexts.ProjectileTag)
            {
                Projectile hitter = collision.collider != null ? collision.collider.gameObject.GetComponent<Projectile>() : null;
                if (hitter != null && !Hitters.Contains(hitter))
                    Hitters.Add(hitter);
                if (!FirstHitDone)
                {
                    TriggerTargets(HitTriggers);
                    FirstHitDone = true;
                    if (FirstHitEffectPrefab != null && Spawner.Instance != null)
                        Spawner.Instance.Spawn(FirstHitEffectPrefab, transform.position, Quaternion.identity);
                    ContactPoint[] contacts = collision.contacts;
                    if (HardHitEffectPrefab != null && speedSq > kHardHitSpeedSq && contacts != null && contacts.Length > 0 && Spawner.Instance != null)
                    {
                        Vector3 d = Vector3.Reflect(collision.relativeVelocity, -contacts[0].normal);
                        Spawner.Instance.Spawn(HardHitEffectPrefab, contacts[0].point, Quaternion.LookRotation(d.normalized));
                    }
                }
                if (audio == null && speedSq > kImpactSpeedSq)
                    PlaySoundAtPosition();
            }
            if (speedSq > kImpactSpeedSq)
                PlayImpactSound();
        }

        protected virtual void OnTriggerMessage()
        {
            if (RoundController.Instance == null)
                return;
            ReportFinished();
            if (!MessageTriggersDone)
            {
                TriggerTargets(MessageTriggers);
                MessageTriggersDone = true;
            }
        }

        // Each target toggles its animation (through its animation-speed behaviour when it has one);
        // a target with neither is sent the trigger message.
        public void TriggerTargets(GameObject[] targets)
        {
            if (targets == null)
                return;
            foreach (GameObject target in targets)
            {
                if (target == null)
                    continue;
                AnimationSpeedControl speed = target.GetComponent<AnimationSpeedControl>();
                if (speed != null)
                {
                    if (speed.IsRunning())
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
        }

        public void PlaySoundAtPosition()
        {
            if (HasSounds())
                Sounds.PlayAtPoint(transform.position);
        }

        public virtual void PlayImpactSound()
        {
            AudioSource source = audio;
            if (source != null && HasSounds())
                Sounds.Play(source);
        }

        public virtual void Resume()
        {
            AudioSource source = audio;
            if (source != null && SavedAudioTime >= 0f)
            {
                source.Play();
                source.time = SavedAudioTime;
                SavedAudioTime = -1f;
            }
            Rigidbody body = rigidbody;
            if (body != null && !SavedKinematic)
            {
                body.isKinematic = false;
                body.position = transform.position;
                body.rotation = transform.rotation;
                body.velocity = SavedVelocity;
                body.angularVelocity = SavedAngularVelocity;
            }
            if (AnimationWasPlaying && animation != null)
            {
                AnimationSpeedControl speedBehaviour = GetComponent<AnimationSpeedControl>();
                float speed = speedBehaviour != null ? speedBehaviour.speed : 1f;
                foreach (AnimationState state in animation)
                    state.speed = speed;
            }
            Paused = false;
        }

        public virtual void Pause()
        {
            Paused = true;
            AudioSource source = audio;
            if (source != null && source.isPlaying)
            {
                SavedAudioTime = source.time;
                source.Stop();
            }
            else
            {
                SavedAudioTime = -1f;
            }
            Rigidbody body = rigidbody;
            if (body != null)
            {
                SavedVelocity = body.velocity;
                SavedAngularVelocity = body.angularVelocity;
                transform.position = body.position;
                transform.rotation = body.rotation;
                SavedKinematic = body.isKinematic;
                body.isKinematic = true;
            }
            Animation anim = animation;
            if (anim != null)
            {
                AnimationWasPlaying = anim.isPlaying;
                foreach (AnimationState state in anim)
                    state.speed = 0f;
            }
        }
    }
}
