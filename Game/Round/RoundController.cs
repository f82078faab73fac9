using System;
using System.Collections.Generic;
using IlvarEngine;
using IlvarGame.Presentation;
using Random = IlvarEngine.Random;

namespace IlvarGame
{
    // A projectile prefab and its price in credits (the director's shop reads the price).
    [Serializable]
    public class ProjectileKindEntry
    {
        public GameObject Prefab;
        public int Price;
    }

    // Runs one round on the play scene: the bodies in play, the throws left, the targets standing,
    // the settle check and the end of the round, pause, slow motion, the first-level hint and the
    // round-to-round cycle; also the body registry, scoring, the throw supply, projectile spawning
    // and the sound cues. One instance per play scene. Main thread only; Invoke delays are in
    // scaled game time.
    public class RoundController : MonoBehaviour
    {
        public static RoundController Instance;
        // 0 stage mode (a world's levels one by one), 1 endless mode.
        public static int GameMode;
        public static bool StageRestart;
        public static bool RoundOver;
        public static bool SlowMotionCuePending;
        // Real seconds since the previous frame (at most the engine's longest step), 0 while the
        // round is paused.
        public static float RealDeltaTime;
        public static int EndlessRoundIndex;
        // The wall clock the night-play count reads (local time); tests set their own.
        public static Func<DateTime> WallClock = () => DateTime.Now;

        public TextLabel scoreLabel;
        public TextLabel scoreShadowLabel;
        public string pendingResultHandler = "";
        public MenuPage wonPage;
        public MenuPage lostPageStage;
        public MenuPage tutorialPage;
        public MenuPage lostPageEndless;
        public EdgeDropper throwTray;
        public GameObject aimSurface;
        public GameObject ignoredObjectA;
        public GameObject ignoredObjectB;
        public GameObject aimMarker;
        public PhysicsProp shopProjectile;
        public Vector3[] launchPositions = new Vector3[0];
        public GameObject scoreTextPrefab;
        public GameObject powerEffectPrefab;
        public GameObject directHitEffectStage;
        public GameObject directHitEffectEndless;
        public GameObject[] celebrationPrefabs = new GameObject[0];
        public ProjectileKindEntry[] projectileKinds = new ProjectileKindEntry[0];
        public ProjectileKindEntry[] replacementKinds = new ProjectileKindEntry[0];
        public GameObject[] decorations = new GameObject[0];
        public ParticleEmitter[] stageEmitters;
        public ParticleSystem[] stageParticleSystems;
        public ParticleEmitter[] backdropEmitters;
        public ParticleSystem[] backdropParticleSystems;
        public StageInfo stageInfo;
        public GameObject hintPrefab;
        public List<PhysicsProp> bodies = new List<PhysicsProp>();
        public List<PhysicsProp> finishedBodies = new List<PhysicsProp>();
        public List<SlowMotionTrigger> slowMotionSources = new List<SlowMotionTrigger>();
        public GameObject impactEffectPrefab;
        public GameObject bonusEffectPrefab;
        public GameObject splashPrefab;
        public SoundSet cuePlayer = new SoundSet();
        public SoundSet targetHitSoundPlayer = new SoundSet();
        public SoundSet hitSoundPlayer = new SoundSet();
        public SoundSet spareSoundPlayer = new SoundSet();
        public SoundSet liftSoundPlayer = new SoundSet();
        public AudioClip slowMotionStartClip;
        public AudioClip slowMotionEndClip;
        public AudioSource cueSource;
        public SoundSet roundStartCue = new SoundSet();
        public AudioClip roundStartClip;
        public SoundSet winCueA = new SoundSet();
        public AudioClip winClipA;
        public SoundSet winCueB = new SoundSet();
        public AudioClip winClipB;
        public SoundSet nearMissCue = new SoundSet();
        public AudioClip nearMissClip;
        public SoundSet lossWithHitsCue = new SoundSet();
        public AudioClip lossWithHitsClip;
        public SoundSet lossCue = new SoundSet();
        public AudioClip lossClip;
        public float displayedScore;
        public int stageScore;
        public int multiplier = 1;
        public int nextMultiplier = 1;
        public int poweredThrows;
        public int targetsLeft;
        public int score;
        public int projectileKind = -1;
        public bool settling;
        public bool oneThrowClear;
        public bool roundEnded;
        public bool bonusHit;
        public bool bestBeaten;
        public int throwsLeft = 3;
        public int throwsUsed;
        public int targetsInPlay;
        public int targetHits;
        public double nightCheckTime;
        public bool paused;
        public bool bodiesPaused;
        public float pauseStartTime;
        public float pausedTotal;
        public float roundStartTime;
        public float clearTime = -1f;
        public int unlockedWorld = -1;
        public int masteredCount = -1;
        public bool onSingleLevelWorld;
        public int stageLaps;
        public float lapTimeLeft;
        public int maxMultiplierRounds;
        // Seconds of the settle countdown.
        public float settleDelay;
        public float settleCountdown;
        public bool resultShown;
        public bool fastPhysicsStep;
        public Vector3 launchDirection = Vector3.forward;
        public float launchForce;
        public GameObject fixedKindPrefab;
        public double lastRealtime;
        public float hintTimer = -1f;
        public float splashLineHeight;

        // A projectile faster than this (squared, units²/s²) needs the short physics step.
        const float kFastProjectileSq = 800f;
        const float kRestSq = 0.0001f;
        const int kMaxMultiplier = 9;
        const int kLastLayout = 19;
        // Night play counts between 02:00 and 05:00, seconds since midnight; an interval counts
        // 60 s at most, and the achievement takes an hour.
        const double kNightStart = 2 * 3600;
        const double kNightEnd = 5 * 3600;
        const double kNightMaxInterval = 60;
        const float kNightGoal = 3600f;

        public RoundController()
        {
            settleDelay = 3f;
        }

        static bool Endless { get { return GameMode == 1; } }

        static GameSettings Settings { get { return GameSettings.Instance; } }

        static int CurrentWorld { get { return Settings != null ? Settings.CurrentWorld : 0; } }

        static int CurrentLevel { get { return Settings != null ? Settings.CurrentLevel : 0; } }

        static float WorldTimeBudget()
        {
            GameSettings settings = Settings;
            if (settings == null || settings.Worlds == null || settings.CurrentWorld < 0 || settings.CurrentWorld >= settings.Worlds.Length)
                return 0f;
            return settings.Worlds[settings.CurrentWorld].TimeBudget;
        }

        void Awake()
        {
            AudioSource music = audio;
            if (music != null)
            {
                if (PlayerPrefs.GetInt(RoundTexts.MusicOptionKey, 1) == 1)
                {
                    if (music.clip == null)
                    {
                        SoundPlayer player = GetComponent<SoundPlayer>();
                        if (player != null)
                            player.Play();
                    }
                    music.Play();
                }
                else
                {
                    music.Stop();
                }
            }
            EndlessRoundIndex = 0;
            GameDirector.BounceOnArrival = false;
            RoundOver = true;
            bonusHit = false;
            onSingleLevelWorld = false;
            unlockedWorld = masteredCount = -1;
            poweredThrows = stageLaps = maxMultiplierRounds = 0;
            foreach (GameObject placeholder in GameObject.FindGameObjectsWithTag(RoundTexts.ProjectileTag))
                Destroy(placeholder);
            GameObject stageEffects = GameObject.Find(RoundTexts.StageEffectsName);
            if (stageEffects != null)
            {
                stageEmitters = stageEffects.GetComponentsInChildren<ParticleEmitter>(true);
                stageParticleSystems = stageEffects.GetComponentsInChildren<ParticleSystem>(true);
            }
            Time.timeScale = 1f;
            throwsLeft = Endless ? 5 : 3;
            Instance = this;
            roundEnded = resultShown = SlowMotionCuePending = bestBeaten = false;
            targetsLeft = targetHits = score = stageScore = 0;
            displayedScore = 0f;
            multiplier = nextMultiplier = 1;
            projectileKind = -1;
            throwsUsed = 0;
            settleCountdown = 0f;
            bodies = new List<PhysicsProp>();
            finishedBodies = new List<PhysicsProp>();
            slowMotionSources = new List<SlowMotionTrigger>();
            pendingResultHandler = "";
            pausedTotal = pauseStartTime = 0f;
            lastRealtime = Time.realtimeSinceStartup;
            RealDeltaTime = 0f;
            lapTimeLeft = WorldTimeBudget();
            foreach (GameObject decoration in decorations)
            {
                if (decoration != null)
                    decoration.SetActive(false);
            }
            foreach (SoundSet player in new[] { cuePlayer, targetHitSoundPlayer, hitSoundPlayer, spareSoundPlayer, liftSoundPlayer })
            {
                if (player == null)
                    continue;
                player.source = null;
                player.hasSource = true;
            }
            GameObject cueObject = new GameObject(RoundTexts.CueSourceName);
            cueObject.transform.parent = transform;
            cueSource = (AudioSource)cueObject.AddComponent(typeof(AudioSource));
            cueSource.playOnAwake = false;
            foreach (SoundSet cue in CuePlayers())
            {
                if (cue == null)
                    continue;
                cue.source = cueSource;
                cue.hasSource = true;
            }
        }

        SoundSet[] CuePlayers()
        {
            return new[] { roundStartCue, winCueA, winCueB, nearMissCue, lossWithHitsCue, lossCue };
        }

        void Start()
        {
            clearTime = -1f;
            if (Settings != null)
                displayedScore = 0f;
            SpawnDecorations();
            ApplyParticleQuality();
            if (!Endless && CurrentWorld == 0 && CurrentLevel == 0)
            {
                hintTimer = float.PositiveInfinity;
                if (hintPrefab != null)
                {
                    GameObject copy = (GameObject)Instantiate(hintPrefab);
                    copy.SetActive(false);
                }
            }
            else
            {
                hintTimer = -1f;
            }
        }

        void OnDestroy()
        {
            CancelInvoke();
            if (Instance == this)
                Instance = null;
        }

        public void BeginRound()
        {
            if (Endless)
            {
                GameDirector director = GameDirector.Instance;
                if (director != null && director.CameraObject != null && director.CameraObject.camera != null)
                    director.CameraObject.camera.depth = 15f;
            }
            // The throw hint belongs to the very first level: a round on any other level stops
            // one still due from it (the play scene and its round carry on from level to level).
            if (!Endless && CurrentWorld == 0 && CurrentLevel == 0)
                hintTimer = 4f;
            else
                hintTimer = -1f;
            if (LightingController.Instance != null)
                LightingController.Instance.Play();
            if (Settings != null && Settings.RoundStartCue)
            {
                Settings.RoundStartCue = false;
                PlayCuePair(roundStartClip, roundStartCue);
            }
            GameObject backdrop = GameObject.Find(RoundTexts.BackdropEffectsName);
            if (backdrop != null)
            {
                backdropEmitters = backdrop.GetComponentsInChildren<ParticleEmitter>(true);
                backdropParticleSystems = backdrop.GetComponentsInChildren<ParticleSystem>(true);
            }
            nightCheckTime = Time.realtimeSinceStartup;
            roundStartTime = Time.time;
            StageRestart = false;
            RoundOver = false;
            GameDirector dir = GameDirector.Instance;
            if (Endless)
            {
                SpawnProjectiles();
                if (dir != null)
                    dir.GoToPage(dir.PlayPage);
                return;
            }
            if (paused)
            {
                paused = false;
                return;
            }
            if (Settings != null && Settings.TutorialsOn && stageInfo != null && stageInfo.tutorialPending && tutorialPage != null)
            {
                TutorialPager pager = tutorialPage.GetComponent<TutorialPager>();
                if (pager != null && stageInfo.tutorialPages[0] != null && pager.Prepare(stageInfo.tutorialPages[0].name))
                {
                    SetPaused(true);
                    if (dir != null)
                        dir.GoToPage(tutorialPage);
                }
            }
            if (!paused)
            {
                SpawnProjectiles();
                if (dir != null && dir.CurrentPage != dir.PlayPage)
                    dir.GoToPage(dir.PlayPage);
            }
        }

        void Update()
        {
            if (scoreLabel != null && Settings != null)
            {
                if (Endless)
                {
                    displayedScore = Mathf.Lerp(displayedScore, score, 0.15f);
                    string text = Mathf.RoundToInt(displayedScore).ToString();
                    scoreLabel.SetText(text);
                    if (scoreShadowLabel != null)
                        scoreShadowLabel.SetText(text);
                }
                if (Settings.ProjectileKind != projectileKind)
                    ReplaceProjectiles();
            }
            float scale = 1f;
            if (paused)
            {
                lastRealtime = Time.realtimeSinceStartup;
                RealDeltaTime = 0f;
                Time.timeScale = scale;
                return;
            }
            foreach (SlowMotionTrigger source in slowMotionSources)
            {
                if (source != null)
                    scale = Mathf.Min(scale, source.TimeFactor());
            }
            if (SlowMotionCuePending && Time.timeScale < scale && scale >= 0.3f && slowMotionSources.Count == 1)
            {
                if (slowMotionEndClip != null)
                    AudioSource.PlayClipAtPoint(slowMotionEndClip, Vector3.zero);
                SlowMotionCuePending = false;
            }
            if (Endless)
                lapTimeLeft -= Time.deltaTime;
            double now = Time.realtimeSinceStartup;
            // A frame after the process stood still (stopped by a signal, a lid closed, the window
            // without the focus) counts no more than the engine's longest step, as game time does:
            // the hint's repeat, a ball's hold and power and the light's blend go on where they were.
            RealDeltaTime = Mathf.Min((float)(now - lastRealtime), Time.maximumDeltaTime);
            lastRealtime = now;
            if (hintTimer > 0f)
            {
                hintTimer -= Time.timeScale * RealDeltaTime;
                if (hintTimer <= 0f && hintPrefab != null)
                {
                    if (Spawner.Instance != null)
                    {
                        GameObject hint = Spawner.Instance.Spawn(hintPrefab);
                        hint.SetActive(true);
                        if (hint.animation != null)
                            hint.animation.Play();
                    }
                    hintTimer += 3f;
                }
            }
            bool fast = false;
            float maxSpeedSq = 0f;
            float maxSpinSq = 0f;
            int counted = 0;
            foreach (PhysicsProp body in bodies)
            {
                if (body == null)
                    continue;
                Rigidbody rb = body.rigidbody;
                if (body.Kind == 2)
                {
                    if (rb != null && rb.velocity.sqrMagnitude > kFastProjectileSq)
                        fast = true;
                }
                else if (body.Kind == 1)
                {
                    TargetProp target = body as TargetProp;
                    if (target == null || !target.CountsAsTarget)
                        continue;
                    if (rb != null)
                    {
                        maxSpeedSq = Mathf.Max(maxSpeedSq, rb.velocity.sqrMagnitude);
                        maxSpinSq = Mathf.Max(maxSpinSq, rb.angularVelocity.sqrMagnitude);
                    }
                    ++counted;
                }
            }
            targetsInPlay = counted;
            QualityOption quality = DeviceQuality.current;
            if (fast && !fastPhysicsStep)
            {
                Time.fixedDeltaTime = quality.fineFixedTimeStep;
                fastPhysicsStep = true;
            }
            else if (!fast && fastPhysicsStep)
            {
                Time.fixedDeltaTime = quality.fixedTimeStep;
                fastPhysicsStep = false;
            }
            if (settling && !roundEnded)
            {
                settleCountdown -= Time.deltaTime;
                if (targetsLeft <= 0 || (settleCountdown <= 0f && maxSpeedSq < kRestSq && maxSpinSq < kRestSq))
                {
                    roundEnded = true;
                    if (targetsLeft <= 0 && throwsLeft >= 0)
                    {
                        PlayWinCue();
                        Invoke("RoundWon", 1f);
                    }
                    else
                    {
                        PlayLossCue();
                        Invoke("RoundLost", 1f);
                    }
                }
            }
            Time.timeScale = scale;
        }

        public void BeginSettleCheck()
        {
            if (!oneThrowClear)
            {
                if (targetsLeft <= 0 && Endless && throwsUsed <= 1 && !bonusHit)
                {
                    oneThrowClear = true;
                    if (Spawner.Instance != null && celebrationPrefabs != null && celebrationPrefabs.Length > 0)
                    {
                        GameObject celebration = celebrationPrefabs[Random.Range(0, celebrationPrefabs.Length)];
                        if (celebration != null)
                            Spawner.Instance.Spawn(celebration);
                    }
                    SetNextMultiplier(multiplier + 1);
                }
                else
                {
                    SetNextMultiplier(1);
                }
            }
            settling = true;
            settleCountdown = settleDelay;
        }

        public void RoundWon()
        {
            if (paused)
            {
                pendingResultHandler = "RoundWon";
                return;
            }
            if (!Endless)
            {
                SetPaused(true);
                ScreenTransition.PlayShared(1f, null);
            }
            resultShown = true;
            if (Endless)
            {
                EndlessRoundIndex += 1;
                if (EndlessRoundIndex > kLastLayout)
                    EndlessRoundIndex = 0;
                if (GameDirector.Instance != null)
                    GameDirector.Instance.FadeToNextLevel();
            }
            else if (GameDirector.Instance != null)
            {
                GameDirector.Instance.GoToPage(wonPage);
            }
        }

        public void RoundLost()
        {
            if (paused)
            {
                pendingResultHandler = "RoundLost";
                return;
            }
            SetPaused(true);
            ScreenTransition.PlayShared(1f, null);
            resultShown = true;
            AnalyticsLog.LogEvent(RoundTexts.LostEventPrefix + (CurrentWorld + 1) + RoundTexts.LevelSeparator
                                  + (CurrentLevel + 1).ToString(RoundTexts.LevelNumberFormat) + RoundTexts.LostEventSuffix, true);
            if (GameDirector.Instance != null)
                GameDirector.Instance.GoToPage(Endless ? lostPageEndless : lostPageStage);
        }

        public void NextRound(bool restart)
        {
            GameSettings settings = Settings;
            if (Endless && restart)
            {
                EndlessRoundIndex = 0;
                if (settings != null)
                {
                    settings.RoundStartCue = true;
                    if (settings.GetCurrentWorldBestEndless() < score)
                    {
                        settings.SubmitBestEndless(score);
                        settings.ReportScores(score);
                        GameSettings.SaveProgress();
                    }
                }
                bestBeaten = false;
                DestroyDirector();
                multiplier = nextMultiplier = 1;
                stageLaps = 0;
                lapTimeLeft = WorldTimeBudget();
                maxMultiplierRounds = 0;
                throwsLeft = 5;
                score = 0;
            }
            else if (Endless)
            {
                multiplier = nextMultiplier;
                if (multiplier == kMaxMultiplier)
                    RoundStats.Report(RoundTexts.MaxMultiplierAchievement);
                if (multiplier < kMaxMultiplier)
                    maxMultiplierRounds = 0;
                if (multiplier > 1)
                    AnalyticsLog.LogEvent(RoundTexts.MultiplierEventPrefix + (CurrentWorld + 1) + RoundTexts.MultiplierSeparator + multiplier, true);
                throwsLeft += 1;
            }
            else
            {
                DestroyDirector();
            }
            RoundOver = true;
            bonusHit = false;
            StageRestart = restart;
            if (Spawner.Instance != null)
                Spawner.Instance.ClearStage();
            if (throwTray != null)
                throwTray.Clear();
            ResetRound();
            if (ScreenTransition.Instance != null)
                ScreenTransition.Instance.Cancel();
            SpawnDecorations();
            ApplyParticleQuality();
            SetPaused(false);
            poweredThrows = 0;
            pauseStartTime = pausedTotal = 0f;
            if (Spawner.Instance != null)
                Spawner.Instance.LoadCurrentStage();
        }

        // The stage loader loads the director's scene again when no live director is found.
        static void DestroyDirector()
        {
            GameDirector director = GameDirector.Instance;
            if (director == null)
                return;
            GameDirector.Instance = null;
            Destroy(director.gameObject);
        }

        public void ResetRound()
        {
            List<PhysicsProp> kept = new List<PhysicsProp>();
            foreach (PhysicsProp body in bodies)
            {
                if (body != null && body.NeverReports)
                    kept.Add(body);
            }
            bodies.Clear();
            finishedBodies.Clear();
            slowMotionSources.Clear();
            bodies = kept;
            Time.timeScale = 1f;
            if (!Endless)
                throwsLeft = 3;
            roundEnded = resultShown = settling = oneThrowClear = SlowMotionCuePending = fastPhysicsStep = false;
            stageScore = 0;
            Time.fixedDeltaTime = DeviceQuality.current.fixedTimeStep;
            projectileKind = -1;
            throwsUsed = 0;
            settleCountdown = 0f;
            roundStartTime = Time.time;
            clearTime = -1f;
            pendingResultHandler = "";
            lastRealtime = Time.realtimeSinceStartup;
            RealDeltaTime = 0f;
            targetsLeft = targetHits = poweredThrows = 0;
            CancelInvoke();
        }

        public void SetPaused(bool value)
        {
            SetPaused(value, false);
        }

        public void SetPaused(bool value, bool quiet)
        {
            if (!value && resultShown)
                return;
            if (value == paused)
                return;
            paused = value;
            if (Spawner.Instance != null)
                Spawner.Instance.SetPaused(value);
            bool particles = DeviceQuality.current.particleEffects;
            if (value)
            {
                pauseStartTime = Time.time;
                PauseBodies();
                if (particles)
                    SetEffectsRunning(false);
                if (!quiet)
                    ScreenTransition.PlayShared(2.5f, null);
            }
            else
            {
                pausedTotal += Time.time - pauseStartTime;
                ResumeBodies();
                if (particles)
                    SetEffectsRunning(true);
                if (!quiet && !string.IsNullOrEmpty(pendingResultHandler))
                {
                    Invoke(pendingResultHandler, 0.5f);
                    pendingResultHandler = "";
                }
            }
        }

        void SetEffectsRunning(bool running)
        {
            foreach (ParticleEmitter[] emitters in new[] { stageEmitters, backdropEmitters })
            {
                if (emitters == null)
                    continue;
                foreach (ParticleEmitter emitter in emitters)
                {
                    if (emitter != null)
                        emitter.enabled = running;
                }
            }
            foreach (ParticleSystem[] systems in new[] { stageParticleSystems, backdropParticleSystems })
            {
                if (systems == null)
                    continue;
                foreach (ParticleSystem system in systems)
                {
                    if (system == null)
                        continue;
                    if (running)
                        system.Play();
                    else
                        system.Pause();
                }
            }
        }

        public void PauseBodies()
        {
            if (bodiesPaused)
                return;
            bodiesPaused = true;
            foreach (PhysicsProp body in bodies.ToArray())
            {
                if (body != null)
                    body.Pause();
            }
            foreach (PhysicsProp body in finishedBodies.ToArray())
            {
                if (body != null)
                    body.Pause();
            }
        }

        public void ResumeBodies()
        {
            if (!bodiesPaused)
                return;
            bodiesPaused = false;
            foreach (PhysicsProp body in bodies.ToArray())
            {
                if (body != null)
                    body.Resume();
            }
            foreach (PhysicsProp body in finishedBodies.ToArray())
            {
                if (body != null)
                    body.Resume();
            }
        }

        public void AddSlowMotionSource(SlowMotionTrigger source)
        {
            if (Time.timeScale >= 0.3f && slowMotionStartClip != null)
                AudioSource.PlayClipAtPoint(slowMotionStartClip, Vector3.zero);
            SlowMotionCuePending = true;
            slowMotionSources.Add(source);
        }

        public void RemoveSlowMotionSource(SlowMotionTrigger source)
        {
            slowMotionSources.Remove(source);
        }

        public float GetRoundTime()
        {
            return Time.time - roundStartTime - pausedTotal;
        }

        public float GetPausedTotal()
        {
            return pausedTotal;
        }

        public float GetClearTime()
        {
            return clearTime;
        }

        public bool IsPaused()
        {
            return paused;
        }

        public void TrackNightPlay()
        {
            double realNow = Time.realtimeSinceStartup;
            double elapsed = Math.Min(Math.Max(realNow - nightCheckTime, 0.0), kNightMaxInterval);
            DateTime clock = WallClock();
            double now = clock.Hour * 3600 + clock.Minute * 60 + clock.Second;
            nightCheckTime = realNow;
            double overlap = Clamp(now, kNightStart, kNightEnd) - Clamp(now - elapsed, kNightStart, kNightEnd);
            if (overlap <= 0)
                return;
            float total = ScrambledPrefs.GetFloat(RoundTexts.NightTotalKey, 0f);
            if (total >= kNightGoal)
                return;
            total += (float)overlap;
            Debug.Log(RoundTexts.NightLogPrefix + total);
            ScrambledPrefs.SetFloat(RoundTexts.NightTotalKey, total);
            if (total >= kNightGoal)
                RoundStats.Report(RoundTexts.NightOwlAchievement);
        }

        static double Clamp(double value, double low, double high)
        {
            return value < low ? low : (value > high ? high : value);
        }

        // ---- Bodies, scoring and throws ----

        public void RegisterBody(GameObject body)
        {
            if (body != null)
                RegisterBody(body.GetComponent<PhysicsProp>());
        }

        public void RegisterBody(PhysicsProp body)
        {
            if (body == null || body.Registered)
                return;
            bodies.Add(body);
            body.Registered = true;
            TargetProp target = body as TargetProp;
            if (body.Kind == 1 && target != null && target.CountsAsTarget)
                targetsLeft += 1;
            Projectile projectile = body as Projectile;
            if (body.Kind == 2 && targetsLeft <= 0 && projectile != null)
            {
                projectile.CashIn(1f);
                settleCountdown += 1f;
            }
        }

        public void BodyFinished(GameObject body)
        {
            if (body != null)
                BodyFinished(body.GetComponent<PhysicsProp>());
        }

        public void BodyFinished(PhysicsProp body)
        {
            if (body == null || RoundOver || resultShown || GameDirector.Instance == null || !body.Registered)
                return;
            switch (body.Kind)
            {
                case 1:
                    RoundStats.Raise(1);
                    targetHits += 1;
                    break;
                case 2:
                    Projectile thrown = body as Projectile;
                    if (thrown != null && thrown.InFlight)
                        RoundStats.Raise(9);
                    break;
                case 4:
                    RoundStats.Raise(2);
                    bonusHit = true;
                    if (Endless && !roundEnded)
                        LaunchWaitingProjectile();
                    break;
                default:
                    if (body.gameObject.tag == RoundTexts.SceneryTagA)
                        RoundStats.Raise(7);
                    else if (body.gameObject.tag == RoundTexts.SceneryTagB)
                        RoundStats.Raise(10);
                    break;
            }
            body.Registered = false;
            finishedBodies.Add(body);
            bodies.Remove(body);
            if (body.Kind != 1)
                return;
            if (Settings != null)
                Settings.Credits += 1;
            if (Endless)
            {
                score += multiplier;
                GameDirector director = GameDirector.Instance;
                int best = Settings != null ? Settings.GetCurrentWorldBestEndless() : 0;
                if (director != null && !bestBeaten && best < score)
                {
                    bestBeaten = true;
                    director.SetNewBestShown(true);
                }
                if (director != null)
                    director.ShowFriendAbove(LeaderboardId(CurrentWorld + 1), Math.Max(score, best));
            }
            TargetProp target = body as TargetProp;
            if (target != null && target.CountsAsTarget)
            {
                targetsLeft -= 1;
                if (targetsLeft <= 0)
                {
                    if (!(clearTime > 0f))
                        clearTime = GetRoundTime();
                    float delay = 0.15f;
                    foreach (PhysicsProp other in bodies.ToArray())
                    {
                        Projectile projectile = other as Projectile;
                        if (projectile == null || other.Kind != 2)
                            continue;
                        projectile.CashIn(delay);
                        delay += 0.25f;
                    }
                    Invoke("BeginSettleCheck", 1f);
                }
            }
        }

        // A bonus target fell in endless mode: the first waiting projectile launches itself.
        void LaunchWaitingProjectile()
        {
            foreach (PhysicsProp body in bodies.ToArray())
            {
                Projectile projectile = body as Projectile;
                if (projectile == null || body.Kind != 2 || projectile.SavedKinematic || projectile.Released || projectile.AutoLaunched)
                    continue;
                if (Spawner.Instance != null && bonusEffectPrefab != null)
                    Spawner.Instance.Spawn(bonusEffectPrefab, projectile.transform.position, Quaternion.identity);
                projectile.LaunchForward();
                projectile.ReportFinished();
                return;
            }
            ProjectileLaunched();
        }

        public void AddStageScore(int n)
        {
            stageScore += n;
        }

        public int GetScore()
        {
            return Endless ? score : stageScore;
        }

        public void SetNextMultiplier(int n)
        {
            nextMultiplier = Math.Min(n, kMaxMultiplier);
            if (GameDirector.Instance != null)
                GameDirector.Instance.Multiplier = nextMultiplier;
        }

        public int GetThrowsLeft()
        {
            return throwsLeft;
        }

        public List<PhysicsProp> GetBodies()
        {
            return bodies;
        }

        public int CountReadyProjectiles()
        {
            int count = 0;
            foreach (PhysicsProp body in bodies)
            {
                if (body == null)
                    continue;
                Projectile projectile = body.GetComponent<Projectile>();
                if (projectile != null && !projectile.Released)
                    ++count;
            }
            return count;
        }

        public void ProjectileLaunched()
        {
            throwsLeft -= 1;
            throwsUsed += 1;
            RoundStats.Raise(0);
            if (Endless && throwsLeft >= 3 && throwTray != null)
                throwTray.QueueByName(RoundTexts.ProjectileRequest);
            if (throwsLeft <= 0 && !settling)
                Invoke("BeginSettleCheck", 1.5f);
        }

        public void GrantBonusThrow()
        {
            throwsUsed -= 1;
            if (!Endless)
            {
                AddThrow();
                return;
            }
            int queued = throwTray != null ? throwTray.QueuedCount() : 0;
            if (throwsLeft + queued > 3)
                throwsLeft += 1;
            else
                AddThrow();
        }

        public void AddThrow()
        {
            throwsLeft += 1;
            if (targetsLeft > 0)
            {
                settling = false;
                settleCountdown = 0f;
                CancelInvoke("BeginSettleCheck");
            }
            if (throwTray != null)
                throwTray.QueueByName(RoundTexts.ProjectileRequest);
        }

        int ClampedKind(int kind, ProjectileKindEntry[] kinds)
        {
            return Mathf.Clamp(kind, 0, Math.Max(0, kinds.Length - 1));
        }

        public GameObject GetProjectilePrefab()
        {
            if (Settings != null && Settings.FixedProjectileKind)
                return fixedKindPrefab;
            projectileKind = ClampedKind(Settings != null ? Settings.ProjectileKind : 0, projectileKinds);
            return projectileKinds.Length > 0 ? projectileKinds[projectileKind].Prefab : null;
        }

        public void SpawnProjectiles()
        {
            GameObject prefab = GetProjectilePrefab();
            projectileKind = ClampedKind(Settings != null ? Settings.ProjectileKind : 0, projectileKinds);
            int n = launchPositions.Length;
            if (Endless)
                n = Math.Min(n, throwsLeft);
            if (prefab == null || Spawner.Instance == null)
                return;
            for (int i = 0; i < n; ++i)
            {
                Vector3 position = launchPositions[i];
                if (Settings != null && Settings.MirrorX)
                    position.x = -position.x;
                GameObject copy = Spawner.Instance.Spawn(prefab, position, Quaternion.identity);
                Projectile projectile = copy.GetComponent<Projectile>();
                if (projectile != null)
                    projectile.KindIndex = projectileKind;
                Rigidbody body = copy.rigidbody;
                if (body != null)
                    body.AddForce(launchDirection.normalized * launchForce, ForceMode.Force);
            }
        }

        public void ReplaceProjectiles()
        {
            projectileKind = ClampedKind(Settings != null ? Settings.ProjectileKind : 0, projectileKinds);
            if (projectileKinds.Length == 0 || projectileKinds[projectileKind].Prefab == null || Spawner.Instance == null)
                return;
            GameObject prefab = projectileKinds[projectileKind].Prefab;
            foreach (PhysicsProp body in bodies.ToArray())
            {
                if (body == null)
                    continue;
                Projectile old = body.GetComponent<Projectile>();
                if (old == null)
                    continue;
                Rigidbody oldBody = old.rigidbody;
                if (oldBody != null)
                    oldBody.detectCollisions = false;
                Transform oldTransform = old.transform;
                GameObject copy = Spawner.Instance.Spawn(prefab, oldTransform.position, oldTransform.rotation);
                Projectile fresh = copy.GetComponent<Projectile>();
                if (fresh != null)
                    fresh.KindIndex = projectileKind;
                copy.transform.parent = oldTransform.parent;
                Rigidbody newBody = copy.rigidbody;
                if (newBody != null)
                {
                    newBody.position = oldTransform.position;
                    newBody.rotation = oldTransform.rotation;
                    if (oldBody != null)
                    {
                        if (!oldBody.isKinematic)
                        {
                            newBody.angularVelocity = oldBody.angularVelocity;
                            newBody.velocity = oldBody.velocity;
                        }
                        newBody.isKinematic = oldBody.isKinematic;
                    }
                }
                if (fresh != null)
                {
                    fresh.SavedKinematic = old.SavedKinematic;
                    fresh.SavedAngularVelocity = old.SavedAngularVelocity;
                    fresh.SavedVelocity = old.SavedVelocity;
                }
                Destroy(old.gameObject);
            }
        }

        // True when the kind took the body's place. The shop's ball on display is used up by it (the
        // scene brings it back only when it is loaded again).
        public bool ReplaceProjectile(PhysicsProp body, int kind)
        {
            if (replacementKinds.Length == 0)
                return false;
            kind = ClampedKind(kind, replacementKinds);
            if (body == null || replacementKinds[kind].Prefab == null || Spawner.Instance == null)
                return false;
            if (body == shopProjectile)
                shopProjectile = null;
            Rigidbody oldBody = body.rigidbody;
            if (oldBody != null)
                oldBody.detectCollisions = false;
            Transform oldTransform = body.transform;
            GameObject copy = Spawner.Instance.Spawn(replacementKinds[kind].Prefab, oldTransform.position, oldTransform.rotation);
            Projectile fresh = copy.GetComponent<Projectile>();
            if (fresh != null)
                fresh.KindIndex = 4;
            copy.transform.parent = oldTransform.parent;
            Rigidbody newBody = copy.rigidbody;
            if (newBody != null)
            {
                newBody.position = oldTransform.position;
                newBody.rotation = oldTransform.rotation;
                newBody.isKinematic = body.SavedKinematic;
                newBody.angularVelocity = body.SavedAngularVelocity;
                newBody.velocity = body.SavedVelocity;
            }
            Destroy(body.gameObject);
            return true;
        }

        public void CollectLaunchPositions()
        {
            GameObject[] placeholders = GameObject.FindGameObjectsWithTag(RoundTexts.ProjectileTag);
            launchPositions = new Vector3[placeholders.Length];
            for (int i = 0; i < placeholders.Length; ++i)
                launchPositions[i] = placeholders[i].transform.position;
        }

        public void SpawnDecorations()
        {
            if (!DeviceQuality.current.debrisEffects || Spawner.Instance == null || decorations == null)
                return;
            foreach (GameObject decoration in decorations)
            {
                if (decoration == null)
                    continue;
                GameObject copy = Spawner.Instance.Spawn(decoration, decoration.transform.position, decoration.transform.rotation);
                copy.SetActive(true);
            }
        }

        public void ApplyParticleQuality()
        {
            if (DeviceQuality.current.particleEffects)
                return;
            foreach (Component[] group in new Component[][] { stageEmitters, stageParticleSystems, backdropEmitters, backdropParticleSystems })
            {
                if (group == null)
                    continue;
                foreach (Component component in group)
                {
                    if (component != null)
                        component.gameObject.SetActive(false);
                }
            }
        }

        public bool UpdateWorldUnlocks()
        {
            GameSettings settings = Settings;
            if (settings == null)
                return false;
            unlockedWorld = settings.UnlockWorldsByStars();
            masteredCount = settings.CheckMasteredWorlds();
            onSingleLevelWorld = settings.CurrentWorld >= settings.RegularWorlds;
            if (unlockedWorld > 0)
                PlayerPrefs.SetInt(RoundTexts.UnlockedWorldKey, unlockedWorld);
            if (masteredCount >= 0)
                PlayerPrefs.SetInt(RoundTexts.MasteredWorldKey, masteredCount + 1);
            return unlockedWorld > 0 || masteredCount >= 0 || onSingleLevelWorld;
        }

        public void LogStageCleared()
        {
            lapTimeLeft = WorldTimeBudget();
            if (stageLaps >= 1)
                AnalyticsLog.LogEvent(RoundTexts.LapEventPrefix + (CurrentWorld + 1) + RoundTexts.LapSeparator
                                      + (stageLaps + 1).ToString(RoundTexts.LevelNumberFormat), true);
        }

        // The leaderboard of world n (1-based): the low-world family for 1..5, the high-world family
        // for 6 and above (counted from 1 again).
        public static string LeaderboardId(int n)
        {
            return n < 6 ? GameTexts.LowWorldBoardPrefix + n : GameTexts.HighWorldBoardPrefix + (n - 5);
        }

        // ---- Sound cues ----

        void PlayCuePair(AudioClip clip, SoundSet player)
        {
            AudioSource own = audio;
            if (clip != null && own != null)
                own.PlayOneShot(clip, Random.Range(0.7f, 1f));
            if (player != null && HasClips(player) && cueSource != null)
                player.Play(cueSource);
        }

        static bool HasClips(SoundSet set)
        {
            return set != null && set.clips != null && set.clips.Length > 0;
        }

        public void PlayWinCue()
        {
            if (!Endless)
            {
                if (throwsLeft == 3)
                    RoundStats.Report(RoundTexts.StagePerfectAchievement);
                return;
            }
            bool first = Random.Range(0, 2) == 0;
            if (oneThrowClear)
            {
                if (first)
                    PlayCuePair(winClipA, winCueA);
                else
                    PlayCuePair(winClipB, winCueB);
                return;
            }
            AudioClip clip = first ? winClipA : winClipB;
            AudioSource own = audio;
            if (clip != null && own != null)
                own.PlayOneShot(clip, Random.Range(0.7f, 1f));
        }

        public void PlayWinCueA()
        {
            PlayCuePair(winClipA, winCueA);
        }

        public void PlayWinCueB()
        {
            PlayCuePair(winClipB, winCueB);
        }

        public void PlayNearMissCue()
        {
            PlayCuePair(nearMissClip, nearMissCue);
        }

        public void PlayLossCue()
        {
            if (targetsInPlay == 1)
            {
                PlayNearMissCue();
                RoundStats.Report(RoundTexts.NearMissAchievement);
            }
            else if (targetHits > 0)
            {
                PlayCuePair(lossWithHitsClip, lossWithHitsCue);
            }
            else
            {
                PlayCuePair(lossClip, lossCue);
            }
        }

        static void PlayAt(SoundSet player, Vector3 position)
        {
            if (HasClips(player))
                player.PlayAtPoint(position);
        }

        public void PlayCueAt(Vector3 position)
        {
            PlayAt(cuePlayer, position);
        }

        public void PlayTargetHitAt(Vector3 position)
        {
            PlayAt(targetHitSoundPlayer, position);
            hintTimer = -1f;
            hintPrefab = null;
        }

        public void PlayHitAt(Vector3 position)
        {
            PlayAt(hitSoundPlayer, position);
            if (impactEffectPrefab != null && Spawner.Instance != null)
                Spawner.Instance.Spawn(impactEffectPrefab, position, Quaternion.identity);
        }

        public void PlayLiftSoundAt(Vector3 position)
        {
            PlayAt(liftSoundPlayer, position);
        }

        public void PlayCueOn(AudioSource source)
        {
            if (source != null && HasClips(cuePlayer))
                cuePlayer.Play(source);
        }
    }

    // The round controller of scenes that ask for the variant; it behaves as the base.
    public class RoundControllerVariant : RoundController
    {
        public RoundControllerVariant()
        {
        }

        public void Unused()
        {
        }
    }
}
