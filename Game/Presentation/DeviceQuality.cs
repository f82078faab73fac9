using System;
using System.Collections.Generic;
using IlvarEngine;

namespace IlvarGame.Presentation
{
    public enum CustomQualityLevel
    {
        Low = 0,
        Medium = 1,
        High = 2,
        Best = 3,
    }

    // One quality level's settings, edited in the first scene as elements of DeviceQuality's table.
    // The declaration order is the stored layout, the two spare toggles included.
    [Serializable]
    public class QualityOption
    {
        public CustomQualityLevel level = CustomQualityLevel.Low;
        public int qualityLevelIndex = 1;
        public bool overlayEffect = false;
        public bool effectCameras = true;
        // Edge of the effect camera's render texture, pixels.
        public int effectTextureSize = 256;
        // Frames between two effect renders; 0 or less: every frame.
        public int effectUpdateInterval = 0;
        public int renderingPath = 1;
        public bool lightingBlend = true;
        public bool spareToggleA = true;
        public bool particleEffects = true;
        public bool debrisEffects = true;
        public int maximumLOD = 1000;
        public int targetFrameRate = 60;
        public int pixelLightCount = 0;
        public bool sceneryObject = true;
        public bool spareToggleB = true;
        public bool sceneryObjects = true;
        public bool impactEffects = true;
        // Time.fixedDeltaTime in normal play and in the round's fine-step mode, seconds.
        public float fixedTimeStep = 0.0083333f;
        public float fineFixedTimeStep = 0.004f;
    }

    // Applies the quality level the device can afford (engine quality level, pixel lights, shader
    // LOD, frame rate) and keeps the option in force in `current` for the whole run. Main thread.
    public class DeviceQuality : MonoBehaviour
    {
        public QualityOption[] qualityOptions = new QualityOption[0];
        public CustomQualityLevel defaultLevel = CustomQualityLevel.Best;

        public static Dictionary<CustomQualityLevel, QualityOption> options = new Dictionary<CustomQualityLevel, QualityOption>();
        // The option in force. Until the first scene's DeviceQuality starts it holds the constructor
        // defaults, so that rules running without one (tools, tests) read sane values.
        public static QualityOption current = new QualityOption();
        public static CustomQualityLevel currentLevel = CustomQualityLevel.Low;
        // The option's shader level of detail, which the offscreen cameras put back after their
        // work (so the constructor default's too: 0 would leave every shader without a subshader).
        public static int currentMaximumLOD = current.maximumLOD;
        public static QualityOption defaultOption;

        static Action s_QualityChanged;

        public static event Action QualityChanged
        {
            add { s_QualityChanged = (Action)Delegate.Combine(s_QualityChanged, value); }
            remove { s_QualityChanged = (Action)Delegate.Remove(s_QualityChanged, value); }
        }

        void Start()
        {
            options = new Dictionary<CustomQualityLevel, QualityOption>();
            if (qualityOptions != null)
            {
                // Add throws on a second option for one level: a configuration error that stops the start-up.
                foreach (QualityOption option in qualityOptions)
                    options.Add(option.level, option);
            }
            SetQuality(defaultLevel, true);
            defaultOption = current;
            ApplyDeviceLevel();
        }

        public static void SetQuality(CustomQualityLevel level)
        {
            SetQuality(level, false);
        }

        public static void SetQuality(CustomQualityLevel level, bool force)
        {
            QualityOption chosen;
            if (options == null || !options.TryGetValue(level, out chosen))
                chosen = defaultOption;
            if (chosen == null)
            {
                // Only before the default level's option is known: the table lacks defaultLevel.
                Debug.LogError(PresentationTexts.QualityLevelMissing + level);
                return;
            }
            current = chosen;
            if (level == currentLevel && !force)
                return;
            currentLevel = chosen.level;
            QualitySettings.SetQualityLevel(chosen.qualityLevelIndex, true);
            QualitySettings.pixelLightCount = chosen.pixelLightCount;
            currentMaximumLOD = chosen.maximumLOD;
            Shader.globalMaximumLOD = currentMaximumLOD;
            Application.targetFrameRate = chosen.targetFrameRate;
            Action changed = s_QualityChanged;
            if (changed != null)
                changed();
        }

        // The level the device table gives the platform's generation; unlisted generations keep
        // the level in force.
        public static void ApplyDeviceLevel()
        {
            CustomQualityLevel level;
            if (DeviceLevel((int)iPhoneSettings.generation, out level))
                SetQuality(level);
        }

        public static bool DeviceLevel(int generation, out CustomQualityLevel level)
        {
            switch (generation)
            {
                case 3:
                case 6:
                    level = CustomQualityLevel.Low;
                    return true;
                case 7:
                case 8:
                case 9:
                    level = CustomQualityLevel.Medium;
                    return true;
                case 11:
                    level = CustomQualityLevel.High;
                    return true;
                case 10:
                case 12:
                case 13:
                case 14:
                case 16:
                    level = CustomQualityLevel.Best;
                    return true;
                default:
                    level = CustomQualityLevel.Low;
                    return false;
            }
        }
    }
}
