using System;
using System.Collections;
using System.Collections.Generic;
using System.Reflection;
using IlvarEngine;
using IlvarGame;
using IlvarGame.Presentation;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    // The listeners, the menu pages' behaviours, the world touch controls and the coroutines' shape.
    public static class MenuWorldTests
    {
        // The host's frames do not count frames, so the boot's steps are driven here one by one.
        public static void TheBootBeginsTheDirectorAndGoes()
        {
            Scene.NewCase();
            int finished = 0;
            Action counted = () => ++finished;
            BootSequence boot = Scene.Make<BootSequence>("Boot");
            BootSequence.Finished += counted;
            Scene.Frames(1);
            Check.True(BootSequence.Instance == boot, "published");
            Check.Equal(1, PlayerPrefs.GetInt(RoundTexts.StayOnFirstPageKey, 0), "the first menu is to stay on its first page");
            GameDirector director = MenuTests.MakeMenu(null).Director;
            Check.False(director.InputEnabled, "the director waits for the boot");
            // No scene can load here: the boot's load step ends at once.
            RoundHost.SetLoadedScene(new string[0], -1);
            Check.Equal("Main", director.TargetPage.name, "and it does");
            Check.Equal(7, PluginRequests.TakeReviewLaunches(), "review prompt armed");
            IEnumerator steps = Coroutine(boot, "Boot");
            List<string> yields = new List<string>();
            while (steps.MoveNext())
            {
                WaitForSeconds wait = steps.Current as WaitForSeconds;
                yields.Add(steps.Current == null ? "load" : wait != null ? "wait" : steps.Current.GetType().Name);
                if (yields.Count == 7)
                    Check.Equal(0, finished, "not finished before the load and its waits");
            }
            BootSequence.Finished -= counted;
            Check.Equal("wait wait wait load Int32 WaitForEndOfFrame wait wait WaitForEndOfFrame", string.Join(" ", yields.ToArray()), "the steps");
            Check.Equal(1, finished, "finished raised once");
            Check.True(director.InputEnabled, "its director began the scene");
            Scene.Frames(1);
            Check.True(boot == null, "destroyed itself");
            Check.True(BootSequence.Instance == null, "instance cleared");
            TestHost.TakeLogMessages();
        }

        public static void OneSocialShareLivesAndAPendingTextIsReplaced()
        {
            Scene.NewCase();
            SocialShare first = Scene.Make<SocialShare>("Share");
            SocialShare second = Scene.Make<SocialShare>("Share2");
            Scene.Frames(1);
            Check.True(second == null, "the second destroys itself");
            Check.True(SocialShare.Instance == first && first != null, "the first stays registered");
            first.ShareOnFacebook("one");
            first.ShareOnFacebook("two");
            Check.Equal("two", SocialShare.PendingFacebookText, "replaced (no composer here: kept pending)");
            Object.DestroyImmediate(first.gameObject);
            Check.True(SocialShare.Instance == null, "cleared with the registered one");
            SocialShare.PendingFacebookText = null;
            TestHost.TakeLogMessages();
        }

        public static void RegisterIfNotEnabledAsksOnlyWhileNotificationsAreOff()
        {
            // enabled types, asked
            object[][] cases = { new object[] { 0, 7 }, new object[] { 7, 0 } };
            foreach (object[] c in cases)
            {
                Scene.NewCase();
                RoundHost.TakeServiceCalls();
                RoundHost.SetNotificationTypes((int)c[0]);
                PushRegistration.RegisterIfNotEnabled();
                Check.Equal((int)c[1], PluginRequests.TakeRequestedNotificationTypes(), "types enabled " + c[0]);
            }
            TestHost.TakeLogMessages();
        }

        public static void ViewOffsetsBlendByTheScreensRatio()
        {
            Scene.NewCase();
            MenuPage page = Scene.Make<MenuPage>("Page");
            page.OffsetShort = new Vector3(0f, 0f, 0f);
            page.OffsetTall = new Vector3(0f, 0f, -10f);
            // height/width ratio, expected z
            object[][] cases = {
                new object[] { 1024f / 768f, 0f },
                new object[] { 1136f / 640f, -10f * Mathf.InverseLerp(1.333f, 1.778f, 1136f / 640f) },
                new object[] { 2f, -10f },
            };
            foreach (object[] c in cases)
            {
                float t = Mathf.InverseLerp(1.333f, 1.778f, (float)c[0]);
                Check.Near((float)c[1], Vector3.Lerp(page.OffsetShort, page.OffsetTall, t).z, 0.01, "ratio " + c[0]);
            }
            Check.True((float)cases[1][1] < -9.9f, "1136 x 640 is almost the tall offset");
            // The window here is 320 x 480 (ratio 1.5).
            Check.Near(-10f * Mathf.InverseLerp(1.333f, 1.778f, 1.5f), page.ViewOffset().z, 1e-3, "the live screen");
        }

        public static void AToggleKeepsItsSceneStateWithoutAStoredPreferenceAndKindNoneStoresNothing()
        {
            // kind, stored value (-1 none), scene state, state after start
            object[][] cases = {
                new object[] { OptionKind.Music, -1, true, true },
                new object[] { OptionKind.Music, -1, false, false },
                new object[] { OptionKind.Music, 0, true, false },
                new object[] { OptionKind.Sound, 1, false, true },
                new object[] { OptionKind.None, 1, false, false },
            };
            foreach (object[] c in cases)
            {
                Scene.NewCase();
                OptionKind kind = (OptionKind)c[0];
                if ((int)c[1] >= 0)
                    PlayerPrefs.SetInt(OptionToggle.PreferenceKey(kind), (int)c[1]);
                GameObject holder = Scene.Make("Toggle");
                holder.SetActive(false);
                OptionToggle toggle = Scene.Add<OptionToggle>(holder);
                toggle.optionKind = kind;
                toggle.state = (bool)c[2];
                toggle.onObject = Scene.Make("On");
                toggle.offObject = Scene.Make("Off");
                holder.SetActive(true);
                Scene.Frames(1);
                string what = kind + ", stored " + c[1] + ", scene " + c[2];
                Check.Equal((bool)c[3], toggle.state, what);
                Check.Equal((bool)c[3], toggle.onObject.activeSelf, what + ": on object");
                Check.Equal(!(bool)c[3], toggle.offObject.activeSelf, what + ": off object");
            }
            Scene.NewCase();
            OptionToggle none = Scene.Make<OptionToggle>("None");
            Scene.Frames(1);
            none.SetState(true);
            Check.False(PlayerPrefs.HasKey(OptionToggle.PreferenceKey(OptionKind.None)), "kind None stores nothing");
            OptionToggle music = Scene.Make<OptionToggle>("Music");
            music.optionKind = OptionKind.Music;
            Scene.Frames(1);
            music.Toggle();
            Check.Equal(music.state ? 1 : 0, PlayerPrefs.GetInt(GameTexts.MusicSwitchKey, 9), "the music switch stored under the settings' key");
            TestHost.TakeLogMessages();
        }

        static DragTrack Track(out Rigidbody rider)
        {
            GameObject holder = Scene.Make("Track");
            holder.SetActive(false);
            DragTrack track = Scene.Add<DragTrack>(holder);
            track.range = 10f;
            track.minOffset = -2f;
            track.kickSpeed = 3f;
            track.cruiseSpeed = 1f;
            track.resetOffset = 0f;
            GameObject body = Scene.Make("Rider");
            body.transform.parent = holder.transform;
            body.transform.localPosition = new Vector3(0f, 1f, 0f);
            body.AddComponent(typeof(BoxCollider));
            rider = (Rigidbody)body.AddComponent(typeof(Rigidbody));
            rider.useGravity = false;
            holder.SetActive(true);
            Scene.Frames(1);
            return track;
        }

        public static void ATrackDraggedBackMovesBackAndBeyondTwiceItsRangeStartsAgainAtRest()
        {
            Scene.NewCase();
            GameObject eye = Scene.Make("Eye");
            eye.tag = "MainCamera";
            eye.transform.position = new Vector3(0f, 0f, -10f);
            eye.AddComponent(typeof(Camera));
            Rigidbody rider;
            DragTrack track = Track(out rider);
            GameObject handle = Scene.Make("Handle");
            BoxCollider box = (BoxCollider)handle.AddComponent(typeof(BoxCollider));
            box.size = new Vector3(40f, 40f, 0.1f);
            track.handle = box;
            Scene.Frames(1);
            float start = track.offset;
            RoundHost.Touch(0, 0, 160f, 300f);
            Scene.Frames(1);
            RoundHost.Touch(0, 1, 160f, 200f);
            Scene.Frames(1);
            Check.True(track.offset < start - 0.5f, "dragged down: moved back (" + track.offset + ")");
            Check.True(track.transform.position.y < 0f, "the track follows its offset");
            RoundHost.Touch(0, 3, 160f, 200f);
            Scene.Frames(1);
            rider.velocity = new Vector3(0f, 5f, 0f);
            track.offset = 2f * track.range + 0.5f;
            Scene.Frames(1);
            Check.Near(track.minOffset, track.offset, 0.2, "snapped to the lowest offset");
            Check.Near(0f, rider.velocity.magnitude, 1e-4, "its bodies at rest");
            Check.Near(1f + track.minOffset, rider.position.y, 0.2, "its bodies moved with it");
        }

        public static void KnockLooseAddsOneBody()
        {
            Scene.NewCase();
            MenuButton button = Scene.Make<MenuButton>("Button");
            Scene.Frames(1);
            button.KnockLoose();
            Rigidbody body = button.rigidbody;
            button.KnockLoose();
            Check.True(body != null && button.rigidbody == body, "one body");
            Check.True(button.Loose && button.Shown, "loose and locked");
            Check.Equal(1, button.GetComponents<Rigidbody>().Length, "no second body");
        }

        public static void AFallingBodySoundsOnceAPassAndGoesAtMinusForty()
        {
            // heights in order, plays counted, active at the end
            object[][] cases = {
                new object[] { new float[] { -35f, -35f }, 1, true },
                new object[] { new float[] { -35f, -20f, -35f }, 2, true },
                new object[] { new float[] { -30f }, 1, true },
                new object[] { new float[] { -40f }, 0, false },
            };
            foreach (object[] c in cases)
            {
                Scene.NewCase();
                GameObject made = Scene.Make("Body");
                made.AddComponent(typeof(BoxCollider));
                Rigidbody rb = (Rigidbody)made.AddComponent(typeof(Rigidbody));
                rb.useGravity = false;
                rb.isKinematic = true;
                SoundPlayer sounds = Scene.Add<SoundPlayer>(made);
                GameObject sourceHolder = Scene.Make("Source");
                AudioSource source = (AudioSource)sourceHolder.AddComponent(typeof(AudioSource));
                source.clip = AudioClip.Create("tone", 441, 1, 44100, false, false);
                sounds.sounds.source = source;
                TapPushBody tap = Scene.Add<TapPushBody>(made);
                Scene.Frames(1);
                int plays = 0;
                foreach (float y in (float[])c[0])
                {
                    Scene.MoveBody(rb, new Vector3(0f, y, 0f));
                    bool before = tap.FallSoundPlayed;
                    Scene.Frames(1);
                    if (!before && tap.FallSoundPlayed)
                        ++plays;
                }
                string what = string.Join(" ", Array.ConvertAll((float[])c[0], v => v.ToString()));
                Check.Equal((int)c[1], plays, what + ": fall sounds");
                Check.Equal((bool)c[2], made.activeSelf, what + ": active");
            }
            TestHost.TakeLogMessages();
        }

        public static void ASwipeSelectsByItsDominantAxisBeyondTheThreshold()
        {
            // start x, y and end x, y in pixels, selected, the move in the press's own frame (a
            // quick swipe at a low frame rate)
            object[][] cases = {
                new object[] { 160f, 240f, 220f, 240f, "Right", false },
                new object[] { 160f, 240f, 100f, 240f, "Left", false },
                new object[] { 160f, 240f, 220f, 300f, "Up", false },
                new object[] { 160f, 240f, 100f, 180f, "Down", false },
                new object[] { 160f, 240f, 161f, 240f, "none", false },
                new object[] { 10f, 10f, 160f, 240f, "none", false },
                new object[] { 160f, 240f, 220f, 240f, "Right", true },
            };
            foreach (object[] c in cases)
            {
                Scene.NewCase();
                MenuTests.MakeMenu(m => PlayerPrefs.SetInt(RoundTexts.StayOnFirstPageKey, 1));
                GameObject eye = Scene.Make("SwipeEye");
                eye.transform.position = new Vector3(0f, 0f, -5f);
                Camera camera = (Camera)eye.AddComponent(typeof(Camera));
                GameObject pad = Scene.Make("Pad");
                BoxCollider box = (BoxCollider)pad.AddComponent(typeof(BoxCollider));
                box.size = new Vector3(4f, 4f, 0.1f);
                SwipeSelector swipe = Scene.Add<SwipeSelector>(pad);
                swipe.InputCamera = camera;
                foreach (string name in new[] { "Left", "Right", "Up", "Down" })
                {
                    MenuButton button = Scene.Make<MenuButton>(name);
                    button.Action = 14;
                    SwipeProbe probe = Scene.Make<SwipeProbe>(name + "Target");
                    probe.Name = name;
                    button.MessageTarget = probe.gameObject;
                    typeof(SwipeSelector).GetField(name).SetValue(swipe, button);
                }
                Scene.Frames(1);
                SwipeProbe.Selected = "none";
                RoundHost.Touch(0, 0, (float)c[0], (float)c[1]);
                if (!(bool)c[5])
                    Scene.Frames(1);
                RoundHost.Touch(0, 1, (float)c[2], (float)c[3]);
                Scene.Frames(2);
                string selected = SwipeProbe.Selected;
                RoundHost.Touch(0, 3, (float)c[2], (float)c[3]);
                Scene.Frames(1);
                Check.Equal((string)c[4], selected, "from " + c[0] + "," + c[1] + " to " + c[2] + "," + c[3] + ((bool)c[5] ? " in one frame" : ""));
            }
        }

        static IEnumerator Coroutine(object owner, string method, params object[] args)
        {
            return (IEnumerator)owner.GetType().GetMethod(method, BindingFlags.Instance | BindingFlags.NonPublic | BindingFlags.Public).Invoke(owner, args);
        }

        public static void CoroutinesRefuseResetAndStopOnDispose()
        {
            Scene.NewCase();
            BootSequence boot = Scene.Make<BootSequence>("Boot");
            boot.enabled = false;
            LoadingBanner banner = Scene.Make<LoadingBanner>("Banner");
            banner.enabled = false;
            foreach (IEnumerator steps in new[] { Coroutine(boot, "Boot"), Coroutine(banner, "DismissSoon") })
            {
                Check.Throws<NotSupportedException>(() => steps.Reset(), "Reset");
                Check.True(steps.MoveNext(), "a first step");
                ((IDisposable)steps).Dispose();
                Check.False(steps.MoveNext(), "no step after Dispose");
            }
            TestHost.TakeLogMessages();
        }
    }

    // The target of a swipe's button: notes which button's primary message reached it.
    public class SwipeProbe : MonoBehaviour
    {
        public static string Selected = "none";
        public string Name = "";

        void Open()
        {
            Selected = Name;
        }
    }
}
