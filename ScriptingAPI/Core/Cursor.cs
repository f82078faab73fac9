using System.Runtime.CompilerServices;

namespace IlvarEngine
{
    // Whether the cursor is drawn by the platform or by the player; the player draws every cursor.
    public enum CursorMode
    {
        Auto = 0,
        ForceSoftware = 1,
    }

    // The pointer's image.
    public sealed class Cursor
    {
        private Cursor() {}

        // The hot spot is in texture pixels from the top left; a null texture restores the default.
        public static void SetCursor(Texture2D texture, Vector2 hotspot, CursorMode cursorMode)
        {
            INTERNAL_CALL_SetCursor(texture, ref hotspot, cursorMode);
        }

        public static void SetCursor(Texture2D texture, CursorMode cursorMode)
        {
            SetCursor(texture, Vector2.zero, cursorMode);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_SetCursor(Texture2D texture, ref Vector2 hotspot, CursorMode cursorMode);
    }
}
