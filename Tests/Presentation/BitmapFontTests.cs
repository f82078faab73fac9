using IlvarEngine;
using IlvarGame.Presentation;

namespace IlvarTests
{
    public static class BitmapFontTests
    {
        static BitmapFont Parsed(string descriptor)
        {
            BitmapFont font = new GameObject("font").AddComponent<BitmapFont>();
            font.Parse(descriptor);
            return font;
        }

        const string Header = "info face=\"Test\" size=16\ncommon lineHeight=16 base=12 scaleW=256 scaleH=128 pages=1\nchars count=3\n";

        public static void GlyphsAreFractionsOfTheTexture()
        {
            PresentationHost.NewCase();
            BitmapFont font = Parsed(Header +
                "char id=65 x=64 y=32 width=16 height=8 xoffset=2 yoffset=4 xadvance=32 page=0 chnl=15\r\n" +
                "char id=32 x=0 y=0 width=0 height=0 xoffset=0 yoffset=0 xadvance=99 page=0 chnl=15\n");
            Check.Equal(256f, font.textureWidth, "texture width");
            Check.Equal(128f, font.textureHeight, "texture height");
            Check.Equal(2, font.glyphs.Count, "two glyphs");
            BitmapGlyph a = font.GetGlyph(65);
            Check.Equal("A", a.character, "character");
            object[][] values = {
                new object[] { "u", 0.25f, a.u }, new object[] { "v", 0.75f, a.v },
                new object[] { "uvWidth", 0.0625f, a.uvWidth }, new object[] { "uvHeight", 0.0625f, a.uvHeight },
                new object[] { "width", 0.0625f, a.width }, new object[] { "height", 0.0625f, a.height },
                new object[] { "advance", 0.125f, a.advance }, new object[] { "offsetX", 2f / 256f, a.offsetX },
                new object[] { "offsetY", 4f / 128f, a.offsetY },
                new object[] { "space advance", 0.1f, font.GetGlyph(32).advance },
            };
            foreach (object[] row in values)
                Check.Equal((float)row[1], (float)row[2], (string)row[0]);
            Scene.Destroy(font);
        }

        public static void TheLaterFallbackGlyphIsTheDefaultTheEarlierIsFound()
        {
            PresentationHost.NewCase();
            BitmapFont font = new GameObject("font").AddComponent<BitmapFont>();
            font.defaultCharacter = "?";
            font.Parse(Header + "char id=63 x=1 chnl=0\nchar id=63 x=2 chnl=0\nchar id=66 x=3 chnl=0\n");
            Check.Equal(3, font.glyphs.Count, "three glyphs");
            Check.True(font.defaultGlyph == font.glyphs[1], "the later fallback is the default");
            Check.True(font.GetGlyph(63) == font.glyphs[0], "the lookup finds the earlier");
            Check.True(font.GetGlyph(200) == font.glyphs[1], "an unknown code answers the default");
            Scene.Destroy(font);
        }

        public static void ANonIntegerValueEndsTheParseKeepingTheGlyphs()
        {
            PresentationHost.NewCase();
            BitmapFont font = Parsed(Header + "char id=65 x=64 chnl=0\nchar id=66 x=wide chnl=0\nchar id=67 chnl=0\n");
            Check.Equal(1, font.glyphs.Count, "the glyph before the bad value");
            Check.Equal(65, font.glyphs[0].code, "kept");
            Check.Equal(1, TestHost.TakeLogMessages().Length, "the error reported");
            Scene.Destroy(font);
        }
    }
}
