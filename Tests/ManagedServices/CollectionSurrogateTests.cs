using System;
using System.Collections;
using System.Collections.Generic;
using System.IO;
using System.Runtime.Serialization;
using System.Runtime.Serialization.Formatters.Binary;
using IlvarEngine;

namespace IlvarTests
{
    public static class CollectionSurrogateTests
    {
        private static T RoundTrip<T>(T value)
        {
            BinaryFormatter formatter = new BinaryFormatter();
            formatter.SurrogateSelector = new CollectionSurrogateSelector();
            using (MemoryStream stream = new MemoryStream())
            {
                formatter.Serialize(stream, value);
                stream.Position = 0;
                return (T)formatter.Deserialize(stream);
            }
        }

        public static void ListsRoundTrip()
        {
            List<int> three = RoundTrip(new List<int> { 3, 1, 2 });
            Check.Equal("3, 1, 2", string.Join(", ", three.ConvertAll(i => i.ToString()).ToArray()), "three ints in order");
            three.Add(4);
            Check.Equal(4, three.Count, "the list read back grows");
            List<string> empty = RoundTrip(new List<string>());
            Check.Equal(0, empty.Count, "an empty list");
            empty.Add("x");
            Check.Equal(1, empty.Count, "the empty one grows too");
            List<string> texts = RoundTrip(new List<string> { "a", null, "c" });
            Check.Equal("a,,c", string.Join(",", texts.ToArray()), "strings and null");

            SerializationInfo info = new SerializationInfo(typeof(List<int>), new FormatterConverter());
            ListSurrogate.Instance.GetObjectData(new List<int> { 5, 6 }, info, new StreamingContext());
            Check.Equal(2, info.GetInt32("_size"), "the count");
            Check.Equal(0, info.GetInt32("_version"), "the version");
            Check.True(info.GetValue("_items", typeof(int[])) is int[], "an array of the element type");
        }

        public static void DictionariesKeepTheirComparer()
        {
            Dictionary<string, int> source = new Dictionary<string, int>(StringComparer.OrdinalIgnoreCase) { { "One", 1 }, { "two", 2 } };
            Dictionary<string, int> read = RoundTrip(source);
            Check.Equal(2, read.Count, "two entries");
            Check.True(read["ONE"] == 1 && read["Two"] == 2, "found whatever the case");
            Check.True(read.Comparer.Equals(StringComparer.OrdinalIgnoreCase), "the same comparer");
            Dictionary<int, string> empty = RoundTrip(new Dictionary<int, string>());
            Check.Equal(0, empty.Count, "an empty dictionary");
            empty[1] = "x";
            Check.Equal("x", empty[1], "usable");
        }

        public static void OtherTypesGetNoSurrogate()
        {
            CollectionSurrogateSelector selector = new CollectionSurrogateSelector();
            ISurrogateSelector chosen;
            Type[] none = { typeof(ArrayList), typeof(int), typeof(HashSet<int>), typeof(List<>), typeof(KeyValuePair<int, int>) };
            foreach (Type type in none)
            {
                Check.Equal(null, selector.GetSurrogate(type, new StreamingContext(), out chosen), type.Name);
                Check.Equal(null, chosen, type.Name + ": no selector");
            }
            Check.True(selector.GetSurrogate(typeof(List<int>), new StreamingContext(), out chosen) == ListSurrogate.Instance && chosen == selector,
                       "the shared list surrogate");
            Check.True(selector.GetSurrogate(typeof(Dictionary<string, int>), new StreamingContext(), out chosen) is DictionarySurrogate<string, int> &&
                       chosen == selector, "a dictionary surrogate of its types");
            Check.Throws<NotImplementedException>(() => selector.ChainSelector(new SurrogateSelector()), "ChainSelector");
            Check.Throws<NotImplementedException>(() => selector.GetNextSelector(), "GetNextSelector");
        }
    }
}
