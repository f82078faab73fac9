using System;
using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    public static class ObjectTests
    {
        public static void ADestroyedObjectEqualsNullWhileItsReferenceStays()
        {
            GameObject gameObject = new GameObject("gone");
            GameObject again = gameObject.transform.gameObject;
            Check.True(gameObject == again && gameObject.Equals(again), "two wrappers of one object are equal");
            Check.True(ReferenceEquals(gameObject, again), "one wrapper per engine object");
            Check.True(gameObject != new GameObject("other"), "two objects differ");

            Object.DestroyImmediate(gameObject);
            Check.True(gameObject == null, "== null after destruction");
            Check.False(ReferenceEquals(gameObject, null), "the reference itself stays");
            Check.False(gameObject, "bool conversion");
            Check.True(gameObject.Equals(null), "Equals(null)");
            Check.Equal("null", gameObject.ToString(), "ToString of a missing object");
        }

        public static void InternalCallsOnADestroyedReceiverRaiseAnEmptyNullReference()
        {
            GameObject gameObject = new GameObject("gone");
            Transform transform = gameObject.transform;
            Object.DestroyImmediate(gameObject);
            Check.Raises<NullReferenceException>(() => { string n = gameObject.name; }, "", "Object.name");
            Check.Raises<NullReferenceException>(() => gameObject.AddComponent("Rigidbody"), "", "GameObject.AddComponent");
            Check.Raises<NullReferenceException>(() => { int c = transform.childCount; }, "", "Transform.childCount");
            Check.Raises<NullReferenceException>(() => { Vector3 p = transform.position; }, "", "Transform.position");
            Check.Raises<NullReferenceException>(() => { string t = transform.tag; }, "", "Component.tag");
            GameObject missing = null;
            Check.Raises<NullReferenceException>(() => { bool a = missing.activeSelf; }, null, "a null receiver");
            // Calls that accept missing objects.
            Object.Destroy(gameObject);
            Object.DestroyImmediate(null);
            Object.DontDestroyOnLoad(gameObject);
            Check.NothingLogged("missing objects are ignored");
        }

        public static void InstantiateChecksItsArgumentBeforeTheEngine()
        {
            Check.Raises<ArgumentException>(() => Object.Instantiate(null), null, "Instantiate(null)");
            Check.Raises<ArgumentException>(() => Object.Instantiate(null, Vector3.zero, Quaternion.identity), null, "Instantiate(null, pose)");
            GameObject gameObject = new GameObject("gone");
            Object.DestroyImmediate(gameObject);
            Check.Raises<NullReferenceException>(() => Object.Instantiate(gameObject), "", "Instantiate(destroyed)");
        }

        public static void DestroyWithoutDelayDisablesBehavioursAtOnceAndDestroysInTheDelayedPass()
        {
            GameObject parent = new GameObject("parent");
            GameObject child = new GameObject("child");
            GameObject grandchild = new GameObject("grandchild");
            child.transform.parent = parent.transform;
            grandchild.transform.parent = child.transform;
            Behaviour own = Probe.AddProbe(parent);
            Behaviour childProbe = Probe.AddProbe(child);
            Behaviour grandchildProbe = Probe.AddProbe(grandchild);

            Object.Destroy(parent);
            Check.True(parent != null, "still there until the delayed calls run");
            Check.False(Probe.IsEnabled(own), "its own behaviour is disabled at once");
            Check.False(Probe.IsEnabled(childProbe), "a direct child's behaviour is disabled at once");
            Check.True(Probe.IsEnabled(grandchildProbe), "a grandchild's is not");

            Probe.RunDelayedCalls();
            Check.True(parent == null && child == null && grandchild == null, "the hierarchy is gone after the pass");
        }

        // A delay that is not a number is refused (it would never come due); the others keep their
        // meaning: 0 or less at the next delayed pass, a huge or infinite one not in a game's time.
        public static void DestroyDelaysAtTheirExtremes()
        {
            TestHost.TakeLogMessages();
            object[][] cases = {
                new object[] { float.NaN, false, "Object.Destroy: NaN is not a finite value and is ignored." },
                new object[] { float.PositiveInfinity, false, null },
                new object[] { 1e38f, false, null },
                new object[] { -1e38f, true, null },
                new object[] { float.NegativeInfinity, true, null },
            };
            foreach (object[] row in cases)
            {
                float delay = (float)row[0];
                GameObject gameObject = new GameObject("delayed");
                Object.Destroy(gameObject, delay);
                TestHost.SetDeltaTime(1e6f);
                Probe.RunDelayedCalls();
                Check.Equal((bool)row[1], gameObject == null, "destroyed after a delay of " + delay);
                string[] entries = TestHost.TakeLogMessages();
                Check.Equal(row[2] == null ? 0 : 1, entries.Length, "log entries for " + delay);
                if (row[2] != null)
                    Check.Equal("[Warning] " + row[2], entries[0], "the refusal for " + delay);
                Object.DestroyImmediate(gameObject);
            }
        }

        public static void NamesHideFlagsAndTheTextForm()
        {
            GameObject unnamed = new GameObject();
            Check.Equal("New Game Object", unnamed.name, "a null name");
            Check.Equal("", new GameObject("").name, "an empty name");
            GameObject box = new GameObject("Box");
            Check.Equal("Box (IlvarEngine.Transform)", box.transform.ToString(), "ToString of a Transform");
            Check.Equal("Box (IlvarEngine.GameObject)", box.ToString(), "ToString of a game object");
            box.transform.name = "Crate";
            Check.Equal("Crate", box.name, "a component renames its game object");
            box.hideFlags = HideFlags.DontSave;
            Check.Equal(HideFlags.DontSave, box.transform.hideFlags, "hide flags pass to the components");
            box.hideFlags = HideFlags.None;
        }

        // Script text reaches the engine as UTF-8: a surrogate without its partner becomes U+FFFD
        // and the rest of the text is kept, in short and long, ASCII and other texts alike.
        public static void NamesWithALoneSurrogateKeepTheRestOfTheText()
        {
            string tail = new string('n', 300);
            string[][] cases = {
                new string[] { "x\uD800y", "x\uFFFDy" },
                new string[] { "\uDC00", "\uFFFD" },
                new string[] { "ab\uD83D", "ab\uFFFD" },
                new string[] { "\uDE00\uD83D", "\uFFFD\uFFFD" },
                new string[] { "caf\u00e9 \uD83D\uDE00", "caf\u00e9 \uD83D\uDE00" },
                new string[] { tail + "\uD800", tail + "\uFFFD" },
            };
            GameObject gameObject = new GameObject("named");
            foreach (string[] c in cases)
            {
                gameObject.name = c[0];
                Check.Equal(c[1], gameObject.name, "name " + c[1].Length + " units");
            }
            Object.DestroyImmediate(gameObject);
        }

        public static void FindObjectOfTypeWithNoneIsNull()
        {
            Check.True(Object.FindObjectOfType(typeof(Rigidbody)) == null, "no rigid body exists");
            GameObject holder = new GameObject("holder");
            Component body = holder.AddComponent("Rigidbody");
            Check.True(Object.FindObjectOfType(typeof(Rigidbody)) == body, "the one rigid body");
            holder.SetActive(false);
            Check.Equal(0, Object.FindObjectsOfType(typeof(Rigidbody)).Length, "inactive objects are not scene objects");
            Check.Equal(1, Object.FindObjectsOfTypeIncludingAssets(typeof(Rigidbody)).Length, "but are live objects");
            Object.DestroyImmediate(holder);
        }

        public static void CreatePrimitiveOfAnUnknownKindIsNull()
        {
            Check.True(GameObject.CreatePrimitive((PrimitiveType)5) == null, "kind 5");
            GameObject capsule = GameObject.CreatePrimitive(PrimitiveType.Capsule);
            Check.Equal("Capsule", capsule.name, "kind 1");
            Expect.ClassNames(capsule, "Capsule (IlvarEngine.Transform), Capsule (IlvarEngine.MeshFilter), Capsule (IlvarEngine.CapsuleCollider), Capsule (IlvarEngine.MeshRenderer)", "its components");
            Object.DestroyImmediate(capsule);
        }

        public static void TheConstructorAddsTheComponentTypesInOrder()
        {
            GameObject gameObject = new GameObject("typed", typeof(Rigidbody), typeof(Camera));
            Expect.ClassNames(gameObject, "typed (IlvarEngine.Transform), typed (IlvarEngine.Rigidbody), typed (IlvarEngine.Camera)", "Transform, then the types");
            Object.DestroyImmediate(gameObject);
        }
    }
}
