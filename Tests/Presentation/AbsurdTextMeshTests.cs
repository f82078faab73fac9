using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    // Text meshes, GUI texts and textures given sizes, spacings, offsets and insets a script gets
    // wrong: a value that is not finite is refused with one warning and the old value kept (a text
    // mesh built at NaN had NaN bounds); finite extremes and font sizes out of range build a mesh,
    // and sound values build finite bounds again.
    public static class AbsurdTextMeshTests
    {
        static bool IsFinite(Vector3 v)
        {
            return !float.IsNaN(v.x + v.y + v.z) && !float.IsInfinity(v.x + v.y + v.z);
        }

        public static void ValuesThatAreNotFiniteAreRefusedAndTheBoundsStayANumber()
        {
            PresentationHost.NewCase();
            TextMesh text = Scene.Add<TextMesh>("absurd text", t =>
            {
                t.gameObject.AddComponent<MeshRenderer>();
                t.text = "Absurd\tText\nLines";
                t.characterSize = 1f;
            });
            Renderer renderer = text.GetComponent<Renderer>();
            Vector3 size = renderer.bounds.size;
            Check.True(IsFinite(size) && size.x > 0f, "a sound text has bounds: " + size);
            TestHost.TakeLogMessages();
            foreach (float value in new float[] { float.NaN, float.PositiveInfinity, float.NegativeInfinity })
            {
                text.characterSize = value;
                text.lineSpacing = value;
                text.tabSize = value;
                text.offsetZ = value;
                Check.Equal(4, TestHost.TakeLogMessages().Length, "one warning each for " + value);
                Check.Equal(1f, text.characterSize, "the character size kept after " + value);
                Check.True(IsFinite(renderer.bounds.center) && IsFinite(renderer.bounds.size), "finite bounds after " + value + ": " + renderer.bounds);
            }
            object[][] extremes = {
                new object[] { "a character size of 3e38", (System.Action)(() => text.characterSize = 3e38f) },
                new object[] { "a line spacing of -3e38", (System.Action)(() => text.lineSpacing = -3e38f) },
                new object[] { "a tab size of 3e38", (System.Action)(() => text.tabSize = 3e38f) },
                new object[] { "an offset of 3e38", (System.Action)(() => text.offsetZ = 3e38f) },
                new object[] { "font size -5", (System.Action)(() => text.fontSize = -5) },
                new object[] { "font size int.MaxValue", (System.Action)(() => text.fontSize = int.MaxValue) },
                new object[] { "anchor 99", (System.Action)(() => text.anchor = (TextAnchor)99) },
                new object[] { "alignment -3", (System.Action)(() => text.alignment = (TextAlignment)(-3)) },
                new object[] { "a null text", (System.Action)(() => text.text = null) },
            };
            foreach (object[] row in extremes)
                ((System.Action)row[1])();
            Check.NothingLogged("finite extremes are no refusal");
            text.fontSize = 0;
            text.anchor = TextAnchor.UpperLeft;
            text.alignment = TextAlignment.Left;
            text.characterSize = 1f;
            text.lineSpacing = 1f;
            text.tabSize = 4f;
            text.offsetZ = 0f;
            text.text = "Again";
            Check.True(IsFinite(renderer.bounds.center) && IsFinite(renderer.bounds.size) && renderer.bounds.size.x > 0f, "sound values build finite bounds again: " + renderer.bounds);
            Scene.Destroy(text);
            TestHost.TakeLogMessages();
        }

        public static void GUITextsAndTexturesRefuseValuesThatAreNotFinite()
        {
            PresentationHost.NewCase();
            GameObject holder = new GameObject("absurd elements");
            GUIText text = holder.AddComponent<GUIText>();
            text.text = "Label";
            text.pixelOffset = new Vector2(3f, 4f);
            text.lineSpacing = 2f;
            GUITexture texture = new GameObject("absurd texture").AddComponent<GUITexture>();
            texture.pixelInset = new Rect(1f, 2f, 30f, 40f);
            TestHost.TakeLogMessages();
            foreach (float value in new float[] { float.NaN, float.NegativeInfinity })
            {
                text.pixelOffset = new Vector2(value, 0f);
                text.lineSpacing = value;
                text.tabSize = value;
                texture.pixelInset = new Rect(0f, 0f, value, 10f);
                Check.Equal(4, TestHost.TakeLogMessages().Length, "one warning each for " + value);
            }
            Check.Equal(new Vector2(3f, 4f), text.pixelOffset, "the offset kept");
            Check.Equal(2f, text.lineSpacing, "the spacing kept");
            Check.Equal(new Rect(1f, 2f, 30f, 40f), texture.pixelInset, "the inset kept");
            Object.DestroyImmediate(texture.gameObject);
            Object.DestroyImmediate(holder);
            TestHost.TakeLogMessages();
        }
    }
}
