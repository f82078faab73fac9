using System;
using System.Globalization;
using System.Reflection;
using System.Threading;

namespace IlvarTests
{
    // Entry point of the native runner: runs one test group, a class IlvarTests.<group> of any
    // loaded assembly whose public static parameterless methods are its cases.
    public static class TestRunner
    {
        public static string[] RunGroup(string group)
        {
            Type type = FindGroup("IlvarTests." + group);
            if (type == null)
                return new string[] { "no test group IlvarTests." + group };

            MethodInfo[] cases = type.GetMethods(BindingFlags.Public | BindingFlags.Static | BindingFlags.DeclaredOnly);
            int caseCount = 0;
            foreach (MethodInfo method in cases)
            {
                if (method.GetParameters().Length != 0 || method.ReturnType != typeof(void))
                    continue;
                ++caseCount;
                RunCase(method);
            }
            Check.s_CurrentCase = group;
            if (caseCount == 0)
                Check.Fail("the group has no cases");
            return Check.TakeFailures();
        }

        private static void RunCase(MethodInfo method)
        {
            Thread thread = Thread.CurrentThread;
            CultureInfo culture = thread.CurrentCulture;
            thread.CurrentCulture = CultureInfo.InvariantCulture;
            Check.s_CurrentCase = method.Name;
            try
            {
                method.Invoke(null, null);
            }
            catch (TargetInvocationException e)
            {
                Check.Fail("raised " + e.InnerException);
            }
            finally
            {
                thread.CurrentCulture = culture;
            }
        }

        private static Type FindGroup(string fullName)
        {
            foreach (Assembly assembly in AppDomain.CurrentDomain.GetAssemblies())
            {
                Type type = assembly.GetType(fullName, false);
                if (type != null)
                    return type;
            }
            return null;
        }
    }
}
