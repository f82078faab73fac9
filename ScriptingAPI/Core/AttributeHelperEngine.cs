using System;
using System.Collections.Generic;

namespace IlvarEngine
{
    // What the engine asks of a script class's attributes. Called by the engine by name.
    internal class AttributeHelperEngine
    {
        // The types the class's required-component attributes name, or null (also for a class that
        // is no script). One attribute on a class right below MonoBehaviour gives its three
        // entries as they are, nulls included; otherwise the non-null types, most derived class
        // first.
        private static Type[] GetRequiredComponents(Type klass)
        {
            if (klass == null || !klass.IsSubclassOf(typeof(MonoBehaviour)))
                return null;
            List<Type> required = null;
            for (Type current = klass; current != null && current != typeof(MonoBehaviour); current = current.BaseType)
            {
                object[] attributes = current.GetCustomAttributes(typeof(ComponentDependencyAttribute), false);
                foreach (ComponentDependencyAttribute attribute in attributes)
                {
                    if (required == null && attributes.Length == 1 && current.BaseType == typeof(MonoBehaviour))
                        return new Type[] { attribute.m_Type0, attribute.m_Type1, attribute.m_Type2 };
                    if (required == null)
                        required = new List<Type>();
                    if (attribute.m_Type0 != null)
                        required.Add(attribute.m_Type0);
                    if (attribute.m_Type1 != null)
                        required.Add(attribute.m_Type1);
                    if (attribute.m_Type2 != null)
                        required.Add(attribute.m_Type2);
                }
            }
            return required != null ? required.ToArray() : null;
        }

        // The class or one of its bases below MonoBehaviour runs in edit mode.
        private static bool CheckIsEditorScript(Type klass)
        {
            for (Type current = klass; current != null && current != typeof(MonoBehaviour); current = current.BaseType)
            {
                if (current.IsDefined(typeof(RunInEditModeAttribute), false))
                    return true;
            }
            return false;
        }
    }
}
