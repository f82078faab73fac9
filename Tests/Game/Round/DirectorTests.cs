using System.Collections.Generic;
using IlvarEngine;
using IlvarGame;
using IlvarGame.Presentation;

namespace IlvarTests
{
    public static class DirectorTests
    {
        public static void TheTrayReleasesItsFirstEntryCopiesLeftTimesAndTheRestOnce()
        {
            // copies left, releases in order
            object[][] cases = {
                new object[] { 3, "A A A B C" },
                new object[] { 0, "A B C" },
            };
            foreach (object[] c in cases)
            {
                Scene.NewCase();
                Scene.Round(0);
                Spawner spawner = Scene.Spawner();
                EdgeDropper tray = Scene.Make<EdgeDropper>("Tray");
                tray.SnapToScreenEdge = false;
                tray.Interval = 0.1f;
                tray.Step = 0.25f;
                tray.CopiesLeft = (int)c[0];
                string[] names = { "A", "B", "C" };
                tray.Prefabs = new GameObject[3];
                for (int i = 0; i < 3; ++i)
                    tray.Prefabs[i] = Scene.Template(names[i]);
                Scene.Frames(1);
                foreach (string name in names)
                    tray.QueueByName(name);
                tray.QueueByName("none");
                Check.Equal(3, tray.QueuedCount(), "a missing name queues nothing");
                Scene.Seconds(2f);
                List<string> released = new List<string>();
                foreach (Transform child in spawner.transform)
                    released.Add(child.name.Replace("(Clone)", ""));
                Check.Equal((string)c[1], string.Join(" ", released.ToArray()), "copies left " + c[0]);
                Check.Equal(0, tray.QueuedCount(), "emptied");
            }
        }

        // A director on a play scene with its camera, at a first page at the origin.
        static GameDirector PlayDirector(out MenuPage first)
        {
            GameObject eye = Scene.Make("Camera");
            eye.transform.position = new Vector3(0f, 0f, -5f);
            eye.AddComponent(typeof(Camera));
            first = Scene.Make<MenuPage>("First");
            GameObject holder = Scene.Make("Director");
            holder.SetActive(false);
            GameDirector director = Scene.Add<GameDirector>(holder);
            director.CameraObject = eye;
            director.CurrentPage = first;
            holder.SetActive(true);
            Scene.Frames(1);
            return director;
        }

        public static void APanelWithinTwoUnitsArrivesAtOnceAFartherOneDuringTheHop()
        {
            Scene.NewCase();
            MenuPage first;
            GameDirector director = PlayDirector(out first);
            Check.True(director.InputAllowed(), "input on at the first page");
            MenuPage near = Scene.Make<MenuPage>("Near");
            near.transform.position = new Vector3(1.5f, 1f, 3f);
            MenuPage far = Scene.Make<MenuPage>("Far");
            far.transform.position = new Vector3(10f, 0f, 0f);
            Scene.Frames(1);
            director.GoToPage(near);
            Check.True(director.CurrentPage == near, "arrived at once");
            Check.Near(1.5f, director.CameraObject.transform.position.x, 1e-4, "camera at the panel");
            director.GoToPage(far);
            Check.False(director.InputAllowed(), "input off during the hop");
            Scene.Seconds(0.15f);
            Check.True(director.CurrentPage == near, "still on the way");
            Scene.Seconds(0.1f);
            Check.True(director.CurrentPage == far, "arrived 0.2 s into the hop");
            Check.Near(10f, director.CameraObject.transform.position.x, 1e-4, "camera at the far panel");
            Check.True(director.InputAllowed(), "input on again");
            GameDirector.BounceOnArrival = true;
            director.GoToPage(first);
            Check.True(director.CurrentPage == first, "an endless round's change arrives at once");
            Check.False(GameDirector.BounceOnArrival, "cleared");
        }

        public static void ATapMovedFiftyPixelsActsOnlyOnAButtonThatActsWhereverThePressBegan()
        {
            // trigger mode, fingers, moved pixels, acted
            object[][] cases = {
                new object[] { 0, 1, 0f, true },
                new object[] { 0, 1, 50f, false },
                new object[] { 2, 1, 50f, true },
                new object[] { 0, 2, 0f, false },
            };
            foreach (object[] c in cases)
            {
                Scene.NewCase();
                MenuPage first;
                PlayDirector(out first);
                GameObject face = Scene.Make("Button");
                face.layer = LayerMask.NameToLayer(RoundTexts.ButtonLayer);
                BoxCollider box = (BoxCollider)face.AddComponent(typeof(BoxCollider));
                box.size = new Vector3(6f, 6f, 0.2f);
                MenuButton button = Scene.Add<MenuButton>(face);
                button.Action = 14;
                button.TriggerMode = (int)c[0];
                GameObject target = Scene.Make("Target");
                PageLink link = Scene.Add<PageLink>(target);
                link.Page = Scene.Make<MenuPage>("Linked");
                button.MessageTarget = target;
                Scene.Frames(2);
                float x = 160f;
                float y = 240f;
                RoundHost.Touch(0, 0, x, y);
                if ((int)c[1] == 2)
                    RoundHost.Touch(1, 0, x + 40f, y);
                Scene.Frames(1);
                RoundHost.Touch(0, 1, x + (float)c[2], y);
                Scene.Frames(1);
                RoundHost.Touch(0, 3, x + (float)c[2], y);
                Scene.Frames(1);
                if ((int)c[1] == 2)
                {
                    RoundHost.Touch(1, 3, x + 40f, y);
                    Scene.Frames(1);
                }
                Check.Equal((bool)c[3], GameDirector.Instance.CurrentPage == link.Page, "mode " + c[0] + ", " + c[1] + " fingers, moved " + c[2]);
            }
        }

        // Two purchases on one visit to the play scene: the first takes the place of the ball on
        // display and is paid for; the second finds that ball used up and takes no credits.
        public static void OnlyAPurchaseThatReplacedTheBallOnDisplayIsPaidFor()
        {
            Scene.NewCase();
            GameSettings settings = Scene.Settings();
            settings.Credits = 20;
            RoundController round = Scene.Round(0);
            Scene.Spawner();
            round.replacementKinds = new[] {
                new ProjectileKindEntry { Prefab = Scene.Template("Ball"), Price = 0 },
                new ProjectileKindEntry { Prefab = Scene.Template("Bomb"), Price = 8 },
                new ProjectileKindEntry { Prefab = Scene.Template("Magnet"), Price = 6 },
            };
            round.shopProjectile = Scene.Body<PhysicsProp>("ShopBall", new Vector3(-2f, 0.5f, 1f));
            // What the shop puts in the ball's place stands where the ball stood.
            GameObject display = Scene.Make("Display");
            round.shopProjectile.transform.parent = display.transform;
            MenuPage shop = Scene.Make<MenuPage>("Shop");
            shop.PageKind = 13;
            // kind bought (button value), credits after, the kinds on show after
            object[][] purchases = {
                new object[] { 2, 12, "Bomb" },
                new object[] { 3, 12, "Bomb" },
            };
            foreach (object[] p in purchases)
            {
                GameDirector.Instance.CurrentPage = shop;
                round.SetPaused(true);
                MenuButton buy = Scene.Make<MenuButton>("Buy");
                buy.Action = 20;
                buy.Value = (int)p[0];
                GameDirector.Instance.ExecuteButton(buy, false);
                Scene.Frames(1);
                List<string> shown = new List<string>();
                foreach (Transform child in display.transform)
                    shown.Add(child.name.Replace("(Clone)", ""));
                Check.Equal((int)p[1], settings.Credits, "credits after buying kind " + p[0]);
                Check.Equal((string)p[2], string.Join(" ", shown.ToArray()), "on show after buying kind " + p[0]);
                Check.False(round.paused, "the shop left, the round running again, after buying kind " + p[0]);
            }
        }

        // The play page's pause (its button or the back key) while the stage still fades in does
        // nothing: the round's start would take that pause for its own and begin without balls.
        public static void ThePlayPagesPauseWaitsForTheRoundToBegin()
        {
            Scene.NewCase();
            RoundController.GameMode = 0;
            Scene.Director();
            RoundController round = Scene.Make<RoundController>("Round");
            Spawner spawner = Scene.Spawner();
            round.projectileKinds = new[] { new ProjectileKindEntry { Prefab = Scene.Template("Ball") } };
            round.launchPositions = new[] { new Vector3(0f, 0.5f, -1f) };
            Scene.Frames(1);
            MenuPage play = Scene.Make<MenuPage>("Play");
            play.PageKind = 4;
            MenuButton pause = Scene.Make<MenuButton>("Pause");
            pause.Action = 11;
            GameDirector.Instance.CurrentPage = play;
            GameDirector.Instance.ExecuteButton(pause, false);
            Check.False(round.paused, "no pause before the round began");
            round.BeginRound();
            Check.Equal(1, spawner.transform.childCount, "the round begins with its ball");
            GameDirector.Instance.CurrentPage = play;
            GameDirector.Instance.ExecuteButton(pause, false);
            Check.True(round.paused, "paused once begun");
        }

        public static void AHintsOwnButtonClosesItAndResumesTheRound()
        {
            Scene.NewCase();
            RoundController round = Scene.Round(0);
            GameObject hint = Scene.Make("Hint");
            GameObject close = Scene.Make("Close");
            close.transform.parent = hint.transform;
            MenuButton button = Scene.Add<MenuButton>(close);
            button.Action = 15;
            Scene.Add<HintAnimator>(hint);
            Check.True(button.MessageTarget == hint, "the hint's buttons message the hint");
            round.SetPaused(true);
            GameDirector.Instance.ExecuteButton(button, false);
            Check.False(round.paused, "resumed");
            Check.True(GameDirector.Instance.TapOutsideBack, "the next tap outside leaves the panel");
            Check.False(hint.activeSelf, "closed");
        }
    }
}
