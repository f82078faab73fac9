using System;
using System.Runtime.CompilerServices;
using IlvarEngine;

// Managed test group of the collider kinds, the wheel collider and the character controller.
namespace IlvarTests
{
    public static class ColliderKindScene
    {
        // withBody 0: a wheel on a game object without a rigid body (no kit shape).
        public static WheelCollider MakeWheel(string name, Vector3 position, int withBody)
        {
            return INTERNAL_MakeWheel(name, ref position, withBody);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern WheelCollider INTERNAL_MakeWheel(string name, ref Vector3 position, int withBody);

        public static CharacterController MakeController(string name, Vector3 position)
        {
            return INTERNAL_MakeController(name, ref position);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern CharacterController INTERNAL_MakeController(string name, ref Vector3 position);

        // A square pyramid of height 2.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Mesh MakeMesh(string name);

        public static MeshCollider MakeMeshCollider(string name, Vector3 position, Mesh mesh)
        {
            return INTERNAL_MakeMeshCollider(name, ref position, mesh);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern MeshCollider INTERNAL_MakeMeshCollider(string name, ref Vector3 position, Mesh mesh);

        // The collider's kit shape handle, 0 for none; a rebuilt shape has another.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern long ShapeKey(Collider collider);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DestroyObject(IlvarEngine.Object asset);
    }

    public static class ColliderKindScripts
    {
        public static void BoxExtentsAreHalfTheSize()
        {
            BoxCollider box = (BoxCollider)PhysicsScene.Box("Box", new Vector3(0f, 0f, 300f));
            box.extents = new Vector3(1f, 2f, 3f);
            Check.Equal(new Vector3(2f, 4f, 6f), box.size, "size");
            Check.Equal(new Vector3(1f, 2f, 3f), box.extents, "extents");
            box.center = new Vector3(0f, 1f, 0f);
            Check.Equal(new Vector3(0f, 1f, 0f), box.center, "centre");
        }

        public static void WheelRecordsAndDriveInputs()
        {
            WheelCollider wheel = ColliderKindScene.MakeWheel("Wheel", new Vector3(0f, 5f, 310f), 1);
            JointSpring spring = new JointSpring();
            spring.spring = 100f;
            spring.damper = 10f;
            spring.targetPosition = 0.5f;
            wheel.suspensionSpring = spring;
            Check.Near(10.0, wheel.suspensionSpring.damper, 1e-6, "spring");
            WheelFrictionCurve curve = wheel.forwardFriction;
            Check.Near(20000.0, curve.extremumValue, 1e-3, "reset curve");
            curve.stiffnessFactor = 2f;
            wheel.forwardFriction = curve;
            Check.Near(2.0, wheel.forwardFriction.stiffnessFactor, 1e-6, "curve");
            Check.Near(1.0, wheel.sidewaysFriction.stiffnessFactor, 1e-6, "the other curve");
            wheel.steerAngle = 90f;
            Check.Near(90.0, wheel.steerAngle, 1e-3, "steer angle");
            wheel.mass = -1f;
            Check.Near(1e-5, wheel.mass, 1e-9, "mass floor");
            wheel.motorTorque = 10f;
            Check.Near(10.0, wheel.motorTorque, 1e-6, "motor torque");
            Check.False(wheel.isGrounded, "in the air");

            WheelCollider loose = ColliderKindScene.MakeWheel("Loose", new Vector3(0f, 5f, 320f), 0);
            loose.motorTorque = 10f;
            Check.Near(0.0, loose.motorTorque, 0.0, "no shape, no drive");
            Check.Near(0.0, loose.rpm, 0.0, "no shape, no rpm");
        }

        // A wheel gives its body no mass, as a trigger gives none: a body whose only collider is a
        // wheel takes its mass as set, its centre of mass at its origin, with the kit's one word at
        // each activation (the body asked the kit for a mass from its shapes a second time).
        public static void AWheelOnlyBodyTakesItsMassAsSet()
        {
            WheelCollider wheel = ColliderKindScene.MakeWheel("Lone wheel", new Vector3(0f, 5f, 325f), 1);
            Rigidbody body = wheel.attachedRigidbody;
            TestHost.TakeLogMessages();
            body.mass = 3f;
            Check.NothingLogged("the mass of a wheel-only body");
            for (int i = 0; i < 2; ++i)
            {
                PhysicsScene.SetActive(wheel, false);
                PhysicsScene.SetActive(wheel, true);
                Check.Equal("[Error] updateMassFromShapes: no shape gives mass", string.Join(" | ", TestHost.TakeLogMessages()),
                            "one word at activation " + i);
            }
            Check.Equal(3f, body.mass, "mass");
            Check.Equal(Vector3.zero, body.centerOfMass, "centre of mass");
        }

        public static void AGroundHitThatFailsLeavesTheCallersRecord()
        {
            WheelCollider wheel = ColliderKindScene.MakeWheel("Wheel", new Vector3(0f, 50f, 330f), 1);
            WheelHit hit = new WheelHit();
            hit.force = 3f;
            hit.forwardSlip = 0.5f;
            Check.Near(0.5, hit.forwardSlip, 0.0, "forward slip");
            Check.Near(3.0, hit.force, 0.0, "force untouched by the slip");
            hit.collider = wheel;
            Check.False(wheel.GetGroundHit(out hit), "nothing below");
            Check.Near(3.0, hit.force, 0.0, "force kept");
            Check.True(hit.collider == wheel, "collider kept");
        }

        public static void WheelGroundHitNamesTheColliderBelow()
        {
            Collider ground = PhysicsScene.MakeBox("Ground", new Vector3(0f, -0.5f, 340f), new Vector3(10f, 1f, 10f), 0, false);
            WheelCollider wheel = ColliderKindScene.MakeWheel("Wheel", new Vector3(0f, 1.05f, 340f), 1);
            PhysicsScene.Step(1);
            WheelHit hit;
            Check.True(wheel.GetGroundHit(out hit), "touches");
            Check.True(hit.collider == ground, "the ground");
            Check.Near(1.0, hit.normal.y, 1e-4, "normal");
            Check.Near(0.0, hit.point.y, 1e-3, "point");
        }

        public static void ControllerMovesAndDisabledControllersDoNot()
        {
            PhysicsScene.MakeBox("Floor", new Vector3(0f, -0.5f, 350f), new Vector3(10f, 1f, 10f), 0, false);
            CharacterController controller = ColliderKindScene.MakeController("Player", new Vector3(0f, 1.5f, 350f));
            CollisionFlags flags = controller.Move(new Vector3(0f, -1f, 0f));
            Check.True(flags == CollisionFlags.Below, "landed");
            Check.True(controller.isGrounded, "grounded");
            Check.True(controller.collisionFlags == CollisionFlags.Below, "stored");
            Check.True(controller.velocity.y < 0f, "velocity");
            controller.slopeLimit = 30f;
            Check.Near(30.0, controller.slopeLimit, 0.0, "slope limit");
            controller.detectCollisions = false;
            Check.False(controller.detectCollisions, "detect collisions");
            controller.enabled = false;
            Check.True(controller.Move(new Vector3(1f, 0f, 0f)) == CollisionFlags.None, "disabled");
        }

        public static void MeshColliderFlagsRebuildTheShape()
        {
            Mesh pyramid = ColliderKindScene.MakeMesh("Pyramid");
            MeshCollider collider = ColliderKindScene.MakeMeshCollider("Rock", new Vector3(0f, 0f, 380f), pyramid);
            Check.True(collider.sharedMesh == pyramid, "shared mesh");
            Check.False(collider.convex, "triangles by default");
            long key = ColliderKindScene.ShapeKey(collider);
            Check.True(key != 0, "a shape");
            collider.convex = true;
            Check.True(collider.convex, "convex");
            long convexKey = ColliderKindScene.ShapeKey(collider);
            Check.True(convexKey != 0 && convexKey != key, "rebuilt as a hull");
            collider.convex = true;
            long again = ColliderKindScene.ShapeKey(collider);
            Check.True(again != 0 && again != convexKey, "the same value rebuilds too");
            collider.smoothSphereCollisions = true;
            Check.True(collider.smoothSphereCollisions, "smooth sphere collisions");
            Check.True(ColliderKindScene.ShapeKey(collider) != again, "rebuilt for the smoothing");
            collider.sharedMesh = null;
            Check.True(collider.sharedMesh == null, "no mesh");
            Check.True(ColliderKindScene.ShapeKey(collider) == 0, "no mesh, no shape");
        }

        public static void ADestroyedMeshRemovesTheShape()
        {
            Mesh pyramid = ColliderKindScene.MakeMesh("Pyramid");
            Mesh doomed = ColliderKindScene.MakeMesh("Doomed");
            MeshCollider collider = ColliderKindScene.MakeMeshCollider("Rock", new Vector3(0f, 0f, 390f), pyramid);
            Check.True(ColliderKindScene.ShapeKey(collider) != 0, "a shape");
            ColliderKindScene.DestroyObject(doomed);
            collider.sharedMesh = doomed;
            Check.True(ColliderKindScene.ShapeKey(collider) == 0, "the destroyed mesh leaves no shape");
            Check.True(collider.sharedMesh == null, "and reads back as no mesh");
            collider.sharedMesh = pyramid;
            Check.True(ColliderKindScene.ShapeKey(collider) != 0, "a live mesh again");
            PhysicsScene.DestroyComponent(collider);
            Check.Throws<NullReferenceException>(() => collider.convex = true, "destroyed collider");
        }

        // A move whose length overflows single precision and sizes no capsule can have are refused,
        // each with one error: the controller stays where it was, with its size.
        public static void ControllerRefusesAbsurdMovesAndSizes()
        {
            CharacterController controller = ColliderKindScene.MakeController("Absurd", new Vector3(0f, 1.5f, 400f));
            Vector3 before = controller.transform.position;
            TestHost.TakeLogMessages();
            Check.True(controller.Move(new Vector3(0f, -2e19f, 0f)) == CollisionFlags.None, "refused move");
            Check.Equal(1, TestHost.TakeLogMessages().Length, "one error for the move");
            Check.Equal(before, controller.transform.position, "not moved");
            controller.Move(new Vector3(0f, -0.5f, 0f));
            Check.Near(1.0, controller.transform.position.y, 1e-3, "moves on");
            float height = controller.height;
            float radius = controller.radius;
            float[] refused = { float.NaN, float.PositiveInfinity, float.NegativeInfinity, -3f };
            foreach (float value in refused)
            {
                controller.height = value;
                controller.radius = value;
                Check.Equal(height, controller.height, "height kept for " + value);
                Check.Equal(radius, controller.radius, "radius kept for " + value);
                Check.Equal(2, TestHost.TakeLogMessages().Length, "one error each for " + value);
            }
            controller.height = 0f;
            Check.Near(0.0, controller.height, 0.0, "zero height");
        }

        // The other settings refuse what is not finite the same way; a capsule too large for a
        // finite volume is refused, and the controller, with the size it kept, moves on from a
        // centre 1e38 m away with its transform finite.
        public static void ControllerSettingsAndOverflowingCapsulesKeepTheTransformFinite()
        {
            CharacterController controller = ColliderKindScene.MakeController("Overflow", new Vector3(0f, 1.5f, 420f));
            TestHost.TakeLogMessages();
            foreach (float value in new float[] { float.NaN, float.PositiveInfinity })
            {
                controller.center = new Vector3(0f, value, 0f);
                controller.slopeLimit = value;
                controller.stepOffset = value;
                Check.Equal(Vector3.zero, controller.center, "center kept for " + value);
                Check.Equal(45f, controller.slopeLimit, "slope limit kept for " + value);
                Check.Near(0.3, controller.stepOffset, 1e-6, "step offset kept for " + value);
                Check.Equal(3, TestHost.TakeLogMessages().Length, "one error each for " + value);
            }
            Vector3 before = controller.transform.position;
            controller.center = new Vector3(1e38f, 0f, 0f);
            controller.radius = 1e38f;
            controller.height = 1e38f;
            controller.Move(new Vector3(0f, 0f, 0.1f));
            Vector3 after = controller.transform.position;
            Check.True(!float.IsNaN(after.x + after.y + after.z) && !float.IsInfinity(after.x + after.y + after.z), "a finite position: " + after);
            Check.True(TestHost.TakeLogMessages().Length > 0, "the refusal is logged");
            Check.Equal(before + new Vector3(0f, 0f, 0.1f), after, "the transform moved with the controller");
        }

        // A size the kit refuses, or a step offset too large for the climb's sweep, is refused with
        // one error and not kept: the controller is made again from its fields (here for a new
        // slope limit), and the kit refused the whole controller for them (it never moved again).
        public static void ControllerSizesAndStepsTheKitRefusesAreNotKept()
        {
            PhysicsScene.MakeBox("Ground", new Vector3(0f, -0.5f, 460f), new Vector3(10f, 1f, 10f), 0, false);
            CharacterController controller = ColliderKindScene.MakeController("Kept", new Vector3(0f, 1.5f, 460f));
            float height = controller.height;
            float radius = controller.radius;
            TestHost.TakeLogMessages();
            controller.height = 1e38f;
            controller.radius = 1e38f;
            controller.stepOffset = 1e38f;
            controller.stepOffset = -1f;
            Check.Equal(4, TestHost.TakeLogMessages().Length, "one error each");
            Check.Equal(height, controller.height, "height kept");
            Check.Equal(radius, controller.radius, "radius kept");
            Check.Near(0.3, controller.stepOffset, 1e-6, "step offset kept");
            controller.slopeLimit = 40f;
            Check.NothingLogged("the controller is made again");
            Check.True(controller.Move(new Vector3(0.5f, -2f, 0f)) == CollisionFlags.Below, "it lands");
            Check.Near(0.5, controller.transform.position.x, 1e-3, "and moves");
        }

        // A collider stores its centre and sizes before the kit sees them: one that is not finite is
        // refused with one warning and read back as it was; a wheel too large for a finite contact
        // is refused, its radius kept (the kit refused the whole wheel when it was made again),
        // and its body stays finite.
        public static void CollidersRefuseCentresAndSizesThatAreNotFinite()
        {
            BoxCollider box = (BoxCollider)PhysicsScene.MakeBox("Finite box", new Vector3(0f, 0f, 440f), Vector3.one, 0, false);
            SphereCollider sphere = (SphereCollider)PhysicsScene.MakeSphere("Finite sphere", new Vector3(5f, 0f, 440f), 1f, false);
            WheelCollider wheel = ColliderKindScene.MakeWheel("Finite wheel", new Vector3(10f, 5f, 440f), 1);
            float wheelRadius = wheel.radius;
            TestHost.TakeLogMessages();
            Action[] refused = {
                () => box.center = new Vector3(float.NaN, 0f, 0f),
                () => box.size = new Vector3(1f, float.PositiveInfinity, 1f),
                () => sphere.radius = float.NaN,
                () => wheel.center = new Vector3(0f, 0f, float.NegativeInfinity),
                () => wheel.radius = float.NaN,
                () => wheel.suspensionDistance = float.PositiveInfinity,
                () => wheel.mass = float.NaN,
            };
            for (int i = 0; i < refused.Length; ++i)
            {
                refused[i]();
                Check.Equal(1, TestHost.TakeLogMessages().Length, "one warning for case " + i);
            }
            Check.Equal(Vector3.zero, box.center, "box centre kept");
            Check.Equal(Vector3.one, box.size, "box size kept");
            Check.Equal(1f, sphere.radius, "sphere radius kept");
            Check.Equal(wheelRadius, wheel.radius, "wheel radius kept");
            wheel.radius = 1e38f;
            Check.Equal(1, TestHost.TakeLogMessages().Length, "the kit refuses a wheel too large");
            Check.Equal(wheelRadius, wheel.radius, "and the wheel keeps its radius");
            PhysicsScene.SetActive(wheel, false);
            PhysicsScene.SetActive(wheel, true);
            TestHost.TakeLogMessages();
            Check.True(ColliderKindScene.ShapeKey(wheel) != 0, "the wheel is made again from its fields");
            PhysicsScene.Step(3);
            Vector3 position = wheel.attachedRigidbody.position;
            Check.True(!float.IsNaN(position.x + position.y + position.z), "the wheel's body stays a number: " + position);
        }

        public static void DestroyedCollidersRaise()
        {
            SphereCollider sphere = (SphereCollider)PhysicsScene.MakeSphere("Sphere", new Vector3(0f, 0f, 360f), 1f, false);
            sphere.radius = 2f;
            Check.Near(2.0, sphere.radius, 0.0, "radius");
            PhysicsScene.DestroyComponent(sphere);
            Check.Throws<NullReferenceException>(() => Check.Near(0.0, sphere.radius, 0.0, "unreachable"), "destroyed sphere");
            CharacterController controller = ColliderKindScene.MakeController("Gone", new Vector3(0f, 0f, 370f));
            PhysicsScene.DestroyComponent(controller);
            Check.Throws<NullReferenceException>(() => controller.Move(Vector3.zero), "destroyed controller");
        }
    }
}
