using System;
using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    // Bindings that raise with a text argument at hand; the texts are long enough that their native
    // copies would live on the heap.
    public static class BindingRaiseTests
    {
        public const int kRounds = 100;

        public static void AnUndefinedLongTagRaisesFromEveryTagBinding()
        {
            string tag = new string('t', 4000);
            string message = "Tag: " + tag + " is not defined!";
            GameObject gameObject = new GameObject("tagged");
            Transform transform = gameObject.transform;
            for (int round = 0; round < kRounds; ++round)
            {
                Expect.Raises<IlvarException>(() => { gameObject.tag = tag; }, message, "GameObject.tag");
                Expect.Raises<IlvarException>(() => gameObject.CompareTag(tag), message, "GameObject.CompareTag");
                Expect.Raises<IlvarException>(() => { transform.tag = tag; }, message, "Component.tag");
                Expect.Raises<IlvarException>(() => transform.CompareTag(tag), message, "Component.CompareTag");
                Expect.Raises<IlvarException>(() => GameObject.FindGameObjectWithTag(tag), message, "FindGameObjectWithTag");
                Expect.Raises<IlvarException>(() => GameObject.FindGameObjectsWithTag(tag), message, "FindGameObjectsWithTag");
            }
            Check.Equal("Untagged", gameObject.tag, "the tag is unchanged");
            Object.DestroyImmediate(gameObject);
        }

        public static void ADestroyedGameObjectRaisesBeforeTheComponentNameIsRead()
        {
            GameObject gameObject = new GameObject("gone");
            Object.DestroyImmediate(gameObject);
            string name = new string('c', 4000);
            for (int round = 0; round < 2 * kRounds; ++round)
                Expect.Raises<NullReferenceException>(() => gameObject.GetComponent(name), "", "GetComponent by name");
        }
    }
}
