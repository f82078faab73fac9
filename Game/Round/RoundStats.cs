using System;

namespace IlvarGame
{
    // The play counters and one-time achievements as the round's classes raise them: a counter is
    // read and stored plus the amount through its saving setter, which reports its thresholds.
    public static class RoundStats
    {
        public static void Raise(int counter, int amount)
        {
            GameKeys keys = GameKeys.Instance;
            if (keys != null)
                keys.SetCounter(counter, keys.GetCounter(counter) + amount);
        }

        public static void Raise(int counter)
        {
            Raise(counter, 1);
        }

        // Told every one-time achievement the round's classes report, before it goes to the counters'
        // service (which sends it once the player is signed in).
        public static event Action<string> Reported;

        public static void Report(string key)
        {
            Action<string> reported = Reported;
            if (reported != null)
                reported(key);
            GameKeys keys = GameKeys.Instance;
            if (keys != null)
                keys.ReportComplete(key);
        }
    }
}
