namespace IlvarEngine
{
    // Base of everything attached to a game object.
    public class Component : Object
    {
    }

    // A component that can be enabled and disabled.
    public class Behaviour : Component
    {
    }

    // Base of script components.
    public class MonoBehaviour : Behaviour
    {
    }

    // Base of script classes whose instances are assets rather than components.
    public class ScriptableObject : Object
    {
    }

    public sealed class GameObject : Object
    {
    }
}
