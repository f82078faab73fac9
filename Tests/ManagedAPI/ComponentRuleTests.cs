using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    public static class ComponentRuleTests
    {
        public static void RequiredComponentsComeFirst()
        {
            GameObject renderer = new GameObject("r");
            Expect.ClassNames(renderer, "r (IlvarEngine.Transform)", "a new game object has its Transform");
            GameObject joint = new GameObject("j");
            Check.True(joint.AddComponent("HingeJoint") != null, "a hinge joint is added");
            Expect.ClassNames(joint, "j (IlvarEngine.Transform), j (IlvarEngine.Rigidbody), j (IlvarEngine.HingeJoint)", "its rigid body first");
            Check.True(renderer.AddComponent("IlvarEngine.MeshRenderer") != null, "the engine prefix is ignored");

            GameObject filter = new GameObject("f");
            Check.True(filter.AddComponent("AudioLowPassFilter") == null, "an abstract requirement");
            Expect.Logged("[Error] Adding component failed. Add required component of type 'AudioListener' or 'AudioSource' to the game object 'f' first.", "its text");
            Object.DestroyImmediate(renderer);
            Object.DestroyImmediate(joint);
            Object.DestroyImmediate(filter);
        }

        public static void SecondComponentsAreRefusedUnlessTheClassAllowsMany()
        {
            GameObject gameObject = new GameObject("g");
            Check.True(gameObject.AddComponent("BoxCollider") != null, "a box collider");
            Check.True(gameObject.AddComponent("BoxCollider") == null, "a second box collider");
            Expect.Logged("[Log] Can't add component 'BoxCollider' to g because such a component is already added to the game object!", "box collider text");
            Check.True(gameObject.AddComponent("SphereCollider") != null, "a sphere collider next to it");
            Check.True(gameObject.AddComponent("AudioSource") != null && gameObject.AddComponent("AudioSource") != null, "two audio sources");
            Check.True(gameObject.AddComponent("SpringJoint") != null, "a spring joint");
            Check.True(gameObject.AddComponent("SpringJoint") == null, "a second spring joint");
            Expect.Logged("[Log] Can't add component 'SpringJoint' to g because such a component is already added to the game object!", "spring joint text");
            Check.True(gameObject.AddComponent("NoSuchThing") == null, "an unknown class");
            Expect.Logged("[Log] Can't add component because class 'NoSuchThing' doesn't exist!", "unknown class text");
            Check.True(gameObject.AddComponent("GameObject") == null, "a class that is no component");
            Expect.Logged("[Log] Can't add component because 'GameObject' is not derived from Component.", "no component text");
            Check.True(gameObject.AddComponent((System.Type)null) == null, "a null type");
            Check.NothingLogged("a null type logs nothing");
            Object.DestroyImmediate(gameObject);
        }

        public static void RemovalRules()
        {
            GameObject gameObject = new GameObject("g");
            Component body = gameObject.AddComponent("Rigidbody");
            gameObject.AddComponent("HingeJoint");
            Object.DestroyImmediate(body);
            Expect.Logged("[Error] Can't remove Rigidbody because HingeJoint depends on it", "the depends-on text");
            Check.True(body != null, "the rigid body stays");

            Object.DestroyImmediate(gameObject.transform);
            Expect.Logged("[Error] Can't destroy Transform component. If you want to destroy the game object please call 'Destroy' on the game object instead. Destroying the transform component is not allowed.", "the transform text");
            Check.True(gameObject.transform != null, "the transform stays");

            Component joint = gameObject.GetComponent(typeof(HingeJoint));
            Object.DestroyImmediate(joint);
            Check.True(joint == null, "a joint nothing depends on goes");
            Object.DestroyImmediate(body);
            Check.True(body == null, "then the rigid body goes");
            Object.DestroyImmediate(gameObject);
            Check.True(gameObject == null, "the game object goes with its transform");
            Check.NothingLogged("no further refusal");
        }

        public static void DestroyingTheGameObjectAgainFromOnDisableIsASecondDestruction()
        {
            GameObject gameObject = new GameObject("g");
            Behaviour probe = Probe.AddProbe(gameObject);
            Probe.DestroyOwnerOnDisable(probe);
            Object.DestroyImmediate(gameObject);
            Expect.Logged("[Error] Destroying object multiple times. Don't use DestroyImmediate on the same object in OnDisable or OnDestroy.", "the multiple-times text");
            Check.True(gameObject == null, "the first destruction completes");
        }
    }
}
