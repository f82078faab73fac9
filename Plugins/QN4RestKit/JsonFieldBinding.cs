using System;

// Binds a field to a member of a decoded JSON object (ObjectMapper). ItemType is the class of a
// nested object, or of a list's elements when IsList is set.
[AttributeUsage(AttributeTargets.Field, AllowMultiple = true)]
public sealed class JsonFieldBinding : Attribute
{
    public string Key;
    public Type ItemType;
    public bool IsList;

    public JsonFieldBinding(string key)
    {
        Key = key;
    }

    public JsonFieldBinding(string key, Type itemType)
    {
        Key = key;
        ItemType = itemType;
    }

    public JsonFieldBinding(string key, Type itemType, bool isList)
    {
        Key = key;
        ItemType = itemType;
        IsList = isList;
    }
}
