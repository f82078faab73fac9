using System;
using System.Collections.Generic;
using IlvarEngine;
using IlvarGame;
using IlvarGame.Presentation;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    // The director on the menu scene: the entry after play, the pages' buttons and the dialogs.
    public static class MenuTests
    {
        static readonly string[] kScenes = { "Boot", "Menu", "Loading", "World1", "World2" };

        // The menu world: main, world, level and options pages under one parent, a camera with
        // its mover, a world card per world (button value = world number, with its charge).
        public class Menu
        {
            public GameDirector Director;
            public MenuPage Main, World, Level, Options;
            public GameObject Eye;
            public List<WorldPanel> Cards = new List<WorldPanel>();
        }

        static MenuPage Page(GameObject parent, string name, int kind, Vector3 position)
        {
            GameObject made = Scene.Make(name);
            made.transform.parent = parent.transform;
            made.transform.position = position;
            MenuPage page = Scene.Add<MenuPage>(made);
            page.PageKind = kind;
            return page;
        }

        public static Menu MakeMenu(Action<Menu> before)
        {
            RoundHost.SetLoadedScene(kScenes, 1);
            Menu menu = new Menu();
            menu.Eye = Scene.Make("Camera");
            menu.Eye.transform.position = new Vector3(0f, 0f, -5f);
            menu.Eye.AddComponent(typeof(Camera));
            Scene.Add<CameraPan>(menu.Eye);
            GameObject pages = Scene.Make("Pages");
            menu.Main = Page(pages, "Main", 1, Vector3.zero);
            menu.World = Page(pages, "World", 2, new Vector3(20f, 0f, 0f));
            menu.Level = Page(pages, "Level", 3, new Vector3(40f, 0f, 3f));
            menu.Options = Page(pages, "Options", 8, new Vector3(60f, 0f, 0f));
            for (int w = 1; w <= 2; ++w)
            {
                GameObject card = Scene.Make("Card" + w);
                card.transform.parent = menu.World.transform;
                WorldPanel panel = Scene.Add<WorldPanel>(card);
                MenuButton enter = Scene.Add<MenuButton>(Scene.Make("Enter" + w));
                enter.transform.parent = card.transform;
                enter.Value = w;
                panel.Buttons = new[] { enter };
                panel.Demolition = Scene.Add<DemolitionCharge>(Scene.Make("Charge" + w));
                menu.Cards.Add(panel);
            }
            GameObject holder = Scene.Make("Director");
            holder.SetActive(false);
            menu.Director = Scene.Add<GameDirector>(holder);
            menu.Director.CameraObject = menu.Eye;
            menu.Director.CurrentPage = menu.Main;
            menu.Director.WorldPage = menu.World;
            menu.Director.LevelPage = menu.Level;
            if (before != null)
                before(menu);
            holder.SetActive(true);
            Scene.Frames(1);
            return menu;
        }

        // Settings over two worlds of 20 levels.
        static GameSettings TwoWorlds()
        {
            GameSettings settings = Scene.Settings();
            WorldDefinition second = new WorldDefinition();
            second.SceneName = "World2";
            second.NameKey = "World2";
            second.Available = true;
            second.LevelEntries = new GameObject[0];
            settings.Worlds = new[] { settings.Worlds[0], second };
            return settings;
        }

        static string ActivePages(Menu menu)
        {
            List<string> active = new List<string>();
            foreach (MenuPage page in new[] { menu.Main, menu.World, menu.Level, menu.Options })
            {
                if (page.gameObject.activeSelf)
                    active.Add(page.name);
            }
            return string.Join(" ", active.ToArray());
        }

        public static void TheMenuEntryFollowsWhatThePlayLeft()
        {
            // stay on first page, game mode, unlocked world, return world, back to levels, page, active pages
            object[][] cases = {
                new object[] { 1, 0, 0, -1, false, "Main", "Main" },
                new object[] { 0, 0, 0, -1, false, "Level", "Level" },
                new object[] { 0, 0, 2, 1, true, "Level", "Level" },
                new object[] { 0, 1, 0, -1, false, "World", "World" },
                new object[] { 0, 0, 0, 1, false, "World", "World" },
                new object[] { 0, 0, 2, -1, false, "World", "World" },
            };
            foreach (object[] c in cases)
            {
                Scene.NewCase();
                string what = "stay " + c[0] + ", mode " + c[1] + ", unlocked " + c[2] + ", return " + c[3] + ", levels " + c[4];
                TwoWorlds();
                PlayerPrefs.SetInt(RoundTexts.StayOnFirstPageKey, (int)c[0]);
                PlayerPrefs.SetInt(RoundTexts.UnlockedWorldKey, (int)c[2]);
                RoundController.GameMode = (int)c[1];
                GameDirector.ReturnWorld = (int)c[3];
                GameDirector.ReturnToLevels = (bool)c[4];
                Menu menu = MakeMenu(null);
                GameDirector director = menu.Director;
                Check.Equal((string)c[5], director.CurrentPage != null ? director.CurrentPage.name : "none", what);
                Check.Equal((string)c[6], ActivePages(menu), what + ": the other pages hidden");
                Check.Equal(0, PlayerPrefs.GetInt(RoundTexts.StayOnFirstPageKey, 5), what + ": the flag cleared");
                Check.False(GameDirector.ReturnToLevels, what + ": back-to-levels cleared");
                Vector3 eye = menu.Eye.transform.position;
                Vector3 at = director.CurrentPage.transform.position;
                Check.Near(at.x, eye.x, 1e-4, what + ": camera placed at x");
                Check.Near(at.y, eye.y, 1e-4, what + ": camera placed at y");
                if ((string)c[5] == "Level" && (int)c[0] == 0)
                {
                    Check.Near(20f, at.x, 1e-4, what + ": above the world page");
                    Check.Near(15f, at.y, 1e-4, what + ": 15 units above");
                    Check.Near(3f, at.z, 1e-4, what + ": its own z");
                }
                Scene.Frames(1);
                Vector3 still = menu.Eye.transform.position;
                Check.Near(eye.x, still.x, 1e-4, what + ": no flight");
                Check.Near(eye.y, still.y, 1e-4, what + ": no flight in y");
            }
            RoundController.GameMode = 0;
        }

        // The main page's hint: a show and a hide each sound once; the scene's hint rests shown, and
        // hiding it before any show (the menu opened straight onto the level page) hides it silently.
        public static void TheMenuHintSoundsOnlyWhenItShowsOrHides()
        {
            Scene.NewCase();
            HintAnimator hint = Hint();
            hint.PlayHide();
            Check.Equal("", Heard(), "hidden before any show");
            Check.True(hint.animation.clip == hint.HideClip, "the hide clip plays all the same");
            hint.PlayShow();
            Check.Equal("show", Heard(), "shown");
            hint.PlayHide();
            hint.PlayHide();
            Check.Equal("hide show", Heard(), "hidden once after the show");

            Scene.NewCase();
            TwoWorlds();
            GameDirector.ReturnToLevels = true;
            Menu menu = MakeMenu(m =>
            {
                m.Director.HintObject = Hint();
                m.Director.HintOwner = m.Director.HintObject.gameObject;
                m.Level.HintVisible = false;
            });
            Check.True(menu.Director.CurrentPage == menu.Level, "opened on the level page");
            Check.True(menu.Director.HintObject.animation.clip == menu.Director.HintObject.HideClip, "the hint hidden there");
        }

        static HintAnimator Hint()
        {
            GameObject owner = Scene.Make("Hint");
            Animation anim = (Animation)owner.AddComponent(typeof(Animation));
            HintAnimator hint = Scene.Add<HintAnimator>(owner);
            hint.ShowClip = new AnimationClip();
            hint.HideClip = new AnimationClip();
            anim.AddClip(hint.ShowClip, "Show");
            anim.AddClip(hint.HideClip, "Hide");
            hint.ShowSound = AudioClip.Create("show", 100, 1, 8000, false, false);
            hint.HideSound = AudioClip.Create("hide", 100, 1, 8000, false, false);
            return hint;
        }

        // The clips of the sounds played at a position in this frame (their temporary sources last
        // until its end), in name order.
        static string Heard()
        {
            List<string> names = new List<string>();
            foreach (GameObject made in Object.FindObjectsOfType(typeof(GameObject)))
            {
                AudioSource source = made.name == "One shot audio" ? made.GetComponent<AudioSource>() : null;
                if (source != null && source.clip != null)
                    names.Add(source.clip.name);
            }
            names.Sort();
            return string.Join(" ", names.ToArray());
        }

        public static void AFinishedWorldSelectsTheNextOneAndAnUnlockHoldsInputUntilItsWorldIsSelected()
        {
            Scene.NewCase();
            GameSettings settings = TwoWorlds();
            GameDirector.ReturnWorld = 1;
            Menu menu = MakeMenu(null);
            Check.False(menu.Director.InputAllowed(), "input held on the world page");
            Scene.Seconds(1.4f);
            Check.Equal(1, GameDirector.ReturnWorld, "pending");
            Check.Equal(0, settings.CurrentWorld, "not selected before 1.5 s");
            Scene.Seconds(0.2f);
            Check.Equal(1, settings.CurrentWorld, "world index 1 selected");
            Check.Equal(-1, GameDirector.ReturnWorld, "return world cleared");
            Check.True(menu.Director.InputAllowed(), "input again");

            // The last world finished: no next one, it stays selected.
            Scene.NewCase();
            settings = TwoWorlds();
            GameDirector.ReturnWorld = 2;
            menu = MakeMenu(null);
            Scene.Seconds(1.6f);
            Check.Equal(1, settings.CurrentWorld, "after the last world: it stays current");
            Check.True(menu.Director.InputAllowed(), "after the last world: input again");

            Scene.NewCase();
            settings = TwoWorlds();
            PlayerPrefs.SetInt(RoundTexts.UnlockedWorldKey, 2);
            menu = MakeMenu(null);
            Check.True(menu.Cards[1].Demolition.Running, "the unlocked world's charge armed");
            Check.True(menu.Director.InputBlocked, "input held by the unlock");
            Scene.Seconds(2f);
            Check.True(menu.Director.InputBlocked, "still held: nothing selected the world");
            Check.Equal(2, PlayerPrefs.GetInt(RoundTexts.UnlockedWorldKey, 0), "preference kept until the selection");
            menu.Director.RevealUnlockedWorld();
            Check.Equal(0, PlayerPrefs.GetInt(RoundTexts.UnlockedWorldKey, 9), "preference cleared by the selection");
            Check.Equal(1, settings.CurrentWorld, "world 2 current");
            Check.True(menu.Director.InputBlocked, "held while the bodies fly");
            // The demolition's waits, one per resumption, up to the input's return after the blast.
            System.Collections.IEnumerator steps = (System.Collections.IEnumerator)Scene.Call(menu.Cards[1].Demolition, DemolitionCharge.SequenceName);
            for (int i = 0; i < 4; ++i)
                steps.MoveNext();
            Check.False(menu.Director.InputBlocked, "released when the demolition ends");
        }

        public static void NextLevelOnTheLastLevelGoesThroughTheLoadingScene()
        {
            Scene.NewCase();
            GameSettings settings = TwoWorlds();
            settings.CurrentLevel = 19;
            GameDirector director = Scene.Director();
            Scene.Frames(1);
            LoadingBanner.SceneToLoad = "";
            director.NextLevel();
            Check.Equal(GameTexts.MenuSceneName, LoadingBanner.SceneToLoad, "the menu, through the loading scene");
            Check.Equal(1, GameDirector.ReturnWorld, "finished world index + 1");
            GameDirector.ReturnWorld = -1;
        }

        static MenuButton Button(int action, int value)
        {
            MenuButton button = Scene.Make<MenuButton>("Button" + action);
            button.Action = action;
            button.Value = value;
            return button;
        }

        public static void BackActionsFlyNowhereAndCreditPacksAddTheirAmount()
        {
            // page kind, action, value, credits added, flew to the destination
            object[][] cases = {
                new object[] { 12, 6, 0, 0, false },
                new object[] { 12, 11, 0, 0, false },
                new object[] { 5, 6, 0, 0, false },
                new object[] { 12, 17, 1, 1000, true },
                new object[] { 12, 17, 4, 50000, true },
                new object[] { 12, 17, 5, 0, true },
                new object[] { 1, 24, 0, 0, true },
            };
            foreach (object[] c in cases)
            {
                Scene.NewCase();
                string what = "kind " + c[0] + ", action " + c[1] + ", value " + c[2];
                GameSettings settings = TwoWorlds();
                Menu menu = MakeMenu(m => PlayerPrefs.SetInt(RoundTexts.StayOnFirstPageKey, 1));
                menu.Main.PageKind = (int)c[0];
                menu.Main.BackPage = menu.Options.gameObject;
                int before = settings.Credits;
                MenuButton button = Button((int)c[1], (int)c[2]);
                button.DestinationPage = menu.World;
                menu.Director.ExecuteButton(button, false);
                Check.Equal((int)c[3], settings.Credits - before, what + ": credits");
                Check.Equal((bool)c[4], menu.Director.TargetPage == menu.World, what + ": flight to the destination");
            }
        }

        // A page link on the menu (the play scene's page change used there): the camera flies to
        // the page, the page left is hidden, and input comes back on arrival.
        public static void APageLinkOnTheMenuFliesToItsPageAndInputComesBack()
        {
            Scene.NewCase();
            TwoWorlds();
            Menu menu = MakeMenu(m => PlayerPrefs.SetInt(RoundTexts.StayOnFirstPageKey, 1));
            menu.Director.CurrentPage = menu.Options;
            menu.Director.TargetPage = menu.Options;
            menu.Director.ArriveAtPage();
            Check.True(menu.Director.InputAllowed(), "input on at the options");
            PageLink link = Scene.Make<PageLink>("Link");
            link.Page = menu.World;
            link.Open();
            Check.False(menu.Director.InputAllowed(), "input off in the flight");
            Check.True(menu.World.gameObject.activeSelf, "the page shown as the flight starts");
            Scene.Seconds(0.7f);
            Check.True(menu.Director.CurrentPage == menu.World, "arrived");
            Check.True(menu.Director.TargetPage == null, "no change pending");
            Check.True(menu.Director.InputAllowed(), "input on again");
            Check.False(menu.Options.gameObject.activeSelf, "the page left is hidden");
            Check.Near(menu.World.transform.position.x, menu.Eye.transform.position.x, 1e-3, "camera at the page");
            TestHost.TakeLogMessages();
        }

        public static void ANewDelayedPressReplacesThePendingOne()
        {
            Scene.NewCase();
            TwoWorlds();
            Menu menu = MakeMenu(m => PlayerPrefs.SetInt(RoundTexts.StayOnFirstPageKey, 1));
            menu.Main.PageKind = 12;
            MenuButton first = Button(17, 1);
            first.ActionDelay = 0.3f;
            MenuButton second = Button(17, 2);
            second.ActionDelay = 0.3f;
            int before = GameSettings.Instance.Credits;
            menu.Director.PressButton(first, 0f, false);
            Scene.Seconds(0.1f);
            menu.Director.PressButton(second, 0f, false);
            Check.False(menu.Director.InputEnabled, "input off while pending");
            Scene.Seconds(0.45f);
            Check.Equal(6000 + 6000, (GameSettings.Instance.Credits - before) * 2, "only the second pack, once per pending run");
        }

        public static void TheBarrierComesBackAfterAResetAndGoesWhenEveryWorldIsUnlocked()
        {
            Scene.NewCase();
            TwoWorlds();
            LocalizationManager texts = Texts();
            GameObject barrier = Surface("Barrier");
            Menu menu = MakeMenu(m =>
            {
                PlayerPrefs.SetInt(RoundTexts.StayOnFirstPageKey, 1);
                m.Director.WorldBarrier = barrier;
            });
            menu.Director.SetBarrierActive(false);
            menu.Director.SetBarrierActive(true);
            Check.True(barrier.activeSelf, "shown again");
            menu.Director.RemoveBarrier();
            Check.True(GameSettings.Instance.AllWorldsUnlocked, "every world unlocked");
            Check.False(barrier.activeSelf || barrier.renderer.enabled || barrier.collider.enabled, "barrier gone");
            menu.Director.CurrentPage = menu.Options;
            SundrixManager plugin = Scene.Make<SundrixManager>("SundrixManager");
            foreach (string no in new[] { "Reset: no", "Challenge: no" })
            {
                plugin.SendMessage("alertViewClickedButton", no);
                Check.False(barrier.activeSelf, no + " does nothing");
                Check.True(GameSettings.Instance.AllWorldsUnlocked, no + ": progress kept");
            }
            plugin.SendMessage("alertViewClickedButton", "");
            Check.True(GameSettings.Instance.AllWorldsUnlocked, "an empty answer resets nothing");
            plugin.SendMessage("alertViewClickedButton", "Reset: yes");
            Check.False(GameSettings.Instance.AllWorldsUnlocked, "progress reset");
            Check.True(barrier.activeSelf && barrier.renderer.enabled && barrier.collider.enabled, "barrier active with renderer and collider");
            Check.True(texts != null, "texts");
        }

        // An object with a renderer (and its own material) and a collider.
        static GameObject Surface(string name)
        {
            GameObject made = Scene.Make(name);
            made.AddComponent(typeof(BoxCollider));
            made.AddComponent(typeof(MeshRenderer));
            made.renderer.material = new Material(kPlainShader);
            return made;
        }

        const string kPlainShader = "Shader \"Plain\" { Properties { _MainTex (\"Base\", 2D) = \"white\" {} } SubShader { Pass { SetTexture [_MainTex] } } }";

        static LocalizationManager Texts()
        {
            string[] keysAndTexts = {
                MenuTexts.ResetYes, "Reset: yes", MenuTexts.ResetNo, "Reset: no",
                MenuTexts.ChallengeYes, "Challenge: yes", MenuTexts.ChallengeNo, "Challenge: no",
            };
            GameObject holder = Scene.Make("Texts");
            holder.SetActive(false);
            LocalizationManager texts = Scene.Add<LocalizationManager>(holder);
            texts.languageCycle = new[] { ELanguageID.English };
            List<LocalizationManager.TextEntry> rows = new List<LocalizationManager.TextEntry>();
            rows.Add(new LocalizationManager.TextEntry { cells = new[] { "KEY", "", "English" } });
            for (int i = 0; i + 1 < keysAndTexts.Length; i += 2)
                rows.Add(new LocalizationManager.TextEntry { cells = new[] { keysAndTexts[i], "", keysAndTexts[i + 1] } });
            texts.textEntries = rows.ToArray();
            holder.SetActive(true);
            return texts;
        }

        public static void AFailedPushRegistrationClosesThePromptForGood()
        {
            Scene.NewCase();
            TwoWorlds();
            SundrixManager plugin = Scene.Make<SundrixManager>("SundrixManager");
            GameObject prompt = Scene.Make("Prompt");
            Menu menu = MakeMenu(m =>
            {
                PlayerPrefs.SetInt(RoundTexts.StayOnFirstPageKey, 1);
                m.Director.PushPromptObjects.Add(prompt);
            });
            Check.True(prompt.activeSelf, "prompt shown: never offered, notifications off");
            menu.Director.CurrentPage.PageKind = 3;
            MenuButton ask = Button(24, 0);
            menu.Director.ExecuteButton(ask, false);
            Check.Equal(7, PluginRequests.TakeRequestedNotificationTypes(), "badge, sound and alert asked for");
            // The plugin answers with the next frame's messages.
            Scene.Frames(1);
            Check.False(prompt.activeSelf, "closed by the registration's answer");
            Check.Equal(1, PrefStore.GetScrambledInt(GameTexts.PushPromptKey, 0), "done for good");
            Object.Destroy(menu.Director.gameObject);
            Scene.Frames(1);
            prompt.SetActive(true);
            Menu again = MakeMenu(m =>
            {
                PlayerPrefs.SetInt(RoundTexts.StayOnFirstPageKey, 1);
                m.Director.PushPromptObjects.Add(prompt);
            });
            Check.False(prompt.activeSelf, "not shown on the next menu");
            string stored = PrefStore.GetScrambledString(MenuTexts.DeviceTokenKey, "");
            plugin.SendMessage("remoteRegistrationDidSucceed", "token");
            Check.Equal(stored, PrefStore.GetScrambledString(MenuTexts.DeviceTokenKey, ""), "the handlers are not subscribed again");
            Check.True(again.Director != null, "director");
            TestHost.TakeLogMessages();
        }

        public static void OneKeyLoadsItsPhotoOnceAndOnlyDownloadedPhotosAreDestroyed()
        {
            Scene.NewCase();
            TwoWorlds();
            GameObject face = Surface("Photo");
            Texture2D fallback = new Texture2D(2, 2);
            GameDirector director = Scene.Director();
            director.FriendPhotoRenderer = face.renderer;
            director.DefaultPhoto = fallback;
            Scene.Frames(1);
            Texture2D downloaded = new Texture2D(2, 2);
            face.renderer.material.texture = downloaded;
            Check.True(face.renderer.material != null && face.renderer.material.texture == downloaded, "fixture: a photo shown");
            director.SetFriendPhoto("friend");
            Check.True(face.renderer.material.texture == fallback, "no photo for the key: the default photo");
            Scene.Frames(1);
            Check.True(downloaded == null, "the replaced downloaded photo destroyed");
            Check.Equal("friend", director.FriendPhotoKey, "key kept");
            Texture2D shown = new Texture2D(2, 2);
            face.renderer.material.texture = shown;
            director.SetFriendPhoto("friend");
            Check.True(face.renderer.material.texture == shown, "the same key again loads nothing");
            face.renderer.material.texture = fallback;
            director.SetFriendPhoto("");
            Scene.Frames(1);
            Check.True(fallback != null, "the default photo is never destroyed");
        }

        public static void StageModeHidesTheScoreAndFriendPanels()
        {
            // game mode, panels shown afterwards
            object[][] cases = { new object[] { 0, false }, new object[] { 1, true } };
            foreach (object[] c in cases)
            {
                Scene.NewCase();
                TwoWorlds();
                RoundController.GameMode = (int)c[0];
                TextLabel score = Scene.Label("Score");
                TextLabel friend = Scene.Label("Friend");
                GameObject scorePanel = Scene.Make("ScorePanel");
                GameObject friendPanel = Scene.Make("FriendPanel");
                score.transform.parent.parent = scorePanel.transform;
                friend.transform.parent.parent = friendPanel.transform;
                GameObject holder = Scene.Make("Director");
                holder.SetActive(false);
                GameDirector director = Scene.Add<GameDirector>(holder);
                director.ScoreLabel = score;
                director.FriendNameLabel = friend;
                holder.SetActive(true);
                Scene.Frames(1);
                director.RefreshFriendPanel();
                Check.Equal((bool)c[1], scorePanel.activeSelf && friendPanel.activeSelf, "mode " + c[0]);
            }
            RoundController.GameMode = 0;
        }
    }
}
