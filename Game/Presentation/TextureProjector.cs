using System.Collections.Generic;
using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarGame.Presentation
{
    // Turns its object's view into a projector matrix from world positions to texture coordinates
    // 0..1 and, with automatic update, recomputes it every frame and feeds its visible receivers.
    // Angles in degrees. Main thread only.
    public class TextureProjector : MonoBehaviour
    {
        public List<ProjectionReceiver> receivers;
        public float nearClip = 0.3f;
        public float farClip = 1000f;
        public float fieldOfView = 60f;
        public float aspect = 1f;
        public bool orthographic;
        public float orthographicSize = 1f;
        public bool autoUpdate;
        public Matrix4x4 projectorMatrix = Matrix4x4.identity;
        public Matrix4x4 projection = Matrix4x4.identity;

        // Clip space -1..1 to texture space 0..1, with the view's depth axis flipped.
        public static Matrix4x4 TextureSpace(Matrix4x4 projectionMatrix)
        {
            return Matrix4x4.TRS(new Vector3(0.5f, 0.5f, 0f), Quaternion.identity, Vector3.one) * projectionMatrix
                   * Matrix4x4.Scale(new Vector3(1f, 1f, -1f)) * Matrix4x4.Scale(new Vector3(0.5f, 0.5f, 1f));
        }

        public void BuildProjection()
        {
            if (orthographic)
            {
                float h = orthographicSize * 0.5f;
                // The width follows the projector's aspect.
                float k = aspect;
                projection = Matrix4x4.Ortho(-h * k, h * k, -h, h, nearClip, farClip);
            }
            else
            {
                projection = Matrix4x4.Perspective(fieldOfView, aspect, nearClip, farClip);
            }
        }

        public void BuildMatrix()
        {
            projectorMatrix = TextureSpace(projection) * transform.worldToLocalMatrix;
        }

        public void AddReceiver(ProjectionReceiver receiver)
        {
            if (receivers == null)
                receivers = new List<ProjectionReceiver>();
            if (!receivers.Contains(receiver))
                receivers.Add(receiver);
        }

        void Start()
        {
            if (receivers == null)
                receivers = new List<ProjectionReceiver>();
            BuildProjection();
            BuildMatrix();
            if (!autoUpdate)
                return;
            foreach (Object found in Object.FindObjectsOfType(typeof(ProjectionReceiver)))
            {
                ProjectionReceiver receiver = found as ProjectionReceiver;
                if (receiver == null || !receiver.autoApply || receiver.effectProjector != null)
                    continue;
                receiver.Setup();
                receiver.enabled = false;
                AddReceiver(receiver);
            }
        }

        void Update()
        {
            if (autoUpdate)
                BuildMatrix();
            if (receivers == null)
                return;
            foreach (ProjectionReceiver receiver in receivers)
            {
                if (receiver != null && receiver.renderer != null && receiver.renderer.isVisible)
                    receiver.Apply();
            }
        }
    }

    // A renderer that shows projected textures: the matrices of up to two projectors times its own
    // world matrix, and the effect camera's result texture, go to its material.
    public class ProjectionReceiver : MonoBehaviour
    {
        public TextureProjector projector;
        public TextureProjector effectProjector;
        public EffectCamera effectCamera;
        public bool useReceiverShader;
        public Matrix4x4 cameraMatrix = Matrix4x4.identity;
        public bool autoApply;

        static TextureProjector SceneProjector()
        {
            if (LightingController.Instance != null)
                return LightingController.Instance.projector;
            Camera main = Camera.main;
            return main != null ? main.GetComponent<TextureProjector>() : null;
        }

        void Awake()
        {
            Setup();
        }

        void Start()
        {
            if (!autoApply)
                Apply();
            enabled = false;
        }

        public void Setup()
        {
            if (effectProjector != null)
            {
                effectProjector.AddReceiver(this);
                effectCamera = effectProjector.GetComponent<EffectCamera>();
                autoApply = true;
                return;
            }
            projector = SceneProjector();
            if (projector != null)
                autoApply = projector.autoUpdate;
            if (EffectCamera.Instance != null)
            {
                effectCamera = EffectCamera.Instance;
                effectProjector = effectCamera.GetComponent<TextureProjector>();
                autoApply = autoApply || (effectProjector != null && effectProjector.autoUpdate);
            }
            if (useReceiverShader && renderer != null && effectCamera != null && effectCamera.receiverShader != null)
                renderer.material.shader = effectCamera.receiverShader;
        }

        public void Apply()
        {
            Renderer own = renderer;
            if (own == null)
                return;
            if (!((own.isVisible && projector != null) || effectProjector != null))
                return;
            bool batched = own.isPartOfStaticBatch;
            Matrix4x4 m = batched ? Matrix4x4.identity : Matrix4x4.TRS(transform.position, transform.rotation, Vector3.one);
            Material target = batched ? own.sharedMaterial : own.material;
            if (target == null)
                return;
            if (projector != null)
                target.SetMatrix(CameraTexts.ProjectorMatrixProperty, projector.projectorMatrix * m);
            if (effectProjector == null)
                return;
            target.SetMatrix(CameraTexts.EffectMatrixProperty, effectProjector.projectorMatrix * m);
            target.SetTexture(CameraTexts.EffectTextureProperty, effectCamera != null ? effectCamera.resultTexture : null);
            Color color = target.color;
            target.color = new Color(color.r, color.g, color.b, 0f);
            TextureProjector p = SceneProjector();
            if (p != null)
            {
                cameraMatrix = TextureProjector.TextureSpace(Matrix4x4.Perspective(p.fieldOfView, 1f, p.nearClip, p.farClip))
                               * p.transform.worldToLocalMatrix * m;
                own.material.SetMatrix(CameraTexts.CameraMatrixProperty, cameraMatrix);
            }
        }
    }
}
