using IlvarEngine;
using IlvarGame;
using IlvarGame.Presentation;

namespace IlvarTests
{
    // The overlay's pages in a development build, tapped with the built-in skin.
    public static class OverlayPageTests
    {
        // A tap at a point given in screen fractions from the top left (the 320 × 480 window).
        static void Tap(float x, float y)
        {
            MeshHost.Touch(0, x * 320f, (1f - y) * 480f);
            Stage.Frame();
            MeshHost.Touch(3, x * 320f, (1f - y) * 480f);
            Stage.Frame();
            Stage.Frame();
        }

        public static void TapsOpenThePagesAndHoldTheGamesTouches()
        {
            Stage.NewCase();
            MeshHost.SetDebugBuild(true);
            GameObject directorObject = new GameObject("Director");
            directorObject.SetActive(false);
            GameDirector director = directorObject.AddComponent<GameDirector>();
            GameDirector.Instance = director;
            GameObject holder = new GameObject("Overlay");
            MenuGUI overlay = Stage.Add<MenuGUI>(holder);
            Stage.Frame();
            Tap(0.5f, overlay.margin.y + 0.015f);
            Check.Equal(1, overlay.page, "the open button shows the main page");
            Check.True(director.InputBlocked, "touches held from the game");
            int[] pages = { 2, 6, 3, 5 };
            for (int row = 0; row < pages.Length; ++row)
            {
                Tap(overlay.margin.x + 0.1f, overlay.margin.y + row * overlay.cellSize.y + 0.02f);
                Check.Equal(pages[row], overlay.page, "main-page button " + (row + 1));
                Tap(overlay.margin.x + 0.05f, 1f - overlay.margin.y - 0.015f);
                Check.Equal(1, overlay.page, "back from page " + pages[row]);
            }
            Tap(overlay.margin.x + 0.05f, 1f - overlay.margin.y - 0.015f);
            Check.Equal(0, overlay.page, "closed");
            Check.False(director.InputBlocked, "touches reach the game again");
            GameDirector.Instance = null;
            MeshHost.SetDebugBuild(false);
        }

        // A development-build overlay on its main page, with idle game settings.
        static MenuGUI OpenOverlay(out GameSettings settings)
        {
            Stage.NewCase();
            MeshHost.SetDebugBuild(true);
            GameObject settingsObject = new GameObject("Settings");
            settingsObject.SetActive(false);
            settings = settingsObject.AddComponent<GameSettings>();
            GameSettings.Instance = settings;
            MenuGUI overlay = Stage.Add<MenuGUI>(new GameObject("Overlay"));
            Stage.Frame();
            Tap(0.5f, overlay.margin.y + 0.015f);
            return overlay;
        }

        // The middle of a small button anchored at its top left.
        static void TapSmall(float x, float y)
        {
            Tap(x + 0.05f, y + 0.015f);
        }

        public static void ProgressNumbersAndLevelSteppersReachTheGame()
        {
            GameSettings settings;
            MenuGUI overlay = OpenOverlay(out settings);
            Vector2 m = overlay.margin;
            Vector2 cell = overlay.cellSize;
            Tap(m.x + 0.1f, m.y + 0.02f);
            Check.Equal(2, overlay.page, "progress page");
            TapSmall(m.x + 3f * cell.x, m.y + cell.y);
            Check.Equal(3, settings.UnlockedWorlds, "unlocked worlds 3");
            Check.Equal(3, PlayerPrefs.GetInt(RoundTexts.UnlockedWorldKey, 0), "its preference");
            TapSmall(m.x, 1f - m.y - 0.03f);
            Check.Equal(1, overlay.page, "back");

            Tap(m.x + 0.1f, m.y + 3f * cell.y + 0.02f);
            Check.Equal(5, overlay.page, "levels page");
            TapSmall(m.x + 2f * cell.x, m.y);
            Check.Equal(2, settings.ProjectileKind, "projectile kind 2");
            float stepper = m.y + 3f * cell.y;
            for (int i = 0; i < 3; ++i)
                TapSmall(m.x + 3f * cell.x, stepper);
            Check.Equal(2, MenuGUI.levelIndex, "three steps up from none");
            TapSmall(m.x, stepper);
            Check.Equal(1, MenuGUI.levelIndex, "one back");
            TestHost.TakeLogMessages();
            GameSettings.Instance = null;
            MeshHost.SetDebugBuild(false);
        }
    }
}
