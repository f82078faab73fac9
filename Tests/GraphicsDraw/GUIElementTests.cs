using System;
using System.Collections.Generic;
using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    public static class GUIElementTests
    {
        private static readonly List<GameObject> s_Made = new List<GameObject>();

        // A GUI texture centred at the viewport point, of the given viewport size, at local z.
        private static GUITexture Panel(float x, float y, float size, float z)
        {
            GameObject gameObject = new GameObject("panel");
            s_Made.Add(gameObject);
            gameObject.transform.position = new Vector3(x, y, z);
            gameObject.transform.localScale = new Vector3(size, size, 1f);
            return (GUITexture)gameObject.AddComponent(typeof(GUITexture));
        }

        private static void Cleanup()
        {
            foreach (GameObject gameObject in s_Made)
                if (gameObject != null)
                    Object.DestroyImmediate(gameObject);
            s_Made.Clear();
            Probe.ApplyGUIElementChanges();
        }

        // The window is 64 x 64: a half-size panel in the middle covers pixels 16 to 48, left and
        // bottom edges included.
        public static void ElementsHitTestTheirScreenRectangles()
        {
            GUITexture panel = Panel(0.5f, 0.5f, 0.5f, 0f);
            Check.Equal(new Rect(16f, 16f, 32f, 32f), panel.GetScreenRect(), "screen rectangle in the window");
            var cases = new[]
            {
                new { x = 16f, y = 20f, hit = true, what = "left edge" },
                new { x = 20f, y = 16f, hit = true, what = "bottom edge" },
                new { x = 47.9f, y = 47.9f, hit = true, what = "inside the top right" },
                new { x = 48f, y = 20f, hit = false, what = "right edge" },
                new { x = 20f, y = 48f, hit = false, what = "top edge" },
                new { x = 15.9f, y = 20f, hit = false, what = "left of it" },
            };
            foreach (var c in cases)
                Check.Equal(c.hit, panel.HitTest(new Vector3(c.x, c.y, 100f)), c.what);

            // With a camera: its pixel rectangle, origin left out.
            GameObject holder = new GameObject("camera");
            s_Made.Add(holder);
            Camera camera = (Camera)holder.AddComponent(typeof(Camera));
            camera.rect = new Rect(0.5f, 0.5f, 0.5f, 0.5f);
            Check.Equal(new Rect(8f, 8f, 16f, 16f), panel.GetScreenRect(camera), "screen rectangle in the camera");
            Check.True(panel.HitTest(new Vector3(8f, 8f, 0f), camera), "the camera's corner");
            Check.False(panel.HitTest(new Vector3(24f, 10f, 0f), camera), "the camera's right edge");

            panel.pixelInset = new Rect(-2f, 1f, 4f, 2f);
            Check.Equal(new Rect(-2f, 1f, 4f, 2f), panel.pixelInset, "pixel inset");
            Check.Equal(new Rect(14f, 17f, 36f, 34f), panel.GetScreenRect(), "the inset widens and moves the rectangle");
            Cleanup();
            Check.Throws<NullReferenceException>(() => panel.HitTest(Vector3.zero), "a destroyed element");
        }

        // The layer answers the front-most element under the point inside its camera's viewport,
        // never one on layer 2.
        public static void TheLayerFindsTheFrontMostElement()
        {
            GameObject holder = new GameObject("camera");
            s_Made.Add(holder);
            Camera camera = (Camera)holder.AddComponent(typeof(Camera));
            GUILayer layer = (GUILayer)holder.AddComponent(typeof(GUILayer));
            GUITexture back = Panel(0.5f, 0.5f, 0.5f, 1f);
            GUITexture front = Panel(0.5f, 0.5f, 0.25f, 3f);
            GUITexture hidden = Panel(0.5f, 0.5f, 0.5f, 9f);
            hidden.gameObject.layer = 2;
            GUITexture wide = Panel(0.5f, 0.5f, 2f, 0f);
            Probe.ApplyGUIElementChanges();

            Check.True(layer.HitTest(new Vector3(32f, 32f, 0f)) == front, "the greater local z of the overlapping ones");
            Check.True(layer.HitTest(new Vector3(18f, 18f, 0f)) == back, "outside the front one");
            Check.True(layer.HitTest(new Vector3(2f, 2f, 0f)) == wide, "only the wide one");
            front.gameObject.layer = 2;
            Check.True(layer.HitTest(new Vector3(32f, 32f, 0f)) == back, "layer 2 is never hit");
            camera.cullingMask = ~1;
            Check.True(layer.HitTest(new Vector3(32f, 32f, 0f)) == null, "layers the camera does not draw");
            camera.cullingMask = ~0;
            camera.rect = new Rect(0f, 0f, 0.5f, 0.5f);
            Check.True(layer.HitTest(new Vector3(40f, 40f, 0f)) == null, "outside the camera's viewport though the wide one covers it");
            Cleanup();
        }

        // GUI texture fields: the border is a copy on every read, assigned back to take effect.
        public static void TextureFields()
        {
            GUITexture panel = Panel(0.5f, 0.5f, 0.5f, 0f);
            Texture2D image = new Texture2D(8, 4);
            panel.texture = image;
            Check.True(panel.texture == image, "texture");
            panel.texture = null;
            Check.True(panel.texture == null, "no texture");
            panel.color = new Color(0.1f, 0.2f, 0.3f, 0.4f);
            Check.Equal(new Color(0.1f, 0.2f, 0.3f, 0.4f), panel.color, "colour");

            panel.border = new RectOffset(1, 2, 3, 4);
            RectOffset first = panel.border;
            RectOffset second = panel.border;
            Check.False(ReferenceEquals(first, second), "a new offset on every read");
            Check.Equal("1 2 3 4", first.left + " " + first.right + " " + first.top + " " + first.bottom, "the borders");
            first.left = 9;
            Check.Equal(1, panel.border.left, "a change to the copy stays there");
            panel.border = first;
            Check.Equal(9, panel.border.left, "until it is assigned back");
            Check.Throws<NullReferenceException>(() => panel.border = null, "a null border");
            Object.DestroyImmediate(image);
            Cleanup();
        }

        // GUI text fields, the built-in font when it has none, and its own material instance.
        public static void TextFieldsFontAndMaterial()
        {
            Font builtin = Probe.InstallBuiltinFont();
            GameObject gameObject = new GameObject("text");
            s_Made.Add(gameObject);
            GUIText text = (GUIText)gameObject.AddComponent(typeof(GUIText));
            text.text = "Grüße";
            Check.Equal("Grüße", text.text, "text");
            text.pixelOffset = new Vector2(3f, -4f);
            Check.Equal(new Vector2(3f, -4f), text.pixelOffset, "pixel offset");
            text.alignment = TextAlignment.Right;
            text.anchor = TextAnchor.LowerCenter;
            text.lineSpacing = 1.5f;
            text.tabSize = 8f;
            text.fontSize = 12;
            text.fontStyle = FontStyle.Italic;
            text.richText = false;
            Check.Equal(TextAlignment.Right, text.alignment, "alignment");
            Check.Equal(TextAnchor.LowerCenter, text.anchor, "anchor");
            Check.Equal(1.5f, text.lineSpacing, "line spacing");
            Check.Equal(8f, text.tabSize, "tab size");
            Check.Equal(12, text.fontSize, "font size");
            Check.Equal(FontStyle.Italic, text.fontStyle, "font style");
            Check.False(text.richText, "rich text");

            Font font = text.font;
            Check.True(font == builtin, "without a font: the built-in one");
            Check.Equal("Arial.ttf", font.name, "its name");
            Material material = text.material;
            Check.True(material != null && material != builtin.material, "an instance of the font's material");
            Check.True(text.material == material, "read twice: one instance");

            Font fixedFont = Probe.MakeFixedFont();
            text.font = fixedFont;
            Check.True(text.font == fixedFont, "its own font");
            text.material = null;
            Check.True(text.material != material, "after clearing: a new instance of the font's material");
            Cleanup();
            Check.Throws<NullReferenceException>(() => { string unused = text.text; }, "a destroyed text");
        }

        // Static fonts: names and size or style overrides are refused; their characters are found in
        // their table. The character table round-trips and fills in missing codes.
        public static void StaticFonts()
        {
            Font font = Probe.MakeFixedFont();
            Log.Clear();
            font.fontNames = new[] { "Arial", "Helvetica" };
            Log.Exactly("names of a static font", "[Error] Font.names can only be set for dynamic fonts.");
            Check.Equal(0, font.fontNames.Length, "the names stay");
            Check.True(font.HasCharacter('A'), "A in the table");
            Check.False(font.HasCharacter('\u00e9'), "no e acute in the table");

            CharacterInfo info;
            Check.True(font.GetCharacterInfo('W', out info, 12), "W at size 12");
            Log.Exactly("size 12", "[Error] Font size and style overrides are only supported for dynamic fonts.");
            Check.Equal(20f, info.width, "the size-0 advance");
            Check.Equal(0, info.size, "answered for size 0");
            Check.Equal((int)'W', info.index, "character");
            Check.True(font.GetCharacterInfo('A', out info, 16), "the font's own size");
            Check.NothingLogged("the font's own size counts as 0");
            Check.False(font.GetCharacterInfo('\u00e9', out info), "a missing character");

            CharacterInfo[] table = font.characterInfo;
            Check.Equal(95, table.Length, "the whole table");
            CharacterInfo[] replaced = new CharacterInfo[3];
            replaced[0].index = 'a';
            replaced[0].width = 7f;
            replaced[0].uv = new Rect(0.1f, 0.2f, 0.3f, 0.4f);
            replaced[0].vert = new Rect(1f, 2f, 3f, -4f);
            replaced[0].flipped = true;
            replaced[1].index = -1;
            replaced[1].width = 5f;
            replaced[2].index = 'b';
            replaced[2].width = 9f;
            font.characterInfo = replaced;
            CharacterInfo[] read = font.characterInfo;
            Check.Equal(3, read.Length, "replaced");
            Check.Equal(1, read[1].index, "index -1 takes its position");
            Check.Equal(new Rect(0.1f, 0.2f, 0.3f, 0.4f), read[0].uv, "uv");
            Check.Equal(new Rect(1f, 2f, 3f, -4f), read[0].vert, "vert");
            Check.True(read[0].flipped, "flipped");
            Check.True(font.GetCharacterInfo('\u0001', out info), "the filled-in code is found");
            Check.Equal(5f, info.width, "its advance");
            Check.False(font.HasCharacter('A'), "the old table is gone");
            Check.True(font.HasCharacter('b'), "the new one");
        }

        // Dynamic fonts: names are kept; characters are added to the texture on request, and a
        // rebuild of the texture calls the font's handler once.
        public static void DynamicFontsRebuildTheirTexture()
        {
            Font font = Probe.MakeDejaVuFont();
            font.fontNames = new[] { "DejaVu Sans" };
            Check.Equal("DejaVu Sans", string.Join(",", font.fontNames), "names kept");
            Check.True(font.HasCharacter('\u00e9'), "DejaVu has e acute");

            int rebuilt = 0;
            Font.FontTextureRebuildCallback handler = () => ++rebuilt;
            font.fontTextureRebuilt += handler;
            CharacterInfo info;
            Check.False(font.GetCharacterInfo('Q', out info, 20), "not yet in the texture");
            font.RequestCharactersInTexture("Q", 20);
            Check.True(font.GetCharacterInfo('Q', out info, 20), "in the texture after the request");
            Check.Equal(20, info.size, "at the asked size");
            Check.True(info.width > 5f, "with its advance");
            Check.Equal(0, rebuilt, "no rebuild for one character");

            string printable = "";
            for (char c = '!'; c <= '~'; ++c)
                printable += c;
            font.RequestCharactersInTexture(printable, 120, FontStyle.Normal);
            Check.Equal(1, rebuilt, "one rebuild of the full texture");
            Check.True(font.GetCharacterInfo('W', out info, 120), "the characters are in the grown texture");
            font.RequestCharactersInTexture(printable, 120);
            Check.Equal(1, rebuilt, "nothing more to rebuild");

            font.fontTextureRebuilt -= handler;
            Check.True(font.textureRebuildCallback == null, "the handler removed");
        }
    }
}
