using IlvarEngine;

namespace IlvarGame.Presentation
{
    // The first scene's service holder: the first instance survives every scene load, copies the
    // service prefabs, configures the plugin bindings and the notifications, and starts the online
    // services. A later load of the first scene destroys its new copy at once.
    public class AppBootstrap : MonoBehaviour
    {
        public GameObject[] servicePrefabs = new GameObject[0];
        public GameObject prefabParent;
        // Copied into the analytics log's two switches; the second also starts the analytics session.
        public bool pluginFlagA;
        public bool pluginFlagB;

        public static AppBootstrap Instance;

        void Awake()
        {
            if (Instance != null)
            {
                DestroyImmediate(gameObject);
            }
            else
            {
                Instance = this;
                DontDestroyOnLoad(gameObject);
                gameObject.SetActiveRecursively(true);
                InstantiateServicePrefabs();
                AnalyticsLog.Trace = pluginFlagA;
                AnalyticsLog.Enabled = pluginFlagB;
                if (pluginFlagB)
                    FlurryBinding.StartSession(PresentationTexts.AnalyticsKey);
                bool notificationsOff = SundrixBinding.GetEnabledRemoteNotificationTypes() == 0;
                if (notificationsOff && !PrefStore.HasKey(PresentationTexts.NotificationPrefKey))
                    PrefStore.SetInt(PresentationTexts.NotificationPrefKey, 1);
                ApplyNotificationPreference(notificationsOff);
                AnalyticsLog.LogEvent(PresentationTexts.DeviceModelEventPrefix + SystemInfo.deviceModel, true);
            }
            if (ServiceManager.Instance != null)
                ServiceManager.Instance.Authenticate();
        }

        void OnDestroy()
        {
            if (Instance == this)
                Instance = null;
        }

        void OnApplicationPause(bool paused)
        {
            if (paused)
            {
                AnalyticsLog.LogEvent(PresentationTexts.FocusLostEvent, false);
            }
            else
            {
                ApplyNotificationPreference(true);
                AnalyticsLog.LogEvent(PresentationTexts.FocusGainedEvent, false);
            }
        }

        public void InstantiateServicePrefabs()
        {
            if (servicePrefabs == null)
                return;
            foreach (GameObject prefab in servicePrefabs)
            {
                if (prefab == null)
                    continue;
                GameObject copy = (GameObject)Instantiate(prefab);
                copy.transform.parent = prefabParent != null ? prefabParent.transform : null;
            }
        }

        public static void ApplyNotificationPreference(bool enable)
        {
            if (PrefStore.GetInt(PresentationTexts.NotificationPrefKey, 0) == 0)
                return;
            if (enable)
                PushRegistration.RegisterIfNotEnabled();
            else
                PushRegistration.RegisterIfEnabled();
        }
    }
}
