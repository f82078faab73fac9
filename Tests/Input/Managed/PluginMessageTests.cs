using System.Collections.Generic;
using System.Runtime.CompilerServices;
using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    internal static class MessageProbe
    {
        // A script component of the class, with the instance the engine made for it.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern MonoBehaviour AddScript(GameObject gameObject, System.Type scriptType);

        // SendMessageToManaged with the three texts (null stays null).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Queue(string objectName, string methodName, string message);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string[] QueueFromTwoThreads(string objectName, string methodName, int count);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void QueueNested(string objectName, string methodName, int depth);

        // The player's per-frame delivery.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Flush();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int QueuedCount();
    }

    // Records the plugin messages it receives as "<label>:<text>".
    public class PluginReceiver : MonoBehaviour
    {
        public static readonly List<string> Received = new List<string>();
        public static object LastValue;
        public string label = "";

        public void OnPluginMessage(string text)
        {
            Received.Add(label + ":" + text);
            if (text == "echo")
                MessageProbe.Queue(gameObject.name, "OnPluginMessage", "echoed");
        }

        public void OnValue(object value)
        {
            LastValue = value;
        }
    }

    public static class PluginMessageTests
    {
        private static GameObject Make(string name, string label, Transform parent)
        {
            GameObject gameObject = new GameObject(name);
            if (parent != null)
                gameObject.transform.parent = parent;
            PluginReceiver receiver = (PluginReceiver)MessageProbe.AddScript(gameObject, typeof(PluginReceiver));
            receiver.label = label;
            return gameObject;
        }

        private static string Deliver()
        {
            PluginReceiver.Received.Clear();
            InputProbe.StartConsole();
            MessageProbe.Flush();
            string console = InputProbe.TakeConsole();
            Check.Equal(0, MessageProbe.QueuedCount(), "the queue is empty after the flush");
            return string.Join(",", PluginReceiver.Received.ToArray()) + (console.Length > 0 ? " | " + console : "");
        }

        public static void MessagesOfTwoThreadsArriveInQueueOrderInOneFlush()
        {
            GameObject target = Make("Threads", "t", null);
            string[] queued = MessageProbe.QueueFromTwoThreads("Threads", "OnPluginMessage", 50);
            Check.Equal(100, queued.Length, "both threads' messages are queued");
            List<string> expected = new List<string>();
            foreach (string text in queued)
                expected.Add("t:" + text);
            Check.Equal(string.Join(",", expected.ToArray()), Deliver(), "queue order");
            Object.DestroyImmediate(target);
        }

        public static void TargetsAreFoundByNameAndPath()
        {
            GameObject root = Make("Target", "root", null);
            GameObject parent = Make("Parent", "parent", null);
            GameObject child = Make("Target", "child", parent.transform);
            GameObject holder = Make("Root", "holder", null);
            GameObject off = Make("Off", "off", holder.transform);
            off.SetActive(false);

            MessageProbe.Queue("/Target", "OnPluginMessage", "rooted");
            Check.Equal("root:rooted", Deliver(), "a leading slash reaches the root, not the child");
            MessageProbe.Queue("Parent/Target", "OnPluginMessage", "path");
            Check.Equal("child:path", Deliver(), "a path reaches the child");
            MessageProbe.Queue("Root/Off", "OnPluginMessage", "x");
            Check.Equal(" | SendMessage: object Root/Off does not have receiver for function OnPluginMessage!\n", Deliver(), "an inactive child");
            MessageProbe.Queue("Target", "NoSuchMethod", "x");
            Check.Equal(" | SendMessage: object Target does not have receiver for function NoSuchMethod!\n", Deliver(), "no such method");
            MessageProbe.Queue("", "OnPluginMessage", "x");
            MessageProbe.Queue(null, null, null);
            Check.Equal(" | SendMessage: object  not found!\nSendMessage: object  not found!\n", Deliver(), "empty names");
            MessageProbe.Queue("/Missing", "OnPluginMessage", "x");
            Check.Equal(" | SendMessage: object /Missing not found!\n", Deliver(), "a missing object");

            foreach (GameObject gameObject in new GameObject[] { root, child, parent, off, holder })
                Object.DestroyImmediate(gameObject);
        }

        public static void AReceiverMessagingItselfReceivesItInTheSameFlush()
        {
            GameObject echo = Make("Echo", "e", null);
            MessageProbe.Queue("Echo", "OnPluginMessage", "echo");
            MessageProbe.Queue("Echo", "OnPluginMessage", "after");
            Check.Equal("e:echo,e:after,e:echoed", Deliver(), "the echo comes after what was queued before it");
            Object.DestroyImmediate(echo);
        }

        public static void ValuesConvertWithTheirExactTextAndNullBeyondTenLevels()
        {
            GameObject values = Make("Values", "v", null);
            string text = "{\"a\": \"\u00e9\\u0000\"}";
            MessageProbe.Queue("Values", "OnValue", text);
            Deliver();
            Check.Equal(text, PluginReceiver.LastValue, "the string argument");
            // Ten levels of conversion: nine arrays keep their values, the tenth array's own values
            // and an eleventh array arrive as null.
            MessageProbe.QueueNested("Values", "OnValue", 9);
            Deliver();
            object value = PluginReceiver.LastValue;
            for (int level = 1; level <= 9; ++level)
            {
                object[] array = value as object[];
                Check.True(array != null && array.Length == 2, "an array at level " + level);
                if (array == null)
                    return;
                Check.Equal(0.5f, array[1], "its float at level " + level);
                value = array[0];
            }
            Check.Equal(7, value, "the innermost int below nine arrays");

            MessageProbe.QueueNested("Values", "OnValue", 11);
            Deliver();
            value = PluginReceiver.LastValue;
            for (int level = 1; level <= 10; ++level)
            {
                object[] array = value as object[];
                Check.True(array != null, "an array at level " + level);
                if (array == null)
                    return;
                value = array[0];
            }
            Check.True(value == null, "the eleventh array arrives as null");
            Object.DestroyImmediate(values);
        }
    }
}
