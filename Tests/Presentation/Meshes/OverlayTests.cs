using IlvarEngine;
using IlvarGame;
using IlvarGame.Presentation;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    public static class OverlayTests
    {
        static MenuGUI Overlay()
        {
            GameObject holder = new GameObject("Overlay");
            MenuGUI overlay = Stage.Add<MenuGUI>(holder);
            Stage.Frame();
            return overlay;
        }

        public static void DenseSmallScreensScaleUp()
        {
            // dpi, width, scale.
            float[][] cases = { new[] { 326f, 640f, 1.63f }, new[] { 326f, 2048f, 1f }, new[] { 200f, 640f, 1f }, new[] { 160f, 320f, 1f } };
            foreach (float[] c in cases)
                Check.Near(c[2], MenuGUI.ScaleFor(c[0], c[1], 1f), 1e-5, c[0] + " dpi on " + c[1] + " pixels");

            // The 320 × 480 window at two pixels a point: 320 dpi.
            Stage.NewCase();
            MenuGUI.levelIndex = 4;
            MeshHost.SetScreenScale(2f);
            MenuGUI overlay = Overlay();
            Check.Near(1.6, overlay.uiScale, 1e-5, "uiScale from the screen's dpi");
            Check.Near(0.032, overlay.margin.y, 1e-6, "margin y");
            Check.Near(0.02 * 1.6 * (320.0 / 480.0), overlay.margin.x, 1e-6, "margin x with the aspect");
            Check.Near(0.12 * 1.6, overlay.cellSize.x, 1e-6, "column step");
            Check.Equal(-1, MenuGUI.levelIndex, "no level chosen");
            Check.True(MenuGUI.Instance == overlay, "shared instance");
            Check.Equal(0, overlay.page, "closed");
        }

        public static void AnchorOffsetPlacesTheBoxByItsAnchor()
        {
            // anchor, top-left of a 0.2 × 0.04 box anchored at (0.5, 0.1).
            object[][] cases = {
                new object[] { 0, new Vector2(0.5f, 0.1f) }, new object[] { 1, new Vector2(0.4f, 0.1f) },
                new object[] { 2, new Vector2(0.3f, 0.1f) }, new object[] { 3, new Vector2(0.5f, 0.08f) },
                new object[] { 4, new Vector2(0.4f, 0.08f) }, new object[] { 5, new Vector2(0.3f, 0.08f) },
                new object[] { 6, new Vector2(0.5f, 0.06f) }, new object[] { 7, new Vector2(0.4f, 0.06f) },
                new object[] { 8, new Vector2(0.3f, 0.06f) }, new object[] { 9, new Vector2(0.5f, 0.1f) },
            };
            foreach (object[] c in cases)
                Stage.Near((Vector2)c[1], MenuGUI.AnchorOffset(0.5f, 0.1f, 0.2f, 0.04f, (int)c[0]), "anchor " + c[0]);
        }

        public static void ProbeGridCountsFollowModeAndResolution()
        {
            Stage.NewCase();
            MenuGUI overlay = Overlay();
            overlay.probeGridExtent = new Vector3(4f, 2f, 6f);
            overlay.probeGridOrigin = new Vector3(0f, 1f, 0f);
            overlay.probeGridMode = 1;
            overlay.RebuildProbeGrid();
            Check.True(overlay.probeSpheres == null, "resolution 0: no spheres");
            overlay.probeGridResolution = 1;
            overlay.RebuildProbeGrid();
            Check.Equal(2, overlay.probeGridResolution, "1 is taken as 2");
            Check.Equal(4, overlay.probeSpheres.Length, "a square grid of 2 × 2");
            GameObject[] square = overlay.probeSpheres;
            // Square grid: one layer, its start at z −(−11.52) / 2 from the origin.
            Stage.Near(new Vector3(-2f, 0f, 5.76f), square[0].transform.position, "first sphere");
            Stage.Near(new Vector3(2f, 0f, 5.76f), square[1].transform.position, "i runs fastest");
            Stage.Near(new Vector3(-2f, 2f, 5.76f), square[2].transform.position, "then j");
            Check.True(square[3].transform.parent == overlay.transform, "under the overlay");
            Stage.Near(new Vector3(0.5f, 0.5f, 0.5f), square[3].transform.localScale, "half size");
            Check.True(square[0].renderer.useLightProbes, "lit by probes");
            overlay.RebuildProbeGrid();
            Check.True(overlay.probeSpheres == square, "same count: kept");
            overlay.probeGridMode = 2;
            overlay.RebuildProbeGrid();
            Check.Equal(8, overlay.probeSpheres.Length, "a cube of 2 × 2 × 2");
            Stage.Near(new Vector3(2f, 2f, 3f), overlay.probeSpheres[7].transform.position, "last corner of the cube");
            Stage.Frame();
            Check.True(square[0] == null, "the square grid's spheres went");
            overlay.probeGridMode = 0;
            overlay.RebuildProbeGrid();
            Check.True(overlay.probeSpheres == null, "mode 0: none");
        }

        public static void SteppersStayInTheirRanges()
        {
            Stage.NewCase();
            MenuGUI overlay = Overlay();
            for (int i = 0; i < 20; ++i)
                overlay.StepLevel(1);
            Check.Equal(15, MenuGUI.levelIndex, "stops at 15");
            for (int i = 0; i < 20; ++i)
                overlay.StepLevel(-1);
            Check.Equal(-1, MenuGUI.levelIndex, "stops at -1");

            GameObject lights = new GameObject("Lighting");
            lights.SetActive(false);
            LightingController controller = lights.AddComponent<LightingController>();
            controller.transitionSources = new LightingTransitionSource[3];
            LightingController.Instance = controller;
            for (int i = 0; i < 5; ++i)
                overlay.StepLighting(1);
            Check.Equal(2, MenuGUI.lightingIndex, "stops at the last entry");
            LightingController.Instance = null;
            TestHost.TakeLogMessages();
        }

        public static void NumberedProgressRowsReachTheirGameOperations()
        {
            Stage.NewCase();
            GameObject holder = new GameObject("Settings");
            holder.SetActive(false);
            GameSettings settings = holder.AddComponent<GameSettings>();
            GameSettings.Instance = settings;
            MenuGUI.ApplyProgressRow(0, 3);
            Check.Equal(3, settings.UnlockedWorlds, "row 2: unlocked worlds");
            Check.Equal(3, PlayerPrefs.GetInt(RoundTexts.UnlockedWorldKey, 0), "row 2: the unlocked-world preference");
            GameSettings.Instance = null;
        }

        // A tap at a point given in screen fractions from the top left (the 320 × 480 window).
        static void Tap(float x, float y)
        {
            MeshHost.Touch(0, x * 320f, (1f - y) * 480f);
            Stage.Frame();
            MeshHost.Touch(3, x * 320f, (1f - y) * 480f);
            Stage.Frame();
            Stage.Frame();
        }

        static GameDirector Director()
        {
            GameObject holder = new GameObject("Director");
            holder.SetActive(false);
            GameDirector director = holder.AddComponent<GameDirector>();
            GameDirector.Instance = director;
            return director;
        }

        public static void WithoutADevelopmentBuildTapsReachTheGame()
        {
            Stage.NewCase();
            MeshHost.SetDebugBuild(false);
            GameDirector director = Director();
            MenuGUI overlay = Overlay();
            Tap(0.5f, overlay.margin.y + 0.015f);
            Check.Equal(0, overlay.page, "nothing drawn: the open button is not there");
            // This host has no built-in skin, so a control drawn here would log its failure.
            Check.NothingLogged("no control drawn");
            Check.False(director.InputBlocked, "the game keeps its touches");
            Check.Equal(-1, MenuGUI.levelIndex, "levelIndex -1");
            GameDirector.Instance = null;
        }
    }
}
