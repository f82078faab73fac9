namespace IlvarGame
{
    // The play counters and one-time achievements as the round's classes raise them: a counter is
    // read and stored plus the amount through its saving setter, which reports its thresholds.
    internal static class RoundStats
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

        public static void Report(string key)
        {
            GameKeys keys = GameKeys.Instance;
            if (keys != null)
                keys.ReportComplete(key);
        }
    }
}
