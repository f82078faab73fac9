using IlvarEngine;
using IlvarGame.Presentation;

namespace IlvarPresentationPlayer
{
    // Beside the first scene's bootstrap: its first start loads the first scene again, its second
    // prints what survived the load; then the player quits.
    public class BootstrapProbe : MonoBehaviour
    {
        static int s_Starts;
        static AppBootstrap s_First;

        void Start()
        {
            ++s_Starts;
            if (s_Starts == 1)
            {
                s_First = AppBootstrap.Instance;
                Application.LoadLevel(0);
                return;
            }
            int copies = 0;
            foreach (GameObject found in FindObjectsOfType(typeof(GameObject)))
                copies += found.name == "ServicePrefab(Clone)" ? 1 : 0;
            print("Bootstrap: starts " + s_Starts + ", bootstraps " + FindObjectsOfType(typeof(AppBootstrap)).Length + ", copies " + copies +
                  ", first kept " + (s_First != null && AppBootstrap.Instance == s_First));
            Application.Quit();
        }
    }
}
