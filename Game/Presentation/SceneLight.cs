using IlvarEngine;

namespace IlvarGame
{
    // The scene's main light as the screen fade needs it: the live instance and the backdrop whose
    // material follows the scene's brightness. Its follow, colour goals and quality objects are
    // the scene behaviours' work still to come.
    public class SceneLight : MonoBehaviour
    {
        public static SceneLight Instance;

        public GameObject Backdrop;

        void Start()
        {
            Instance = this;
        }

        void OnDestroy()
        {
            if (Instance == this)
                Instance = null;
        }
    }
}
