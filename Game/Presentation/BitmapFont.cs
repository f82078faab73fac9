using System;
using System.Collections.Generic;
using System.Globalization;
using IlvarEngine;

namespace IlvarGame.Presentation
{
    // One glyph of a bitmap font; positions and sizes are fractions of the texture's size.
    public class BitmapGlyph
    {
        public string character;
        public int code;
        public float u;
        public float v;
        public float width;
        public float height;
        public float uvWidth;
        public float uvHeight;
        public float advance;
        public float offsetY;
        public float offsetX;
    }

    // The glyph table of a bitmap font, read once at start from its descriptor text
    // ("key=value" tokens: the texture size first, then one record per glyph).
    public class BitmapFont : MonoBehaviour
    {
        public TextAsset descriptor;
        public List<BitmapGlyph> glyphs = new List<BitmapGlyph>();
        public string defaultCharacter = PresentationTexts.DefaultCharacter;
        public BitmapGlyph defaultGlyph;
        public float spaceAdvance = 0.1f;
        public float textureWidth;
        public float textureHeight;

        void Start()
        {
            Parse(descriptor != null ? descriptor.text : "");
        }

        public BitmapGlyph GetGlyph(int code)
        {
            foreach (BitmapGlyph glyph in glyphs)
            {
                if (glyph.code == code)
                    return glyph;
            }
            return defaultGlyph;
        }

        // Reads the descriptor; a value that is not a whole number ends the parse (reported),
        // keeping the glyphs read so far.
        public void Parse(string text)
        {
            string[] tokens = (text ?? "").Split(PresentationTexts.DescriptorSeparators);
            glyphs.Clear();
            BitmapGlyph glyph = null;
            for (int i = 0; i < tokens.Length; ++i)
            {
                string token = tokens[i];
                if (token == PresentationTexts.GlyphStart)
                {
                    glyph = new BitmapGlyph();
                    continue;
                }
                if (token == PresentationTexts.GlyphEnd)
                {
                    if (glyph != null)
                        glyphs.Add(glyph);
                    continue;
                }
                bool texture = token == PresentationTexts.TextureWidth || token == PresentationTexts.TextureHeight;
                if (!texture && (glyph == null || !IsGlyphKeyword(token)))
                    continue;
                if (i + 1 >= tokens.Length)
                    break;
                int value;
                if (!int.TryParse(tokens[i + 1], NumberStyles.Integer, CultureInfo.InvariantCulture, out value))
                {
                    Debug.LogError(string.Format(PresentationTexts.DescriptorValueError, token, tokens[i + 1]));
                    break;
                }
                ++i;
                Apply(glyph, token, value);
            }
            if (!string.IsNullOrEmpty(defaultCharacter))
            {
                int fallback = defaultCharacter[0];
                foreach (BitmapGlyph each in glyphs)
                {
                    if (each.code == fallback)
                        defaultGlyph = each;
                    if (each.code == 32)
                        each.advance = spaceAdvance;
                }
            }
        }

        static bool IsGlyphKeyword(string token)
        {
            return token == PresentationTexts.GlyphCode || token == PresentationTexts.GlyphX || token == PresentationTexts.GlyphY ||
                   token == PresentationTexts.GlyphWidth || token == PresentationTexts.GlyphHeight ||
                   token == PresentationTexts.GlyphAdvance || token == PresentationTexts.GlyphOffsetY ||
                   token == PresentationTexts.GlyphOffsetX;
        }

        void Apply(BitmapGlyph glyph, string key, int value)
        {
            float v = value;
            if (key == PresentationTexts.TextureWidth)
                textureWidth = v;
            else if (key == PresentationTexts.TextureHeight)
                textureHeight = v;
            else if (key == PresentationTexts.GlyphCode)
            {
                glyph.code = value;
                glyph.character = char.ConvertFromUtf32(value >= 0 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF) ? value : 0xFFFD);
            }
            else if (key == PresentationTexts.GlyphX)
                glyph.u = v / textureWidth;
            else if (key == PresentationTexts.GlyphY)
                glyph.v = 1f - v / textureHeight;
            else if (key == PresentationTexts.GlyphWidth)
                glyph.uvWidth = glyph.width = v / textureWidth;
            else if (key == PresentationTexts.GlyphHeight)
                glyph.uvHeight = glyph.height = v / textureHeight;
            else if (key == PresentationTexts.GlyphAdvance)
                glyph.advance = glyph.code == 32 ? spaceAdvance : v / textureWidth;
            else if (key == PresentationTexts.GlyphOffsetY)
                glyph.offsetY = v / textureHeight;
            else if (key == PresentationTexts.GlyphOffsetX)
                glyph.offsetX = v / textureWidth;
        }
    }
}
