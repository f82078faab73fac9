using IlvarEngine;

namespace IlvarGame.Presentation
{
    // Draws a unit quad in front of itself: while the screen transition plays it runs the
    // transition's fade step and draws its overlay, and it can draw an extra overlay layer over the
    // main effect camera's work. Main thread only.
    public class OverlayCamera : MonoBehaviour
    {
        public static OverlayCamera Instance;

        public Material overlayBlend;
        public Material transitionOverlay;
        public Material transitionMaterial;
        // Stored by the game rules, switched by the developer menu.
        public Camera linkedCamera;
        public Mesh quadMesh;
        public bool showOverlay;
        public int drawLayer;
        public Matrix4x4 quadMatrix = Matrix4x4.identity;
        public Rect savedRect;

        void OnEnable()
        {
            Instance = this;
        }

        void OnDisable()
        {
            if (Instance == this)
                Instance = null;
        }

        void Start()
        {
            if (camera != null)
                savedRect = camera.rect;
            showOverlay = DeviceQuality.current != null && DeviceQuality.current.overlayEffect;
            if (RoundController.Instance == null)
            {
                if (MainEffectCamera.Instance != null)
                    MainEffectCamera.Instance.transform.parent = transform.parent;
                transform.parent = null;
            }
            if (overlayBlend != null)
                overlayBlend = new Material(overlayBlend);
            if (transitionOverlay != null)
                transitionOverlay = new Material(transitionOverlay);
            BuildQuad();
            if (camera != null)
                camera.aspect = 1f;
        }

        public void BuildQuad()
        {
            quadMesh = new Mesh();
            quadMesh.vertices = new[] {
                new Vector3(-0.5f, -0.5f, 0f), new Vector3(-0.5f, 0.5f, 0f), new Vector3(0.5f, 0.5f, 0f), new Vector3(0.5f, -0.5f, 0f) };
            quadMesh.uv = new[] { new Vector2(0f, 0f), new Vector2(0f, 1f), new Vector2(1f, 1f), new Vector2(1f, 0f) };
            quadMesh.triangles = new[] { 0, 1, 2, 0, 2, 3 };
            quadMesh.RecalculateBounds();
            quadMesh.Optimize();
        }

        static bool EffectModeOn()
        {
            MainEffectCamera effect = MainEffectCamera.Instance;
            return effect != null && effect.effectMode != MainEffectMode.None;
        }

        void Update()
        {
            quadMatrix = Matrix4x4.TRS(transform.position, transform.rotation, new Vector3(1f, 1f, 1f));
            ScreenTransition transition = ScreenTransition.Instance;
            if (transition != null && transition.playing)
            {
                if (camera != null && transition.camera != null)
                    camera.rect = transition.camera.rect;
                DrawTransition(quadMatrix);
                if (camera != null)
                    camera.enabled = true;
                return;
            }
            if (camera != null && camera.rect != savedRect)
                camera.rect = savedRect;
            if (showOverlay)
            {
                if (EffectModeOn() && overlayBlend != null)
                    Graphics.DrawMesh(quadMesh, quadMatrix, overlayBlend, drawLayer);
            }
            else if (camera != null)
            {
                camera.enabled = false;
            }
        }

        public void DrawTransition(Matrix4x4 matrix)
        {
            ScreenTransition transition = ScreenTransition.Instance;
            if (transition == null)
                return;
            transition.UpdateOverlay();
            transitionMaterial = transition.overlayMaterial;
            if (transitionMaterial != null)
            {
                Graphics.DrawMesh(quadMesh, matrix, transitionMaterial, drawLayer);
                PropActions.Report("OverlayCamera");
            }
            if (showOverlay && transitionOverlay != null && overlayBlend != null)
            {
                transitionOverlay.texture = overlayBlend.texture;
                if (EffectModeOn())
                    Graphics.DrawMesh(quadMesh, matrix, transitionOverlay, drawLayer);
            }
        }
    }

    // Limits its camera to a centred region three units wide for four high, over a shared
    // background camera that clears the whole screen behind it.
    public class PillarboxCamera : MonoBehaviour
    {
        public static Camera backgroundCamera;

        // Width over height of the region the camera keeps.
        const float kRegionAspect = 1.3333334f;

        void Start()
        {
            // The camera a pillarbox destroyed before left behind (the play scene's director goes
            // and comes back with every stage) keeps serving: another would be one more full-screen
            // clear in every frame for each stage played.
            if (backgroundCamera == null)
            {
                GameObject left = GameObject.Find(CameraTexts.BackgroundCameraName);
                if (left != null)
                    backgroundCamera = left.GetComponent<Camera>();
            }
            if (backgroundCamera == null)
            {
                GameObject holder = new GameObject(CameraTexts.BackgroundCameraName);
                backgroundCamera = holder.AddComponent<Camera>();
                backgroundCamera.backgroundColor = new Color(1f, 0f, 1f, 1f);
                backgroundCamera.cullingMask = 0;
                backgroundCamera.depth = -100f;
                backgroundCamera.clearFlags = CameraClearFlags.SolidColor;
            }
            float aspect = (float)Screen.width / (float)Screen.height;
            float s = (1f / aspect) / kRegionAspect;
            if (camera != null)
            {
                camera.rect = new Rect(0.5f - s * 0.5f, 0f, s, 1f);
                PropActions.Report("PillarboxCamera");
            }
        }

        void OnDestroy()
        {
            backgroundCamera = null;
        }
    }
}
