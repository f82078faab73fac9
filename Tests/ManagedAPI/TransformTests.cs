using System.Collections.Generic;
using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    public static class TransformTests
    {
        private static Transform Node(string name)
        {
            return new GameObject(name).transform;
        }

        private static void Done(params Transform[] nodes)
        {
            foreach (Transform node in nodes)
                Object.DestroyImmediate(node.gameObject);
        }

        public static void TranslateInSelfAndWorldSpace()
        {
            Transform node = Node("node");
            node.rotation = Quaternion.Euler(0f, 90f, 0f);
            node.localScale = new Vector3(2f, 2f, 2f);
            node.Translate(new Vector3(0f, 0f, 1f));
            Expect.Near(new Vector3(1f, 0f, 0f), node.position, "Self moves along the rotated axis, unscaled");
            node.Translate(new Vector3(0f, 0f, 1f), Space.World);
            Expect.Near(new Vector3(1f, 0f, 1f), node.position, "World moves along the world axis");
            node.Translate(0f, 1f, 0f, (Transform)null);
            Expect.Near(new Vector3(1f, 1f, 1f), node.position, "a missing relative transform is world space");
            Done(node);
        }

        public static void RotateAndRotateAround()
        {
            Transform node = Node("node");
            node.position = new Vector3(1f, 0f, 0f);
            node.RotateAround(Vector3.zero, Vector3.up, 90f);
            Expect.Near(new Vector3(0f, 0f, -1f), node.position, "RotateAround moves about the point");
            Expect.Near(new Vector3(1f, 0f, 0f), node.forward, "and turns the node by the same angle");
            Quaternion before = node.rotation;
            node.Rotate(Vector3.up, 0f);
            node.Rotate(Vector3.zero, 45f);
            Check.True(Quaternion.Dot(before, node.rotation) > 0.99999f, "a zero angle or axis changes nothing");
            Transform other = Node("other");
            other.rotation = Quaternion.Euler(30f, 0f, 0f);
            node.rotation = other.rotation;
            node.Rotate(new Vector3(0f, 90f, 0f), Space.World);
            other.RotateAround(other.position, Vector3.up, 90f);
            Check.True(Mathf.Abs(Quaternion.Dot(node.rotation, other.rotation)) > 0.9999f, "World rotation equals a turn about the world axis");
            Done(node, other);
        }

        public static void LookAtFallBacks()
        {
            Transform node = Node("node");
            node.position = new Vector3(1f, 2f, 3f);
            node.rotation = Quaternion.Euler(0f, 45f, 0f);
            Quaternion before = node.rotation;
            node.LookAt(node.position);
            Check.True(Quaternion.Dot(before, node.rotation) > 0.99999f, "its own position changes nothing");
            node.LookAt(node.position + new Vector3(0f, 5f, 0f));
            Expect.Near(new Vector3(0f, 1f, 0f), node.forward, "straight along up still aims forward at the target");
            node.LookAt(new Vector3(1f, 2f, 10f));
            Expect.Near(new Vector3(0f, 0f, 1f), node.forward, "an ordinary target");
            node.LookAt((Transform)null);
            Expect.Near(new Vector3(0f, 0f, 1f), node.forward, "a missing target does nothing");
            Done(node);
        }

        public static void ChildrenAndTheirEnumeration()
        {
            Transform parent = Node("parent");
            Transform[] children = { Node("a"), Node("b"), Node("c") };
            foreach (Transform child in children)
                child.parent = parent;
            Check.Raises<IlvarException>(() => parent.GetChild(-1), "Transform child out of bounds", "GetChild(-1)");
            Check.Raises<IlvarException>(() => parent.GetChild(3), "Transform child out of bounds", "GetChild(count)");
            System.Collections.IEnumerator walk = parent.GetEnumerator();
            Check.Raises<IlvarException>(() => { object c = walk.Current; }, "Transform child out of bounds", "Current before MoveNext");
            List<string> names = new List<string>();
            foreach (Transform child in parent)
                names.Add(child.name);
            Check.Equal("a b c", string.Join(" ", names.ToArray()), "every child in order");
            Check.True(children[2].IsChildOf(parent) && children[2].IsChildOf(children[2]) && !parent.IsChildOf(children[0]), "IsChildOf");
            Check.True(children[1].root == parent, "root");

            parent.position = new Vector3(5f, 0f, 0f);
            parent.rotation = Quaternion.Euler(0f, 90f, 0f);
            children[0].localPosition = new Vector3(0f, 0f, 1f);
            Vector3 world = children[0].position;
            parent.DetachChildren();
            Check.Equal(0, parent.childCount, "no children left");
            Check.True(children[0].parent == null, "each child is a root");
            Expect.Near(world, children[0].position, "at its world position");
            Expect.Near(new Vector3(1f, 0f, 0f), children[0].forward, "with its world rotation");
            Done(parent, children[0], children[1], children[2]);
        }

        public static void RotationsAreStoredNormalized()
        {
            Transform node = Node("node");
            node.localRotation = new Quaternion(0f, 0f, 0f, 0f);
            Check.Equal(Quaternion.identity, node.localRotation, "a zero quaternion is the identity");
            node.rotation = new Quaternion(0f, 2f, 0f, 0f);
            Check.Equal(new Quaternion(0f, 1f, 0f, 0f), node.localRotation, "divided by its length");
            // Components too large for the squared length keep their direction (it was the identity);
            // lengths too small to have one, denormal ones too, are the identity.
            node.rotation = new Quaternion(1e38f, 1e38f, 0f, 0f);
            Check.True(Quaternion.Dot(new Quaternion(0.70710678f, 0.70710678f, 0f, 0f), node.localRotation) > 0.99999f, "a half turn about (1, 1, 0): " + node.localRotation);
            foreach (Quaternion tiny in new Quaternion[] { new Quaternion(1e-40f, 0f, 0f, 1e-40f), new Quaternion(0f, 0f, 0f, 1e-20f) })
            {
                node.rotation = tiny;
                Check.Equal(Quaternion.identity, node.localRotation, "the identity for " + tiny);
            }
            Check.NothingLogged("taken without a refusal");
            node.forward = new Vector3(0f, 0f, 1f);
            Check.True(Quaternion.Dot(Quaternion.identity, node.rotation) > 0.99999f, "forward (0, 0, 1) is the identity");
            node.localEulerAngles = new Vector3(0f, 90f, 0f);
            Expect.Near(new Vector3(0f, 90f, 0f), node.localEulerAngles, "Euler angles in degrees");
            node.hasChanged = false;
            Check.False(node.hasChanged, "hasChanged cleared");
            node.position = Vector3.one;
            Check.True(node.hasChanged, "set by a change");
            Done(node);
        }
    }
}
