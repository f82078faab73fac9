using System;
using IlvarEngine;
using IlvarGame.Presentation;
using Object = IlvarEngine.Object;
using Random = IlvarEngine.Random;

namespace IlvarGame
{
    // One moving texture of a TextureScroller: a material's texture offset, or the uvs of a mesh
    // when MeshTarget is set.
    [Serializable]
    public class TextureScrollEntry
    {
        public string PropertyName = DefaultProperty;
        public Material TargetMaterial;
        public Object MeshTarget;
        // Units per second, or per application for a one-shot entry.
        public Vector2 Speed;
        public int MaterialIndex;
        public bool UseShared;
        public bool Once;
        public bool Done;

        public const string DefaultProperty = "_MainTex";
    }

    // Moves textures: material offsets wrapping within ±1, or mesh uvs. Disables itself once
    // every entry has finished (only one-shot entries do).
    public class TextureScroller : MonoBehaviour
    {
        public TextureScrollEntry[] Entries = new TextureScrollEntry[0];
        public Renderer TargetRenderer;
        public MeshFilter TargetFilter;
        public Mesh TargetMesh;

        void Start()
        {
            TargetRenderer = renderer;
            TargetFilter = GetComponent<MeshFilter>();
            if (TargetRenderer != null && Entries != null)
            {
                foreach (TextureScrollEntry entry in Entries)
                {
                    if (entry == null || entry.MeshTarget != null)
                        continue;
                    Material[] materials = entry.UseShared ? TargetRenderer.sharedMaterials : TargetRenderer.materials;
                    if (materials != null && entry.MaterialIndex >= 0 && entry.MaterialIndex < materials.Length)
                        entry.TargetMaterial = materials[entry.MaterialIndex];
                }
            }
            if (TargetFilter != null)
                TargetMesh = TargetFilter.mesh;
        }

        void Update()
        {
            bool allDone = true;
            if (Entries != null)
            {
                foreach (TextureScrollEntry entry in Entries)
                {
                    if (entry == null || entry.Done)
                        continue;
                    allDone = false;
                    if (entry.MeshTarget == null)
                        ScrollMaterial(entry);
                    else
                        ScrollMesh(entry);
                }
            }
            if (allDone)
                enabled = false;
        }

        static void ScrollMaterial(TextureScrollEntry entry)
        {
            if (entry.TargetMaterial == null)
            {
                // Nothing to move: a material that never resolved ends the entry.
                entry.Done = entry.Once;
                return;
            }
            Vector2 o = entry.TargetMaterial.GetTextureOffset(entry.PropertyName);
            if (entry.Once)
            {
                entry.Done = true;
                o += entry.Speed;
            }
            else
            {
                o += entry.Speed * Time.deltaTime;
                if (o.x > 1f || o.x < -1f || o.y > 1f || o.y < -1f)
                    o = new Vector2(o.x % 1f, o.y % 1f);
            }
            entry.TargetMaterial.SetTextureOffset(entry.PropertyName, o);
        }

        void ScrollMesh(TextureScrollEntry entry)
        {
            if (entry.Once)
                entry.Done = true;
            if (TargetMesh == null)
                return;
            Vector2 step = entry.Once ? entry.Speed : entry.Speed * Time.deltaTime;
            Vector2[] uvs = TargetMesh.uv;
            for (int i = 0; i < uvs.Length; ++i)
                uvs[i] += step;
            TargetMesh.uv = uvs;
            if (TargetFilter != null)
                TargetFilter.mesh = TargetMesh;
        }
    }

    // Plays the object's sound when a body tagged as a showcase top hits it.
    public class TagImpactSound : MonoBehaviour
    {
        // The tag of the hitting bodies, also the name of a showcase item's top child.
        public const string TopTag = "ShowcaseTop";

        void OnCollisionEnter(Collision collision)
        {
            if (collision == null || collision.gameObject == null)
                return;
            if (collision.gameObject.tag == TopTag && audio != null)
            {
                audio.Play();
                PropActions.Report("TagImpactSound");
            }
        }
    }

    // Shows an object at once and hides it 45 frames later (shrunk to nothing, renderer off);
    // counting is per frame.
    public class PopScaler : MonoBehaviour
    {
        public Vector3 RestScale;
        public float ShowProgress;
        public float Direction;
        public float PulseTime;
        public bool Animating;
        public bool Pulsing;
        public bool StartHidden = true;
        // Progress per frame.
        public float Step;
        public bool Shown;

        void Start()
        {
            RestScale = transform.localScale;
            if (StartHidden)
            {
                transform.localScale = Vector3.zero;
                if (renderer != null)
                    renderer.enabled = false;
                Shown = false;
            }
            else
            {
                Shown = true;
            }
            Step = 0.022222223f;
        }

        public bool Show()
        {
            if (Shown)
                return true;
            Shown = true;
            if (renderer != null)
                renderer.enabled = true;
            Animating = true;
            ShowProgress = 0f;
            Direction = 1f;
            return true;
        }

        public bool Hide()
        {
            if (Shown)
            {
                Animating = true;
                ShowProgress = 1f;
                Direction = -1f;
                Shown = false;
            }
            return false;
        }

        public bool Pulse()
        {
            if (!Shown)
                return false;
            Pulsing = true;
            PulseTime = 0f;
            return true;
        }

        void Update()
        {
            if (Animating)
            {
                transform.localScale = RestScale;
                ShowProgress += Direction * Step;
                if (Direction > 0f && ShowProgress > 1f)
                {
                    Animating = false;
                    transform.localScale = RestScale;
                }
                else if (Direction <= 0f && ShowProgress < 0f)
                {
                    Animating = false;
                    transform.localScale = Vector3.zero;
                    if (renderer != null)
                        renderer.enabled = false;
                }
            }
            if (Pulsing)
            {
                transform.localScale = RestScale;
                PulseTime += Step;
                if (PulseTime > 1f)
                {
                    Pulsing = false;
                    transform.localScale = RestScale;
                }
            }
        }
    }

    // A boundary box whose width follows the screen's aspect: 9.8 units per unit of aspect, plus a
    // quarter of its local depth.
    public class ScreenFitCollider : MonoBehaviour
    {
        public bool RemoveAtStart = true;

        void Start()
        {
            if (RemoveAtStart)
                Destroy(gameObject);
            BoxCollider box = collider as BoxCollider;
            if (box == null)
                return;
            Vector3 size = box.size;
            size.x = ((float)Screen.width / (float)Screen.height) * 9.8f + 0.25f * transform.localPosition.z;
            box.size = size;
            PropActions.Report("ScreenFitCollider");
        }
    }

    // A fan of 3D items that rise onto an arc, spin, grow under the finger, and drop away with
    // physics when hidden. Real time drives the spin.
    public class ItemShowcase : MonoBehaviour
    {
        public Transform[] Items = new Transform[0];
        public Transform[] Tops = new Transform[0];
        public Quaternion[] TopRotations = new Quaternion[0];
        public MenuButton[] Buttons = new MenuButton[0];
        public TextLabel[] Labels = new TextLabel[0];
        public float Radius = 5f;
        // Degrees about z: the first item's place, then the gap to the next.
        public float StartAngle = 15f;
        public float StepAngle = 30f;
        // Real time of the last Show, seconds; 0 while hidden.
        public double ShownAt;
        public double LastTime;

        // Layer 12 only.
        const int kTouchMask = 4096;
        // Degrees per second of real time.
        const float kSpinSpeed = 60f;

        void Start()
        {
            ShownAt = 0.0;
            int n = Items != null ? Items.Length : 0;
            Tops = new Transform[n];
            Buttons = new MenuButton[n];
            TopRotations = new Quaternion[n];
            Labels = new TextLabel[n];
            for (int i = 0; i < n; ++i)
            {
                Transform item = Items[i];
                if (item == null)
                    continue;
                item.gameObject.SetActiveRecursively(true);
                Tops[i] = item.FindChild(TagImpactSound.TopTag);
                Buttons[i] = item.GetComponent<MenuButton>();
                TopRotations[i] = Tops[i] != null ? Tops[i].localRotation : Quaternion.identity;
                Labels[i] = item.GetComponentInChildren<TextLabel>();
                item.gameObject.SetActiveRecursively(false);
            }
        }

        public void Show()
        {
            StartAngle = 20f;
            StepAngle = 35f;
            for (int i = 0; i < Items.Length; ++i)
            {
                Transform item = Items[i];
                if (item == null)
                    continue;
                if (item.rigidbody != null)
                    item.rigidbody.isKinematic = true;
                item.localPosition = new Vector3(0f, -5f, 0f);
                item.gameObject.SetActiveRecursively(true);
                Transform top = i < Tops.Length ? Tops[i] : null;
                if (top != null)
                {
                    if (top.parent != null)
                        top.parent.localRotation = Quaternion.identity;
                    top.localRotation = Quaternion.Euler(Random.onUnitSphere * 10f) * TopRotations[i];
                }
                TextLabel label = i < Labels.Length ? Labels[i] : null;
                if (label != null && label.renderer != null)
                    label.renderer.enabled = true;
            }
            ShownAt = LastTime = Time.realtimeSinceStartup;
        }

        public void Hide()
        {
            ShownAt = 0.0;
            for (int i = 0; i < Items.Length; ++i)
            {
                Transform item = Items[i];
                if (item == null)
                    continue;
                TextLabel label = i < Labels.Length ? Labels[i] : null;
                if (label != null && label.renderer != null)
                    label.renderer.enabled = false;
                Rigidbody body = item.rigidbody;
                if (body == null)
                    continue;
                body.isKinematic = false;
                body.AddForce(new Vector3(0f, Random.Range(-2000f, -3000f), 0f), ForceMode.Acceleration);
                body.AddTorque(new Vector3(-500f, 0f, 0f), ForceMode.Acceleration);
            }
        }

        void Update()
        {
            if (ShownAt <= 0.0)
                return;
            double now = Time.realtimeSinceStartup;
            float dt = (float)(now - LastTime);
            LastTime = now;

            Vector3 p = Quaternion.Euler(0f, 0f, -StartAngle) * (-Radius * Vector3.right);
            Quaternion turn = Quaternion.Euler(0f, 0f, -StepAngle);
            foreach (Transform item in Items)
            {
                if (item != null)
                    item.localPosition = Vector3.Lerp(item.localPosition, p, 0.25f);
                p = turn * p;
            }

            Transform touched = null;
            if (Input.GetMouseButton(0))
            {
                GameDirector director = GameDirector.Instance;
                Camera view = director != null && director.CameraObject != null ? director.CameraObject.camera : null;
                RaycastHit hit;
                if (view != null && Physics.Raycast(view.ScreenPointToRay(Input.mousePosition), out hit, 200f, kTouchMask) && hit.transform != null)
                {
                    touched = hit.transform;
                    float s = touched.localScale.x;
                    if (s < 1.5f)
                        s = Mathf.Lerp(s, 1.3f, 0.1f);
                    touched.localScale = Vector3.one * s;
                }
            }

            Quaternion spin = Quaternion.Euler(0f, kSpinSpeed * dt, 0f);
            for (int i = 0; i < Items.Length; ++i)
            {
                Transform top = i < Tops.Length ? Tops[i] : null;
                if (top != null)
                    top.localRotation = spin * top.localRotation;
                if (top == touched && touched != null)
                    continue;
                Transform item = Items[i];
                if (item == null)
                    continue;
                float s = item.localScale.x;
                if (s > 1f)
                    s = Mathf.Lerp(s, 1f, 0.1f);
                item.localScale = Vector3.one * s;
            }
        }
    }
}
