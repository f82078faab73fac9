using System;
using System.Runtime.CompilerServices;
using IlvarEngine;

namespace IlvarTests
{
    // The native side of the input fixtures. Finger positions are view points (320 × 480, origin at
    // the top left).
    internal static class InputProbe
    {
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void PressFinger(float x, float y);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void LiftFinger();

        // The input frame ends and the touches move on to the next one.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void EndFrame();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetKey(int code, bool down);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ProcessInput(float seconds);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void AddAcceleration(float x, float y, float z);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetLastLocation(double timestamp, float latitude, float longitude, float altitude);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void StartConsole();

        // What the console printed since StartConsole.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string TakeConsole();

        // "<exception class>: <message>", or "nothing".
        public static string Raised(Action action)
        {
            try
            {
                action();
            }
            catch (Exception e)
            {
                return e.GetType().Name + ": " + e.Message;
            }
            return "nothing";
        }
    }
}
