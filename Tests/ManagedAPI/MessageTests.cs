using System.Collections.Generic;
using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    // A script that records the messages it receives.
    public class Receiver : MonoBehaviour
    {
        public static readonly List<string> Received = new List<string>();
        public string label = "";
        public bool destroyOwner;

        public void Hit(int amount)
        {
            Received.Add(label + " Hit " + amount);
            if (destroyOwner)
                Object.DestroyImmediate(gameObject);
        }

        public void Ping()
        {
            Received.Add(label + " Ping");
        }
    }

    public class OtherReceiver : Receiver {}

    public static class MessageTests
    {
        private static Receiver Add(GameObject gameObject, string label)
        {
            Receiver receiver = new Receiver();
            receiver.label = label;
            Probe.AddScript(gameObject, receiver);
            return receiver;
        }

        private static string TakeReceived()
        {
            string text = string.Join(", ", Receiver.Received.ToArray());
            Receiver.Received.Clear();
            return text;
        }

        public static void MessagesReachTheScriptsOfTheVisitedGameObjects()
        {
            GameObject parent = new GameObject("parent");
            GameObject child = new GameObject("child");
            child.transform.parent = parent.transform;
            Add(parent, "p");
            Receiver c = Add(child, "c");
            Receiver.Received.Clear();

            child.SendMessage("Hit", 3);
            Check.Equal("c Hit 3", TakeReceived(), "SendMessage with a value");
            child.SendMessageUpwards("Ping");
            Check.Equal("c Ping, p Ping", TakeReceived(), "upwards to the root");
            parent.BroadcastMessage("Hit", 1);
            Check.Equal("p Hit 1, c Hit 1", TakeReceived(), "down through the children");
            child.SendMessage("Hit", "not an int");
            child.SendMessage("Hit");
            Check.Equal("", TakeReceived(), "a value the method cannot take reaches nothing");

            child.SetActive(false);
            child.SendMessage("Ping");
            parent.BroadcastMessage("Ping");
            Check.Equal("p Ping", TakeReceived(), "an inactive game object invokes nothing");
            child.SetActive(true);

            Check.True(child.GetComponent(typeof(Receiver)) == c, "a script found by its class");
            Check.True(child.GetComponent<OtherReceiver>() == null, "a derived script class is not its base");
            Check.True(child.GetComponent("Receiver") == null, "no script asset names the class");
            Object.DestroyImmediate(parent);
        }

        public static void AReceiverThatDestroysItsGameObjectEndsTheDelivery()
        {
            GameObject gameObject = new GameObject("doomed");
            Add(gameObject, "first").destroyOwner = true;
            Add(gameObject, "second");
            Receiver.Received.Clear();
            gameObject.SendMessage("Hit", 2);
            Check.Equal("first Hit 2", TakeReceived(), "the second script is not called");
            Check.True(gameObject == null, "the game object is gone");
        }
    }
}
