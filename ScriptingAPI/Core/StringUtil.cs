namespace IlvarEngine
{
    // Text forms of the scripting API's value types. Formats with the current culture, as the
    // class library does when no format provider is given.
    internal sealed class StringUtil
    {
        private StringUtil() {}

        public static string Format(string format, params object[] args)
        {
            return string.Format(format, args);
        }
    }
}
