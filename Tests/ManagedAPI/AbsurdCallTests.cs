using System;
using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    public class InvokeCounter : MonoBehaviour
    {
        public int calls;
        public void Count() { ++calls; }
    }

    // Object, message and invoke calls a script gets wrong by mistake.
    public static class AbsurdCallTests
    {
        private static bool IsFinite(Vector3 v)
        {
            return !float.IsNaN(v.x + v.y + v.z) && !float.IsInfinity(v.x + v.y + v.z);
        }

        private static bool IsFinite(Quaternion q)
        {
            return !float.IsNaN(q.x + q.y + q.z + q.w) && !float.IsInfinity(q.x + q.y + q.z + q.w);
        }

        // A copy placed at no finite position or rotation keeps the source's own (as a copy without
        // a place does), with one warning naming the value; a finite place is taken as given.
        public static void InstantiateAtAPlaceThatIsNotFiniteKeepsTheSourcesPlace()
        {
            GameObject source = new GameObject("source");
            source.transform.position = new Vector3(1f, 2f, 3f);
            source.transform.rotation = Quaternion.Euler(0f, 90f, 0f);
            TestHost.TakeLogMessages();
            object[][] cases = {
                new object[] { new Vector3(float.NaN, 0f, 0f), Quaternion.identity, "NaN", true, false },
                new object[] { new Vector3(0f, float.PositiveInfinity, 0f), Quaternion.identity, "Infinity", true, false },
                new object[] { new Vector3(5f, 0f, 0f), new Quaternion(float.NaN, 0f, 0f, 1f), "NaN", false, true },
                new object[] { new Vector3(5f, 0f, 0f), new Quaternion(0f, 0f, float.NegativeInfinity, 1f), "Infinity", false, true },
            };
            foreach (object[] row in cases)
            {
                Vector3 position = (Vector3)row[0];
                Quaternion rotation = (Quaternion)row[1];
                GameObject copy = (GameObject)Object.Instantiate(source, position, rotation);
                string[] entries = TestHost.TakeLogMessages();
                Check.Equal(1, entries.Length, "one warning for " + position + " " + rotation);
                if (entries.Length == 1)
                    Check.Equal("[Warning] Object.Instantiate: " + row[2] + " is not a finite value and is ignored.", entries[0], "its text");
                Check.True(copy != null, "the copy is made");
                Check.True(IsFinite(copy.transform.position) && IsFinite(copy.transform.rotation), "the copy's place is finite");
                if ((bool)row[3])
                    Expect.Near(new Vector3(1f, 2f, 3f), copy.transform.position, "the source's position kept");
                else
                    Expect.Near(position, copy.transform.position, "the given position");
                if ((bool)row[4])
                    Check.True(Quaternion.Angle(source.transform.rotation, copy.transform.rotation) < 0.01f, "the source's rotation kept");
                else
                    Check.True(Quaternion.Angle(rotation, copy.transform.rotation) < 0.01f, "the given rotation");
                Object.DestroyImmediate(copy);
            }
            GameObject placed = (GameObject)Object.Instantiate(source, new Vector3(-1e30f, 0f, 0f), new Quaternion(0f, 0f, 0f, 0f));
            Check.NothingLogged("a huge finite position and a zero quaternion are no refusal");
            Check.Equal(-1e30f, placed.transform.position.x, "a finite position as given");
            Check.True(IsFinite(placed.transform.rotation), "a zero rotation gives a finite one");
            Object.DestroyImmediate(placed);
            Object.DestroyImmediate(source);
        }

        // Transform calls given values that are not finite leave the node where and as it was,
        // saying so at most once each; the same calls with sound values still move it.
        public static void TransformCallsThatAreNotFiniteKeepThePlace()
        {
            GameObject node = new GameObject("node");
            Transform t = node.transform;
            Vector3 start = new Vector3(1f, 2f, 3f);
            Quaternion turned = Quaternion.Euler(10f, 20f, 30f);
            float nan = float.NaN, inf = float.PositiveInfinity;
            Vector3 nanV = new Vector3(nan, 0f, 0f), infV = new Vector3(0f, inf, 0f);
            // (call, warnings at most, whether the rotation is kept): a turn about a point that is
            // not finite keeps the position and still turns; the directions set from a zero or NaN
            // vector are the look rotations of such vectors, the identity.
            object[][] cases = {
                new object[] { "Translate(NaN)", (Action)(() => t.Translate(nanV)), 1, true },
                new object[] { "Translate(infinity, world)", (Action)(() => t.Translate(infV, Space.World)), 1, true },
                new object[] { "Rotate(NaN)", (Action)(() => t.Rotate(nan, 0f, 0f)), 1, true },
                new object[] { "Rotate(infinity, world)", (Action)(() => t.Rotate(new Vector3(0f, inf, 0f), Space.World)), 1, true },
                new object[] { "Rotate(axis, NaN)", (Action)(() => t.Rotate(Vector3.up, nan)), 1, true },
                new object[] { "Rotate(NaN axis, 10)", (Action)(() => t.Rotate(nanV, 10f)), 1, true },
                new object[] { "Rotate(zero axis, 10)", (Action)(() => t.Rotate(Vector3.zero, 10f)), 0, true },
                new object[] { "RotateAround(axis, infinity)", (Action)(() => t.RotateAround(Vector3.up, inf)), 1, true },
                new object[] { "RotateAround(NaN axis, 1)", (Action)(() => t.RotateAround(nanV, 1f)), 1, true },
                new object[] { "RotateAround(point NaN, axis, 10)", (Action)(() => t.RotateAround(nanV, Vector3.up, 10f)), 1, false },
                new object[] { "RotateAround(point, axis, NaN)", (Action)(() => t.RotateAround(Vector3.zero, Vector3.up, nan)), 2, true },
                new object[] { "RotateAroundLocal(axis, NaN)", (Action)(() => t.RotateAroundLocal(Vector3.up, nan)), 1, true },
                new object[] { "RotateAroundLocal(infinite axis, 1)", (Action)(() => t.RotateAroundLocal(infV, 1f)), 1, true },
                new object[] { "LookAt(NaN)", (Action)(() => t.LookAt(nanV)), 1, true },
                new object[] { "LookAt(infinity)", (Action)(() => t.LookAt(infV)), 1, true },
                new object[] { "LookAt(target, NaN up)", (Action)(() => t.LookAt(Vector3.zero, nanV)), 1, true },
                new object[] { "LookAt(target, infinite up)", (Action)(() => t.LookAt(Vector3.zero, infV)), 1, true },
                new object[] { "LookAt(itself)", (Action)(() => t.LookAt(t.position)), 0, true },
                new object[] { "eulerAngles NaN", (Action)(() => t.eulerAngles = nanV), 1, true },
                new object[] { "forward NaN", (Action)(() => t.forward = nanV), 1, false },
                new object[] { "up infinity", (Action)(() => t.up = infV), 1, true },
                new object[] { "right zero", (Action)(() => t.right = Vector3.zero), 1, false },
            };
            foreach (object[] row in cases)
            {
                t.position = start;
                t.rotation = turned;
                TestHost.TakeLogMessages();
                ((Action)row[1])();
                string[] entries = TestHost.TakeLogMessages();
                Check.True(entries.Length <= (int)row[2], (string)row[0] + " says so at most " + row[2] + " times: " + string.Join(" | ", entries));
                Check.True(IsFinite(t.position) && IsFinite(t.rotation) && IsFinite(t.localScale), (string)row[0] + " leaves the node finite: " + t.position + " " + t.rotation);
                Expect.Near(start, t.position, (string)row[0] + " keeps the position");
                if ((bool)row[3])
                    Check.True(Quaternion.Angle(turned, t.rotation) < 0.01f, (string)row[0] + " keeps the rotation: " + t.rotation);
            }
            t.position = start;
            t.Translate(1f, 0f, 0f, Space.World);
            t.RotateAround(Vector3.up, 0.5f);
            Expect.Near(new Vector3(2f, 2f, 3f), t.position, "a sound translation moves it");
            Object.DestroyImmediate(node);
        }

        // Messages and invokes of names nothing answers, empty or huge: nothing is called, a
        // message without a receiver is dropped without a word whatever its options, nothing is
        // left pending.
        public static void UnknownEmptyAndNullNamesCallNothing()
        {
            GameObject gameObject = new GameObject("receiver");
            InvokeCounter counter = new InvokeCounter();
            Probe.AddScript(gameObject, counter);
            TestHost.TakeLogMessages();
            object[][] cases = {
                new object[] { "unknown", (Action)(() => gameObject.SendMessage("NoSuchMethod")), 0 },
                new object[] { "empty", (Action)(() => gameObject.SendMessage("")), 0 },
                new object[] { "huge", (Action)(() => gameObject.SendMessage(new string('x', 1 << 20))), 0 },
                new object[] { "upwards unknown", (Action)(() => gameObject.SendMessageUpwards("NoSuchMethod", 5)), 0 },
                new object[] { "broadcast unknown", (Action)(() => gameObject.BroadcastMessage("NoSuchMethod", null)), 0 },
                new object[] { "required unknown", (Action)(() => gameObject.SendMessage("NoSuchMethod", SendMessageOptions.RequireReceiver)), 0 },
                new object[] { "invoke unknown", (Action)(() => counter.Invoke("NoSuchMethod", 0f)), 0 },
                new object[] { "invoke empty", (Action)(() => counter.Invoke("", 0f)), 0 },
                new object[] { "cancel unknown", (Action)(() => counter.CancelInvoke("NoSuchMethod")), 0 },
            };
            foreach (object[] row in cases)
            {
                ((Action)row[1])();
                Probe.RunDelayedCalls();
                Check.Equal((int)row[2], TestHost.TakeLogMessages().Length, "log entries for " + row[0]);
                Check.Equal(0, counter.calls, "nothing called for " + row[0]);
            }
            Check.False(counter.IsInvoking("NoSuchMethod"), "nothing left pending");
            gameObject.SendMessage("Count");
            Check.Equal(1, counter.calls, "a known name is still called");
            TestHost.TakeLogMessages();
            Object.DestroyImmediate(gameObject);
        }

        // Nulls, empty and megabyte strings, types that are no components and indices out of range
        // handed to the object calls: each answers nothing, null, its own exception or one logged
        // error, and the objects stay as they were (a transform is never put under itself).
        public static void NullsStringsAndIndicesOutOfRangeAnswerAndKeepTheObjects()
        {
            GameObject parent = new GameObject("parent");
            GameObject child = new GameObject("child");
            child.transform.parent = parent.transform;
            string huge = new string('n', 1 << 20);
            TestHost.TakeLogMessages();
            Action[] calls = {
                () => GameObject.Find(null),
                () => GameObject.Find(""),
                () => GameObject.Find(huge),
                () => GameObject.Find("/"),
                () => GameObject.Find("parent//child/"),
                () => GameObject.FindWithTag(null),
                () => GameObject.FindGameObjectsWithTag(huge),
                () => parent.CompareTag(null),
                () => parent.CompareTag(huge),
                () => parent.tag = null,
                () => parent.tag = "no such tag",
                () => parent.name = null,
                () => parent.layer = 32,
                () => parent.layer = int.MinValue,
                () => parent.AddComponent((Type)null),
                () => parent.AddComponent(typeof(string)),
                () => parent.AddComponent(typeof(Component)),
                () => parent.AddComponent(typeof(MonoBehaviour)),
                () => parent.AddComponent(""),
                () => parent.AddComponent(huge),
                () => parent.GetComponent((Type)null),
                () => parent.GetComponent(""),
                () => parent.GetComponent(huge),
                () => parent.GetComponents(typeof(int)),
                () => parent.GetComponentInChildren(null),
                () => parent.GetComponentsInChildren(typeof(string)),
                () => parent.transform.Find(null),
                () => parent.transform.Find(huge),
                () => parent.transform.GetChild(-1),
                () => parent.transform.GetChild(int.MaxValue),
                () => parent.transform.parent = parent.transform,
                () => parent.transform.parent = child.transform,
                () => parent.transform.IsChildOf(null),
                () => parent.transform.LookAt((Transform)null),
                () => parent.transform.RotateAround(Vector3.zero, Vector3.zero, 90f),
                () => parent.transform.Rotate(Vector3.up, 1e38f),
                () => parent.transform.localScale = new Vector3(0f, 0f, 0f),
                () => parent.transform.localScale = new Vector3(1e38f, -1e38f, 1e38f),
                () => parent.SendMessage(null),
                () => parent.BroadcastMessage(huge, null, SendMessageOptions.DontRequireReceiver),
                () => Object.FindObjectsOfType(null),
                () => Object.FindObjectOfType(typeof(int)),
                () => Object.Destroy(parent, float.NaN),
                () => Object.Destroy(child.transform),
                () => Object.Instantiate(parent.transform, new Vector3(1e38f, 1e38f, 1e38f), Quaternion.identity),
            };
            for (int i = 0; i < calls.Length; ++i)
            {
                try
                {
                    calls[i]();
                }
                catch (ArgumentException)
                {
                }
                catch (NullReferenceException)
                {
                }
                catch (IlvarException)
                {
                }
                Probe.RunDelayedCalls();
                string[] entries = TestHost.TakeLogMessages();
                Check.True(entries.Length <= 1, "call " + i + " says at most one thing: " + string.Join(" | ", entries));
                Check.True(parent != null && child != null, "call " + i + " keeps both objects");
                Check.True(child.transform.parent == parent.transform && parent.transform.parent == null, "call " + i + " keeps the hierarchy");
                Check.True(parent.name == "parent" || parent.name == "", "call " + i + " keeps a name: " + parent.name);
            }
            Check.True(parent.layer == 0, "the layer kept");
            Check.True(parent.transform.childCount >= 1, "the child still under its parent");
            Object.DestroyImmediate(parent);
            foreach (GameObject copy in Object.FindObjectsOfType(typeof(GameObject)))
                if (copy.name.StartsWith("parent"))
                    Object.DestroyImmediate(copy);
            TestHost.TakeLogMessages();
        }
    }
}
