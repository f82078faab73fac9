namespace IlvarEngine.SocialPlatforms
{
    // A span of leaderboard scores to load: the first position (from 1), then the number of scores.
    public struct Range
    {
        public int from;
        public int count;

        public Range(int fromValue, int valueCount)
        {
            from = fromValue;
            count = valueCount;
        }
    }
}
