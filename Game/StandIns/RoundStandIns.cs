using System;
using IlvarEngine;

// The round's and the director's classes as far as the settings and progress use them, inert until
// the real classes replace this file. RoundController.LeaderboardId is real: keep it.
namespace IlvarGame
{
    public class RoundController : MonoBehaviour
    {
        // 0 stage mode (a world's levels one by one), 1 endless mode.
        public static int GameMode;
        // Real frame time in seconds, 0 while the round is paused.
        public static float RealDeltaTime;

        // Real: the leaderboard of world n (1-based): the low-world family for 1..5, the high-world
        // family for 6..10.
        public static string LeaderboardId(int n)
        {
            return n < 6 ? GameTexts.LowWorldBoardPrefix + n : GameTexts.HighWorldBoardPrefix + (n - 5);
        }
    }

    public class Projectile : MonoBehaviour
    {
        public static float TouchScale = 1f;
    }

    public class GameDirector : MonoBehaviour
    {
        public static GameDirector Instance;
        // The loaded scene is a play scene (not the menu).
        public static bool PlayingScene;
        public static int ReturnWorld = -1;

        public void PlayMusic()
        {
        }

        public void StopMusic()
        {
        }
    }

    public static class SocialShare
    {
        public static Action FacebookShared;
        public static Action TwitterShared;
    }
}
