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
                Check.Raises<IlvarException>(() => { gameObject.tag = tag; }, message, "GameObject.tag");
                Check.Raises<IlvarException>(() => gameObject.CompareTag(tag), message, "GameObject.CompareTag");
                Check.Raises<IlvarException>(() => { transform.tag = tag; }, message, "Component.tag");
                Check.Raises<IlvarException>(() => transform.CompareTag(tag), message, "Component.CompareTag");
                Check.Raises<IlvarException>(() => GameObject.FindGameObjectWithTag(tag), message, "FindGameObjectWithTag");
                Check.Raises<IlvarException>(() => GameObject.FindGameObjectsWithTag(tag), message, "FindGameObjectsWithTag");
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
                Check.Raises<NullReferenceException>(() => gameObject.GetComponent(name), "", "GetComponent by name");
        }
    }
}
