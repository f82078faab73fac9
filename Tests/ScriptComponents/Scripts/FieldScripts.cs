using System;
using System.Collections.Generic;
using IlvarEngine;
using IlvarTests;

namespace ScriptTests
{
    public class FieldSelection : MonoBehaviour
    {
        public int publicField = 1;
        private int privateField = 2;
        [SerializeField] private int serializedPrivate = 3;
        public static int staticField = 4;
        public readonly int readonlyField = 5;
        [NonSerialized] public int notSerialized = 6;
        protected int protectedField = 7;
        public const int constant = 8;
        internal int internalField = 9;

        int Sum() { return privateField + serializedPrivate + readonlyField + protectedField + internalField; }
    }

    [SerializePrivateVariables]
    public class PrivateVariables : MonoBehaviour
    {
        protected int protectedField = 7;
        private int privateField = 2;
        public static int staticField = 4;

        int Sum() { return protectedField + privateField; }
    }

    public class BaseFields : MonoBehaviour
    {
        public int baseValue = 1;
    }

    public class DerivedFields : BaseFields
    {
        public int derivedValue = 2;
    }

    public enum ByteEnum : byte { A, B }
    public enum IntEnum { X, Y }
    public enum ShortEnum : short { P, Q }

    public struct CustomStruct
    {
        public int a;
    }

    // A curve field whose keys the script writes, unsorted, through the managed curve.
    public class CurveField : MonoBehaviour
    {
        public AnimationCurve curve = new AnimationCurve(new Keyframe(2f, 3f, 2f, 0f), new Keyframe(0f, 1f, 0f, 2f));
    }

    public class Encodings : MonoBehaviour
    {
        public bool flag = true;
        public byte small = 200;
        public int number = -5;
        public float ratio = 0.5f;
        public double precise = 2.25;
        public string text = "h\u00e9llo";
        public Vector2 v2;
        public Vector3 v3 = new Vector3(1, 2, 3);
        public Vector4 v4;
        public Quaternion rotation = new Quaternion(0, 0, 0, 1);
        public Rect rect = new Rect(1, 2, 3, 4);
        public Matrix4x4 matrix;
        public Bounds bounds;
        public Color color;
        public Color32 color32;
        public LayerMask mask;
        public ByteEnum byteEnum = ByteEnum.B;
        public IntEnum intEnum = IntEnum.Y;
        public ShortEnum shortEnum;
        public long big;
        public short half;
        public char letter;
        public uint unsigned;
        public CustomStruct custom;
        public Action callback;
        public object anything;
        public AnimationCurve curve;
        public Gradient gradient;
        public RectOffset offset;
        public GUIStyle style;
        public GameObject owner;
        public Receiver receiver;
    }

    [Serializable] public class Level1 { public int v = 1; public Level2 next; public int after = 1; }
    [Serializable] public class Level2 { public int v = 2; public Level3 next; public int after = 2; }
    [Serializable] public class Level3 { public int v = 3; public Level4 next; public int after = 3; }
    [Serializable] public class Level4 { public int v = 4; public Level5 next; public int after = 4; }
    [Serializable] public class Level5 { public int v = 5; public Level6 next; public int after = 5; }
    [Serializable] public class Level6 { public int v = 6; public Level7 next; public int after = 6; }
    [Serializable] public class Level7 { public int v = 7; public Level8 next; public int after = 7; }
    [Serializable] public class Level8 { public int v = 8; public Level9 next; public int after = 8; }
    [Serializable] public class Level9 { public int v = 9; }

    public class Deep : MonoBehaviour
    {
        public Level1 root;
    }

    [Serializable]
    public class SelfTyped
    {
        public int a;
        public SelfTyped self;
    }

    public class SelfReference : MonoBehaviour
    {
        public SelfTyped node;
    }

    public class NullNested : MonoBehaviour
    {
        public Level9 nested;

        void ReportNested() { Trace.Record(nested == null ? "null" : "set " + nested.v); }
    }

    public class Arrays : MonoBehaviour
    {
        public int[] numbers = { 1, 2, 3 };
        public string[] names = { "a", null, "c" };
        public Vector3[] points = { new Vector3(1, 2, 3) };
        public List<float> weights = new List<float> { 0.25f, 0.5f };
        public bool[] flags = { true, false, true };
        public byte[] raw = { 7, 8 };
        public IntEnum[] choices = { IntEnum.Y };
        public ShortEnum[] badChoices;
        public double[] doubles;
        public Bounds[] boxes;
        public List<List<int>> lists;
        public Level9[] items = { new Level9(), null };
        public List<Level9> itemList;
        public RectOffset[] offsets = { null };
        public GUIStyle[] styles = { null };
        public Receiver[] receivers;

        void Report()
        {
            Trace.Record("numbers " + string.Join(",", Array.ConvertAll(numbers, x => x.ToString())));
            Trace.Record("names " + string.Join(",", Array.ConvertAll(names, x => x == null ? "null" : "'" + x + "'")));
            Trace.Record("points " + points.Length + " " + points[0].y);
            Trace.Record("weights " + weights.Count + " " + weights[1]);
            Trace.Record("flags " + flags[0] + flags[1] + flags[2]);
            Trace.Record("raw " + raw[0] + raw[1]);
            Trace.Record("choices " + choices[0]);
            Trace.Record("items " + items.Length + " " + (items[1] != null ? "made" : "null"));
            Trace.Record("itemList " + (itemList != null ? itemList.Count.ToString() : "null"));
            Trace.Record("offsets " + (offsets[0] != null ? "made" : "null") + " styles " + (styles[0] != null ? "made" : "null"));
        }

        void Clear()
        {
            numbers = null;
            names = null;
            points = null;
            weights = null;
            flags = null;
            raw = null;
            choices = null;
            items = null;
            offsets = null;
            styles = null;
        }
    }

    public class EmptyOrNull : MonoBehaviour
    {
        public int[] values;
        public int after = 9;

        void MakeEmpty() { values = new int[0]; }
        void MakeNull() { values = null; }
        void Report() { Trace.Record((values == null ? "null" : "length " + values.Length) + " after " + after); }
    }

    public class RefToReceiver : MonoBehaviour
    {
        public Receiver target;
        public GameObject owner;
        public Receiver[] targets;

        void Report() { Trace.Record("target " + (target == null ? "null" : "set") + " owner " + (owner == null ? "null" : "set") + " targets " + (targets[0] == null ? "null" : "set")); }
    }

    public class RefToLifeCycle : MonoBehaviour
    {
        public LifeCycle target;
        public GameObject owner;
        public LifeCycle[] targets;

        void Report() { Trace.Record("target " + (target == null ? "null" : "set") + " owner " + (owner == null ? "null" : "set") + " targets " + (targets[0] == null ? "null" : "set")); }
    }

    public class Counted : MonoBehaviour
    {
        public int[] values = { 1, 2, 3 };

        void Report() { Trace.Record(values == null ? "null" : "length " + values.Length); }
    }

    // What the scene test loads: numbers, strings, vectors, arrays, lists and references.
    public class SceneData : MonoBehaviour
    {
        public int count;
        public float speed;
        public string title;
        public Vector3 spawn;
        public int[] waves;
        public List<string> tags;
        public GameObject target;
        public SceneData partner;
        public Level9 nested;

        void Report()
        {
            Trace.Record(title + ": " + count + " " + speed + " '" + title + "' " + spawn.x + "," + spawn.y + "," + spawn.z);
            Trace.Record(title + " waves " + string.Join(",", Array.ConvertAll(waves, x => x.ToString())) + " tags " + string.Join(",", tags.ToArray()));
            Trace.Record(title + " target " + (target == null ? "null" : "set") + " partner " + (partner == null ? "null" : partner.title) + " nested " + nested.v);
        }
    }
}
