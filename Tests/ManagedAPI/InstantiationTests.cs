using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    public static class InstantiationTests
    {
        // root (probe linking to child and to outside) with a child and a grandchild.
        private static GameObject MakeHierarchy(GameObject outside, out Behaviour probe)
        {
            GameObject root = new GameObject("root");
            GameObject child = new GameObject("child");
            GameObject grandchild = new GameObject("grandchild");
            child.transform.parent = root.transform;
            grandchild.transform.parent = child.transform;
            child.AddComponent("Rigidbody");
            probe = Probe.AddProbe(root);
            Probe.SetLink(probe, child.transform);
            Behaviour outer = Probe.AddProbe(child);
            Probe.SetLink(outer, outside);
            return root;
        }

        public static void CloningAComponentClonesTheWholeHierarchyWithReferencesRemapped()
        {
            GameObject outside = new GameObject("outside");
            Behaviour probe;
            GameObject root = MakeHierarchy(outside, out probe);
            root.transform.position = new Vector3(1f, 2f, 3f);
            Probe.TakeCloneAwakeChildCounts();

            Behaviour copy = (Behaviour)Object.Instantiate(probe);
            Check.True(copy != null && copy != probe, "a new probe");
            GameObject copyRoot = copy.gameObject;
            Check.Equal("root(Clone)", copyRoot.name, "the clone's name");
            Check.True(copyRoot.transform.parent == null, "the copy is a root");
            Expect.Near(new Vector3(1f, 2f, 3f), copyRoot.transform.position, "Instantiate without a pose keeps the local pose");
            Check.Equal(1, copyRoot.transform.childCount, "the child came along");
            Transform copyChild = copyRoot.transform.GetChild(0);
            Check.Equal("child", copyChild.name, "children keep their names");
            Check.Equal(1, copyChild.childCount, "the grandchild came along");
            Check.True(copyChild.gameObject.GetComponent(typeof(Rigidbody)) != null, "with their components");
            Check.True(copyChild != root.transform.GetChild(0), "the child is a copy");

            Check.True(Probe.GetLink(copy) == copyChild, "a reference inside the hierarchy points at the copy");
            Behaviour copyOuter = (Behaviour)copyChild.gameObject.GetComponent(typeof(Behaviour));
            Check.True(Probe.GetLink(copyOuter) == outside, "a reference outside the hierarchy is kept");
            int[] counts = Probe.TakeCloneAwakeChildCounts();
            Check.Equal(2, counts.Length, "both probes completed once, their references resolving");
            Check.Equal(1, counts.Length > 0 ? counts[0] : -1, "the root's awake already sees its child");

            GameObject second = (GameObject)Object.Instantiate(copyRoot, new Vector3(0f, 5f, 0f), Quaternion.Euler(0f, 90f, 0f));
            Check.Equal("root(Clone)(Clone)", second.name, "a clone of a clone");
            Expect.Near(new Vector3(0f, 5f, 0f), second.transform.position, "the given position");
            Expect.Near(new Vector3(1f, 0f, 0f), second.transform.forward, "the given rotation");
            foreach (GameObject made in new GameObject[] { root, copyRoot, second, outside })
                Object.DestroyImmediate(made);
        }

        public static void CloningAChildMakesARootCopyOfItsSubtree()
        {
            GameObject parent = new GameObject("parent");
            GameObject child = new GameObject("child");
            child.transform.parent = parent.transform;
            child.transform.localPosition = new Vector3(0f, 1f, 0f);
            parent.transform.position = new Vector3(10f, 0f, 0f);
            GameObject copy = (GameObject)Object.Instantiate(child);
            Check.True(copy.transform.parent == null, "a root");
            Expect.Near(new Vector3(0f, 1f, 0f), copy.transform.position, "its local pose, now relative to no parent");
            Check.Equal(1, parent.transform.childCount, "the source's parent got no new child");
            Object.DestroyImmediate(parent);
            Object.DestroyImmediate(copy);
        }
    }
}
