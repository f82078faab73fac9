using System;
using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarGame.Presentation
{
    // Light-probe preview grid of the developer overlay.
    public enum ProbeGridMode
    {
        None = 0,
        Square = 1,
        Cube = 2,
    }

    // The on/off choice of the overlay's camera rows (index 0 off, 1 on).
    public enum OnOff
    {
        Off = 0,
        On = 1,
    }

    // The immediate-mode developer overlay: camera and graphics switches, development operations
    // on the saved progress, level and lighting selection and the language cycle, on full-screen
    // pages. It draws only in a development build; levelIndex (0 or more selects a stage scene by
    // number, -1 none) exists in every build and is read by the game rules. Positions are
    // fractions of the screen, origin top left. Main thread only.
    public class MenuGUI : MonoBehaviour
    {
        public static MenuGUI Instance;
        public static int levelIndex = -1;
        public static int lightingIndex = -1;
        // Preset names handed to the lighting controller; nothing sets them.
        public static string targetPresetName = "";
        public static string previousPresetName = "";

        // Pages: 0 closed, 1 main, then progress, graphics, levels and cameras.
        public const int ClosedPage = 0;
        public const int MainPage = 1;
        public const int ProgressPage = 2;
        public const int GraphicsPage = 3;
        public const int LevelsPage = 5;
        public const int CamerasPage = 6;
        // The level stepper's last stage index.
        public const int LastLevelIndex = 15;

        public int page;
        public float uiScale = 1f;
        public float screenWidth;
        public float screenHeight;
        public float aspect;
        public Vector2 margin;
        public Vector2 cellSize;
        public Camera mainCamera;
        public GameObject[] probeSpheres;
        public int probeGridMode;
        // Spheres per side.
        public int probeGridResolution;
        public Vector3 probeGridOrigin;
        public Vector3 probeGridExtent;
        public bool graphicsSwitchA;
        public bool graphicsSwitchB;
        public float graphicsValueA;
        public float graphicsValueB;

        // Screens denser than this (dots per inch) and narrower than 1024 pixels scale up.
        const float kReferenceDpi = 200f;
        // Depth of the square probe grid's start.
        const float kSquareGridDepth = -11.52f;

        void Start()
        {
            Initialize();
        }

        public void Initialize()
        {
            Object.DontDestroyOnLoad(gameObject);
            page = ClosedPage;
            screenWidth = Screen.width;
            screenHeight = Screen.height;
            aspect = screenHeight > 0f ? screenWidth / screenHeight : 1f;
            levelIndex = -1;
            lightingIndex = -1;
            uiScale = ScaleFor(Screen.dpi, screenWidth, uiScale);
            margin = new Vector2(0.02f * uiScale * aspect, 0.02f * uiScale);
            cellSize = new Vector2(0.12f * uiScale, 0.05f * uiScale);
            Instance = this;
        }

        // Dense small screens (over 200 dpi, under 1024 pixels wide) scale up by dpi / 200.
        public static float ScaleFor(float dpi, float width, float otherwise)
        {
            return dpi > kReferenceDpi && width < 1024f ? dpi / kReferenceDpi : otherwise;
        }

        void OnDestroy()
        {
            if (Instance == this)
                Instance = null;
        }

        void OnGUI()
        {
            if (!Debug.isDebugBuild)
                return;
            if (page != ClosedPage)
                GUI.Box(new Rect(0f, 0f, Screen.width, Screen.height), "");
            switch (page)
            {
                case ClosedPage: DrawClosedPage(); break;
                case MainPage: DrawMainPage(); break;
                case ProgressPage: DrawProgressPage(); break;
                case CamerasPage: DrawCamerasPage(); break;
                case GraphicsPage: DrawGraphicsPage(); break;
                case LevelsPage: DrawLevelsPage(); break;
            }
        }

        // The top-left corner of a w × h box whose anchor point is (x, y), anchors in text-anchor
        // order (0 upper left … 8 lower right); other values give no shift.
        public static Vector2 AnchorOffset(float x, float y, float w, float h, int anchor)
        {
            switch (anchor)
            {
                case 1: return new Vector2(x - w / 2f, y);
                case 2: return new Vector2(x - w, y);
                case 3: return new Vector2(x, y - h / 2f);
                case 4: return new Vector2(x - w / 2f, y - h / 2f);
                case 5: return new Vector2(x - w, y - h / 2f);
                case 6: return new Vector2(x, y - h);
                case 7: return new Vector2(x - w / 2f, y - h);
                case 8: return new Vector2(x - w, y - h);
                default: return new Vector2(x, y);
            }
        }

        Rect Box(float x, float y, float w, float h, int anchor)
        {
            Vector2 corner = AnchorOffset(x, y, w, h, anchor);
            float width = Screen.width;
            float height = Screen.height;
            return new Rect(corner.x * width, corner.y * height, w * width, h * height);
        }

        public bool SmallButton(float x, float y, string text, int anchor)
        {
            return GUI.Button(Box(x, y, 0.1f * uiScale, 0.03f * uiScale, anchor), text);
        }

        public bool Button(float x, float y, string text, int anchor)
        {
            return GUI.Button(Box(x, y, 0.2f * uiScale, 0.04f * uiScale, anchor), text);
        }

        public bool Toggle(float x, float y, string label, bool value, int anchor)
        {
            return GUI.Toggle(Box(x, y, 0.2f * uiScale, 0.04f * uiScale, anchor), value, OverlayTexts.TogglePrefix + label);
        }

        public void Label(float x, float y, string text, int anchor)
        {
            GUI.Label(Box(x, y, 0.2f * uiScale, 0.04f * uiScale, anchor), text);
        }

        public int Choice(float x, float y, string[] options, string label, int selected, int anchor)
        {
            Label(x, y, label, anchor);
            Vector2 corner = AnchorOffset(x, y, 0.4f * uiScale, 0.04f * uiScale, anchor);
            Rect grid = Box(corner.x + 0.1f, corner.y, 0.4f * uiScale, 0.04f * uiScale, 0);
            return GUI.SelectionGrid(grid, selected, options, Math.Max(1, options.Length));
        }

        public float Slider(float x, float y, string label, float value, float min, float max, int anchor)
        {
            Label(x, y, label, anchor);
            Vector2 corner = AnchorOffset(x, y, 0.4f * uiScale, 0.04f * uiScale, anchor);
            Rect bar = Box(corner.x + 0.1f, corner.y, 0.4f * uiScale, 0.04f * uiScale, 0);
            float result = GUI.HorizontalSlider(bar, value, min, max);
            GUI.Label(new Rect(bar.xMax, bar.y, 0.2f * uiScale * Screen.width, bar.height), result.ToString());
            return result;
        }

        bool BackButton()
        {
            if (!SmallButton(margin.x, 1f - margin.y, OverlayTexts.Back, 6))
                return false;
            page = MainPage;
            return true;
        }

        static void SetGameTouches(bool enabled)
        {
            if (GameDirector.Instance != null)
                GameDirector.Instance.InputBlocked = !enabled;
        }

        public void DrawClosedPage()
        {
            if (SmallButton(0.5f, margin.y, OverlayTexts.Open, 1))
            {
                page = MainPage;
                SetGameTouches(false);
            }
        }

        public void DrawMainPage()
        {
            float x = margin.x;
            float y = margin.y;
            if (Button(x, y, OverlayTexts.ProgressTitle, 0))
                page = ProgressPage;
            y += cellSize.y;
            if (Button(x, y, OverlayTexts.CamerasTitle, 0))
                page = CamerasPage;
            y += cellSize.y;
            if (Button(x, y, OverlayTexts.GraphicsTitle, 0))
                page = GraphicsPage;
            y += cellSize.y;
            if (Button(x, y, OverlayTexts.LevelsTitle, 0))
                page = LevelsPage;
            y += cellSize.y;
            LocalizationManager localization = LocalizationManager.Instance;
            string language = localization != null ? localization.CurrentLanguage().ToString() : "";
            if (Button(x, y, language, 0) && localization != null)
                localization.NextLanguage();
            y += 2f * cellSize.y;
            Projectile.SwipeByPosition = Toggle(x, y, OverlayTexts.SwipeByPosition, Projectile.SwipeByPosition, 0);
            if (SmallButton(margin.x, 1f - margin.y, OverlayTexts.Close, 6))
            {
                page = ClosedPage;
                SetGameTouches(true);
            }
        }

        public void DrawProgressPage()
        {
            GameSettings settings = GameSettings.Instance;
            GameDirector director = GameDirector.Instance;
            float x = margin.x;
            float y = margin.y;
            if (Button(x, y, OverlayTexts.UnlockAllWorlds, 0) && director != null)
                director.RemoveBarrier();
            if (Button(x + 2f * cellSize.x, y, OverlayTexts.MasterAllWorlds, 0) && settings != null)
                settings.MasterAllWorlds();
            string[] titles = { OverlayTexts.UnlockedWorlds, OverlayTexts.CompleteWorld, OverlayTexts.WorldBest, OverlayTexts.FlagLevels };
            for (int row = 0; row < titles.Length; ++row)
            {
                y += cellSize.y;
                Label(x, y, titles[row], 0);
                for (int v = 1; v <= 5; ++v)
                {
                    if (!SmallButton(x + v * cellSize.x, y, v.ToString(), 0))
                        continue;
                    ApplyProgressRow(row, v);
                }
            }
            y += cellSize.y;
            if (Button(x, y, OverlayTexts.ResetCounters, 0) && GameKeys.Instance != null)
                GameKeys.Instance.ResetAll();
            y += cellSize.y;
            if (Button(x, y, OverlayTexts.ForgetUnlockedWorld, 0))
                PrefStore.DeleteKey(RoundTexts.UnlockedWorldKey);
            y += cellSize.y;
            if (Button(x, y, OverlayTexts.ResetProgress, 0) && settings != null)
                settings.ResetProgress();
            BackButton();
            if (Button(margin.x, 1f - margin.y - 2f * cellSize.y, OverlayTexts.ResetAll, 6) && settings != null)
                settings.ResetAll();
        }

        // Rows 0..3 of the numbered progress buttons, v 1..5.
        public static void ApplyProgressRow(int row, int v)
        {
            GameSettings settings = GameSettings.Instance;
            if (settings == null)
                return;
            switch (row)
            {
                case 0:
                    PlayerPrefs.SetInt(RoundTexts.UnlockedWorldKey, v);
                    settings.UnlockedWorlds = v;
                    break;
                case 1: settings.CompleteWorld(v - 1); break;
                case 2: settings.SetWorldBest200(v - 1); break;
                case 3: settings.FlagAllLevels(v - 1); break;
            }
        }

        static readonly string[] s_OnOff = Enum.GetNames(typeof(OnOff));

        // One on/off row for a behaviour; an absent one leaves the row empty.
        void SwitchRow(float y, string label, Behaviour target)
        {
            if (target == null)
                return;
            int selection = Choice(margin.x, y, s_OnOff, label, target.enabled ? 1 : 0, 0);
            target.enabled = selection != 0;
        }

        static Camera CameraOf(Component owner)
        {
            return owner != null ? owner.camera : null;
        }

        public void DrawCamerasPage()
        {
            float y = margin.y;
            if (Camera.main != null)
                mainCamera = Camera.main;
            SwitchRow(y, OverlayTexts.MainCamera, mainCamera);
            y += cellSize.y;
            EffectCamera effect = EffectCamera.Instance;
            SwitchRow(y, OverlayTexts.EffectCamera, CameraOf(effect));
            y += cellSize.y;
            SwitchRow(y, OverlayTexts.MainEffectCamera, CameraOf(MainEffectCamera.Instance));
            y += cellSize.y;
            GameDirector director = GameDirector.Instance;
            SwitchRow(y, OverlayTexts.SceneCamera,
                director != null && director.CameraObject != null ? director.CameraObject.camera : null);
            y += cellSize.y;
            SwitchRow(y, OverlayTexts.CompanionCamera, effect != null ? CameraOf(effect.companion) : null);
            y += cellSize.y;
            OverlayCamera overlay = OverlayCamera.Instance;
            SwitchRow(y, OverlayTexts.OverlayCamera, CameraOf(overlay));
            y += cellSize.y;
            SwitchRow(y, OverlayTexts.OverlayBehaviour, overlay);
            BackButton();
        }

        public void DrawGraphicsPage()
        {
            float x = margin.x;
            float y = margin.y;
            int quality = Choice(x, y, Enum.GetNames(typeof(CustomQualityLevel)), OverlayTexts.Quality, (int)DeviceQuality.currentLevel, 0);
            if (quality != (int)DeviceQuality.currentLevel)
                DeviceQuality.SetQuality((CustomQualityLevel)quality);
            y += 2f * cellSize.y;
            MainEffectCamera mainEffect = MainEffectCamera.Instance;
            if (mainEffect != null)
            {
                int mode = Choice(x, y, Enum.GetNames(typeof(MainEffectMode)), OverlayTexts.EffectMode, (int)mainEffect.effectMode, 0);
                mainEffect.effectMode = (MainEffectMode)mode;
                if (mode == 0 && mainEffect.camera != null)
                    mainEffect.camera.enabled = false;
                y += cellSize.y;
            }
            EffectCamera effect = EffectCamera.Instance;
            if (effect != null)
            {
                effect.blurMode = (EffectBlurMode)Choice(x, y, Enum.GetNames(typeof(EffectBlurMode)), OverlayTexts.BlurMode, (int)effect.blurMode, 0);
                y += cellSize.y;
            }
            int lod = Mathf.RoundToInt(Slider(x, y, OverlayTexts.ShaderLod, DeviceQuality.currentMaximumLOD, 0f, 250f, 0));
            DeviceQuality.currentMaximumLOD = lod;
            Shader.globalMaximumLOD = lod;
            y += cellSize.y;
            graphicsSwitchA = Toggle(x, y, OverlayTexts.SwitchA, graphicsSwitchA, 0);
            if (!graphicsSwitchA)
            {
                graphicsValueA = 0f;
                graphicsValueB = 0f;
            }
            y += cellSize.y;
            graphicsSwitchB = Toggle(x, y, OverlayTexts.SwitchB, graphicsSwitchB, 0);
            y += cellSize.y;
            int gridMode = Choice(x, y, Enum.GetNames(typeof(ProbeGridMode)), OverlayTexts.ProbeGrid, probeGridMode, 0);
            if (gridMode != probeGridMode)
            {
                probeGridMode = gridMode;
                RebuildProbeGrid();
            }
            y += cellSize.y;
            int resolution = Mathf.RoundToInt(Slider(x, y, OverlayTexts.ProbeResolution, probeGridResolution, 4f, 8f, 0));
            if (resolution != probeGridResolution)
            {
                probeGridResolution = resolution;
                RebuildProbeGrid();
            }
            y += cellSize.y;
            Label(x, y, OverlayTexts.ScreenScale + GameSettings.ScreenDiagonal, 0);
            y += cellSize.y;
            Label(x, y, OverlayTexts.ScreenWidth + Screen.width, 0);
            y += cellSize.y;
            Label(x, y, OverlayTexts.ScreenHeight + Screen.height, 0);
            BackButton();
        }

        void DestroySpheres()
        {
            if (probeSpheres == null)
                return;
            foreach (GameObject sphere in probeSpheres)
            {
                if (sphere != null)
                    Object.Destroy(sphere);
            }
        }

        public void RebuildProbeGrid()
        {
            if (probeGridResolution == 1)
                probeGridResolution = 2;
            int n = probeGridResolution;
            int count = probeGridMode == 1 ? n * n : probeGridMode == 2 ? n * n * n : 0;
            if (count == 0)
            {
                DestroySpheres();
                probeSpheres = null;
                return;
            }
            if (probeSpheres != null && probeSpheres.Length == count)
                return;
            DestroySpheres();
            probeSpheres = new GameObject[count];
            Vector3 step = probeGridExtent * (1f / (n - 1));
            Vector3 extent = probeGridExtent;
            int layers = n;
            if (probeGridMode == 1)
            {
                extent.z = kSquareGridDepth;
                layers = 1;
            }
            Vector3 start = probeGridOrigin - extent * 0.5f;
            Shader shader = Shader.Find(OverlayTexts.ProbeShader);
            Material material = shader != null ? new Material(shader) : null;
            int made = 0;
            for (int k = 0; k < layers; ++k)
            {
                for (int j = 0; j < n; ++j)
                {
                    for (int i = 0; i < n; ++i)
                    {
                        GameObject sphere = GameObject.CreatePrimitive(PrimitiveType.Sphere);
                        sphere.transform.position = start + new Vector3(i * step.x, j * step.y, k * step.z);
                        sphere.transform.localScale = new Vector3(0.5f, 0.5f, 0.5f);
                        if (sphere.renderer != null)
                        {
                            if (material != null)
                                sphere.renderer.sharedMaterial = material;
                            sphere.renderer.useLightProbes = true;
                        }
                        sphere.transform.parent = transform;
                        probeSpheres[made++] = sphere;
                    }
                }
            }
        }

        public void DrawLevelsPage()
        {
            float x = margin.x;
            float y = margin.y;
            GameSettings settings = GameSettings.Instance;
            if (settings != null)
            {
                for (int kind = 0; kind < 5; ++kind)
                {
                    if (SmallButton(x + kind * cellSize.x, y, kind.ToString(), 0))
                        settings.ProjectileKind = kind;
                }
            }
            y += cellSize.y;
            Projectile.TouchScale = Slider(x, y, OverlayTexts.TouchScale, Projectile.TouchScale, 0f, 1.5f, 0);
            y += cellSize.y;
            Label(x, y, OverlayTexts.LevelTitle, 0);
            y += cellSize.y;
            if (levelIndex > -1 && SmallButton(x, y, OverlayTexts.Previous, 0))
                StepLevel(-1);
            if (levelIndex < LastLevelIndex && SmallButton(x + 3f * cellSize.x, y, OverlayTexts.Next, 0))
                StepLevel(1);
            Label(x + 1.5f * cellSize.x, y, levelIndex < 0 ? OverlayTexts.NoneSelected : string.Format(RoundTexts.StageOverrideFormat, levelIndex), 0);
            LightingController lighting = LightingController.Instance;
            if (lighting != null)
            {
                y += cellSize.y;
                Label(x, y, OverlayTexts.LightingTitle, 0);
                y += cellSize.y;
                if (lightingIndex > -1 && SmallButton(x, y, OverlayTexts.Previous, 0))
                    StepLighting(-1);
                if (lightingIndex < LastLightingIndex() && SmallButton(x + 3f * cellSize.x, y, OverlayTexts.Next, 0))
                    StepLighting(1);
                Label(x + 1.5f * cellSize.x, y, lightingIndex < 0 ? OverlayTexts.NoneSelected : lightingIndex.ToString(), 0);
            }
            y += cellSize.y;
            Label(x, y, OverlayTexts.FixedStep + Time.fixedDeltaTime, 0);
            y += cellSize.y;
            if (settings != null)
            {
                settings.RandomLevelOrder = Toggle(x, y, OverlayTexts.RandomLevelOrder, settings.RandomLevelOrder, 0);
                settings.UseWorldLevelLists = Toggle(x + 2f * cellSize.x, y, OverlayTexts.WorldLevelLists, settings.UseWorldLevelLists, 0);
            }
            BackButton();
        }

        // The level stepper: −1 (none) .. LastLevelIndex.
        public void StepLevel(int by)
        {
            levelIndex = Mathf.Clamp(levelIndex + by, -1, LastLevelIndex);
            LoadSelectedLevel();
        }

        static int LastLightingIndex()
        {
            LightingController lighting = LightingController.Instance;
            return lighting != null && lighting.transitionSources != null ? lighting.transitionSources.Length - 1 : -1;
        }

        // The lighting stepper: −1 (none) .. the controller's last transition entry.
        public void StepLighting(int by)
        {
            lightingIndex = Mathf.Clamp(lightingIndex + by, -1, Math.Max(-1, LastLightingIndex()));
            SelectLightingPreset();
        }

        public void LoadSelectedLevel()
        {
            if (levelIndex >= 0)
            {
                string name = string.Format(RoundTexts.StageOverrideFormat, levelIndex + 1);
                if (Application.CanStreamedLevelBeLoaded(name))
                    Application.LoadLevel(name);
                return;
            }
            GameSettings settings = GameSettings.Instance;
            int current = settings != null ? settings.CurrentLevel : 0;
            Application.LoadLevel(OverlayTexts.LevelPrefix + (current + 1));
        }

        public void SelectLightingPreset()
        {
            if (LightingController.Instance != null)
                LightingController.Instance.SelectTransition(lightingIndex, targetPresetName, previousPresetName);
        }
    }

    // The developer overlay's fixed texts.
    public static class OverlayTexts
    {
        public const string TogglePrefix = " ";
        public const string Open = "Dev";
        public const string Close = "Close";
        public const string Back = "Back";
        public const string ProgressTitle = "Progress";
        public const string CamerasTitle = "Cameras";
        public const string GraphicsTitle = "Graphics";
        public const string LevelsTitle = "Levels";
        public const string SwipeByPosition = "Swipe by position";
        public const string UnlockAllWorlds = "Unlock all worlds";
        public const string MasterAllWorlds = "Master all worlds";
        public const string UnlockedWorlds = "Unlocked worlds";
        public const string CompleteWorld = "Complete world";
        public const string WorldBest = "World best 200";
        public const string FlagLevels = "Flag world levels";
        public const string ResetCounters = "Reset counters";
        public const string ForgetUnlockedWorld = "Forget unlocked world";
        public const string ResetProgress = "Reset progress";
        public const string ResetAll = "Reset all data";
        public const string MainCamera = "Main camera";
        public const string EffectCamera = "Effect camera";
        public const string MainEffectCamera = "Main effect camera";
        public const string SceneCamera = "Scene camera";
        public const string CompanionCamera = "Companion camera";
        public const string OverlayCamera = "Overlay camera";
        public const string OverlayBehaviour = "Overlay behaviour";
        public const string Quality = "Quality";
        public const string EffectMode = "Effect";
        public const string BlurMode = "Blur";
        public const string ShaderLod = "Shader LOD";
        public const string SwitchA = "Switch A";
        public const string SwitchB = "Switch B";
        public const string ProbeGrid = "Probe grid";
        public const string ProbeResolution = "Probe resolution";
        public const string ProbeShader = "Diffuse";
        public const string ScreenScale = "Screen diagonal: ";
        public const string ScreenWidth = "Width: ";
        public const string ScreenHeight = "Height: ";
        public const string TouchScale = "Touch scale";
        public const string LevelTitle = "Level";
        public const string LightingTitle = "Lighting";
        public const string Previous = "<";
        public const string Next = ">";
        public const string NoneSelected = "none";
        public const string FixedStep = "Fixed step: ";
        public const string RandomLevelOrder = "Random level order";
        public const string WorldLevelLists = "World level lists";
        public const string LevelPrefix = "Level";
    }
}
