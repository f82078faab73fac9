using System;
using System.Collections;
using IlvarEngine;
using IlvarGame.Presentation;

namespace IlvarGame
{
    // The banner of the loading scene: kept across the load of the scene the director asked for,
    // and dismissed once that scene is ready (a play scene's stage loader dismisses it).
    public class LoadingBanner : MonoBehaviour
    {
        public static LoadingBanner Instance;
        public static string SceneToLoad = "";
        static Action s_Loaded;

        public string titleKey = "";
        public GUIText label;
        public Color labelColour = Color.white;

        public static event Action Loaded
        {
            add { s_Loaded = (Action)Delegate.Combine(s_Loaded, value); }
            remove { s_Loaded = (Action)Delegate.Remove(s_Loaded, value); }
        }

        static void RaiseLoaded()
        {
            Action loaded = s_Loaded;
            if (loaded != null)
                loaded();
        }

        void Start()
        {
            Instance = this;
            if (label != null)
            {
                if (label.material != null)
                    label.material.color = labelColour;
                if (!string.IsNullOrEmpty(titleKey))
                {
                    label.fontSize = Mathf.RoundToInt(32f * GameSettings.ScreenDpi / 220f);
                    label.text = LocalizationManager.GetText(titleKey);
                }
            }
            DontDestroyOnLoad(gameObject);
            StartCoroutine(LoadScene());
        }

        IEnumerator LoadScene()
        {
            yield return new WaitForSeconds(0.25f);
            yield return Application.LoadLevelAsync(SceneToLoad);
            // The menu has no stage loader to dismiss the banner: it goes by itself, whether or not
            // a listener hides something with it (kept, it would stay for the rest of the run, one
            // more at every return to the menu).
            if (SceneToLoad != null && SceneToLoad.Contains(RoundTexts.BannerSceneFragment))
            {
                yield return 0;
                RaiseLoaded();
                yield return new WaitForSeconds(0.3f);
                Destroy(gameObject);
            }
        }

        public void Dismiss()
        {
            StartCoroutine(DismissSoon());
        }

        IEnumerator DismissSoon()
        {
            yield return 0;
            RaiseLoaded();
            yield return new WaitForSeconds(0.3f);
            Destroy(gameObject);
        }

        void OnDestroy()
        {
            if (Instance == this)
                Instance = null;
        }
    }
}
