using System;
using System.Collections.Generic;
using System.IO;
using System.Xml.Serialization;
using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarGame.Presentation
{
    // A level's transition by index: the XML asset of its curve and the two presets it blends.
    [Serializable]
    public class LightingPresetEntry
    {
        public string name = "";
        public string targetPresetName = "";
        public string previousPresetName = "";
        public float duration = 10f;
        public int wrapMode;
    }

    // The transition in force: the two ends, the blend curve over 0..1, its length and wrap mode.
    public class LightingTransition
    {
        public LightingPreset target;
        public LightingPreset previous;
        public AnimationCurve curve;
        public float duration;
        public int wrapMode;
    }

    // A transition the menu can pick by index.
    public class LightingTransitionSource : MonoBehaviour
    {
        public AnimationCurve curve = new AnimationCurve();
        public float duration = 10f;
        public int wrapMode;
        public int spareCount = 200;
        public float spareScale = 1f;
        public Vector2 spareOffset = new Vector2(0f, 0f);
        public float spareA = 1f;
        public float spareB = 1f;
        public float spareC = 1f;

        public LightingTransition CreateTransition()
        {
            LightingTransition transition = new LightingTransition();
            transition.curve = curve;
            transition.duration = duration;
            transition.wrapMode = wrapMode;
            return transition;
        }
    }

    // The blend curve of a transition as the level's XML text asset holds it.
    public class LightingCurveRecord
    {
        public AnimationCurve curve;
        public int spareCount = 200;
        public float spareScale = 1f;
        public Vector2 spareOffset = new Vector2(0f, 0f);
        public float spareA = 1f;
        public float spareB = 1f;
        public float spareC = 1f;
    }

    [Serializable]
    public class LightingTint
    {
        public float amount = 1f;
        public Color color = Color.white;
        public bool enabled = true;
    }

    // Gives the level its lighting mood and blends between moods: a target preset over a previous
    // one by a weight that follows a curve over time, written to the main light, the ambient light,
    // the tagged objects' materials, the effect cameras' colours and the scene's light probes every
    // frame. The scene's one instance. Main thread only.
    public class LightingController : MonoBehaviour
    {
        public static LightingController Instance;

        const float kSmallestNormal = 1.17549435e-38f;
        // Entries past this index are never used.
        const int kLastEntry = 19;
        // Shader level of detail while the offscreen cameras draw: a blend, or one preset alone.
        const int kBlendLOD = 96;
        const int kSinglePresetLOD = 94;

        public LightingTransitionSource[] transitionSources = new LightingTransitionSource[0];
        public EffectCamera effectCamera;
        public Material[] taggedMaterials;
        public RenderTexture companionSceneTexture;
        public RenderTexture companionBlendedTexture;
        public Light mainLight;
        public GameObject[] taggedObjects;
        public LightingPreset fallbackPreset;
        public LightingPreset forcedPreset;
        public LightingPresetEntry[] presetEntries = new LightingPresetEntry[0];
        public Dictionary<string, LightingPreset> presetsByName;
        public LightingTransition transition;
        // Made at start-up at the scene's count (never loaded with the scene, where it would come
        // as an empty array and leave the probes unlit).
        [NonSerialized] public float[] probeCoefficients;
        public LightingPreset targetPreset;
        public LightingPreset previousPreset;
        public bool lightEnabled = true;
        public int wrapMode;
        public float transitionTime;
        public float transitionSpeed;
        public float transitionDuration;
        public Color combinedColor;
        public float blend = 1f;
        // The projector the receivers use (Part of the projection receivers' set-up).
        public TextureProjector projector;

        // Presets already reported for coefficients the scene's count does not match.
        readonly HashSet<LightingPreset> m_ReportedProbes = new HashSet<LightingPreset>();

        static bool LightingBlend { get { return DeviceQuality.current != null && DeviceQuality.current.lightingBlend; } }

        void Start()
        {
            Instance = this;
            transitionTime = 0f;
            transitionSpeed = 0f;
            forcedPreset = null;
            if (probeCoefficients == null)
            {
                float[] scene = SceneCoefficients();
                probeCoefficients = new float[scene != null ? scene.Length : 0];
            }
            if (presetsByName == null)
            {
                presetsByName = new Dictionary<string, LightingPreset>();
                Transform holder = transform.Find(CameraTexts.PresetHolderName);
                if (holder != null)
                {
                    foreach (Transform child in holder)
                    {
                        LightingPreset preset = child.GetComponent<LightingPreset>();
                        if (preset != null)
                            presetsByName[child.name] = preset;
                    }
                }
            }
            taggedObjects = GameObject.FindGameObjectsWithTag(CameraTexts.LightingTag);
            taggedMaterials = new Material[taggedObjects.Length];
            if (mainLight != null)
            {
                mainLight.color = Color.white;
                mainLight.enabled = true;
                mainLight.gameObject.SetActive(true);
            }
            for (int i = 0; i < taggedObjects.Length; ++i)
            {
                Renderer found = taggedObjects[i].renderer;
                if (found == null)
                    continue;
                Material material = found.material;
                material.color = new Color(0.5f, 0.5f, 0.5f, 0f);
                taggedMaterials[i] = material;
            }
        }

        void OnDestroy()
        {
            if (Instance == this)
                Instance = null;
        }

        static float[] SceneCoefficients()
        {
            LightProbes probes = LightmapSettings.lightProbes;
            return probes != null ? probes.coefficients : null;
        }

        void Update()
        {
            if (transition != null)
                ApplyLighting();
            RoundController round = RoundController.Instance;
            if (transitionDuration > 0f && round != null && !round.paused)
            {
                transitionTime += RoundController.RealDeltaTime * transitionSpeed;
                if (transitionTime >= transitionDuration)
                {
                    if (wrapMode == 1 || wrapMode == 8)
                    {
                        transitionTime = transitionDuration;
                        transitionSpeed = 0f;
                    }
                    else if (wrapMode == 4)
                    {
                        transitionTime = transitionDuration;
                        transitionSpeed = -transitionSpeed;
                    }
                    else
                    {
                        transitionTime -= transitionDuration;
                    }
                }
                if (transitionTime < 0f && wrapMode == 4)
                {
                    transitionTime = 0f;
                    transitionSpeed = -transitionSpeed;
                }
            }
        }

        // Index clamped to the entries there are (at most 20); nothing happens without entries.
        public void LoadPreset(int index)
        {
            if (presetEntries == null || presetEntries.Length == 0)
                return;
            int i = Mathf.Clamp(index, 0, Mathf.Min(kLastEntry, presetEntries.Length - 1));
            LightingPresetEntry entry = presetEntries[i];
            LightingCurveRecord record = ReadCurveRecord(entry.name);
            if (transition == null)
                transition = new LightingTransition();
            transition.duration = entry.duration;
            transition.target = PresetNamed(entry.targetPresetName);
            transition.previous = PresetNamed(entry.previousPresetName);
            transition.wrapMode = entry.wrapMode;
            transition.curve = record != null ? record.curve : null;
            targetPreset = transition.target;
            previousPreset = transition.previous;
            BeginTransition(4, 1f, transition);
        }

        // Null (and one log entry) when the asset is missing or not a curve record.
        static LightingCurveRecord ReadCurveRecord(string name)
        {
            string path = CameraTexts.LightingCurveFolder + name;
            try
            {
                TextAsset asset = Resources.Load(path, typeof(TextAsset)) as TextAsset;
                if (asset == null)
                    throw new FileNotFoundException("no such text asset");
                XmlSerializer serializer = new XmlSerializer(typeof(LightingCurveRecord));
                using (StringReader reader = new StringReader(asset.text))
                    return (LightingCurveRecord)serializer.Deserialize(reader);
            }
            catch (Exception error)
            {
                Exception cause = error.InnerException ?? error;
                Debug.Log(string.Format(CameraTexts.CurveReadError, path, cause.Message));
                return null;
            }
        }

        LightingPreset PresetNamed(string name)
        {
            LightingPreset preset;
            if (name != null && presetsByName != null && presetsByName.TryGetValue(name, out preset))
                return preset;
            Debug.LogWarning(name + CameraTexts.MissingPresetWarning);
            return fallbackPreset;
        }

        public void BeginTransition(int unused, float speedScale, LightingTransition begun)
        {
            if (effectCamera != null)
                effectCamera.ResetCameras();
            transitionDuration = begun.duration * speedScale;
            if (targetPreset != null)
                targetPreset.LoadTextures();
            if (previousPreset != null)
                previousPreset.LoadTextures();
            SetLightingTextures();
            SetPresetObjectsActive(true);
            wrapMode = begun.wrapMode;
            transitionTime = 0f;
            transitionSpeed = 0f;
            ApplyLighting();
            enabled = LightingBlend;
        }

        void SetPresetObjectsActive(bool active)
        {
            foreach (LightingPreset preset in new[] { targetPreset, previousPreset })
            {
                if (preset != null && preset.presetObject != null)
                    preset.presetObject.gameObject.SetActive(active);
            }
        }

        void SetLightingTextures()
        {
            if (taggedObjects == null)
                return;
            foreach (GameObject tagged in taggedObjects)
            {
                if (tagged == null || tagged.renderer == null)
                    continue;
                Material material = tagged.renderer.material;
                material.SetTexture(CameraTexts.LitTargetTextureProperty, targetPreset != null ? targetPreset.lightTexture : null);
                material.SetTexture(CameraTexts.LitPreviousTextureProperty, previousPreset != null ? previousPreset.lightTexture : null);
                material.SetTexture(CameraTexts.LitSceneTextureProperty, companionSceneTexture);
                material.SetTexture(CameraTexts.LitBlendedTextureProperty, companionBlendedTexture);
            }
        }

        // The menu's preview of a transition source between two named presets.
        public void SelectTransition(int index, string targetName, string previousName)
        {
            SetPresetObjectsActive(false);
            if (index >= 0 && transitionSources != null && index < transitionSources.Length && transitionSources[index] != null)
            {
                transition = transitionSources[index].CreateTransition();
                transitionDuration = transition.duration;
            }
            targetPreset = MatchingPreset(targetName, targetPreset);
            previousPreset = MatchingPreset(previousName, previousPreset);
            if (targetPreset != null)
                targetPreset.LoadTextures();
            if (previousPreset != null)
                previousPreset.LoadTextures();
            SetLightingTextures();
        }

        // The named preset when its probe count matches the current target's, else the current one.
        LightingPreset MatchingPreset(string name, LightingPreset current)
        {
            LightingPreset named;
            if (!string.IsNullOrEmpty(name) && presetsByName != null && presetsByName.TryGetValue(name, out named) && named != null
                && named.GetProbeCoefficientCount() == (targetPreset != null ? targetPreset.GetProbeCoefficientCount() : 0))
                return named;
            Debug.LogWarning(string.Format(CameraTexts.ProbeCountWarning, name, current != null ? current.name : ""));
            return current;
        }

        public void ApplyLighting()
        {
            float t = 1f;
            if (LightingBlend && transitionDuration > 0f)
                t = transitionTime / transitionDuration;
            float p = 1f;
            AnimationCurve curve = transition != null ? transition.curve : null;
            if (curve != null && curve.length > 0)
                p = transitionDuration > 0f ? Mathf.Clamp01(curve.Evaluate(t)) : 0f;
            blend = p;
            LightingPreset a = targetPreset;
            LightingPreset b = previousPreset;
            if (forcedPreset != null)
            {
                a = b = forcedPreset;
                p = 1f;
            }
            if (a == null || b == null)
                return;

            Color material, second, tint, ambient, light, effectA, effectB;
            float intensity;
            if (a != b)
            {
                if (effectCamera != null)
                    effectCamera.offscreenLOD = kBlendLOD;
                material = Color.Lerp(b.materialColor, a.materialColor, p);
                second = Color.Lerp(b.secondColor, a.secondColor, p);
                tint = Color.Lerp(b.effectTint, a.effectTint, p);
                ambient = Color.Lerp(b.ambientColor, a.ambientColor, p);
                light = Color.Lerp(b.lightColor, a.lightColor, p);
                effectA = Color.Lerp(b.mainEffectColorA, a.mainEffectColorA, p);
                effectB = Color.Lerp(b.mainEffectColorB, a.mainEffectColorB, p);
                intensity = Mathf.Lerp(b.lightIntensity, a.lightIntensity, p);
            }
            else
            {
                if (effectCamera != null)
                    effectCamera.offscreenLOD = kSinglePresetLOD;
                material = a.materialColor * p;
                second = a.secondColor * p;
                tint = a.effectTint * p;
                ambient = a.ambientColor * p;
                light = a.lightColor * p;
                effectA = a.mainEffectColorA * p;
                effectB = a.mainEffectColorB * p;
                intensity = a.lightIntensity * p;
            }
            combinedColor = second + ambient;
            if (effectCamera != null)
                effectCamera.tintColor = tint;
            if (MainEffectCamera.Instance != null)
            {
                MainEffectCamera.Instance.mainEffectColorA = effectA;
                MainEffectCamera.Instance.mainEffectColorB = effectB;
            }
            if (taggedMaterials != null)
            {
                foreach (Material tagged in taggedMaterials)
                {
                    if (tagged == null)
                        continue;
                    tagged.SetColor(CameraTexts.LitColorProperty, material);
                    tagged.SetColor(CameraTexts.LitSecondColorProperty, Color.white * p);
                }
            }
            RenderSettings.ambientLight = ambient;
            if (mainLight != null)
            {
                mainLight.color = light;
                mainLight.intensity = intensity;
                if (mainLight.enabled != lightEnabled)
                    mainLight.enabled = lightEnabled;
            }
            if (probeCoefficients != null && probeCoefficients.Length > 0 && forcedPreset == null)
                BlendProbes(a, b, p);
        }

        // Entries both presets have are blended; a preset without coefficients leaves the probes.
        void BlendProbes(LightingPreset a, LightingPreset b, float p)
        {
            float[] from = a.GetProbeCoefficients();
            float[] to = a != b ? b.GetProbeCoefficients() : from;
            if (from == null || to == null)
            {
                ReportProbes(from == null ? a : b, 0);
                return;
            }
            int count = Math.Min(probeCoefficients.Length, Math.Min(from.Length, to.Length));
            if (from.Length < probeCoefficients.Length)
                ReportProbes(a, from.Length);
            if (to.Length < probeCoefficients.Length)
                ReportProbes(b, to.Length);
            if (a != b)
            {
                for (int i = 0; i < count; ++i)
                    probeCoefficients[i] = Mathf.Lerp(to[i], from[i], p);
            }
            else
            {
                for (int i = 0; i < count; ++i)
                    probeCoefficients[i] = from[i] * p;
            }
            LightProbes probes = LightmapSettings.lightProbes;
            if (probes != null)
            {
                probes.coefficients = probeCoefficients;
                PropActions.Report("LightingController");
            }
        }

        void ReportProbes(LightingPreset preset, int count)
        {
            if (m_ReportedProbes.Add(preset))
                Debug.LogError(string.Format(CameraTexts.ProbeBlendError, preset.name, count, probeCoefficients.Length));
        }

        public void Play()
        {
            transitionSpeed = 1f;
        }

        public Texture TargetLightTexture()
        {
            return targetPreset != null ? targetPreset.lightTexture : null;
        }

        public Texture PreviousLightTexture()
        {
            return previousPreset != null ? previousPreset.lightTexture : null;
        }

        public float GetBlend()
        {
            return blend;
        }

        public Color GetCombinedColor()
        {
            return combinedColor;
        }

        public void SetProbeCoefficients(float[] coefficients)
        {
            float[] scene = SceneCoefficients();
            if (coefficients == null || scene == null || coefficients.Length != scene.Length)
                return;
            if (probeCoefficients == null || probeCoefficients.Length != coefficients.Length)
                probeCoefficients = new float[coefficients.Length];
            Array.Copy(coefficients, probeCoefficients, coefficients.Length);
            LightmapSettings.lightProbes.coefficients = probeCoefficients;
        }

        public void OnLightingReady()
        {
            Debug.Log(CameraTexts.LightingReadyMessage);
        }
    }
}
