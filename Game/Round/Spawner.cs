using System.Collections;
using System.Collections.Generic;
using IlvarEngine;
using IlvarGame.Presentation;

namespace IlvarGame
{
    // Creates every run-time object of the play scene as its child (so clearing a stage is
    // destroying its children), loads the next stage scene additively, reports stage plays, and
    // pauses the particles of what it spawned. One per play scene. Main thread only.
    public class Spawner : MonoBehaviour
    {
        public static Spawner Instance;

        public ScreenFade fader;
        public List<ParticleSystem> spawnedParticleSystems = new List<ParticleSystem>();
        public List<ParticleEmitter> spawnedEmitters = new List<ParticleEmitter>();

        // Analytics reports a stage's first plays only.
        const int kReportedPlays = 5;

        void Awake()
        {
            Instance = this;
            transform.position = Vector3.zero;
            transform.rotation = Quaternion.identity;
            transform.localScale = Vector3.one;
            spawnedParticleSystems = new List<ParticleSystem>();
            spawnedEmitters = new List<ParticleEmitter>();
        }

        void Start()
        {
            GameObject faderObject = GameObject.FindGameObjectWithTag(RoundTexts.FaderTag);
            if (faderObject != null)
                fader = faderObject.GetComponent<ScreenFade>();
            LoadCurrentStage();
        }

        void OnDestroy()
        {
            if (Instance == this)
                Instance = null;
        }

        // The instance is cast: a prefab whose copy is not a game object fails here.
        public GameObject Spawn(GameObject prefab)
        {
            GameObject copy = (GameObject)Instantiate(prefab);
            copy.transform.parent = transform;
            Register(copy);
            return copy;
        }

        public GameObject Spawn(GameObject prefab, Vector3 position, Quaternion rotation)
        {
            GameObject copy = (GameObject)Instantiate(prefab, position, rotation);
            copy.transform.parent = transform;
            Register(copy);
            return copy;
        }

        public void Register(GameObject spawned)
        {
            spawnedParticleSystems.AddRange(spawned.GetComponentsInChildren<ParticleSystem>(true));
            spawnedEmitters.AddRange(spawned.GetComponentsInChildren<ParticleEmitter>(true));
        }

        public void SetPaused(bool paused)
        {
            foreach (ParticleSystem system in spawnedParticleSystems)
            {
                if (system == null)
                    continue;
                if (paused)
                    system.Pause();
                else
                    system.Play();
            }
            foreach (ParticleEmitter emitter in spawnedEmitters)
            {
                if (emitter != null)
                    emitter.enabled = !paused;
            }
        }

        public void ClearStage()
        {
            GameObject stage = GameObject.Find(RoundTexts.StageRootName);
            if (stage != null)
                Destroy(stage);
            spawnedParticleSystems.Clear();
            spawnedEmitters.Clear();
            gameObject.SetActiveRecursively(false);
            foreach (Transform child in transform)
                Destroy(child.gameObject);
            gameObject.active = true;
        }

        public void LoadCurrentStage()
        {
            GameSettings settings = GameSettings.Instance;
            RoundController round = RoundController.Instance;
            int index = PlayerPrefs.GetInt(GameTexts.CurrentLevelKey, 0);
            bool endless = RoundController.GameMode == 1;
            if (endless && round != null && round.nextMultiplier == 9)
            {
                int before = round.maxMultiplierRounds;
                round.maxMultiplierRounds += 1;
                if (before == 9)
                    RoundStats.Report(RoundTexts.TenMaxRoundsAchievement);
            }
            string stageName;
            int world = settings != null ? settings.CurrentWorld : 0;
            if (endless && settings != null && settings.UseWorldLevelLists && world >= 0 && world < settings.Worlds.Length)
            {
                GameObject[] entries = settings.Worlds[world].LevelEntries ?? new GameObject[0];
                if (index >= entries.Length)
                {
                    if (round != null)
                    {
                        round.stageLaps += 1;
                        if (round.stageLaps == 2)
                            RoundStats.Report(RoundTexts.SecondLapAchievement);
                        if (round.lapTimeLeft > 0f)
                            RoundStats.Report(RoundTexts.LapInTimeAchievement);
                        round.LogStageCleared();
                    }
                    index = 0;
                }
                stageName = entries.Length > 0 && entries[index] != null ? entries[index].name : "";
            }
            else
            {
                // The world's content object names the stage family; without one, the world number.
                IlvarEngine.Object content = settings != null && world >= 0 && world < settings.Worlds.Length ? settings.GetWorldContent(world) : null;
                string family = content != null ? content.name : (world + 1).ToString();
                stageName = string.Format(RoundTexts.StageNameFormat, family, index + 1);
            }
            if (!endless)
            {
                string key = RoundTexts.StagePlaysPrefix + stageName;
                int plays = PlayerPrefs.GetInt(key, 0);
                if (plays < kReportedPlays)
                {
                    plays += 1;
                    PlayerPrefs.SetInt(key, plays);
                    AnalyticsLog.LogEvent(stageName + RoundTexts.PlaysSeparator + plays + RoundTexts.PlaysSuffix, true);
                }
            }
            LastStageName = stageName;
            StartCoroutine("LoadStage", stageName);
        }

        // The stage scene most recently asked for.
        public string LastStageName;

        // The last stage scene that brought no stage, null while every stage asked for came.
        public static string FailedStageName;

        // The stage scene's file is missing or damaged (the engine's log names it and why): a round
        // without its targets cannot be played. The player is told, and the game goes back to the
        // level page rather than begin it.
        void StageNotLoaded(string stageName)
        {
            FailedStageName = stageName;
            GameSettings settings = GameSettings.Instance;
            int world = settings != null ? settings.CurrentWorld : 0;
            int level = settings != null ? settings.CurrentLevel : 0;
            Debug.LogError(string.Format(RoundTexts.StageNotLoadedFormat, world + 1, level + 1, stageName));
            ServiceManager.ShowAlert(GameTexts.LevelNotLoadedTitle, GameTexts.LevelNotLoadedMessage, GameTexts.OkButton);
            if (LoadingBanner.Instance != null)
                LoadingBanner.Instance.Dismiss();
            GameDirector director = GameDirector.Instance;
            if (director != null)
            {
                director.QuitToMenu();
                return;
            }
            // The director's scene did not come either.
            GameDirector.ReturnToLevels = true;
            LoadingBanner.SceneToLoad = GameTexts.MenuSceneName;
            Application.LoadLevel(RoundTexts.LoadingScene);
        }

        IEnumerator LoadStage(string stageName)
        {
            RoundController round = RoundController.Instance;
            if (GameDirector.Instance == null)
            {
                yield return Application.LoadLevelAdditiveAsync(RoundTexts.DirectorScene);
                yield return 0;
                GameDirector director = GameDirector.Instance;
                if (director != null && round != null)
                    HandPages(director, round);
            }
            else
            {
                yield return 0;
            }
            GameSettings settings = GameSettings.Instance;
            if (LightingController.Instance != null)
                LightingController.Instance.LoadPreset(RoundController.GameMode == 1 ? RoundController.EndlessRoundIndex : (settings != null ? settings.CurrentLevel : 0));
            yield return Application.LoadLevelAdditiveAsync(stageName);
            yield return 0;
            if (GameObject.Find(RoundTexts.StageRootName) == null)
            {
                StageNotLoaded(stageName);
                yield break;
            }
            round = RoundController.Instance;
            if (RoundController.GameMode == 0 && settings != null && settings.TutorialsOn && round != null && round.stageInfo != null && round.stageInfo.tutorialPending)
            {
                if (ScreenTransition.Instance != null)
                    ScreenTransition.Instance.Reset();
                round.PauseBodies();
                yield return 0;
            }
            if (LoadingBanner.Instance != null)
                LoadingBanner.Instance.Dismiss();
            if (ScreenFade.Ready(fader) && round != null)
                fader.FadeIn(round.BeginRound);
            else if (round != null)
                round.BeginRound();
            yield return 0;
        }

        static void HandPages(GameDirector director, RoundController round)
        {
            foreach (MenuPage page in director.GetComponentsInChildren<MenuPage>(true))
            {
                string tag = page.gameObject.tag;
                if (tag == RoundTexts.WonPageTag)
                    round.wonPage = page;
                else if (tag == RoundTexts.LostPageTag)
                    round.lostPageStage = page;
                else if (tag == RoundTexts.EndlessLostPageTag)
                    round.lostPageEndless = page;
                else if (tag == RoundTexts.TutorialPageTag)
                    round.tutorialPage = page;
            }
            round.scoreLabel = director.ScoreLabel;
            round.scoreShadowLabel = director.ScoreShadowLabel;
        }
    }
}
