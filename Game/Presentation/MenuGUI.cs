using IlvarEngine;

namespace IlvarGame.Presentation
{
    // The immediate-mode test menu. levelIndex 0 or more selects a stage scene by number; -1 none.
    public class MenuGUI : MonoBehaviour
    {
        public static int levelIndex = -1;
    }
}
