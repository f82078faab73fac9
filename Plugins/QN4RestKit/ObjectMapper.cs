using System;
using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using System.Reflection;
using System.Runtime.ExceptionServices;
using IlvarEngine;

// Fills typed objects from decoded JSON objects, and turns them back into dictionaries for
// JsonCodec.Encode, through the JsonFieldBinding attributes on their fields (public or not).
public static class ObjectMapper
{
    private const string kUnboundListError = "JSON member is a list but its field is not bound as one: ";
    private const BindingFlags kInstanceFields = BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic;

    // Consumes the dictionary: each mapped member is removed from it, so what is left is what no
    // field took. A list for a field not bound as one logs an error and stays. A value that does not
    // convert to its field's type raises.
    public static T ToObject<T>(IDictionary dictionary)
    {
        T result = (T)Activator.CreateInstance(typeof(T), true);
        // Value types are filled through their box.
        object target = result;
        foreach (FieldInfo field in typeof(T).GetFields(kInstanceFields))
        {
            foreach (JsonFieldBinding binding in field.GetCustomAttributes(typeof(JsonFieldBinding), false))
            {
                if (binding.Key == null || !dictionary.Contains(binding.Key))
                    continue;
                object value = dictionary[binding.Key];
                if (value is IDictionary)
                {
                    field.SetValue(target, CallGeneric("ToObject", ItemTypeOf(binding), value));
                    dictionary.Remove(binding.Key);
                }
                else if (value is IList)
                {
                    if (!binding.IsList)
                    {
                        Debug.LogError(kUnboundListError + binding.Key);
                        continue;
                    }
                    field.SetValue(target, CallGeneric("ToList", ItemTypeOf(binding), value));
                    dictionary.Remove(binding.Key);
                }
                else
                {
                    field.SetValue(target, Convert.ChangeType(value, field.FieldType, CultureInfo.InvariantCulture));
                    dictionary.Remove(binding.Key);
                }
            }
        }
        return (T)target;
    }

    // Each element must be an object as the reader's generic mode decodes it.
    public static List<T> ToList<T>(IList list)
    {
        List<T> result = new List<T>(list.Count);
        for (int i = 0; i < list.Count; ++i)
        {
            Dictionary<string, object> element = list[i] as Dictionary<string, object>;
            if (element == null)
                throw new ArgumentException("Element " + i + " of the list is " + (list[i] != null ? list[i].GetType().Name : "null") +
                                            ", not a decoded JSON object");
            result.Add(ToObject<T>(element));
        }
        return result;
    }

    // A bound field holding null gives an entry holding null; a later binding of the same key replaces
    // an earlier one.
    public static Dictionary<string, object> ToDictionary(object value)
    {
        Dictionary<string, object> result = new Dictionary<string, object>();
        Fill(value, (key, member) => result[key] = member, ToDictionary);
        return result;
    }

    // The same as hash tables; a key bound twice raises.
    public static Hashtable ToHashtable(object value)
    {
        Hashtable result = new Hashtable();
        Fill(value, (key, member) => result.Add(key, member), ToHashtable);
        return result;
    }

    private static void Fill(object value, Action<string, object> add, Func<object, object> nested)
    {
        foreach (FieldInfo field in value.GetType().GetFields(kInstanceFields))
        {
            foreach (JsonFieldBinding binding in field.GetCustomAttributes(typeof(JsonFieldBinding), false))
            {
                object member = field.GetValue(value);
                if (member == null)
                {
                    add(binding.Key, null);
                }
                else if (binding.IsList)
                {
                    ArrayList items = new ArrayList();
                    foreach (object item in (IEnumerable)member)
                        items.Add(item != null ? nested(item) : null);
                    add(binding.Key, items);
                }
                else if (binding.ItemType != null)
                {
                    add(binding.Key, nested(member));
                }
                else
                {
                    add(binding.Key, member);
                }
            }
        }
    }

    private static Type ItemTypeOf(JsonFieldBinding binding)
    {
        if (binding.ItemType == null)
            throw new ArgumentException("The JSON member " + binding.Key + " needs an item type");
        return binding.ItemType;
    }

    // ToObject<itemType> or ToList<itemType>; the error they raise, not the reflection wrapper.
    private static object CallGeneric(string name, Type itemType, object argument)
    {
        MethodInfo method = typeof(ObjectMapper).GetMethod(name, BindingFlags.Public | BindingFlags.Static).MakeGenericMethod(itemType);
        try
        {
            return method.Invoke(null, new object[] { argument });
        }
        catch (TargetInvocationException e)
        {
            if (e.InnerException != null)
                ExceptionDispatchInfo.Capture(e.InnerException).Throw();
            throw;
        }
    }
}
