using System;

// Attributes scripts put on their classes and fields; the engine looks them up by class.
namespace IlvarEngine
{
    // The components a script needs on its game object; adding the script adds them first.
    [AttributeUsage(AttributeTargets.Class, AllowMultiple = true)]
    public sealed class ComponentDependencyAttribute : Attribute
    {
        public Type m_Type0;
        public Type m_Type1;
        public Type m_Type2;

        public ComponentDependencyAttribute(Type requiredComponent)
        {
            m_Type0 = requiredComponent;
        }

        public ComponentDependencyAttribute(Type requiredComponent, Type requiredComponent2)
        {
            m_Type0 = requiredComponent;
            m_Type1 = requiredComponent2;
        }

        public ComponentDependencyAttribute(Type requiredComponent, Type requiredComponent2, Type requiredComponent3)
        {
            m_Type0 = requiredComponent;
            m_Type1 = requiredComponent2;
            m_Type2 = requiredComponent3;
        }
    }

    // The script also runs outside play mode (in an editor).
    [AttributeUsage(AttributeTargets.Class)]
    public sealed class RunInEditModeAttribute : Attribute
    {
        public RunInEditModeAttribute() {}
    }

    // Where an editor lists the script in its component menu.
    [AttributeUsage(AttributeTargets.Class)]
    public sealed class AddComponentMenu : Attribute
    {
        private string m_AddComponentMenu;

        public AddComponentMenu(string menuName)
        {
            m_AddComponentMenu = menuName;
        }

        public string componentMenu
        {
            get { return m_AddComponentMenu; }
        }
    }

    // A method an editor offers in the script's context menu.
    [AttributeUsage(AttributeTargets.Method)]
    public sealed class ContextMenu : Attribute
    {
        private string m_ItemName;

        public ContextMenu(string name)
        {
            m_ItemName = name;
        }

        public string menuItem
        {
            get { return m_ItemName; }
        }
    }

    // A private field that is serialized all the same.
    [AttributeUsage(AttributeTargets.Field)]
    public sealed class SerializeField : Attribute {}

    // A serialized field an editor does not show.
    [AttributeUsage(AttributeTargets.Field)]
    public sealed class HideInInspector : Attribute {}

    // Every private field of the class is serialized.
    public sealed class SerializePrivateVariables : Attribute {}

    // A method other peers of the network session may call.
    [AttributeUsage(AttributeTargets.Method)]
    public sealed class RPC : Attribute {}

    // An image effect that runs after the opaque geometry, before the transparent.
    [AttributeUsage(AttributeTargets.Method)]
    public sealed class ImageEffectOpaque : Attribute {}

    // An image effect that turns a high-dynamic-range image into a displayable one.
    [AttributeUsage(AttributeTargets.Method)]
    public sealed class ImageEffectTransformsToLDR : Attribute {}
}
