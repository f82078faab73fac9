using System;
using System.Runtime.CompilerServices;
using IlvarEngine;

// Managed fixtures of the scripting host tests: classes the native tests look methods up in and call.
namespace IlvarTests
{
    public class LookupBase
    {
        public void Update() {}
        public void OnlyInBase() {}
    }

    public class LookupDerived : LookupBase
    {
        public new void Update() {}
        public void Extra() {}
    }

    public class Counted
    {
        public void Count(int amount) {}
    }

    public class Calls
    {
        public int counter;

        public static int lastSum;
        public static string lastText;

        public void Increment()
        {
            counter++;
        }

        public bool IsPositive()
        {
            return counter > 0;
        }

        public static bool StaticTrue()
        {
            return true;
        }

        public static int Sum(int a, int b)
        {
            lastSum = a + b;
            return lastSum;
        }

        public static void Remember(string text)
        {
            lastText = text;
        }

        public static void TakeComponent(Component component) {}

        public static void Throw()
        {
            throw new InvalidOperationException("boom");
        }

        public void ThrowFromInstance()
        {
            throw new InvalidOperationException("instance boom");
        }

        // Throws from below that many frames of its own.
        public static void ThrowFromDepth(int depth)
        {
            if (depth > 0)
                ThrowFromDepth(depth - 1);
            else
                throw new InvalidOperationException("deep");
        }

        // Recurses until the stack overflows.
        public static int Overflow(int depth)
        {
            return Overflow(depth + 1) + 1;
        }
    }

    // Calls into the native test, registered by the test executable.
    public static class HostCalls
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ThrowLongEngineException(int length);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ThrowMissingObject();
    }

    public static class RaisedExceptionTests
    {
        public static void EngineExceptionMessageIsCutAt5119Characters()
        {
            try
            {
                HostCalls.ThrowLongEngineException(6000);
                Check.Fail("nothing was raised");
            }
            catch (IlvarException e)
            {
                Check.Equal(5119, e.Message.Length, "message length");
                Check.Equal(new string('x', 5119), e.Message, "message");
            }
        }

        public static void ShortEngineExceptionMessageIsKept()
        {
            try
            {
                HostCalls.ThrowLongEngineException(12);
                Check.Fail("nothing was raised");
            }
            catch (IlvarException e)
            {
                Check.Equal(new string('x', 12), e.Message, "message");
            }
        }

        public static void MissingObjectRaisesNullReferenceWithAnEmptyMessage()
        {
            try
            {
                HostCalls.ThrowMissingObject();
                Check.Fail("nothing was raised");
            }
            catch (NullReferenceException e)
            {
                Check.Equal("", e.Message, "message");
            }
        }
    }
}
