using System;
using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Reflection;
using System.Text;
using System.Runtime.InteropServices;
using IlvarEngine;
using Object = IlvarEngine.Object;
using Random = IlvarEngine.Random;

namespace IlvarAutoplay
{
    // Plays the demo game headless, as a mouse would. On the menu it walks the pages (logging each
    // arrival): main, world, the world's level page, the card of the highest unlocked level. It
    // plays on from level to level (the tutorial board dismissed, every projectile at the standing
    // targets, a bought kind first, then on from the result card; a lost round restarted at most
    // twice, its throws looking closer); on 1-03 it first buys the
    // magnet and on 1-08 the bomb in the shop, and after winning 1-08 it quits to the menu. The
    // first act of each kind of special prop and mechanism is logged. The result that unlocks world 2
    // quits to the menu too, through the result's outro: on the world page the lock of world 2 is
    // demolished, and the run swipes back to world 1's card and goes on from its next level. Back
    // on the world page after 1-08 it starts world 1's endless run when the card shows its endless
    // button (the world mastered) and throws until the run ends on the endless result card, then
    // quits to the menu; otherwise it skips the endless run. Then it goes back to the main page,
    // opens the options, switches the music off, goes back and quits. A run whose world is mastered
    // at the start plays the endless run first and ends on its result. A run that starts past the
    // last level, or in another world, plays every level from there to the world's last (buying the
    // collector on 1-10); one whose save has world 1's last level won and world 2 open swipes to
    // world 2's card first and plays world 2. After a world's last
    // level it waits on the world page for the next world's selection and quits. A menu without a
    // director ends the run at once. It sets the capture frame rate, steps the player's real-time
    // clock and its background loads with the frames and pins the round's wall clock, so that two
    // runs play alike.
    // With a window it does nothing. Kept from the first scene on.
    public partial class Autoplayer : MonoBehaviour
    {
        const int kFrameRate = 60;
        // Frames of the drag from the projectile to the aim point.
        const int kDragFrames = 8;
        // World units above the targets' centre that the drag ends at.
        public float aimHeight = 0.3f;
        // The farthest, in world units, the aim is moved from the targets to make up for misses.
        public float largestCorrection = 1f;
        // Lost rounds restarted per level before the run counts as failed.
        public int restarts = 2;
        // Frames a level may take before the run counts as failed (two minutes of game time).
        public int levelFrameLimit = 7200;
        // The level whose won result leaves for the menu and the endless run; the shop's bomb is
        // bought on it.
        public string lastLevel = "1-08";
        // Frames the endless run may take (ten minutes of game time).
        public int endlessFrameLimit = 36000;
        // The shop's other kinds, bought at the start of these levels and thrown first: the
        // magnet where iron targets stand, the collector in the run over a kept save. The shop
        // replaces the ball on display, which the play scene brings back only when it is loaded
        // again (after the menu): one purchase a visit to a world.
        static readonly string[][] kPurchases = { new[] { "1-03", "Magnet" }, new[] { "1-10", "Collector" } };

        [DllImport("__Internal")] static extern int ilvar_ShellIsHeadless();
        [DllImport("__Internal")] static extern int ilvar_PostScriptedTouch(int phase, float x, float y);
        [DllImport("__Internal")] static extern int ilvar_UseFrameSteppedRealtime();
        [DllImport("__Internal")] static extern int ilvar_PostScriptedAcceleration(float x, float y, float z);
        [DllImport("__Internal")] static extern int ilvar_SetQuitExitStatus(int status);

        const int kDown = 0, kMove = 1, kUp = 2;

        static Autoplayer s_Instance;

        int m_Won;
        int m_Throws;
        int m_Targets;
        int m_LevelFrames;
        int m_RestartsLeft;
        // A round of the level was lost: the throws look closer (at the targets still standing,
        // each aim corrected by the misses seen on the level) until the next level.
        bool m_LookCloser;
        // What the misses on the level showed: added to the aim when looking closer.
        Vector3 m_AimCorrection;
        int m_LevelsPlayed;
        string m_Level = "";
        // The menu walk: the page last logged, whether the music was switched and the options left.
        object m_LoggedPage;
        bool m_MusicSwitched;
        bool m_OptionsDone;
        bool m_Done;
        // The result on the page now shown was counted.
        bool m_RoundCounted;
        bool m_Bought;
        string m_BoughtOn = "";
        // The run began past the last level (a kept save): it plays every level to the world's end.
        bool m_WholeWorld;
        bool m_LastLevelWon;
        bool m_EndlessStarted;
        bool m_EndlessDone;
        int m_EndlessFrames;
        // The endless round's knocked targets last seen: each round starts its count again.
        int m_EndlessHits;
        // Frames played in the boot scene.
        int m_BootFrames;
        // World 2's unlock: the result that unlocked it was left for the menu, and its lock's
        // demolition was seen there; the run then goes on in world 1.
        bool m_UnlockQuit;
        bool m_UnlockSeen;
        bool m_Resume;
        bool m_TutorialDismissed;
        bool m_OutroTapped;
        // For the trace: a page change of the menu's director under way, a won result seen.
        bool m_PageChanging;
        bool m_ResultTraced;
        // The paths a person takes beside the throws: a pause and its resume (on the first level,
        // after its first throw), the shop opened and left without buying (on the second).
        bool m_PauseResumed;
        bool m_Tilted;
        bool m_ShopVisited;
        PlayReporter m_Reporter;
        // With ILVAR_AUTOPLAY_CAPTURES set, pages a run shows are captured once each (the first won
        // card, the endless result) as PNG files of the player's Documents folder.
        bool m_Captures;
        readonly System.Collections.Generic.List<string> m_Captured = new System.Collections.Generic.List<string>();
        IEnumerator m_Gesture;

        void Awake()
        {
            if (s_Instance != null)
            {
                Destroy(gameObject);
                return;
            }
            if (!IsHeadless())
            {
                // In a window a person plays; with ILVAR_AUTOPLAY_REPORT set the game's state is
                // reported as they play (the window test's eyes).
                if (string.IsNullOrEmpty(Environment.GetEnvironmentVariable("ILVAR_AUTOPLAY_REPORT")))
                {
                    enabled = false;
                    return;
                }
                s_Instance = this;
                m_Reporter = new PlayReporter();
                DontDestroyOnLoad(gameObject);
                return;
            }
            s_Instance = this;
            DontDestroyOnLoad(gameObject);
            Time.captureFramerate = kFrameRate;
            Application.targetFrameRate = kFrameRate;
            ilvar_UseFrameSteppedRealtime();
            // The device lies flat until the run tilts it: the same reading every run.
            ilvar_PostScriptedAcceleration(kFlat.x, kFlat.y, kFlat.z);
            SeedRandom();
            GameView.PinWallClock();
            AutoplayTrace.Open();
            GameView.ListenToProps(NoteActed);
            m_Captures = !string.IsNullOrEmpty(Environment.GetEnvironmentVariable("ILVAR_AUTOPLAY_CAPTURES"));
            ReadRoundSettings();
        }

        // The kinds of special prop and mechanism seen acting: each is logged the first time.
        readonly HashSet<string> m_Acted = new HashSet<string>();

        void NoteActed(string kind)
        {
            if (s_Instance == this && !m_Done && m_Acted.Add(kind))
            {
                Console.WriteLine("Autoplay: " + kind + " acted");
                Capture(kind, kShotDelayFrames);
                // The first hit's dust, once it has spread.
                if (kind == "TargetProp")
                    Capture("Impact", 3 * kShotDelayFrames);
            }
        }

        // Pictures of the run: with ILVAR_AUTOPLAY_SHOTS set (to 1), the first throw in flight,
        // each kind's first act, the first impact and the first won result with its celebration are captured as PNG
        // files in the player's Documents folder ("autoplay-<name>.png"), a few frames after they
        // happen, one a frame. Capturing changes nothing in the run.
        const int kShotDelayFrames = 6;
        readonly string m_ShotFolder = Environment.GetEnvironmentVariable("ILVAR_AUTOPLAY_SHOTS");
        readonly List<KeyValuePair<int, string>> m_Shots = new List<KeyValuePair<int, string>>();
        readonly HashSet<string> m_ShotNames = new HashSet<string>();
        int m_Frame;

        void Capture(string name, int delayFrames)
        {
            if (!string.IsNullOrEmpty(m_ShotFolder) && m_ShotNames.Add(name))
                m_Shots.Add(new KeyValuePair<int, string>(m_Frame + delayFrames, name));
        }

        void LateUpdate()
        {
            if (s_Instance != this)
                return;
            AutoplayTrace.Tick();
            ++m_Frame;
            for (int i = 0; i < m_Shots.Count; ++i)
            {
                if (m_Shots[i].Key > m_Frame)
                    continue;
                Application.CaptureScreenshot("autoplay-" + m_Shots[i].Value + ".png");
                m_Shots.RemoveAt(i);
                break;
            }
        }

        // The screen as it is, once per name.
        void Capture(string name)
        {
            if (!m_Captures || m_Captured.Contains(name))
                return;
            m_Captured.Add(name);
            Application.CaptureScreenshot(name + ".png");
        }

        static bool IsHeadless()
        {
            try
            {
                return ilvar_ShellIsHeadless() != 0;
            }
            catch (EntryPointNotFoundException)
            {
                return false;
            }
            catch (DllNotFoundException)
            {
                return false;
            }
        }

        // The same draws in every run, from each scene's start.
        static void SeedRandom()
        {
            Random.seed = 1;
        }

        void OnLevelWasLoaded(int level)
        {
            if (s_Instance != this)
                return;
            SeedRandom();
            m_Gesture = null;
            m_OutroTapped = false;
            AutoplayTrace.Event("scene " + Application.loadedLevelName);
        }

        void Update()
        {
            if (s_Instance != this || m_Done)
                return;
            if (m_Reporter != null)
            {
                m_Reporter.Report();
                return;
            }
            if (m_Rounds > 0)
            {
                PlayRounds();
                return;
            }
            // The boot scene hands over to the menu within seconds: one that stays as long as a
            // level may take runs without the game's scripts (their assembly damaged), and would
            // be waited out for as many frames as the run allows.
            if (Application.loadedLevel == 0 && ++m_BootFrames > levelFrameLimit)
            {
                Fail("Autoplay: failed at the boot scene: no menu after " + levelFrameLimit + " frames");
                return;
            }
            if (Application.loadedLevelName == "Menu")
            {
                WalkMenu();
                return;
            }
            m_LoggedPage = null;
            object round = GameView.RoundInstance();
            if (round == null)
                return;
            if (GameView.EndlessMode())
            {
                PlayEndless(round);
                return;
            }
            // Stages load on top of the play scene: the level is the settings' current one.
            string level = GameView.LevelName();
            if (level != m_Level)
            {
                m_Level = level;
                if (++m_LevelsPlayed == 1)
                    m_WholeWorld = !level.StartsWith("1-") || LevelNumber(level) > LevelNumber(lastLevel);
                m_RestartsLeft = restarts;
                NewLevelAim();
                m_LevelFrames = 0;
                m_RoundCounted = false;
                m_Gesture = null;
            }
            if (++m_LevelFrames > levelFrameLimit)
            {
                Fail();
                return;
            }
            if (m_Gesture != null)
            {
                if (!m_Gesture.MoveNext())
                    m_Gesture = null;
                return;
            }
            object page = GameView.CurrentPage();
            if (page == null)
                return;
            if (m_LevelsPlayed == 1 || m_WholeWorld || LevelNumber(m_Level) <= LevelNumber(lastLevel))
                PlayLevel(round, page);
            else if (!GameView.RoundOver())
                m_Gesture = PauseAndQuit();
        }

        // World units below its page past which a body of the page is out of sight (the menu's
        // camera sees a little less than five each way).
        const float kFallenDepth = 5f;

        void FinishAtMenu()
        {
            // However long the menu ran, the page's bodies (its crates, the track's rider) are on it.
            Component page = GameView.CurrentPage() as Component;
            if (page != null)
            {
                foreach (Rigidbody body in page.GetComponentsInChildren<Rigidbody>())
                {
                    if (body.position.y < page.transform.position.y - kFallenDepth)
                    {
                        Fail("Autoplay: failed at Menu: " + body.name + " fell off " + page.name);
                        return;
                    }
                }
            }
            Finish("Autoplay: done at Menu: " + m_Won + " won, " + m_Throws + " throws, " + m_Targets + " targets");
        }

        void WalkMenu()
        {
            object director = GameView.Director();
            if (director == null)
            {
                // The game's menu scene brings its director: the game's menu without one is a
                // scene that did not load (its file damaged), not a menu to finish at.
                if (GameView.HasDirectorClass())
                    Fail("Autoplay: failed at Menu: the menu has no GameDirector (its scene did not load)");
                else
                    FinishAtMenu();
                return;
            }
            GameView.NoteReturnWorld();
            // A change away from a page shown (not the scene's own first arrival).
            bool changing = GameView.Member(director, "TargetPage") as Object != null;
            if (changing && !m_PageChanging && m_LoggedPage != null)
                AutoplayTrace.Event("page change");
            m_PageChanging = changing;
            if (m_Gesture != null)
            {
                if (!m_Gesture.MoveNext())
                    m_Gesture = null;
                return;
            }
            Component page = GameView.CurrentPage() as Component;
            if (page == null || GameView.Member(director, "TargetPage") as Object != null || !GameView.Bool(director, "InputEnabled")
                || GameView.Bool(director, "InputBlocked"))
                return;
            if (!GameView.Is(page, m_LoggedPage))
            {
                m_LoggedPage = page;
                Console.WriteLine("Autoplay: page " + page.name);
            }
            bool played = m_LevelsPlayed > 0;
            switch (page.name)
            {
                case "MainPage":
                    if (!played)
                        m_Gesture = SwipeUpFrom("Play");
                    else if (!m_OptionsDone)
                        m_Gesture = Tap("Options");
                    else
                        FinishAtMenu();
                    break;
                case "WorldPage":
                    if (m_UnlockQuit && !m_UnlockSeen)
                    {
                        // The unlock's demolition gives the input back once the lock is gone.
                        if (GameView.UnlockedWorlds() < 2 || GameObject.Find("Lock2") != null)
                            return;
                        m_UnlockSeen = true;
                        m_Resume = true;
                        Console.WriteLine("Autoplay: world 2 unlocked");
                    }
                    if (m_Resume && GameView.CarouselIndex(page) > 0)
                        m_Gesture = SwipeToFirstWorld(page);
                    else if (!played && GameView.UnlockedWorlds() >= 2 && GameView.LevelStars(0, 19) > 0)
                        m_Gesture = GameView.CarouselIndex(page) < 1 ? SwipeToWorld(page, -1) : Tap("EnterWorld2");
                    else if (!played && !m_EndlessStarted && GameView.Shown("EndlessWorld1"))
                        m_Gesture = StartEndless();
                    else if (!played || m_Resume)
                        m_Gesture = Tap("EnterWorld1");
                    else if (GameView.ReturnWorld() >= 1)
                        return;
                    else if (m_Won > 0 && GameView.CompletedWorld())
                        m_Gesture = FinishAfterGlide();
                    else if (m_LastLevelWon && !m_EndlessStarted && GameView.Shown("EndlessWorld1"))
                        m_Gesture = StartEndless();
                    else
                        m_Gesture = Tap("WorldBack");
                    break;
                case "LevelPage":
                    // The game came back here from a level whose stage did not load (its file
                    // damaged): the run cannot go on through it.
                    if (played && GameView.FailedStage() != null)
                    {
                        Fail("Autoplay: failed at level " + (m_Level != "" ? m_Level : GameView.LevelName()) + ": its stage did not load");
                        return;
                    }
                    if (!played || m_Resume)
                    {
                        m_Resume = false;
                        m_Gesture = Tap("Level" + GameView.UnlockedLevels().ToString("00"));
                    }
                    else
                    {
                        m_Gesture = Tap("LevelBack");
                    }
                    break;
                case "OptionsPage":
                    if (!m_MusicSwitched)
                    {
                        m_MusicSwitched = true;
                        m_Gesture = SwitchOption("MusicToggle", true);
                    }
                    else
                    {
                        m_OptionsDone = true;
                        m_Gesture = Tap("OptionsBack");
                    }
                    break;
            }
        }

        void PlayLevel(object round, object page)
        {
            // The tutorial board of a level that has one: closed by its button.
            if (GameView.Is(page, GameView.Member(round, "tutorialPage")))
            {
                if (!m_TutorialDismissed && GameObject.Find("TutorialOk") != null)
                {
                    m_TutorialDismissed = true;
                    Console.WriteLine("Autoplay: tutorial board dismissed");
                    m_Gesture = Tap("TutorialOk");
                }
                return;
            }
            // The result's outro: its notice's button carries on once the notice shows (without a
            // notice the fade carries on by itself).
            if (CarryOnPastOutro(page))
                return;
            bool won = GameView.Is(page, GameView.Member(round, "wonPage"));
            bool lost = GameView.Is(page, GameView.Member(round, "lostPageStage"));
            if (!won && !lost)
                m_RoundCounted = m_ResultTraced = false;
            if (won && !m_ResultTraced)
            {
                m_ResultTraced = true;
                AutoplayTrace.Event("result shown");
            }
            if (won)
            {
                Component panel = GameView.ResultPanel(page);
                if (panel == null || GameView.Int(panel, "Phase") < 4)
                    return;
                CountRound(round);
                Capture("won-card");
                int score = GameView.Int(panel, "BaseScore") + GameView.Int(panel, "ThrowsBonus") + GameView.Int(panel, "TimeBonus");
                Console.WriteLine("Autoplay: level " + m_Level + " won: score " + score + ", stars " + GameView.Int(panel, "StarsEarned"));
                Capture("Won", 20);
                ++m_Won;
                if (m_Level == lastLevel)
                {
                    m_LastLevelWon = true;
                    m_Gesture = Tap("WonQuit");
                }
                else if (GameView.Int(round, "unlockedWorld") > 1 && !m_UnlockQuit)
                {
                    m_UnlockQuit = true;
                    m_Gesture = Tap("WonQuit");
                }
                else
                {
                    m_Gesture = Tap("Next");
                }
                return;
            }
            if (lost)
            {
                CountRound(round);
                if (m_RestartsLeft-- <= 0)
                {
                    Fail();
                    return;
                }
                Console.WriteLine("Autoplay: level " + m_Level + " lost: restarted");
                m_LookCloser = true;
                m_Gesture = Tap("Restart");
                return;
            }
            if (GameView.RoundOver() || GameView.Bool(round, "roundEnded") || GameView.Bool(round, "paused") || GameView.Int(round, "throwsLeft") <= 0)
                return;
            // A pause and its resume after the first level's first throw; the shop's visit at the
            // start of the second level.
            if (m_Level == "1-01" && !m_PauseResumed && m_Throws > 0 && GameView.ReadyProjectile() != null)
            {
                m_PauseResumed = true;
                m_Gesture = PauseAndResume(round, true);
                return;
            }
            // The device tilted and laid flat again before the first level's next throw.
            if (m_Level == "1-01" && m_PauseResumed && !m_Tilted && GameView.ReadyProjectile() != null)
            {
                m_Tilted = true;
                m_Gesture = TiltAndLayFlat();
                return;
            }
            if (m_Level == "1-02" && !m_ShopVisited && GameView.ReadyProjectile() != null)
            {
                m_ShopVisited = true;
                m_Gesture = VisitShop(round, true);
                return;
            }
            // Once the round has begun (its projectiles lie ready): a pause before that would keep
            // the round from bringing them.
            if (m_Level == lastLevel && !m_Bought && GameView.ReadyProjectile() != null)
            {
                m_Bought = true;
                m_Gesture = BuyBomb();
                return;
            }
            string purchase = PurchaseOn(m_Level);
            if (purchase != null && m_BoughtOn != m_Level && GameView.ReadyProjectile() != null)
            {
                m_BoughtOn = m_Level;
                m_Gesture = Buy(purchase);
                return;
            }
            // Not while the camera is still on its way to the play page (after the tutorial board).
            object director = GameView.Director();
            if (GameView.Member(director, "TargetPage") as Object != null || GameView.Float(director, "BounceTime") > 0f)
                return;
            ThrowAtTargets(round);
        }

        // A level's first round is thrown at the centre of its targets in play. Once a round is
        // lost the player looks closer, as a person who saw the same throws fail would: each throw
        // goes where it takes the most of the targets still standing (at rest, not on their way
        // down or out of the play), shifted by what the misses before it showed, so that a restart
        // does not repeat the round it follows.
        void ThrowAtTargets(object round)
        {
            Component projectile = GameView.ReadyProjectile();
            if (projectile == null)
                return;
            Vector3 aim;
            if (m_LookCloser && GroupAim(GameView.StandingTargets(round), out aim))
                aim += m_AimCorrection;
            else if (!GameView.TargetsCentre(round, out aim))
                return;
            m_Gesture = Throw(round, projectile, aim + Vector3.up * aimHeight);
        }

        // World units from a ball's path within which a target is taken along with the one it hits:
        // about a target's width.
        const float kReach = 0.8f;

        // Where one throw takes the most of the standing targets: at a target, or between two
        // (the ball pushes both), whichever has the most targets within reach; of those the one
        // nearest the middle of them all. False when none stand.
        static bool GroupAim(List<Component> standing, out Vector3 aim)
        {
            aim = Vector3.zero;
            if (standing.Count == 0)
                return false;
            Vector3 middle = Vector3.zero;
            foreach (Component target in standing)
                middle += target.transform.position;
            middle /= standing.Count;
            List<Vector3> candidates = new List<Vector3>();
            for (int i = 0; i < standing.Count; ++i)
            {
                candidates.Add(standing[i].transform.position);
                for (int j = i + 1; j < standing.Count; ++j)
                    candidates.Add((standing[i].transform.position + standing[j].transform.position) * 0.5f);
            }
            int most = -1;
            foreach (Vector3 candidate in candidates)
            {
                int within = 0;
                foreach (Component target in standing)
                {
                    if ((target.transform.position - candidate).sqrMagnitude <= kReach * kReach)
                        ++within;
                }
                if (within > most || (within == most && (candidate - middle).sqrMagnitude < (aim - middle).sqrMagnitude))
                {
                    most = within;
                    aim = candidate;
                }
            }
            return true;
        }

        void NewLevelAim()
        {
            m_LookCloser = false;
            m_AimCorrection = Vector3.zero;
        }

        // A throw's flight as the player watches it: a ball that came near no target missed, and
        // the way it passed its aim point (the nearest its path came to it) is made up for in the
        // next aims, up to largestCorrection.
        void NoteFlight(bool touched, Vector3 nearest, Vector3 aim)
        {
            if (touched)
                return;
            m_AimCorrection -= nearest - aim;
            if (m_AimCorrection.magnitude > largestCorrection)
                m_AimCorrection *= largestCorrection / m_AimCorrection.magnitude;
        }

        // "1-08" -> 8; 0 for a name without a level number.
        static int LevelNumber(string level)
        {
            int dash = level.IndexOf('-');
            int number;
            return dash >= 0 && int.TryParse(level.Substring(dash + 1), out number) ? number : 0;
        }

        // The shop opened from the play page, the bomb bought, and the credits before and after.
        IEnumerator BuyBomb()
        {
            int before = GameView.Credits();
            IEnumerator open = Tap("Shop");
            while (open.MoveNext())
                yield return open.Current;
            IEnumerator buy = Tap("BuyBomb");
            while (buy.MoveNext())
                yield return buy.Current;
            Console.WriteLine("Autoplay: bought bomb: credits " + before + " \u2192 " + GameView.Credits());
        }

        static string PurchaseOn(string level)
        {
            foreach (string[] entry in kPurchases)
            {
                if (entry[0] == level)
                    return entry[1];
            }
            return null;
        }

        // The shop opened from the play page and that kind bought, with the credits before and after.
        IEnumerator Buy(string kind)
        {
            int before = GameView.Credits();
            IEnumerator open = Tap("Shop");
            while (open.MoveNext())
                yield return open.Current;
            IEnumerator buy = Tap("Buy" + kind);
            while (buy.MoveNext())
                yield return buy.Current;
            Console.WriteLine("Autoplay: bought " + kind.ToLowerInvariant() + ": credits " + before + " \u2192 " + GameView.Credits());
        }

        // On the result's outro page: taps its notice's button once it shows; true while the page is
        // the outro.
        bool CarryOnPastOutro(object page)
        {
            Component shown = page as Component;
            if (shown == null || shown.name != "OutroPage")
                return false;
            if (m_OutroTapped)
                return true;
            foreach (string name in new[] { "Continue", "ContinueMastered" })
            {
                if (GameObject.Find(name) == null)
                    continue;
                m_OutroTapped = true;
                m_Gesture = Tap(name);
                break;
            }
            return true;
        }

        // Pause, then Resume: the play page is back, the round runs again and takes input (said when
        // `report`).
        IEnumerator PauseAndResume(object round, bool report)
        {
            IEnumerator pause = Tap("Pause");
            while (pause.MoveNext())
                yield return pause.Current;
            Component paused = GameView.CurrentPage() as Component;
            bool wasPaused = GameView.Bool(round, "paused");
            IEnumerator resume = Tap("Resume");
            while (resume.MoveNext())
                yield return resume.Current;
            Component page = GameView.CurrentPage() as Component;
            object director = GameView.Director();
            if (paused == null || paused.name != "PausePage" || !wasPaused || page == null || page.name != "PlayPage"
                || GameView.Bool(round, "paused") || !GameView.Bool(director, "InputEnabled"))
            {
                Fail();
                yield break;
            }
            if (report)
                Console.WriteLine("Autoplay: paused and resumed at level " + m_Level);
        }

        // The device (in g, as the accelerometer reads it) lying flat, and held tilted toward the
        // player and to one side.
        static readonly Vector3 kFlat = new Vector3(0f, 0f, -1f);
        static readonly Vector3 kTilted = new Vector3(0.5f, -0.3f, -0.8f);

        // The device tilted for a second (the view turns with it), then laid flat until the view
        // has come back.
        IEnumerator TiltAndLayFlat()
        {
            for (int frame = 0; frame < kFrameRate; ++frame)
            {
                ilvar_PostScriptedAcceleration(kTilted.x, kTilted.y, kTilted.z);
                if (frame == kFrameRate / 2)
                    Capture("Tilted", 0);
                yield return null;
            }
            ilvar_PostScriptedAcceleration(kFlat.x, kFlat.y, kFlat.z);
            for (int frame = 0; frame < 2 * kFrameRate; ++frame)
                yield return null;
        }

        // The shop reached through the pause page's link and left by its back button: nothing
        // bought, the credits kept, the round running again (said when `report`).
        IEnumerator VisitShop(object round, bool report)
        {
            int before = GameView.Credits();
            IEnumerator pause = Tap("Pause");
            while (pause.MoveNext())
                yield return pause.Current;
            Component paused = GameView.CurrentPage() as Component;
            if (paused == null || paused.name != "PausePage")
            {
                Fail();
                yield break;
            }
            IEnumerator open = Tap("PauseShop");
            while (open.MoveNext())
                yield return open.Current;
            Component shop = GameView.CurrentPage() as Component;
            IEnumerator leave = Tap("ShopBack");
            while (leave.MoveNext())
                yield return leave.Current;
            Component page = GameView.CurrentPage() as Component;
            if (shop == null || shop.name != "ShopPage" || page == null || page.name != "PlayPage" || GameView.Credits() != before
                || GameView.Bool(round, "paused"))
            {
                Fail();
                yield break;
            }
            if (report)
                Console.WriteLine("Autoplay: shop left without buying: credits " + before);
        }

        // An option's toggle tapped, and its state read back from the toggle, its marker and the
        // stored switch (said when `report`).
        IEnumerator SwitchOption(string name, bool report)
        {
            IEnumerator tap = Tap(name);
            while (tap.MoveNext())
                yield return tap.Current;
            string state = GameView.OptionState(name);
            if (state == null)
            {
                Fail("Autoplay: failed at the option " + name);
                yield break;
            }
            if (report)
                Console.WriteLine("Autoplay: option " + name + " " + state);
        }

        IEnumerator StartEndless()
        {
            m_EndlessStarted = true;
            NewLevelAim();
            IEnumerator tap = Tap("EndlessWorld1");
            while (tap.MoveNext())
                yield return tap.Current;
        }

        // The endless run: throws while a round is on, until the endless card has counted.
        void PlayEndless(object round)
        {
            int hits = GameView.Int(round, "targetHits");
            if (hits > m_EndlessHits && !m_EndlessDone)
                m_Targets += hits - m_EndlessHits;
            m_EndlessHits = hits;
            if (m_Gesture != null)
            {
                if (!m_Gesture.MoveNext())
                    m_Gesture = null;
                return;
            }
            if (m_EndlessDone)
                return;
            if (++m_EndlessFrames > endlessFrameLimit)
            {
                Fail("Autoplay: failed in the endless run");
                return;
            }
            object page = GameView.CurrentPage();
            if (page == null)
                return;
            if (GameView.Is(page, GameView.Member(round, "lostPageEndless")))
            {
                Component card = GameView.EndlessPanel(page);
                if (card == null || GameView.Int(card, "Phase") < 3)
                    return;
                Capture("endless-result");
                string line = "Autoplay: endless over: score " + GameView.Int(round, "score") + ", best " + GameView.EndlessBest();
                m_EndlessDone = true;
                if (m_LevelsPlayed == 0)
                {
                    // A capture is written at the end of a frame: the run ends a few frames on.
                    m_Gesture = FinishAfterFrames(line, m_Captures ? 5 : 0);
                    return;
                }
                Console.WriteLine(line);
                m_Gesture = Tap("EndlessQuit");
                return;
            }
            if (GameView.RoundOver() || GameView.Bool(round, "roundEnded") || GameView.Bool(round, "paused") || GameView.Int(round, "throwsLeft") <= 0)
                return;
            ThrowAtTargets(round);
        }

        // The targets a round knocked down, once per result.
        void CountRound(object round)
        {
            if (m_RoundCounted)
                return;
            m_RoundCounted = true;
            m_Targets += GameView.Int(round, "targetHits");
        }

        // Down on the projectile, a drag to the aim in kDragFrames frames, held still until the
        // projectile lets go (its automatic release), then up.
        IEnumerator Throw(object round, Component projectile, Vector3 aim)
        {
            Camera camera = GameView.ViewCamera();
            if (camera == null)
                yield break;
            Vector3 from = camera.WorldToScreenPoint(projectile.transform.position);
            Vector3 to = camera.WorldToScreenPoint(aim);
            AutoplayTrace.Event("throw");
            ilvar_PostScriptedTouch(kDown, from.x, from.y);
            yield return null;
            for (int i = 1; i <= kDragFrames; ++i)
            {
                Vector3 at = Vector3.Lerp(from, to, (float)i / kDragFrames);
                ilvar_PostScriptedTouch(kMove, at.x, at.y);
                yield return null;
            }
            bool thrown = false;
            for (int frame = 0; frame < kFrameRate && projectile != null; ++frame)
            {
                if (GameView.Bool(projectile, "Released"))
                {
                    thrown = true;
                    break;
                }
                yield return null;
            }
            ilvar_PostScriptedTouch(kUp, to.x, to.y);
            if (thrown)
            {
                ++m_Throws;
                Capture("Flight", 10);
            }
            // The throw's flight before the next look at the round: how near the ball came to the
            // aim point and whether it came to a target.
            List<Component> targets = GameView.Targets(round);
            Collider ball = projectile != null ? projectile.collider : null;
            float radius = ball != null ? ball.bounds.extents.x : 0f;
            bool touched = false;
            Vector3 nearest = aim;
            float nearestDistance = float.MaxValue;
            for (int frame = 0; frame < kFrameRate / 2; ++frame)
            {
                if (thrown && ball != null)
                {
                    Vector3 at = ball.transform.position;
                    if ((at - aim).sqrMagnitude < nearestDistance)
                    {
                        nearestDistance = (at - aim).sqrMagnitude;
                        nearest = at;
                    }
                    foreach (Component target in targets)
                    {
                        Collider body = target != null ? target.collider : null;
                        if (body != null && body.bounds.SqrDistance(at) <= (radius + kTouchMargin) * (radius + kTouchMargin))
                            touched = true;
                    }
                }
                yield return null;
            }
            if (thrown && ball != null)
                NoteFlight(touched, nearest, aim);
        }

        // World units between a ball's surface and a target's bounds within which the two count
        // as having met.
        const float kTouchMargin = 0.1f;

        // A tap on the button of that name: down, then up in the next frame.
        IEnumerator Tap(string buttonName)
        {
            // The page's arrival lets input in.
            for (int frame = 0; frame < kFrameRate / 2; ++frame)
                yield return null;
            GameObject button = GameObject.Find(buttonName);
            Camera camera = GameView.ViewCamera();
            if (button == null || camera == null)
            {
                Fail();
                yield break;
            }
            Vector3 at = camera.WorldToScreenPoint(button.transform.position);
            ilvar_PostScriptedTouch(kDown, at.x, at.y);
            yield return null;
            ilvar_PostScriptedTouch(kUp, at.x, at.y);
            for (int frame = 0; frame < kFrameRate; ++frame)
                yield return null;
        }

        // A finger pressed on the button and drawn up a little (the main page's swipe presses the
        // button the swipe points at), then lifted.
        IEnumerator SwipeUpFrom(string buttonName)
        {
            for (int frame = 0; frame < kFrameRate / 2; ++frame)
                yield return null;
            GameObject button = GameObject.Find(buttonName);
            Camera camera = GameView.ViewCamera();
            if (button == null || camera == null)
            {
                Fail();
                yield break;
            }
            Vector3 from = camera.WorldToScreenPoint(button.transform.position);
            Vector3 to = from + new Vector3(0f, Screen.height * 0.12f, 0f);
            ilvar_PostScriptedTouch(kDown, from.x, from.y);
            yield return null;
            for (int i = 1; i <= kDragFrames; ++i)
            {
                Vector3 at = Vector3.Lerp(from, to, (float)i / kDragFrames);
                ilvar_PostScriptedTouch(kMove, at.x, at.y);
                yield return null;
            }
            ilvar_PostScriptedTouch(kUp, to.x, to.y);
            for (int frame = 0; frame < kFrameRate; ++frame)
                yield return null;
        }

        // A finger drag to the right across the world page's carousel, which brings its first card
        // back: down at the middle of the screen, across in kDragFrames frames, then up.
        IEnumerator SwipeToFirstWorld(Component page)
        {
            return SwipeToWorld(page, 1);
        }

        // The drag across the carousel to the right (direction 1, the previous card) or the left (-1,
        // the next card).
        IEnumerator SwipeToWorld(Component page, int direction)
        {
            for (int frame = 0; frame < kFrameRate / 2; ++frame)
                yield return null;
            Camera camera = GameView.ViewCamera();
            if (camera == null)
            {
                Fail();
                yield break;
            }
            Vector3 from = new Vector3(Screen.width * (0.5f - 0.2f * direction), Screen.height * 0.5f, 0f);
            Vector3 to = new Vector3(Screen.width * (0.5f + 0.2f * direction), Screen.height * 0.5f, 0f);
            ilvar_PostScriptedTouch(kDown, from.x, from.y);
            yield return null;
            for (int i = 1; i <= kDragFrames; ++i)
            {
                Vector3 at = Vector3.Lerp(from, to, (float)i / kDragFrames);
                ilvar_PostScriptedTouch(kMove, at.x, at.y);
                yield return null;
            }
            ilvar_PostScriptedTouch(kUp, to.x, to.y);
            // The glide to the card.
            for (int frame = 0; frame < kFrameRate * 2; ++frame)
                yield return null;
            Console.WriteLine("Autoplay: carousel at world " + (GameView.CarouselIndex(page) + 1));
        }

        // The carousel's glide to the next world's card, then the end of the run.
        IEnumerator FinishAfterGlide()
        {
            for (int frame = 0; frame < kFrameRate * 2; ++frame)
                yield return null;
            FinishAtMenu();
        }

        IEnumerator FinishAfterFrames(string line, int frames)
        {
            for (int frame = 0; frame < frames; ++frame)
                yield return null;
            Finish(line);
        }

        // The third level: pause, then quit to the menu from the pause page.
        IEnumerator PauseAndQuit()
        {
            IEnumerator pause = Tap("Pause");
            while (pause.MoveNext())
                yield return pause.Current;
            IEnumerator quit = Tap("Quit");
            while (quit.MoveNext())
                yield return quit.Current;
        }

        void Fail()
        {
            Fail("Autoplay: failed at level " + m_Level);
        }

        // A failure line, and the run's exit status 1.
        void Fail(string line)
        {
            ilvar_SetQuitExitStatus(1);
            Finish(line);
        }

        void Finish(string line)
        {
            m_Done = true;
            m_Gesture = null;
            Console.WriteLine(line);
            Application.Quit();
        }
    }

    // With ILVAR_AUTOPLAY_TRACE naming a file, every line the autoplayer prints and the moments it
    // acts (a throw begun: the finger takes the ball; a won result shown; a change of the menu's
    // page begun from a page shown; a scene loaded) are written there too, each after the audio mixer's clock (AudioSettings.dspTime, the
    // seconds of sound mixed so far), so that a run's mix can be checked against what it did; a
    // throw, a result or a page change comes after "from <what>", the clock as the frame before
    // began, and is followed two frames later by "by <what>" at the clock then: the frames the
    // event's sound starts in, however long they take. The printed lines stay as they are.
    static class AutoplayTrace
    {
        static StreamWriter s_File;

        public static void Open()
        {
            string path = Environment.GetEnvironmentVariable("ILVAR_AUTOPLAY_TRACE");
            if (string.IsNullOrEmpty(path) || s_File != null)
                return;
            try
            {
                s_File = new StreamWriter(path, false);
            }
            catch (Exception error)
            {
                Debug.LogWarning("Autoplay trace '" + path + "' not written: " + error.Message);
                return;
            }
            s_File.AutoFlush = true;
            Console.SetOut(new Tee(Console.Out));
        }

        public static void Event(string what)
        {
            if (s_File == null)
                return;
            // A sound the event starts reaches the mixer in the frame the autoplayer sees the event
            // in, the one before (the game's script ran after the autoplayer's in it), the next or
            // the one after: the mixer's clock as the frame before began opens the event ("from
            // <what>") and its clock two frames on closes it ("by <what>"), at any frame rate.
            bool sounding = what == "throw" || what == "result shown" || what == "page change";
            if (sounding)
                s_File.WriteLine(s_FrameBeforeClock.ToString("F3", CultureInfo.InvariantCulture) + " from " + what);
            Write(what);
            if (sounding)
                s_Closing.Add(new KeyValuePair<int, string>(Time.frameCount + 2, what));
        }

        // Once a frame, as the autoplayer's frame begins: the events whose two frames have run are
        // closed.
        public static void Tick()
        {
            s_FrameBeforeClock = s_FrameClock;
            s_FrameClock = AudioSettings.dspTime;
            for (int i = 0; i < s_Closing.Count;)
            {
                if (Time.frameCount < s_Closing[i].Key)
                {
                    ++i;
                    continue;
                }
                Write("by " + s_Closing[i].Value);
                s_Closing.RemoveAt(i);
            }
        }

        static void Write(string what)
        {
            s_File.WriteLine(AudioSettings.dspTime.ToString("F3", CultureInfo.InvariantCulture) + " " + what);
        }

        static readonly List<KeyValuePair<int, string>> s_Closing = new List<KeyValuePair<int, string>>();
        // The mixer's clock as this frame and the one before began.
        static double s_FrameClock, s_FrameBeforeClock;

        // The console's writer, each line also written to the trace.
        class Tee : TextWriter
        {
            readonly TextWriter m_Inner;

            public Tee(TextWriter inner)
            {
                m_Inner = inner;
            }

            public override Encoding Encoding { get { return m_Inner.Encoding; } }

            public override void Write(char value)
            {
                m_Inner.Write(value);
            }

            public override void WriteLine(string value)
            {
                m_Inner.WriteLine(value);
                Event(value);
            }

            public override void Flush()
            {
                m_Inner.Flush();
            }
        }
    }

    // What a person's play in a window shows, one line each time it changes: the page arrived at
    // (input on, no flight under way), the round paused or running, a throw with the throws left,
    // an option's state (the toggle, its markers and the stored switch agreeing), and where the
    // next ball lies and the standing targets are on the screen (pixels from the top left, as a
    // pointer sees them).
    class PlayReporter
    {
        object m_Page;
        bool m_HintDue;
        int m_Paused = -1;
        int m_ThrowsLeft = -1;
        string m_Options = "";
        string m_AimKey = "";
        int m_Arrivals;
        object m_CardPage;

        public void Report()
        {
            object director = GameView.Director();
            Component page = GameView.CurrentPage() as Component;
            // On the play scene the camera still hops for a while after the page is reached: its
            // buttons are under the pointer once it has come to rest.
            if (page != null && !GameView.Is(page, m_Page) && GameView.Member(director, "TargetPage") as Object == null
                && GameView.Bool(director, "InputEnabled")
                && !(GameView.Bool(director, "PlayingScene") && GameView.Float(director, "BounceTime") > 0f))
            {
                m_Page = page;
                ++m_Arrivals;
                Console.WriteLine("Autoplay: page " + page.name);
                // What the page shows as it arrives: the level cards open, the result card's face
                // before its count.
                if (page.name == "LevelPage")
                    Console.WriteLine("Autoplay: levels open " + GameView.OpenLevelCards());
                // The world carousel's slot markers ride on the menu's camera: only its page shows them.
                if (Application.loadedLevelName == "Menu")
                    Console.WriteLine("Autoplay: slot markers " + (GameObject.Find("SlotMarker1") != null ? "shown" : "hidden"));
            }
            ReportCardArrival(director, page);
            object round = GameView.RoundInstance();
            if (round == null)
            {
                m_Paused = -1;
                m_ThrowsLeft = -1;
                m_HintDue = false;
            }
            else
            {
                int paused = GameView.Bool(round, "paused") ? 1 : 0;
                if (paused != m_Paused)
                {
                    m_Paused = paused;
                    Console.WriteLine(paused == 1 ? "Autoplay: round paused" : "Autoplay: round running");
                }
                // The first level's throw hint, due until the round's first target hit.
                bool hint = GameView.Member(round, "hintPrefab") as Object != null && GameView.Float(round, "hintTimer") > 0f;
                if (m_HintDue && !hint)
                    Console.WriteLine("Autoplay: throw hint over");
                m_HintDue = hint;
                int left = GameView.Int(round, "throwsLeft");
                if (m_ThrowsLeft >= 0 && left < m_ThrowsLeft)
                    Console.WriteLine("Autoplay: threw, " + left + " left");
                m_ThrowsLeft = left;
                ReportAim(round);
            }
            string options = "";
            foreach (string name in new[] { "SoundToggle", "MusicToggle", "CloudToggle" })
            {
                string state = GameView.OptionState(name);
                if (state != null)
                    options += "Autoplay: option " + name + " " + state + "\n";
            }
            if (options != m_Options)
            {
                if (options.Length > 0)
                    Console.Write(options);
                m_Options = options;
            }
        }

        // The result card's face as its page arrives, before its count: the page's line above
        // waits for the buttons to answer, which is only once the count is through (its input
        // comes back then, with the last star still to light), so the face is read here, the first
        // frame the page is the current one.
        void ReportCardArrival(object director, Component page)
        {
            bool arrived = page != null && page.name == "WonPage" && GameView.Member(director, "TargetPage") as Object == null;
            if (!arrived)
            {
                m_CardPage = null;
                return;
            }
            if (GameView.Is(page, m_CardPage))
                return;
            m_CardPage = page;
            Component card = GameView.ResultPanel(page);
            if (card != null)
                Console.WriteLine("Autoplay: result card arrives with " + GameView.LitStars(card) + " stars lit, "
                                  + GameView.ActiveBadges(card) + " badges");
        }

        // Once for each ball lying ready on each arrival at the play page and after each throw, with
        // the camera still.
        void ReportAim(object round)
        {
            object director = GameView.Director();
            Component page = m_Page as Component;
            if (page == null || page.name != "PlayPage" || GameView.Float(director, "BounceTime") > 0f)
                return;
            Component projectile = GameView.ReadyProjectile();
            Vector3 aim;
            Camera camera = GameView.ViewCamera();
            if (projectile == null || camera == null || !GameView.TargetsCentre(round, out aim))
                return;
            string key = projectile.GetInstanceID() + " " + m_Arrivals + " " + m_ThrowsLeft;
            if (key == m_AimKey)
                return;
            m_AimKey = key;
            Vector3 from = camera.WorldToScreenPoint(projectile.transform.position);
            Vector3 to = camera.WorldToScreenPoint(aim + Vector3.up * 0.3f);
            Console.WriteLine("Autoplay: aim from " + (int)from.x + " " + (int)(Screen.height - from.y) + " to " + (int)to.x + " "
                              + (int)(Screen.height - to.y));
        }
    }

    // The game's behaviours as the autoplayer reads them, by their members' names; null, 0 or
    // false for what is not there.
    static class GameView
    {
        const BindingFlags kMembers = BindingFlags.Public | BindingFlags.NonPublic | BindingFlags.Instance | BindingFlags.Static;

        static Type GameType(string name)
        {
            return Type.GetType("IlvarGame." + name + ", IlvarGame");
        }

        // The round's night-play count reads the local wall clock: a headless run always plays at
        // noon, so that one started near the counted night minutes stores the same preferences.
        public static void PinWallClock()
        {
            Type round = GameType("RoundController");
            FieldInfo field = round != null ? round.GetField("WallClock", BindingFlags.Public | BindingFlags.Static) : null;
            if (field != null && field.FieldType == typeof(Func<DateTime>))
                field.SetValue(null, (Func<DateTime>)(() => new DateTime(2000, 1, 1, 12, 0, 0)));
        }

        // The listener hears the game's props and mechanisms act, by their kinds' names.
        public static void ListenToProps(Action<string> listener)
        {
            Type actions = GameType("PropActions");
            EventInfo acted = actions != null ? actions.GetEvent("Acted", BindingFlags.Public | BindingFlags.Static) : null;
            if (acted != null && acted.EventHandlerType == typeof(Action<string>))
                acted.AddEventHandler(null, listener);
        }

        static object Static(string typeName, string member)
        {
            Type type = GameType(typeName);
            return type != null ? Read(type, null, member) : null;
        }

        static object Read(Type type, object instance, string member)
        {
            for (Type at = type; at != null; at = at.BaseType)
            {
                FieldInfo field = at.GetField(member, kMembers | BindingFlags.DeclaredOnly);
                if (field != null)
                    return instance != null || field.IsStatic ? field.GetValue(instance) : null;
                PropertyInfo property = at.GetProperty(member, kMembers | BindingFlags.DeclaredOnly);
                MethodInfo getter = property != null ? property.GetGetMethod(true) : null;
                if (getter != null && property.GetIndexParameters().Length == 0)
                    return instance != null || getter.IsStatic ? getter.Invoke(instance, null) : null;
            }
            return null;
        }

        public static object Member(object instance, string member)
        {
            return instance != null ? Read(instance.GetType(), instance, member) : null;
        }

        public static int Int(object instance, string member)
        {
            object value = Member(instance, member);
            return value is int ? (int)value : 0;
        }

        public static float Float(object instance, string member)
        {
            object value = Member(instance, member);
            return value is float ? (float)value : 0f;
        }

        public static bool Bool(object instance, string member)
        {
            object value = Member(instance, member);
            return value is bool && (bool)value;
        }

        // Engine objects compare by their engine object (a destroyed one equals null).
        public static bool Is(object a, object b)
        {
            Object engineA = a as Object;
            Object engineB = b as Object;
            if (engineA != null || engineB != null)
                return engineA == engineB && engineA != null;
            return a != null && a == b;
        }

        static object Alive(object value)
        {
            Object engine = value as Object;
            return engine != null || !(value is Object) ? value : null;
        }

        public static object RoundInstance()
        {
            return Alive(Static("RoundController", "Instance"));
        }

        public static bool RoundOver()
        {
            object value = Static("RoundController", "RoundOver");
            return value is bool && (bool)value;
        }

        // The settings' world and level as the levels are named: "1-01" for world 0, level 0.
        public static string LevelName()
        {
            object settings = Alive(Static("GameSettings", "Instance"));
            object world = Static("GameSettings", "CurrentWorld") ?? Member(settings, "CurrentWorld");
            object level = Static("GameSettings", "CurrentLevel") ?? Member(settings, "CurrentLevel");
            if (!(world is int) || !(level is int))
                return "";
            return ((int)world + 1) + "-" + ((int)level + 1).ToString("00");
        }

        // The stage scene that brought no stage, null while every stage loaded.
        public static string FailedStage()
        {
            return Static("Spawner", "FailedStageName") as string;
        }

        public static int ReturnWorld()
        {
            object value = Static("GameDirector", "ReturnWorld");
            return value is int ? (int)value : -1;
        }

        // The run came back from a world's last level (the menu entry selected the next world).
        public static bool CompletedWorld()
        {
            return s_SawReturnWorld;
        }

        static bool s_SawReturnWorld;

        public static void NoteReturnWorld()
        {
            if (ReturnWorld() >= 1)
                s_SawReturnWorld = true;
        }

        // The current world's unlocked levels, at least 1.
        public static int UnlockedLevels()
        {
            object settings = Alive(Static("GameSettings", "Instance"));
            MethodInfo count = settings != null ? settings.GetType().GetMethod("GetCurrentWorldUnlockedLevels") : null;
            object value = count != null ? count.Invoke(settings, null) : null;
            return value is int ? Math.Max(1, Math.Min(20, (int)value)) : 1;
        }

        // The unlocked worlds of the settings.
        public static int UnlockedWorlds()
        {
            return Int(Alive(Static("GameSettings", "Instance")), "UnlockedWorlds");
        }

        // The stars won on a level of a world (both from 0) as the settings keep them; 0 when unknown.
        public static int LevelStars(int world, int level)
        {
            return LevelValue(world, level, "Stars");
        }

        // A member of a level's progress (both from 0) as the settings keep it; 0 when unknown.
        public static int LevelValue(int world, int level, string member)
        {
            Array levels = Member(WorldProgress(world), "Levels") as Array;
            return levels != null && level < levels.Length ? Int(levels.GetValue(level), member) : 0;
        }

        // The progress the settings keep of a world (from 0); null when unknown.
        public static object WorldProgress(int world)
        {
            Array progress = Member(Alive(Static("GameSettings", "Instance")), "Progress") as Array;
            return progress != null && world < progress.Length ? progress.GetValue(world) : null;
        }

        // The slot the page's carousel has chosen; 0 without a carousel.
        public static int CarouselIndex(Component page)
        {
            Type type = GameType("PageCarousel");
            Component carousel = page != null && type != null ? page.GetComponent(type) : null;
            return carousel != null ? Math.Max(0, Int(carousel, "CurrentIndex")) : 0;
        }

        // The level cards of the level page whose button shows no lock.
        public static int OpenLevelCards()
        {
            Type card = GameType("LevelCard");
            int open = 0;
            foreach (Object found in card != null ? Object.FindObjectsOfType(card) : new Object[0])
            {
                if (!Bool(Member(found, "Button"), "Shown"))
                    ++open;
            }
            return open;
        }

        // The result card's stars lit and its new-best and bonus badges shown.
        public static int LitStars(Component card)
        {
            int lit = 0;
            System.Array stars = Member(card, "Stars") as System.Array;
            foreach (object star in stars ?? new object[0])
            {
                Transform marker = Member(star, "LitMarker") as Transform;
                if (marker != null && marker.gameObject.activeInHierarchy)
                    ++lit;
            }
            return lit;
        }

        public static int ActiveBadges(Component card)
        {
            int shown = 0;
            foreach (string badge in new[] { "NewBestBadge", "BonusBadge" })
            {
                GameObject found = Member(card, badge) as GameObject;
                if (found != null && found.activeInHierarchy)
                    ++shown;
            }
            return shown;
        }

        // The named object is active and its button is not showing its lock.
        public static bool Shown(string name)
        {
            GameObject found = GameObject.Find(name);
            Type type = GameType("MenuButton");
            Component button = found != null && type != null ? found.GetComponent(type) : null;
            return button != null && !Bool(button, "Shown");
        }

        // "on" or "off" when the toggle of that name, its shown marker and its stored switch (when
        // stored) agree; null otherwise.
        public static string OptionState(string name)
        {
            GameObject found = GameObject.Find(name);
            Type type = GameType("OptionToggle");
            Component toggle = found != null && type != null ? found.GetComponent(type) : null;
            if (toggle == null)
                return null;
            bool state = Bool(toggle, "state");
            GameObject on = Member(toggle, "onObject") as GameObject;
            GameObject off = Member(toggle, "offObject") as GameObject;
            if (on == null || off == null || on.activeSelf != state || off.activeSelf == state)
                return null;
            MethodInfo key = type.GetMethod("PreferenceKey", BindingFlags.Public | BindingFlags.Static);
            object kind = Member(toggle, "optionKind");
            string stored = key != null ? key.Invoke(null, new[] { kind }) as string : null;
            // A switch never stored yet is the toggle's own default.
            if (stored == null || (PlayerPrefs.HasKey(stored) && PlayerPrefs.GetInt(stored, -1) != (state ? 1 : 0)))
                return null;
            return state ? "on" : "off";
        }

        // The game's scripts are loaded, with their director's class.
        public static bool HasDirectorClass()
        {
            return GameType("GameDirector") != null;
        }

        public static object Director()
        {
            return Alive(Static("GameDirector", "Instance"));
        }

        public static object CurrentPage()
        {
            return Alive(Member(Director(), "CurrentPage"));
        }

        // The director's picking camera, else the main camera.
        public static Camera ViewCamera()
        {
            Camera camera = Member(Director(), "ViewCamera") as Camera;
            return camera != null ? camera : Camera.main;
        }

        // The result card on the page's object or below it.
        public static Component ResultPanel(object page)
        {
            Component component = page as Component;
            Type type = GameType("StageResultPanel");
            if (component == null || type == null)
                return null;
            Component panel = component.GetComponentInChildren(type);
            if (panel == null)
            {
                Object[] panels = Object.FindObjectsOfType(type);
                panel = panels.Length > 0 ? panels[0] as Component : null;
            }
            return panel;
        }

        public static bool EndlessMode()
        {
            object value = Static("RoundController", "GameMode");
            return value is int && (int)value == 1;
        }

        public static int Credits()
        {
            return Int(Alive(Static("GameSettings", "Instance")), "Credits");
        }

        // World's stored endless best, through the settings.
        public static int EndlessBest()
        {
            object settings = Alive(Static("GameSettings", "Instance"));
            MethodInfo best = settings != null ? settings.GetType().GetMethod("GetCurrentWorldBestEndless") : null;
            object value = best != null ? best.Invoke(settings, null) : null;
            return value is int ? (int)value : 0;
        }

        public static Component EndlessPanel(object page)
        {
            Component component = page as Component;
            Type type = GameType("EndlessResultPanel");
            return component != null && type != null ? component.GetComponentInChildren(type) : null;
        }

        // A projectile lying ready to be grabbed: not thrown, held, cashed in or launched by itself,
        // and at rest; a bought kind before the others.
        public static Component ReadyProjectile()
        {
            Type type = GameType("Projectile");
            if (type == null)
                return null;
            Component ready = null;
            foreach (Object found in Object.FindObjectsOfType(type))
            {
                Component projectile = found as Component;
                if (projectile == null || !projectile.gameObject.activeInHierarchy)
                    continue;
                if (Bool(projectile, "Released") || Bool(projectile, "Held") || Bool(projectile, "CashedIn") || Bool(projectile, "AutoLaunched"))
                    continue;
                Rigidbody body = projectile.GetComponent(typeof(Rigidbody)) as Rigidbody;
                if (body != null && body.velocity.sqrMagnitude > 0.01f)
                    continue;
                if (projectile.GetType().Name != "Projectile")
                    return projectile;
                if (ready == null)
                    ready = projectile;
            }
            return ready;
        }

        // The registered targets (kind 1) of the round, still in play.
        public static List<Component> Targets(object round)
        {
            List<Component> targets = new List<Component>();
            IEnumerable bodies = Member(round, "bodies") as IEnumerable;
            foreach (object body in bodies ?? new object[0])
            {
                Component prop = Alive(body) as Component;
                if (prop != null && Int(prop, "Kind") == 1)
                    targets.Add(prop);
            }
            return targets;
        }

        // The centre of the registered targets (kind 1) still in play; false when none.
        public static bool TargetsCentre(object round, out Vector3 centre)
        {
            return Centre(Targets(round), out centre);
        }

        // World units a second below which a target is standing: at rest, or carried along.
        const float kStandingSpeed = 1.5f;

        // The targets still in play that stand (not knocked on their way).
        public static List<Component> StandingTargets(object round)
        {
            return Targets(round).FindAll(target =>
            {
                Rigidbody body = target.GetComponent(typeof(Rigidbody)) as Rigidbody;
                return body == null || body.velocity.sqrMagnitude < kStandingSpeed * kStandingSpeed;
            });
        }

        static bool Centre(List<Component> targets, out Vector3 centre)
        {
            centre = Vector3.zero;
            foreach (Component target in targets)
                centre += target.transform.position;
            if (targets.Count == 0)
                return false;
            centre /= targets.Count;
            return true;
        }
    }
}
