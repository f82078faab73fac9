using System;
using System.Diagnostics;
using System.Runtime.CompilerServices;
using IlvarEngine;
using IlvarTests;

// A class of the global namespace: its frames start with the class name.
public static class GlobalFrames
{
    [MethodImpl(MethodImplOptions.NoInlining)]
    public static StackTrace InFile(string file, int line)
    {
        return new StackTrace(new StackFrame(file, line));
    }
}

namespace IlvarTests
{
    public static class StackTraceTests
    {
        private static Type Utility()
        {
            return typeof(StackTraceUtility);
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        private static void ThrowInner()
        {
            throw new ArgumentException("inner");
        }

        [MethodImpl(MethodImplOptions.NoInlining)]
        private static void ThrowOuter()
        {
            try
            {
                ThrowInner();
            }
            catch (Exception e)
            {
                throw new InvalidOperationException("outer", e);
            }
        }

        private static object[] Extract(object exception)
        {
            object[] args = { exception, "kept message", "kept trace" };
            EngineMembers.Call(Utility(), "ExtractStringFromExceptionInternal", null, args);
            return args;
        }

        public static void ExceptionsGiveMessageAndTheRethrowChain()
        {
            Check.Raises<ArgumentException>(() => Extract(null), null, "a null exception");

            object[] untouched = Extract(new object());
            Check.Equal("kept message", untouched[1], "not an exception: the message stays");
            Check.Equal("kept trace", untouched[2], "not an exception: the trace stays");

            object[] blank = Extract(new IlvarException("   "));
            Check.Equal("IlvarException", blank[1], "a blank message gives the class name alone");

            try
            {
                ThrowOuter();
            }
            catch (Exception outer)
            {
                object[] result = Extract(outer);
                Check.Equal("ArgumentException: inner", result[1], "the innermost exception's text");
                string trace = (string)result[2];
                int inner = trace.IndexOf("ThrowInner");
                int rethrow = trace.IndexOf("Rethrow as InvalidOperationException: outer\n");
                int outerFrame = trace.IndexOf("ThrowOuter", rethrow < 0 ? 0 : rethrow);
                Check.True(inner >= 0 && rethrow > inner && outerFrame > rethrow, "inner frames, the rethrow, the outer frames: " + trace);
                Check.True(trace.IndexOf("IlvarTests.StackTraceTests:ExceptionsGiveMessageAndTheRethrowChain()") > outerFrame,
                           "then the current stack: " + trace);
            }
        }

        public static void FramesAreFormattedWithProjectRelativeFiles()
        {
            EngineMembers.Call(Utility(), "SetProjectFolder", "/project/");
            try
            {
                string text = (string)EngineMembers.Call(Utility(), "FormatStackFrames", GlobalFrames.InFile("/project/Assets/Thing.cs", 12));
                Check.Equal("GlobalFrames:InFile(String, Int32) (at Assets/Thing.cs:12)\n", text, "global namespace, folder stripped");
                text = (string)EngineMembers.Call(Utility(), "FormatStackFrames", GlobalFrames.InFile("/elsewhere/Thing.cs", 3));
                Check.Equal("GlobalFrames:InFile(String, Int32) (at /elsewhere/Thing.cs:3)\n", text, "a file outside the project");
            }
            finally
            {
                EngineMembers.Call(Utility(), "SetProjectFolder", "");
            }
            Check.True(StackTraceUtility.ExtractStackTrace().StartsWith("IlvarTests.StackTraceTests:FramesAreFormattedWithProjectRelativeFiles()"),
                       "the current stack starts at its caller");
            Check.Equal("", EngineMembers.Call(Utility(), "PostprocessStacktrace", null, true), "no text");
        }
    }
}
