using System;
using System.Text;

// Random upper-case letters from one generator that every caller shares. Main thread only: the
// generator is not safe to share between threads.
public static class RandomText
{
    private static Random s_Shared;

    // Seeded from the clock on first use.
    public static Random Shared()
    {
        if (s_Shared == null)
            s_Shared = new Random();
        return s_Shared;
    }

    public static string Letters(int count)
    {
        if (count <= 0)
            return "";
        Random random = Shared();
        StringBuilder builder = new StringBuilder(count);
        for (int i = 0; i < count; ++i)
            builder.Append((char)('A' + (int)Math.Floor(26.0 * random.NextDouble())));
        return builder.ToString();
    }
}
