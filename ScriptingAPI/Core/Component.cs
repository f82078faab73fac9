namespace IlvarEngine
{
    // Base of everything attached to a game object.
    public class Component : Object
    {
    }

    public sealed class GameObject : Object
    {
    }
}
