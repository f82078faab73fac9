using System;
using System.Collections.Generic;
using System.Globalization;
using System.Reflection;

namespace IlvarTests
{
    // Records failed checks of the running case; the test runner hands them to the native runner,
    // which reports each as one GoogleTest failure. A failed check does not stop the case.
    public static class Check
    {
        private static readonly List<string> s_Failures = new List<string>();
        internal static string s_CurrentCase = "";

        internal static string[] TakeFailures()
        {
            string[] failures = s_Failures.ToArray();
            s_Failures.Clear();
            return failures;
        }

        public static void Fail(string message)
        {
            s_Failures.Add(s_CurrentCase + ": " + message);
        }

        public static void True(bool condition, string what)
        {
            if (!condition)
                Fail(what + ": expected true");
        }

        public static void False(bool condition, string what)
        {
            if (condition)
                Fail(what + ": expected false");
        }

        // object.Equals: exact for the math value types (NaN equals NaN).
        public static void Equal(object expected, object actual, string what)
        {
            if (!object.Equals(expected, actual))
                Fail(what + ": expected " + Describe(expected) + ", got " + Describe(actual));
        }

        // The same single: NaN equals NaN, and +0 differs from -0.
        public static void Equal(float expected, float actual, string what)
        {
            if (Bits(expected) != Bits(actual) && !(float.IsNaN(expected) && float.IsNaN(actual)))
                Fail(what + ": expected " + Describe(expected) + ", got " + Describe(actual));
        }

        public static void Equal(int expected, int actual, string what)
        {
            if (expected != actual)
                Fail(what + ": expected " + expected + ", got " + actual);
        }

        public static void Bits(int expectedBits, float actual, string what)
        {
            if (Bits(actual) != expectedBits)
                Fail(string.Format(CultureInfo.InvariantCulture, "{0}: expected bits 0x{1:X8}, got 0x{2:X8} ({3})", what, expectedBits, Bits(actual), Describe(actual)));
        }

        public static void Near(double expected, double actual, double tolerance, string what)
        {
            if (!(Math.Abs(expected - actual) <= tolerance))
                Fail(what + ": expected " + Describe(expected) + " within " + Describe(tolerance) + ", got " + Describe(actual));
        }

        public static void Throws<T>(Action action, string what) where T : Exception
        {
            try
            {
                action();
            }
            catch (T)
            {
                return;
            }
            catch (Exception e)
            {
                Fail(what + ": expected " + typeof(T).Name + ", got " + e.GetType().Name);
                return;
            }
            Fail(what + ": expected " + typeof(T).Name + ", nothing was raised");
        }

        // The exception of type T, with the message when one is given.
        public static void Raises<T>(Action action, string message, string what) where T : Exception
        {
            try
            {
                action();
            }
            catch (T e)
            {
                if (message != null && e.Message != message)
                    Fail(what + ": expected the message \"" + message + "\", got \"" + e.Message + "\"");
                return;
            }
            catch (Exception e)
            {
                Fail(what + ": expected " + typeof(T).Name + ", got " + e.GetType().Name + " " + e.Message);
                return;
            }
            Fail(what + ": expected " + typeof(T).Name + ", nothing was raised");
        }

        // No engine log entry since the last take of them.
        public static void NothingLogged(string what)
        {
            string[] entries = TestHost.TakeLogMessages();
            if (entries.Length != 0)
                Fail(what + ": expected no log entry, got [" + string.Join(" | ", entries) + "]");
        }

        public static int Bits(float value)
        {
            return BitConverter.ToInt32(BitConverter.GetBytes(value), 0);
        }

        private static string Describe(object value)
        {
            if (value == null)
                return "null";
            if (value is float)
                return ((float)value).ToString("R", CultureInfo.InvariantCulture);
            if (value is double)
                return ((double)value).ToString("R", CultureInfo.InvariantCulture);
            // Integers, enums and decimals refuse the round-trip format: their general one is exact.
            IFormattable formattable = value as IFormattable;
            if (formattable != null)
                return formattable.ToString(null, CultureInfo.InvariantCulture);
            // The math value types show their components round-trippable through ToString(format).
            MethodInfo formatted = value.GetType().GetMethod("ToString", new Type[] { typeof(string) });
            if (formatted != null && formatted.ReturnType == typeof(string))
                return (string)formatted.Invoke(value, new object[] { "R" });
            return value.ToString();
        }
    }
}
