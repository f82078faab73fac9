using System.Collections.Generic;
using IlvarEngine;
using IlvarGame;
using IlvarGame.Presentation;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    // The level-select cards, the animated panels, the world variant switch and the tutorial board.
    public static class MenuPanelTests
    {
        // A star whose lit marker shows whether it is lit.
        static StarSlot Star(Transform card, int n)
        {
            StarSlot star = Scene.Make<StarSlot>("Star" + n);
            star.transform.parent = card;
            GameObject lit = Scene.Make("Lit" + n);
            lit.transform.parent = star.transform;
            GameObject unlit = Scene.Make("Unlit" + n);
            unlit.transform.parent = star.transform;
            star.LitMarker = lit.transform;
            star.UnlitMarker = unlit.transform;
            return star;
        }

        static LevelCard Card(int level)
        {
            GameObject holder = Scene.Make("Card" + level);
            holder.SetActive(false);
            MenuButton button = Scene.Add<MenuButton>(holder);
            button.Value = level;
            // The lock indicator (a button without one keeps its state).
            button.Indicator = Scene.Make("Lock" + level);
            holder.AddComponent(typeof(AudioSource));
            LevelCard card = Scene.Add<LevelCard>(holder);
            card.Stars = new[] { Star(holder.transform, 0), Star(holder.transform, 1), Star(holder.transform, 2) };
            GameObject face = Scene.Make("Face" + level);
            face.transform.parent = holder.transform;
            card.ScoreLabel = Scene.Make<TextLabel>("Score" + level);
            card.ScoreLabel.transform.parent = face.transform;
            return card;
        }

        static void SetLevel(GameSettings settings, int level, int stars, int seen)
        {
            LevelProgress record = settings.Progress[settings.CurrentWorld].Levels[level - 1];
            record.Stars = stars;
            record.StarsAtLoad = seen;
        }

        static string Lit(LevelCard card)
        {
            string lit = "";
            foreach (StarSlot star in card.Stars)
                lit += star.LitMarker.gameObject.activeSelf ? "*" : ".";
            return lit;
        }

        public static void NewStarsAreRevealedOneAfterAnotherAcrossThePage()
        {
            Scene.NewCase();
            GameSettings settings = Scene.Settings();
            settings.Progress[0].UnlockedLevels = 3;
            SetLevel(settings, 1, 3, 0);
            SetLevel(settings, 2, 2, 2);
            SetLevel(settings, 3, 1, 0);
            LevelCard first = Card(1);
            LevelCard seen = Card(2);
            LevelCard next = Card(3);
            LevelCard.StaggerDelay = 0.2f;
            first.gameObject.SetActive(true);
            float afterFirst = LevelCard.StaggerDelay;
            float gaps = afterFirst - 0.2f;
            Check.True(gaps >= 0.15f - 1e-4f && gaps <= 0.39f + 1e-4f, "three gaps of 0.05 to 0.13 s: " + gaps);
            seen.gameObject.SetActive(true);
            Check.Near(afterFirst, LevelCard.StaggerDelay, 0, "seen stars take no turn");
            Check.Equal("**.", Lit(seen), "seen stars lit at once");
            Check.False(seen.IsInvoking(), "no reveal to come, so no sound");
            next.gameObject.SetActive(true);
            Check.Equal(0, settings.GetLevelStarsAtLoad(0) - 3, "the new stars acknowledged");
            Check.Equal("...", Lit(first), "nothing before the delay");
            Scene.Frames(11);
            Check.Equal("...", Lit(first), "still nothing just before 0.2 s");
            Scene.Frames(2);
            Check.Equal("*..", Lit(first), "the first star at 0.2 s");
            Check.Equal(".", Lit(next).Substring(0, 1), "the next card waits for the first card's stars");
            Scene.Seconds(afterFirst - 0.2f);
            Check.Equal("***", Lit(first), "all three by the end of their turns");
            Scene.Seconds(0.14f);
            Check.Equal("*..", Lit(next), "the next card's star after them");
        }

        public static void LockedCardsFlipAtOnceAndTheSpecialWorldLocksAllButItsFirstLevel()
        {
            // current world is the special one, all worlds unlocked, level, locked
            object[][] cases = {
                new object[] { false, false, 1, false },
                new object[] { false, false, 2, true },
                new object[] { false, true, 2, false },
                new object[] { true, true, 1, false },
                new object[] { true, true, 2, true },
            };
            foreach (object[] c in cases)
            {
                Scene.NewCase();
                GameSettings settings = Scene.Settings();
                if ((bool)c[0])
                    settings.RegularWorlds = 0;
                settings.AllWorldsUnlocked = (bool)c[1];
                LevelCard card = Card((int)c[2]);
                card.gameObject.SetActive(true);
                Scene.Frames(1);
                string what = ((bool)c[0] ? "special world" : "regular world") + ((bool)c[1] ? ", all unlocked" : "") + ", level " + c[2];
                Check.Equal((bool)c[3], card.Button.Shown, what + ": locked");
                Check.Equal(!(bool)c[3], card.Stars[0].gameObject.activeSelf, what + ": stars shown on the star face");
                bool before = card.ShowStars;
                card.Flip();
                if ((bool)c[3])
                {
                    Check.Equal(!before, card.ShowStars, what + ": flipped at once");
                    Check.Near(0.0, card.FlipAngle, 0, what + ": no turn");
                }
                else
                {
                    Check.True(card.FlipAngle >= 100f && card.FlipAngle < 260f, what + ": a turn of 100 to 259 degrees");
                    Check.True(card.FacePending, what + ": the face changes half way");
                    Scene.Seconds(0.4f);
                    Check.Near(0.0, card.FlipAngle, 0, what + ": turned");
                    Check.False(card.FacePending, what + ": face changed");
                    Check.True(card.ScoreLabel.renderer == null || card.ScoreLabel.renderer.enabled, what + ": the score face");
                    Check.False(card.Stars[0].gameObject.activeSelf, what + ": stars hidden");
                }
            }
        }

        public static void AnimatedPanelsChangeOnlyWhenTheirStateDoes()
        {
            Scene.NewCase();
            GameObject holder = Scene.Make("Panel");
            holder.SetActive(false);
            holder.AddComponent(typeof(Animation));
            AnimatedPanel panel = Scene.Add<AnimatedPanel>(holder);
            GameObject shown = Scene.Make("Shown");
            panel.Panel = shown.transform;
            holder.SetActive(true);
            Scene.Frames(1);
            Check.False(shown.activeSelf, "hidden on start");
            panel.SetShown(false);
            Check.True(holder.animation.clip == null, "hiding a hidden panel plays nothing");
            panel.SetShown(true);
            Check.True(shown.activeSelf, "shown");
            panel.HidePanel();
            Check.False(shown.activeSelf, "hidden by name");


            // The variant switch: the special world is the one numbered RegularWorlds.
            foreach (bool special in new[] { false, true })
            {
                Scene.NewCase();
                GameSettings settings = Scene.Settings();
                if (special)
                    settings.RegularWorlds = 0;
                GameObject normal = Scene.Make("Normal");
                GameObject other = Scene.Make("Special");
                WorldVariantSwitch variant = Scene.Make<WorldVariantSwitch>("Variant");
                variant.NormalObject = normal;
                variant.SpecialObject = other;
                Scene.Frames(1);
                Check.Equal(!special, normal.activeSelf, "special " + special + ": normal object");
                Check.Equal(special, other.activeSelf, "special " + special + ": special object");
            }
        }

        public static void TheTutorialBoardReportsAMissingPictureAndLeavesItsDisplay()
        {
            Scene.NewCase();
            TutorialPager pager = Scene.Make<TutorialPager>("Board");
            GameObject display = Scene.Make("Display");
            display.AddComponent(typeof(MeshRenderer));
            Texture2D before = new Texture2D(2, 2);
            display.renderer.material = new Material("Shader \"Plain\" { Properties { _MainTex (\"Base\", 2D) = \"white\" {} } SubShader { Pass { SetTexture [_MainTex] } } }");
            display.renderer.material.texture = before;
            pager.PictureDisplay = display;
            Check.False(pager.Prepare("NoSuchPicture"), "no picture");
            Check.True(display.renderer.material.texture == before, "display unchanged");
        }
        public static void TheRevealNoticePrefersTheUnlockToTheMastery()
        {
            // unlocked world, mastered count, single-level world, the group shown
            object[][] cases = {
                new object[] { 2, 0, false, "Unlocked" },
                new object[] { -1, 0, false, "Mastered" },
                new object[] { 2, 0, true, "Bonus" },
                new object[] { -1, -1, false, "" },
            };
            foreach (object[] c in cases)
            {
                Scene.NewCase();
                GameSettings settings = Scene.Settings();
                WorldDefinition second = new WorldDefinition();
                second.SceneName = "World2";
                second.NameKey = "World2";
                second.Available = true;
                second.LevelEntries = new GameObject[0];
                settings.Worlds = new[] { settings.Worlds[0], second };
                RoundController round = Scene.Round(0);
                round.unlockedWorld = (int)c[0];
                round.masteredCount = (int)c[1];
                round.onSingleLevelWorld = (bool)c[2];
                WorldRevealNotice notice = Scene.Make<WorldRevealNotice>("Notice");
                notice.NoticeRoot = Scene.Make("Root");
                notice.NoticeRoot.SetActive(false);
                notice.UnlockedGroup = Scene.Make("Unlocked");
                notice.MasteredGroup = Scene.Make("Mastered");
                notice.BonusWorldGroup = Scene.Make("Bonus");
                foreach (GameObject group in new[] { notice.UnlockedGroup, notice.MasteredGroup, notice.BonusWorldGroup })
                    group.SetActive(false);
                notice.Show();
                List<string> shown = new List<string>();
                foreach (GameObject group in new[] { notice.UnlockedGroup, notice.MasteredGroup, notice.BonusWorldGroup })
                {
                    if (group.activeSelf)
                        shown.Add(group.name);
                }
                string what = "unlocked " + c[0] + ", mastered " + c[1] + (round.onSingleLevelWorld ? ", single level" : "");
                Check.Equal((string)c[3], string.Join(" ", shown.ToArray()), what + ": groups shown");
                Check.True(notice.NoticeRoot.activeSelf, what + ": the notice shown");
                Check.False(round.onSingleLevelWorld, what + ": the single-level mark used up");
            }
        }

        public static void ASecondSelectChangesNothingAndTheHighlightEasesPerFrame()
        {
            Scene.NewCase();
            ToggleHighlight highlight = Scene.Make<ToggleHighlight>("Highlight");
            GameObject item = Scene.Make("Item");
            item.AddComponent(typeof(MeshRenderer));
            highlight.Target = item.renderer;
            Scene.Frames(1);
            Check.Near(0.8, item.transform.localScale.x, 1e-5, "normal size");
            highlight.SetSelected(true);
            Scene.Frames(1);
            Check.Near(0.86, highlight.CurrentScale, 1e-5, "a tenth of the way");
            Check.Near(0.2, highlight.CurrentBlend, 1e-5, "a fifth of the way to the highlight");
            highlight.SetSelected(true);
            Check.Near(1.4, highlight.TargetScale, 1e-6, "second select: same goal");
            Check.Near(0.86, highlight.CurrentScale, 1e-6, "second select: nothing moved");
            highlight.SetSelected(false);
            Check.Near(0.8, highlight.TargetScale, 1e-6, "deselected");
            highlight.ResetHighlight();
            Check.Near(1.0, item.transform.localScale.x, 1e-6, "reset snaps to one");
            Scene.Frames(1);
            Check.Near(0.8, item.transform.localScale.x, 1e-5, "and is back at the normal size");
        }

        public static void ADropInWaitsForTheRunningRound()
        {
            Scene.NewCase();
            RoundController.RoundOver = true;
            GameObject holder = Scene.Make("Panel");
            holder.SetActive(false);
            DropInPanel panel = Scene.Add<DropInPanel>(holder);
            panel.DropDelay = 2f;
            holder.SetActive(true);
            Scene.Frames(1);
            Check.Near(4.0, holder.transform.position.y, 0, "lifted");
            Scene.Seconds(3f);
            Check.Near(2.0, panel.DropDelay, 0, "no countdown between rounds");
            RoundController.RoundOver = false;
            Scene.Seconds(1.9f);
            Check.Near(4.0, holder.transform.position.y, 0, "still lifted before 2 s of round");
            Scene.Seconds(0.2f);
            Check.True(panel.DropDelay <= 0f, "the delay ran out");
            Scene.Seconds(2f);
            Check.Near(0.0, holder.transform.position.y, 1e-3, "dropped in");
            panel.Raise();
            Scene.Seconds(2f);
            Check.Near(4.0, holder.transform.position.y, 1e-3, "raised");
            RoundController.RoundOver = false;
        }
        static TextLabel DrawnLabel(string name, Transform parent)
        {
            TextLabel label = Scene.Make<TextLabel>(name);
            label.gameObject.AddComponent(typeof(MeshRenderer));
            label.transform.parent = parent;
            return label;
        }

        // A card for world 1 at the origin with its labels and star icon, the camera's rig 5 units
        // off; the card is shown (refreshed) by the caller.
        static WorldPanel WorldCard(out Transform rig)
        {
            GameObject holder = Scene.Make("WorldCard");
            holder.SetActive(false);
            WorldPanel panel = Scene.Add<WorldPanel>(holder);
            MenuButton enter = Scene.Add<MenuButton>(Scene.Make("Enter"));
            enter.transform.parent = holder.transform;
            enter.Value = 1;
            enter.Indicator = Scene.Make("Lock");
            panel.Buttons = new[] { enter };
            panel.ScoreLabel = DrawnLabel("Score", holder.transform);
            panel.StarsLabel = DrawnLabel("Stars", holder.transform);
            panel.StarIcon = Star(holder.transform, 0);
            panel.CountEffect = Scene.Template("Effect");
            GameObject block = Scene.Make("Needed");
            block.transform.parent = holder.transform;
            panel.StarsNeededLabel = DrawnLabel("NeededCount", block.transform);
            panel.StarsNeededWord = Scene.Add<FitTextMesh>(Scene.Make("NeededWord"));
            panel.StarsNeededWord.transform.parent = block.transform;
            panel.StarsNeededWord.textKey = "stars";
            panel.StarNeededKey = "star";
            panel.LockedObject = Scene.Make("LockedObject");
            rig = Scene.Make("Rig").transform;
            rig.position = new Vector3(5f, 0f, 0f);
            GameObject eye = Scene.Make("Camera");
            eye.tag = "MainCamera";
            eye.AddComponent(typeof(Camera));
            eye.transform.parent = rig;
            return panel;
        }

        static int Effects(Transform under)
        {
            int n = 0;
            foreach (Transform child in under)
            {
                if (child.name.StartsWith("Effect"))
                    ++n;
            }
            return n;
        }

        public static void WorldCardsCountUpTheirChangesOnceTheCameraArrives()
        {
            Scene.NewCase();
            GameSettings settings = Scene.Settings();
            WorldProgress world = settings.Progress[0];
            world.Levels[0].BestScore = 15000;
            world.Levels[0].BestScoreAtLoad = 12000;
            for (int i = 0; i < 4; ++i)
            {
                world.Levels[i].Stars = 3;
                world.Levels[i].StarsAtLoad = i == 3 ? 1 : 3;
            }
            world.ComputeScoreSums();
            world.ComputeStarSums();
            GameDirector director = Scene.Director();
            Transform rig;
            WorldPanel panel = WorldCard(out rig);
            Scene.Frames(1);
            director.InputEnabled = true;
            panel.gameObject.SetActive(true);
            Check.Equal(12000f, panel.ShownScore, "the score at load");
            Check.Equal(15000, panel.TargetScore, "counting to the current score");
            Check.Equal(10f, panel.ShownStars, "the stars at load");
            Scene.Frames(5);
            Check.Equal(12000f, panel.ShownScore, "nothing counts before the camera arrives");
            Check.True(director.InputEnabled, "input free meanwhile");
            rig.position = new Vector3(0f, 0.2f, -10f);
            Scene.Frames(1);
            Check.True(panel.Counting, "arrived");
            Check.False(director.InputEnabled, "input held for the count");
            Scene.Seconds(0.3f + 0.5f);
            Check.True(panel.ShownScore > 12500f && panel.ShownScore < 14500f, "half way after half a second: " + panel.ShownScore);
            Check.Equal(0, Effects(panel.ScoreLabel.transform), "no effect yet");
            Scene.Seconds(0.55f);
            Check.Equal(15000f, panel.ShownScore, "counted in about a second");
            Check.Equal(-1, panel.TargetScore, "score done");
            Check.Equal(1, Effects(panel.ScoreLabel.transform), "one effect under the score");
            Check.Equal(12f, panel.ShownStars, "stars counted");
            Check.True(panel.StarIcon.LitMarker.gameObject.activeSelf, "the star icon earned again");
            Check.Equal(1, Effects(panel.StarIcon.transform), "one effect under the star icon");
            Check.True(director.InputEnabled, "input back");
            Check.Equal(-1, panel.TargetStars, "stars done");

            // Shown again: the values were acknowledged, nothing counts, input is not held.
            panel.gameObject.SetActive(false);
            panel.gameObject.SetActive(true);
            Check.Equal(-1, panel.TargetScore, "no score to count");
            Check.Equal(-1, panel.TargetStars, "no stars to count");
            Check.Equal(-1, panel.TargetBest, "no best to count");
            Scene.Frames(2);
            Check.True(director.InputEnabled, "input not held");
            Scene.Seconds(1.5f);
            Check.Equal(1, Effects(panel.ScoreLabel.transform), "no second effect");

            // Later visits: the menu sums the levels again (their own new stars still wait for the
            // level page); what the card counted stays counted, and only a star won since counts.
            // star won on level 5 (0: none), stars shown, counting to
            object[][] visits = {
                new object[] { 0, 12f, -1 },
                new object[] { 1, 12f, 13 },
            };
            foreach (object[] visit in visits)
            {
                if ((int)visit[0] > 0)
                    world.Levels[4].Stars = (int)visit[0];
                settings.RecomputeTotals();
                panel.gameObject.SetActive(false);
                panel.gameObject.SetActive(true);
                string what = (int)visit[0] > 0 ? "a star won since" : "nothing won since";
                Check.Equal((float)visit[1], panel.ShownStars, what + ": the stars shown");
                Check.Equal((int)visit[2], panel.TargetStars, what + ": counting to");
                Check.Equal(-1, panel.TargetScore, what + ": no score to count");
            }
        }

        public static void ALockedWorldCardShowsItsLockAndTheStarsStillNeeded()
        {
            // stars needed, total stars, all unlocked, locked
            object[][] cases = {
                new object[] { 5, 0, false, true },
                new object[] { 5, 4, false, true },
                new object[] { 5, 5, false, false },
                new object[] { 5, 0, true, false },
            };
            foreach (object[] c in cases)
            {
                Scene.NewCase();
                GameSettings settings = Scene.Settings();
                settings.Worlds[0].StarsToUnlock = (int)c[0];
                settings.TotalStars = (int)c[1];
                settings.AllWorldsUnlocked = (bool)c[2];
                settings.UnlockedWorlds = 0;
                Transform rig;
                WorldPanel panel = WorldCard(out rig);
                panel.gameObject.SetActive(true);
                string what = "needed " + c[0] + ", total " + c[1] + ((bool)c[2] ? ", all unlocked" : "");
                Check.Equal((bool)c[3], panel.Buttons[0].Shown, what + ": locked");
                Check.Equal((bool)c[3], panel.Buttons[0].Indicator.activeSelf, what + ": lock indicator");
                Check.Equal((bool)c[3], panel.LockedObject.activeSelf, what + ": the lock");
                Check.Equal((bool)c[3], panel.StarsNeededLabel.transform.parent.gameObject.activeSelf, what + ": needed stars shown");
                if (!(bool)c[3])
                    continue;
                int needed = (int)c[0] - (int)c[1];
                Check.Equal(needed.ToString(), panel.StarsNeededLabel.text, what + ": needed stars");
                Check.Equal(needed == 1 ? "star" : "stars", panel.StarsNeededWord.textKey, what + ": the word after them");
            }

            // Open, then locked again (the options' reset, the card shown again in the same run):
            // the stars still needed come back with the lock, not a blank plate.
            Scene.NewCase();
            GameSettings reset = Scene.Settings();
            reset.Worlds[0].StarsToUnlock = 5;
            reset.TotalStars = 5;
            reset.UnlockedWorlds = 0;
            Transform eye;
            WorldPanel card = WorldCard(out eye);
            card.gameObject.SetActive(true);
            Check.False(card.StarsNeededLabel.transform.parent.gameObject.activeSelf, "open: no needed stars");
            reset.TotalStars = 0;
            card.gameObject.SetActive(false);
            card.gameObject.SetActive(true);
            Check.True(card.LockedObject.activeSelf, "locked again: the lock");
            Check.True(card.StarsNeededLabel.transform.parent.gameObject.activeSelf, "locked again: needed stars shown");
            Check.Equal("5", card.StarsNeededLabel.text, "locked again: needed stars");
            // One star short, then five again: the word follows the count.
            foreach (int total in new[] { 4, 0 })
            {
                reset.TotalStars = total;
                card.gameObject.SetActive(false);
                card.gameObject.SetActive(true);
                Check.Equal(total == 4 ? "star" : "stars", card.StarsNeededWord.textKey, "locked again, " + total + " stars: the word");
            }
        }
        // A carousel of five slots 10 apart in front of an orthographic camera that maps 100
        // pixels to one world unit (the screen's centre at x 0); a director with its input on.
        static PageCarousel Carousel(float spacing, out GameDirector director)
        {
            director = Scene.Director();
            GameObject eye = Scene.Make("Camera");
            eye.tag = "MainCamera";
            eye.transform.position = new Vector3(0f, 0f, -20f);
            Camera view = (Camera)eye.AddComponent(typeof(Camera));
            view.orthographic = true;
            view.orthographicSize = Screen.height / 200f;
            GameObject holder = Scene.Make("Carousel");
            holder.SetActive(false);
            BoxCollider box = (BoxCollider)holder.AddComponent(typeof(BoxCollider));
            box.size = new Vector3(200f, 200f, 1f);
            Scene.Add<MenuPage>(holder);
            PageCarousel carousel = Scene.Add<PageCarousel>(holder);
            carousel.Content = Scene.Make("Strip");
            carousel.Spacing = spacing;
            carousel.Extent = 40f;
            holder.SetActive(true);
            Scene.Frames(1);
            director.InputEnabled = true;
            director.InputBlocked = false;
            carousel.Active = true;
            return carousel;
        }

        static float Px(float worldX)
        {
            return Screen.width / 2f + worldX * 100f;
        }

        // Holds the strip at a slot (position and choice).
        static void AtSlot(PageCarousel carousel, int slot)
        {
            carousel.CurrentIndex = slot;
            carousel.Position = carousel.Origin + new Vector3(slot * carousel.Spacing, 0f, 0f);
            Scene.Frames(1);
        }

        public static void TheCarouselDecidesItsAxisPastAThresholdAndRubberBandsAtItsEnds()
        {
            Scene.NewCase();
            GameDirector director;
            PageCarousel carousel = Carousel(0.5f, out director);
            Check.Near(10.0, carousel.Spacing, 0, "a spacing below 1 becomes 10");
            float y = Screen.height / 2f;
            RoundHost.Touch(0, 0, Px(0f), y);
            Scene.Frames(1);
            Check.True(carousel.Pressed, "pressed on the strip");
            RoundHost.Touch(0, 1, Px(0.07f), y + 7f);
            Scene.Frames(1);
            Check.Equal(0, carousel.Axis, "a 0.1 drag leaves the axis open");
            Check.True(Mathf.Abs(carousel.Origin.x - carousel.Position.x) < 1e-4f && Mathf.Abs(carousel.Origin.y - carousel.Position.y) < 1e-4f, "and the strip in place");
            RoundHost.Touch(0, 1, Px(0.3f), y + 10f);
            Scene.Frames(1);
            Check.Equal(1, carousel.Axis, "past 0.15: horizontal, the dominant one");
            Check.Near(carousel.Origin.x - 0.15, carousel.Position.x, 1e-4, "half the overshoot before the first slot");
            RoundHost.Touch(0, 1, Px(1.5f), y + 10f);
            Scene.Frames(1);
            Check.True(carousel.Content.transform.position.x < carousel.Origin.x - 0.5f, "pulled more than 0.5 beyond");
            MenuButton low = Scene.Make<MenuButton>("Low");
            low.Action = 99;
            low.ActionDelay = 5f;
            carousel.LowButton = low;
            RoundHost.Touch(0, 3, Px(1.5f), y + 10f);
            Scene.Frames(1);
            Check.True(director.PendingButton == low, "the low button pressed on release");
            Check.Equal(0, carousel.Axis, "axis open again");

            Scene.NewCase();
            carousel = Carousel(10f, out director);
            RoundHost.Touch(0, 0, Px(0f), y);
            Scene.Frames(1);
            RoundHost.Touch(0, 1, Px(0f), y + 30f);
            Scene.Frames(1);
            Check.Equal(2, carousel.Axis, "vertical when the vertical drag dominates");
            RoundHost.Touch(0, 3, Px(0f), y + 30f);
            Scene.Frames(1);
        }

        // The carousel's swipe hint (carried by the camera, not the page) as the menu scene loads:
        // shown when the world page is the one entered, hidden when the page is only drawn once
        // and put away for another page, though both happen before the hint's own start.
        public static void TheSwipeHintShowsOnlyOnTheWorldPageEnteredAsTheMenuLoads()
        {
            foreach (bool entered in new[] { true, false })
            {
                Scene.NewCase();
                GameObject owner = Scene.Make("SwipeHint");
                owner.SetActive(false);
                owner.AddComponent(typeof(Animation));
                AnimatedPanel hint = Scene.Add<AnimatedPanel>(owner);
                GameObject text = Scene.Make("SwipeText");
                hint.Panel = text.transform;
                GameObject page = Scene.Make("WorldPage");
                page.SetActive(false);
                PageCarousel carousel = Scene.Add<PageCarousel>(page);
                carousel.Content = Scene.Make("Strip");
                carousel.Hint = hint;
                owner.SetActive(true);
                page.SetActive(true);
                if (!entered)
                    page.SetActive(false);
                Scene.Frames(2);
                Check.Equal(entered, text.activeSelf, entered ? "the world page entered: its hint" : "the page drawn once: no hint");
            }
        }

        // At a low frame rate a quick swipe goes down, moves and ends within two frames: the press
        // is where the finger went down, and the strip still moves one slot.
        public static void ASwipeMovedInItsPressFrameMovesOneSlot()
        {
            Scene.NewCase();
            GameDirector director;
            PageCarousel carousel = Carousel(10f, out director);
            AtSlot(carousel, 2);
            float y = Screen.height / 2f;
            RoundHost.Touch(0, 0, Px(0f), y);
            RoundHost.Touch(0, 1, Px(1f), y);
            Scene.Frames(1);
            Check.Equal(1, carousel.Axis, "the press frame's move decides the axis");
            RoundHost.Touch(0, 3, Px(1f), y);
            Scene.Frames(1);
            Check.Equal(1, carousel.CurrentIndex, "one slot from 2");
        }

        // A drag past an end slot with no button there: the strip springs back to that slot, which
        // stays the chosen one (not the slot beyond it, which does not exist).
        public static void APullPastAnEndWithoutItsButtonKeepsTheEndSlotChosen()
        {
            // slot, finger direction
            int[][] cases = { new[] { 0, 1 }, new[] { 4, -1 } };
            foreach (int[] c in cases)
            {
                Scene.NewCase();
                GameDirector director;
                PageCarousel carousel = Carousel(10f, out director);
                AtSlot(carousel, c[0]);
                float y = Screen.height / 2f;
                RoundHost.Touch(0, 0, Px(0f), y);
                Scene.Frames(1);
                for (int i = 1; i <= 6; ++i)
                {
                    RoundHost.Touch(0, 1, Px(c[1] * 0.3f * i), y);
                    Scene.Frames(1);
                }
                RoundHost.Touch(0, 3, Px(c[1] * 1.8f), y);
                Scene.Frames(1);
                Check.Equal(c[0], carousel.CurrentIndex, "pulled past slot " + c[0] + ": still chosen");
                Check.True(director.PendingButton == null, "pulled past slot " + c[0] + ": no button pressed");
            }
        }

        public static void OnePressMovesAtMostOneSlotAndOffTheWorldPageLeavesTheWorldAlone()
        {
            // finger direction, slot reached from slot 2
            float[][] cases = { new[] { 1f, 1f }, new[] { -1f, 3f } };
            foreach (float[] c in cases)
            {
                Scene.NewCase();
                GameDirector director;
                PageCarousel carousel = Carousel(10f, out director);
                MenuButton up = Scene.Make<MenuButton>("Up");
                carousel.UpButton = up;
                GameObject lamp = Scene.Make("Light");
                lamp.SetActive(false);
                lamp.AddComponent(typeof(Light));
                SceneLight sceneLight = Scene.Add<SceneLight>(lamp);
                lamp.SetActive(true);
                AtSlot(carousel, 2);
                Color goal = sceneLight.ColorGoal;
                float y = Screen.height / 2f;
                RoundHost.Touch(0, 0, Px(0f), y);
                Scene.Frames(1);
                for (int i = 1; i <= 30; ++i)
                {
                    RoundHost.Touch(0, 1, Px(c[0] * 0.5f * i), y);
                    Scene.Frames(1);
                }
                RoundHost.Touch(0, 3, Px(c[0] * 15f), y);
                Scene.Frames(1);
                string what = "dragging " + (c[0] > 0 ? "right" : "left");
                Check.Equal((int)c[1], carousel.CurrentIndex, what + ": one slot from 2");
                Check.True(carousel.UpButton == up, what + ": up button untouched off the world page");
                Check.True(sceneLight.ColorGoal == goal, what + ": light untouched off the world page");
            }
        }
        // The world page's view position is the centred world's slot: the camera flies to the
        // card of the current world, and the strip stands there.
        public static void TheWorldPageSendsTheCameraToTheCurrentWorldsSlot()
        {
            // current world, slot
            int[][] cases = { new[] { 1, 1 }, new[] { 0, 0 }, new[] { 7, 0 } };
            foreach (int[] c in cases)
            {
                Scene.NewCase();
                GameSettings settings = Scene.Settings();
                GameDirector director;
                PageCarousel carousel = Carousel(10f, out director);
                WorldPanel[] items = new WorldPanel[2];
                for (int i = 0; i < items.Length; ++i)
                {
                    GameObject card = Scene.Make("WorldCard" + (i + 1));
                    card.SetActive(false);
                    MenuButton enter = Scene.Make<MenuButton>("Enter" + (i + 1));
                    enter.Value = i + 1;
                    items[i] = Scene.Add<WorldPanel>(card);
                    items[i].Buttons = new[] { enter };
                }
                carousel.Items = items;
                MenuPage page = carousel.GetComponent<MenuPage>();
                page.PageKind = 2;
                page.PageContent = carousel;
                settings.CurrentWorld = c[0];
                Vector3 view = page.ViewPosition();
                string what = "current world " + c[0];
                Check.Near(carousel.Origin.x + 10f * c[1], view.x, 1e-4, what + ": x of the slot");
                Check.Near(carousel.Origin.y, view.y, 1e-4, what + ": y of the strip");
                Check.Equal(c[1], carousel.CurrentIndex, what + ": the slot chosen");
                Check.Near(view.x, carousel.Position.x, 1e-4, what + ": the strip moved there");
            }
        }

        public static void TheRivalPanelHidesTheChallengeWithoutAScoreAndShowsTheFriendAbove()
        {
            foreach (int score in new[] { 0, 500 })
            {
                Scene.NewCase();
                GameSettings settings = Scene.Settings();
                settings.Progress[0].Levels[0].BestScore = score;
                settings.Progress[0].Levels[0].Stars = score > 0 ? 2 : 0;
                ServiceManager services = Scene.Make<ServiceManager>("Services");
                ScoreEntry above = new ScoreEntry();
                above.PlayerId = "friend";
                above.Name = "Ann";
                above.Score = 900;
                services.ScoreCache = new Dictionary<string, ScoreEntry[]> { { GameTexts.MainBoard, new[] { above } } };
                GameObject holder = Scene.Make("Rival");
                holder.SetActive(false);
                RivalPanel panel = Scene.Add<RivalPanel>(holder);
                panel.TotalStarsLabel = Scene.Make<TextLabel>("Stars");
                panel.TotalScoreLabel = Scene.Make<TextLabel>("Total");
                panel.FriendNameLabel = Scene.Make<TextLabel>("Name");
                panel.FriendScoreLabel = Scene.Make<TextLabel>("FriendScore");
                panel.ChallengeButton = Scene.Make<MenuButton>("Challenge");
                holder.SetActive(true);
                Scene.Frames(1);
                string what = "score " + score;
                Check.Equal(score.ToString(), panel.TotalScoreLabel.GetText(), what + ": the total");
                Check.Equal((score > 0 ? "2" : "0") + " STARS", panel.TotalStarsLabel.GetText(), what + ": the stars");
                bool expected = score > 0 && services.IsReadyForChallenges();
                Check.Equal(expected, panel.ChallengeButton.gameObject.activeSelf, what + ": the challenge button");
                Check.Equal("Ann", panel.FriendNameLabel.GetText(), what + ": the friend above");
                Check.Equal("900", panel.FriendScoreLabel.GetText(), what + ": the friend's score");
                // Its page left, the progress reset, the page shown again: the totals of now.
                holder.SetActive(false);
                settings.ResetProgress();
                holder.SetActive(true);
                Scene.Frames(1);
                Check.Equal("0", panel.TotalScoreLabel.GetText(), what + ": the total after a reset");
                Check.Equal("0 STARS", panel.TotalStarsLabel.GetText(), what + ": the stars after a reset");
            }
        }

        // The words after the totals come from the game's texts in the language in force; a single
        // star takes the singular.
        public static void TheRivalPanelsTotalsAreInTheLanguageInForce()
        {
            // stars won, the totals' line
            object[][] cases = { new object[] { 3, "3 STERNE" }, new object[] { 1, "1 STERN" }, new object[] { 0, "0 STERNE" } };
            foreach (object[] c in cases)
            {
                Scene.NewCase();
                Scene.Settings().Progress[0].Levels[0].Stars = (int)c[0];
                GameObject texts = Scene.Make("Texts");
                texts.SetActive(false);
                LocalizationManager manager = Scene.Add<LocalizationManager>(texts);
                manager.languageCycle = new[] { ELanguageID.German };
                var rows = new List<LocalizationManager.TextEntry>();
                foreach (string[] row in new[] { new[] { RivalPanel.StarKey, "STERN" }, new[] { RivalPanel.StarsKey, "STERNE" },
                                                 new[] { RivalPanel.BonusKey, "BONUSLEVEL" } })
                {
                    string[] cells = new string[15];
                    cells[0] = row[0];
                    cells[(int)ELanguageID.German + 1] = row[1];
                    rows.Add(new LocalizationManager.TextEntry { cells = cells });
                }
                manager.textEntries = rows.ToArray();
                texts.SetActive(true);
                GameObject holder = Scene.Make("Rival");
                holder.SetActive(false);
                RivalPanel panel = Scene.Add<RivalPanel>(holder);
                panel.TotalStarsLabel = Scene.Make<TextLabel>("Stars");
                panel.BonusLabel = Scene.Make<TextLabel>("Bonus");
                holder.SetActive(true);
                Scene.Frames(1);
                Check.Equal((string)c[1], panel.TotalStarsLabel.GetText(), c[0] + " stars");
                Check.Equal("0 BONUSLEVEL", panel.BonusLabel.GetText(), c[0] + " stars: the bonus levels");
            }
        }
    }
}
