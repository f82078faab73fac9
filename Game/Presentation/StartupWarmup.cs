using System;
using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarGame.Presentation
{
    // Warms the game's prefabs and their sounds up at launch, muted, out of sight in front of
    // itself; 30 frames after the warm-up it clears them, restores the stored volume and sets
    // SoundActive (the settings act on application pauses only from then on). Main thread only.
    public class StartupWarmup : MonoBehaviour
    {
        // The warm-up has finished (read by the game settings).
        public static bool SoundActive;
        public static StartupWarmup Instance;

        public GameObject[] prefabs;
        public GameObject[] secondPrefabs;
        public System.Collections.Generic.List<GameObject> instances = new System.Collections.Generic.List<GameObject>();
        // In front of the object, world units.
        public float distance = 35f;
        public int frameCounter;

        // Frames after the warm-up at which the clean-up runs.
        const int kCleanUpFrame = 30;
        // Parked above every frame count the clean-up waits for, while warming.
        const int kWarming = 1000000;

        void Awake()
        {
            Instance = this;
            SoundActive = false;
            DontDestroyOnLoad(gameObject);
            GameSettings.SoundVolume = 0f;
            AudioListener.volume = 0f;
            frameCounter = kWarming;
        }

        void Start()
        {
            Warm(prefabs);
            Warm(secondPrefabs);
        }

        void Warm(GameObject[] list)
        {
            frameCounter = kWarming;
            if (list != null)
            {
                Vector3 place = transform.position + transform.forward * distance;
                foreach (GameObject prefab in list)
                {
                    if (prefab == null)
                        continue;
                    GameObject copy = (GameObject)Instantiate(prefab, place, Quaternion.identity);
                    copy.transform.parent = transform;
                    instances.Add(copy);
                    if (copy.audio != null)
                        copy.audio.mute = true;
                    SoundPlayer player = copy.GetComponent<SoundPlayer>();
                    if (player != null && player.sounds != null && player.sounds.clips != null)
                    {
                        foreach (AudioClip clip in player.sounds.clips)
                        {
                            if (clip != null)
                                AudioSource.PlayClipAtPoint(clip, Vector3.zero, 0f);
                        }
                    }
                }
            }
            frameCounter = 0;
        }

        // The clean-up runs at frame 30 whatever the instance list holds, so a launch with nothing
        // to warm is not left muted.
        void Update()
        {
            if (frameCounter != kCleanUpFrame)
            {
                ++frameCounter;
                return;
            }
            ++frameCounter;
            foreach (GameObject copy in instances)
            {
                if (copy == null)
                    continue;
                copy.SetActive(false);
                Object.Destroy(copy);
            }
            instances.Clear();
            AudioSource own = GetComponent<AudioSource>();
            if (own != null)
                Object.Destroy(own);
            SoundActive = true;
            GameSettings.SoundVolume = Mathf.Clamp01(PrefStore.GetInt(GameTexts.SoundSwitchKey, 1));
            AudioListener.volume = GameSettings.SoundVolume;
            gameObject.SetActive(false);
            PropActions.Report("StartupWarmup");
            // Grows the managed heap once, while nothing is on screen yet.
            for (int i = 0; i < 8192; ++i)
            {
                byte[] block = new byte[1024];
                block[0] = 1;
            }
            GC.Collect();
        }

        void OnDestroy()
        {
            if (Instance == this)
                Instance = null;
        }
    }
}
