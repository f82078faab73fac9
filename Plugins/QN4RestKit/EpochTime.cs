using System;

// Unix time of a date.
public static class EpochTime
{
    private static readonly DateTime s_Epoch = new DateTime(1970, 1, 1, 0, 0, 0, DateTimeKind.Utc);

    // Whole seconds from 1970-01-01 00:00:00 to the value's clock reading, whatever its kind (no
    // time-zone conversion), halves rounded to the even neighbour.
    public static long Seconds(DateTime dateTime)
    {
        return RoundHalfEven(new TimeSpan(dateTime.Ticks - s_Epoch.Ticks).TotalSeconds);
    }

    // Rounded by hand: the runtime's Math.Round has rounded some halves away from zero.
    internal static long RoundHalfEven(double value)
    {
        double floor = Math.Floor(value);
        double fraction = value - floor;
        long whole = (long)floor;
        if (fraction > 0.5 || (fraction == 0.5 && (whole & 1) != 0))
            return whole + 1;
        return whole;
    }
}
