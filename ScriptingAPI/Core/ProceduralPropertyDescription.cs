using System.Runtime.InteropServices;

namespace IlvarEngine
{
    // The kind of a procedural material's input as scripts see it; the engine gives meaning only to
    // the enumeration and texture kinds, other codes pass through unchanged.
    public enum ProceduralPropertyKind
    {
        Enum = 7,
        Texture = 8,
    }

    // One input of a procedural material, made by the engine on each request.
    [StructLayout(LayoutKind.Sequential)]
    public sealed class ProceduralPropertyDescription
    {
        public string name;
        public string label;
        public string group;
        public ProceduralPropertyKind type;
        // The value is kept between minimum and maximum.
        public bool isClamped;
        public float minimum;
        public float maximum;
        public float step;
        // The texts of an enumeration's items in order; empty for other kinds.
        public string[] enumItemTexts;
    }
}
