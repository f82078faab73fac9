using System;
using IlvarEngine;
using IlvarGame.Presentation;

namespace IlvarGame
{
    // The scene's main light: follows the camera across the stage (z held at 0), eases its colour,
    // intensity and range toward goals other behaviours set, and switches the quality-dependent
    // objects with the device quality. Its backdrop's material follows the screen fade. Main thread.
    public class SceneLight : MonoBehaviour
    {
        public static SceneLight Instance;

        // Active when the device quality's scenery object flag is set.
        public GameObject QualityObject;
        public GameObject Backdrop;
        // Active when the device quality's scenery objects flag is set.
        public GameObject[] QualityObjects = new GameObject[0];
        public Color StoredColor;
        public float StoredIntensity;
        public float StoredRange;
        public Vector3 StartPosition;
        public Vector3 FollowPosition;
        public float BaseIntensity;
        public float IntensityGoal;
        public float RangeGoal;
        public Color ColorGoal;

        // Share of the way to the goal per frame (not scaled by the frame time).
        const float kEase = 0.08f;

        Action m_QualityListener;

        void Start()
        {
            Instance = this;
            StartPosition = transform.position;
            Light own = light;
            if (own != null)
            {
                BaseIntensity = IntensityGoal = own.intensity;
                RangeGoal = own.range;
                ColorGoal = own.color;
            }
            ApplyQuality();
            if (m_QualityListener == null)
            {
                m_QualityListener = ApplyQuality;
                DeviceQuality.QualityChanged += m_QualityListener;
            }
        }

        void OnDestroy()
        {
            if (m_QualityListener != null)
            {
                DeviceQuality.QualityChanged -= m_QualityListener;
                m_QualityListener = null;
            }
            if (Instance == this)
                Instance = null;
        }

        void LateUpdate()
        {
            Camera main = Camera.main;
            if (main == null)
                return;
            Vector3 at = main.transform.position;
            FollowPosition = new Vector3(at.x, at.y, 0f);
            transform.position = FollowPosition;
            Light own = light;
            if (own == null)
                return;
            // A requested intensity holds until the next request, as colour and range do.
            own.intensity = Mathf.Lerp(own.intensity, IntensityGoal, kEase);
            own.range = Mathf.Lerp(own.range, RangeGoal, kEase);
            own.color = Color.Lerp(own.color, ColorGoal, kEase);
        }

        public void SetTarget(Color colour, float intensity, float range)
        {
            ColorGoal = colour;
            IntensityGoal = intensity;
            RangeGoal = range;
        }

        public void SetTargetAndStore(Color colour, float intensity, float range, Color storedColour, float storedIntensity, float storedRange)
        {
            StoredColor = storedColour;
            StoredIntensity = storedIntensity;
            StoredRange = storedRange;
            SetTarget(colour, intensity, range);
        }

        public void ApplyQuality()
        {
            QualityOption quality = DeviceQuality.current;
            if (quality == null)
                return;
            if (QualityObject != null)
                QualityObject.SetActive(quality.sceneryObject);
            if (QualityObjects != null)
            {
                foreach (GameObject item in QualityObjects)
                {
                    if (item != null)
                        item.SetActive(quality.sceneryObjects);
                }
            }
        }
    }
}
