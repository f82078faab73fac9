using System;
using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    public static class FindTests
    {
        public static void ComponentsInChildrenOfAnInactiveGameObject()
        {
            GameObject parent = new GameObject("parent");
            GameObject child = new GameObject("child");
            child.transform.parent = parent.transform;
            Component own = parent.AddComponent("BoxCollider");
            Component childCollider = child.AddComponent("BoxCollider");
            Check.True(parent.GetComponentInChildren(typeof(Collider)) == own, "the game object's own component wins");
            parent.SetActive(false);
            Check.True(parent.GetComponentInChildren(typeof(Collider)) == null, "an inactive hierarchy finds nothing");
            parent.SetActive(true);
            child.SetActive(false);
            Object.DestroyImmediate(own);
            Check.True(parent.GetComponentInChildren(typeof(Collider)) == null, "an inactive child is skipped");
            child.SetActive(true);
            Check.True(parent.GetComponentInChildren<Collider>() == childCollider, "an active child's component");
            parent.SetActive(false);
            parent.transform.parent = null;
            Object.DestroyImmediate(parent);
        }

        public static void TheFlagsOfGetComponentsInternal()
        {
            GameObject parent = new GameObject("parent");
            GameObject child = new GameObject("child");
            child.transform.parent = parent.transform;
            parent.AddComponent("BoxCollider");
            child.AddComponent("BoxCollider");
            // (recursive, includeInactive) -> count, with the parent active and inactive.
            Check.Equal(1, parent.GetComponents(typeof(Collider)).Length, "own components");
            Check.Equal(2, parent.GetComponentsInChildren(typeof(Collider)).Length, "with the children");
            Check.Equal(typeof(Component[]), parent.GetComponentsInChildren(typeof(Collider)).GetType(), "untyped array");
            Check.Equal(typeof(Collider[]), parent.GetComponentsInChildren<Collider>().GetType(), "typed array");
            parent.SetActive(false);
            Check.Equal(1, parent.GetComponents(typeof(Collider)).Length, "GetComponents includes an inactive game object");
            Check.Equal(0, parent.GetComponentsInChildren(typeof(Collider)).Length, "nothing from an inactive hierarchy");
            Check.Equal(2, parent.GetComponentsInChildren(typeof(Collider), true).Length, "unless inactive ones are included");
            Check.Equal(1, child.transform.GetComponents<Collider>().Length, "Component.GetComponents of T");
            Object.DestroyImmediate(parent);
        }

        public static void ExactClassSearchesSkipDerivedClasses()
        {
            GameObject gameObject = new GameObject("sky");
            gameObject.AddComponent("Skybox");
            Check.True(gameObject.GetComponent(typeof(Camera)) == null, "a Camera search passes a class derived from Camera");
            Check.True(gameObject.camera == null, "and so does the shortcut");
            Check.True(gameObject.GetComponent(typeof(Behaviour)) != null, "a derived search finds it");
            gameObject.AddComponent("BoxCollider");
            Check.True(gameObject.collider != null && gameObject.transform.collider == gameObject.collider, "the collider shortcut takes a box collider");
            Check.True(gameObject.GetComponent("BoxCollider") == gameObject.collider, "by class name");
            Object.DestroyImmediate(gameObject);
        }

        public static void ComponentsOfAClassOrOfAScriptClass()
        {
            const int kColliderClassID = 56;
            const int kScriptClassID = 114;
            GameObject gameObject = new GameObject("g");
            Component box = gameObject.AddComponent("BoxCollider");
            Receiver plain = new Receiver();
            Probe.AddScript(gameObject, plain);
            OtherReceiver derived = new OtherReceiver();
            Probe.AddScript(gameObject, derived);
            Check.True(Probe.GetComponentOfClassOrScript(gameObject, kColliderClassID, null) == box, "a derived engine class matches its base");
            Check.True(Probe.GetComponentOfClassOrScript(gameObject, kScriptClassID, typeof(Receiver)) == plain, "the first script of the class");
            Check.True(Probe.GetComponentOfClassOrScript(gameObject, kScriptClassID, typeof(OtherReceiver)) == derived, "a script of a base class is passed over");
            Check.True(Probe.GetComponentOfClassOrScript(gameObject, kScriptClassID, typeof(MonoBehaviour)) == plain, "every script derives from MonoBehaviour");
            Check.True(Probe.GetComponentOfClassOrScript(gameObject, kScriptClassID, typeof(Collider)) == null, "an engine class matches no script");
            Check.True(Probe.GetComponentOfClassOrScript(gameObject, kScriptClassID, null) == null, "no class matches nothing");
            Object.DestroyImmediate(gameObject);
        }

        public static void AComponentWithoutAGameObject()
        {
            Component detached = Probe.MakeDetachedComponent();
            const string message = "The component is not attached to any game object!";
            Check.Raises<IlvarException>(() => { Transform t = detached.transform; }, message, "transform");
            Check.Raises<IlvarException>(() => detached.GetComponent(typeof(Transform)), message, "GetComponent");
            Check.Raises<IlvarException>(() => { Component c = detached.rigidbody; }, message, "a shortcut");
            Check.Raises<IlvarException>(() => detached.SendMessage("Any"), message, "SendMessage");
            Check.Raises<IlvarException>(() => { detached.active = true; }, message, "the active setter");
            Check.False(detached.active, "the active getter");
            Check.True(detached.gameObject == null, "gameObject is null without an exception");
            Object.DestroyImmediate(detached);
        }

        public static void Tags()
        {
            GameObject gameObject = new GameObject("tagged");
            Check.Equal("Untagged", gameObject.tag, "the default tag");
            Check.Raises<IlvarException>(() => { gameObject.tag = "Nope"; }, "Tag: Nope is not defined!", "an undefined tag");
            Check.Raises<IlvarException>(() => GameObject.FindGameObjectsWithTag("Nope"), "Tag: Nope is not defined!", "finding an undefined tag");
            Check.True(GameObject.FindGameObjectWithTag("Untagged") == null, "the default tag finds nothing");
            gameObject.tag = "Player";
            Check.True(gameObject.CompareTag("Player") && gameObject.transform.CompareTag("Player"), "CompareTag");
            Check.True(GameObject.FindWithTag("Player") == gameObject, "found by tag");
            Check.Equal(1, GameObject.FindGameObjectsWithTag("Player").Length, "all of that tag");
            Probe.SetTagNumber(gameObject, 12345);
            Check.Raises<IlvarException>(() => { string t = gameObject.tag; }, "GameObject has undefined tag!", "a number without a name");
            Object.DestroyImmediate(gameObject);
        }

        public static void FindByPath()
        {
            GameObject a = new GameObject("A");
            GameObject b = new GameObject("B");
            b.transform.parent = a.transform;
            GameObject looseB = new GameObject("B");
            Check.True(GameObject.Find("/A") == a, "/A finds the root");
            Check.True(GameObject.Find("A/B") == b, "A/B finds the child");
            Check.True(GameObject.Find("/B") == looseB, "/B finds only the root named B");
            Check.True(a.transform.Find("B") == b.transform, "Transform.Find is relative");
            b.SetActive(false);
            Check.True(GameObject.Find("A/B") == null, "an inactive object is never found");
            a.SetActive(false);
            Check.True(GameObject.Find("/A") == null, "nor an inactive root");
            Check.True(GameObject.Find("/") == null, "an empty path");
            Object.DestroyImmediate(a);
            Object.DestroyImmediate(looseB);
        }

        public static void MessagesAndLayers()
        {
            GameObject gameObject = new GameObject("quiet");
            gameObject.SendMessage("NoSuchMethod");
            gameObject.SendMessage("NoSuchMethod", SendMessageOptions.RequireReceiver);
            gameObject.BroadcastMessage("NoSuchMethod", 1);
            gameObject.transform.SendMessageUpwards("NoSuchMethod", null, SendMessageOptions.DontRequireReceiver);
            gameObject.SetActive(false);
            gameObject.SendMessage("NoSuchMethod");
            Check.NothingLogged("a message without a receiver is dropped silently");

            gameObject.layer = 5;
            gameObject.layer = 32;
            Expect.Logged("[Error] A game object can only be in one layer. The layer needs to be in the range [0...31]", "layer 32");
            gameObject.layer = -1;
            Expect.Logged("[Error] A game object can only be in one layer. The layer needs to be in the range [0...31]", "layer -1");
            Check.Equal(5, gameObject.layer, "the layer is kept");
            Check.False(gameObject.isStatic, "no static flags at run time");
            gameObject.PlayAnimation(null);
            Expect.Logged("[Error] gameObject.PlayAnimation(); is not supported anymore. Use animation.Stop();", "PlayAnimation");
            Object.DestroyImmediate(gameObject);
        }
    }
}
