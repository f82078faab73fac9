using System.Runtime.CompilerServices;

namespace IlvarEngine
{
    // How GUI.DrawTexture scales an image into its rectangle.
    public enum ScaleMode
    {
        StretchToFill = 0,
        ScaleAndCrop = 1,
        ScaleToFit = 2,
    }

    // The texture drawing of the graphics drawing API: its argument record and its internal call.
    // The API's overloads come with that API; the GUI fills the record itself.
    public sealed partial class Graphics
    {
        internal struct DrawTextureRecord
        {
            public Rect screenRect;
            public Texture texture;
            public Rect sourceRect;
            public int leftBorder;
            public int rightBorder;
            public int topBorder;
            public int bottomBorder;
            public Color32 color;
            public Material material;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void DrawTexture(ref DrawTextureRecord record);
    }
}
