using System.Collections;
using IlvarEngine;
using IlvarGame;

namespace IlvarGameRestart
{
    // Beside the loading scene's banner: kept across the loads, it has the banner load the menu
    // scene, and the loading scene again from the menu, three times over; then it prints how many
    // banners are left and the player quits.
    public class BannerProbe : MonoBehaviour
    {
        const int kMenuLoads = 3;
        // Past the banner's own stay after the menu's load (0.3 s).
        const float kSettleSeconds = 0.6f;

        static BannerProbe s_Kept;
        int m_MenuLoads;

        void Awake()
        {
            LoadingBanner.SceneToLoad = "Menu";
            if (s_Kept != null)
            {
                Destroy(gameObject);
                return;
            }
            s_Kept = this;
            DontDestroyOnLoad(gameObject);
        }

        void OnLevelWasLoaded(int level)
        {
            if (s_Kept != this || level != 1)
                return;
            StartCoroutine(++m_MenuLoads < kMenuLoads ? LoadingAgain() : CountBanners());
        }

        IEnumerator LoadingAgain()
        {
            yield return new WaitForSeconds(kSettleSeconds);
            Application.LoadLevel(0);
        }

        IEnumerator CountBanners()
        {
            yield return new WaitForSeconds(kSettleSeconds);
            print("Banner: " + FindObjectsOfType(typeof(LoadingBanner)).Length + " kept after " + m_MenuLoads + " menu loads");
            Application.Quit();
        }
    }
}
