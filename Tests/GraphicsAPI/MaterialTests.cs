using System;
using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    public static class MaterialTests
    {
        private const string kColored =
            "Shader \"Test/Colored\" { Properties { _Color (\"Main\", Color) = (1, 1, 1, 1) _Cutoff (\"Cut\", Float) = 0.5 " +
            "_Tint (\"Tint\", Vector) = (0.5, 0.5, 0.5, 0.5) _MainTex (\"Base\", 2D) = \"white\" {} } " +
            "SubShader { Tags { \"Queue\" = \"Geometry\" \"RenderType\" = \"Opaque\" } Pass { Color [_Color] } } }";
        private const string kPlain = "Shader \"Test/Plain\" { SubShader { Tags { \"Queue\" = \"Transparent\" } Pass { Color (1, 0, 0, 1) } } }";

        public static void PropertiesByName()
        {
            Material material = new Material(kColored);
            Check.Equal(0.5f, material.GetFloat("_Cutoff"), "declared default");
            material.SetFloat("_Cutoff", 0.25f);
            Check.Equal(0.25f, material.GetFloat("_Cutoff"), "float");
            Check.Equal(0f, material.GetFloat("_Missing"), "missing float");
            Check.Equal(new Color(0f, 0f, 0f, 0f), material.GetColor("_Missing"), "missing colour");
            Check.True(material.GetTexture("_Missing") == null, "missing texture");
            material.SetVector("_Tint", new Vector4(1f, 2f, 3f, 4f));
            Check.Equal(new Vector4(1f, 2f, 3f, 4f), material.GetVector("_Tint"), "vector through the colour path");
            material.color = new Color(0.5f, 0.25f, 1f, 1f);
            Check.Equal(new Color(0.5f, 0.25f, 1f, 1f), material.color, "main colour");
            Matrix4x4 m = Matrix4x4.TRS(new Vector3(1f, 2f, 3f), Quaternion.identity, Vector3.one);
            material.SetMatrix("_M", m);
            Check.Equal(m, material.GetMatrix("_M"), "matrix");
            Texture2D texture = new Texture2D(2, 2);
            material.texture = texture;
            Check.True(material.texture == texture, "main texture");
            material.textureOffset = new Vector2(0.5f, 0.25f);
            material.textureScale = new Vector2(2f, 3f);
            Check.Equal(new Vector2(0.5f, 0.25f), material.textureOffset, "offset");
            Check.Equal(new Vector2(2f, 3f), material.textureScale, "scale");
            // The main-texture names are the same property.
            Texture2D other = new Texture2D(2, 2);
            material.mainTexture = other;
            Check.True(material.texture == other && material.GetTexture("_MainTex") == other, "mainTexture sets _MainTex");
            material.mainTextureOffset = new Vector2(0.125f, 0f);
            material.mainTextureScale = new Vector2(4f, 1f);
            Check.Equal(new Vector2(0.125f, 0f), material.GetTextureOffset("_MainTex"), "mainTextureOffset");
            Check.Equal(new Vector2(4f, 1f), material.GetTextureScale("_MainTex"), "mainTextureScale");
            Check.True(material.mainTexture == other, "mainTexture reads _MainTex");
            Object.DestroyImmediate(other);
            material.SetTexture("_MainTex", null);
            Check.True(material.texture == null, "null clears");
            Check.True(material.HasProperty("_Cutoff"), "has a declared property");
            Check.Equal("Opaque", material.GetTag("RenderType", false), "active subshader tag");
            Check.Equal("", material.GetTag("NoTag", true), "missing tag");
            Check.Equal("fallback", material.GetTag("NoTag", false, "fallback"), "default value");
            material.shaderKeywords = new string[] { "A_ON", "B_ON" };
            Check.Equal("A_ON,B_ON", string.Join(",", material.shaderKeywords), "keywords in order");
            Object.DestroyImmediate(material);
            Object.DestroyImmediate(texture);
            Material gone = material;
            Check.Raises<NullReferenceException>(() => gone.GetFloat("_Cutoff"), "", "destroyed material");
        }

        public static void QueuesPassesAndCopies()
        {
            Material material = new Material(kColored);
            Check.Equal(2000, material.renderQueue, "the shader's queue before any set");
            material.renderQueue = 3000;
            Material plain = new Material(kPlain);
            material.shader = plain.shader;
            Check.Equal(3000, material.renderQueue, "a set queue survives a shader change");

            material.name = "One";
            Log.Clear();
            Check.False(material.SetPass(5), "pass 5 of one");
            Log.Exactly("out of range", "[Error] Trying to access pass 5, but material 'One' subshader (0) has only 1 valid passes.");
            Check.False(material.SetPass(-1), "negative pass");
            Log.Clear();
            Check.Equal(1, material.passCount, "pass count");

            material.CopyPropertiesFromMaterial(null);
            Log.Exactly("copy from null", "[Error] Trying to copy properties from null material.");
            Material copy = new Material(material);
            Check.True(copy.shader == material.shader, "the copy's shader");
            Check.Raises<NullReferenceException>(() => new Material((Shader)null), null, "null shader");
            Check.Raises<NullReferenceException>(() => new Material((Material)null), null, "null source");
            Object.DestroyImmediate(copy);
            Object.DestroyImmediate(plain);
            Object.DestroyImmediate(material);
        }

        public static void LerpClampsT()
        {
            Material a = new Material(kColored);
            Material b = new Material(kColored);
            Material c = new Material(kColored);
            a.SetFloat("_Cutoff", 0f);
            b.SetFloat("_Cutoff", 1f);
            object[][] cases = { new object[] { 0.25f, 0.25f }, new object[] { 2f, 1f }, new object[] { -1f, 0f } };
            foreach (object[] row in cases)
            {
                c.Lerp(a, b, (float)row[0]);
                Check.Near((float)row[1], c.GetFloat("_Cutoff"), 1e-6, "t = " + row[0]);
            }
            Object.DestroyImmediate(a);
            Object.DestroyImmediate(b);
            Object.DestroyImmediate(c);
        }

        public static void PropertyBlocksKeepEveryRecordAndRawColours()
        {
            Probe.SetLinearColorSpace(true);
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            block.AddFloat("_Value", 1f);
            block.AddFloat("_Value", 2f);
            block.AddColor("_Tint", new Color(0.5f, 0.5f, 0.5f, 1f));
            block.AddMatrix("_M", Matrix4x4.identity);
            int[] records = Probe.BlockRecords(block);
            Check.Equal(20, records.Length, "four records");
            int id = Shader.PropertyToID("_Value");
            Check.Equal(id, records[0], "first record's name");
            Check.Equal(id, records[5], "second record, same name");
            Check.Equal("1 4 1 2", records[11] + " " + records[12] + " " + records[13] + " " + records[14], "colour: 1 x 4 at value 2");
            Check.Equal("4 4 1 6", records[16] + " " + records[17] + " " + records[18] + " " + records[19], "matrix: 4 x 4 at value 6");
            float[] values = Probe.BlockValues(block);
            Check.Equal(22, values.Length, "values");
            Check.Equal(0.5f, values[2], "the colour unconverted");

            Material material = new Material(kColored);
            material.SetColor("_Color", new Color(0.5f, 0.5f, 0.5f, 1f));
            Check.Near(0.2140, Probe.LiveVectorX(material, "_Color"), 1e-3, "the material converts to linear for drawing");
            Check.Near(0.5, material.GetColor("_Color").r, 1e-4, "and reads back what it was given");
            Probe.SetLinearColorSpace(false);

            block.Clear();
            Check.Equal(0, Probe.BlockRecords(block).Length, "cleared");
            block.AddVector(Shader.PropertyToID("_V"), new Vector4(1f, 2f, 3f, 4f));
            Check.Equal(4, Probe.BlockValues(block).Length, "a vector after clearing");
            Object.DestroyImmediate(material);
        }
    }
}
