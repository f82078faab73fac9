using System;

namespace IlvarEngine
{
    // Entry points of the API's surface that nothing in the player calls; calling one is a mistake.
    internal sealed class EmptyCallTarget
    {
        public EmptyCallTarget() {}

        public void Call() {}
    }

    internal sealed class UnsupportedCallTarget
    {
        public UnsupportedCallTarget() {}

        public T Get<T>()
        {
            throw new InvalidOperationException();
        }

        public static object Create(Type type)
        {
            Type[] arguments = new Type[] { type };
            throw new InvalidOperationException(arguments[0].Name);
        }

        public static object CreateArray(Type elementType)
        {
            Type[] arguments = new Type[] { elementType };
            throw new InvalidOperationException(arguments[0].Name);
        }
    }
}
