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
    }
}
