using IlvarEngine;
using IlvarGame;

namespace IlvarGameRestart
{
    // Started beside the scene's GameSettings: when world 1's level 1 has no best score yet it
    // submits Score and Stars for it, else it prints what was loaded; then the player quits.
    public class RestartProbe : MonoBehaviour
    {
        public int Score;
        public int Stars;

        void Start()
        {
            GameSettings settings = GameSettings.Instance;
            if (settings == null)
            {
                print("Restart: no settings");
                Application.Quit();
                return;
            }
            settings.CurrentWorld = 0;
            settings.CurrentLevel = 0;
            int best = settings.GetLevelScore(0);
            if (best == 0)
            {
                settings.SubmitCurrentLevelScore(Score);
                settings.SubmitCurrentLevelStars(Stars);
                print("Restart: submitted " + Score + ", " + Stars + " stars");
            }
            else
            {
                print("Restart: loaded " + best + ", " + settings.GetLevelStars(0) + " stars, world stars " + settings.GetWorldStars(0));
            }
            PlayerPrefs.Save();
            Application.Quit();
        }
    }
}
