using System;
using System.Collections;
using System.Collections.Generic;
using System.Runtime.Serialization;

namespace IlvarEngine
{
    // Lets the class library's binary serialization write and read generic lists and dictionaries
    // on a player compiled ahead of time. Nothing installs it; scripts may.
    public class CollectionSurrogateSelector : ISurrogateSelector
    {
        public ISerializationSurrogate GetSurrogate(Type type, StreamingContext context, out ISurrogateSelector selector)
        {
            if (type.IsGenericType && !type.IsGenericTypeDefinition)
            {
                Type definition = type.GetGenericTypeDefinition();
                if (definition == typeof(List<>))
                {
                    selector = this;
                    return ListSurrogate.Instance;
                }
                if (definition == typeof(Dictionary<,>))
                {
                    selector = this;
                    Type surrogate = typeof(DictionarySurrogate<,>).MakeGenericType(type.GetGenericArguments());
                    return (ISerializationSurrogate)Activator.CreateInstance(surrogate);
                }
            }
            selector = null;
            return null;
        }

        public void ChainSelector(ISurrogateSelector selector)
        {
            throw new NotImplementedException();
        }

        public ISurrogateSelector GetNextSelector()
        {
            throw new NotImplementedException();
        }
    }

    // A generic list as the class library's own list serialization writes it: "_size", "_items" (an
    // array of the element type) and "_version".
    public class ListSurrogate : ISerializationSurrogate
    {
        public static readonly ListSurrogate Instance = new ListSurrogate();

        private const string kCountName = "_size";
        private const string kItemsName = "_items";
        private const string kVersionName = "_version";

        public void GetObjectData(object obj, SerializationInfo info, StreamingContext context)
        {
            IList list = (IList)obj;
            info.AddValue(kCountName, list.Count);
            info.AddValue(kItemsName, ToArray(list));
            info.AddValue(kVersionName, 0);
        }

        // The formatter hands over a list whose constructor has not run (no item array yet): it runs
        // here before anything is appended.
        public object SetObjectData(object obj, SerializationInfo info, StreamingContext context, ISurrogateSelector selector)
        {
            obj.GetType().GetConstructor(Type.EmptyTypes).Invoke(obj, null);
            IList list = (IList)obj;
            int count = info.GetInt32(kCountName);
            if (count > 0)
            {
                Array items = (Array)info.GetValue(kItemsName, ElementType(list).MakeArrayType());
                for (int i = 0; i < count; ++i)
                    list.Add(items.GetValue(i));
            }
            return list;
        }

        // An array of the list's element type holding its elements in order.
        public static Array ToArray(IList list)
        {
            Array array = Array.CreateInstance(ElementType(list), list.Count);
            list.CopyTo(array, 0);
            return array;
        }

        private static Type ElementType(IList list)
        {
            return list.GetType().GetGenericArguments()[0];
        }
    }

    // A generic dictionary as it serializes itself; read back into a new dictionary with the stored
    // comparer and pairs ("Comparer", "KeyValuePairs", the latter present only when it holds any).
    public class DictionarySurrogate<TKey, TValue> : ISerializationSurrogate
    {
        private const string kComparerName = "Comparer";
        private const string kPairsName = "KeyValuePairs";

        public void GetObjectData(object obj, SerializationInfo info, StreamingContext context)
        {
            ((ISerializable)obj).GetObjectData(info, context);
        }

        public object SetObjectData(object obj, SerializationInfo info, StreamingContext context, ISurrogateSelector selector)
        {
            IEqualityComparer<TKey> comparer = (IEqualityComparer<TKey>)info.GetValue(kComparerName, typeof(IEqualityComparer<TKey>));
            Dictionary<TKey, TValue> result = new Dictionary<TKey, TValue>(comparer);
            if (info.MemberCount > 3)
            {
                KeyValuePair<TKey, TValue>[] pairs = (KeyValuePair<TKey, TValue>[])info.GetValue(kPairsName, typeof(KeyValuePair<TKey, TValue>[]));
                if (pairs != null)
                {
                    foreach (KeyValuePair<TKey, TValue> pair in pairs)
                        result.Add(pair.Key, pair.Value);
                }
            }
            return result;
        }
    }
}
