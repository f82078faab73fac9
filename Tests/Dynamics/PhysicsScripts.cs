using System;
using System.Runtime.CompilerServices;
using IlvarEngine;

// Managed test groups of the physics classes; scenes come from the native test calls below.
namespace IlvarTests
{
    public static class PhysicsScene
    {
        public static Collider MakeBox(string name, Vector3 position, Vector3 size, int layer, bool withBody)
        {
            return INTERNAL_MakeBox(name, ref position, ref size, layer, withBody);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern Collider INTERNAL_MakeBox(string name, ref Vector3 position, ref Vector3 size, int layer, bool withBody);

        public static Collider MakeSphere(string name, Vector3 position, float radius, bool withBody)
        {
            return INTERNAL_MakeSphere(name, ref position, radius, withBody);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern Collider INTERNAL_MakeSphere(string name, ref Vector3 position, float radius, bool withBody);

        // The game object of the component hears collision messages as a script would.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Listen(Component component);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern ConstantForce AddConstantForce(Component component);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern PhysicMaterial MakeMaterial(string name);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string NameOf(IlvarEngine.Object engineObject);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DestroyComponent(Component component);

        // Fixed steps of 0.02 s.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Step(int steps);

        // The Collision of every message heard since the last call, and "<game object> <message>".
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string[] HeardLines();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Collision[] TakeCollisions();

        // A joint of the class named on the component's game object, which gets a Rigidbody with it.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern Joint AddJoint(Component component, string className);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetActive(Component component, bool active);

        // The live kit joint's handle, 0 for none.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern long KitJointKey(Joint joint);

        // A live kit joint whose second actor is the world.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool HoldsToWorld(Joint joint);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int EngineFreeSpin(HingeJoint hinge);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetEngineHardness(HingeJoint hinge, float hardness);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float EngineHardness(HingeJoint hinge, bool max);

        public static Collider Box(string name, Vector3 position)
        {
            return MakeBox(name, position, Vector3.one, 0, false);
        }
    }

    public static class PhysicsSettingScripts
    {
        public static void StoredTransformedSettingsReadBack()
        {
            Physics.bounceThreshold = 2f;
            Check.Equal(2f, Physics.bounceThreshold, "bounce threshold");
            Physics.bounceTreshold = 3f;
            Check.Equal(3f, Physics.bounceThreshold, "old spelling");
            Physics.sleepVelocity = 0.5f;
            Check.Near(0.5, Physics.sleepVelocity, 1e-6, "sleep velocity");
            Physics.sleepAngularVelocity = 0.25f;
            Check.Near(0.25, Physics.sleepAngularVelocity, 1e-6, "sleep angular velocity");
            Physics.maxAngularVelocity = 9f;
            Check.Equal(9f, Physics.maxAngularVelocity, "max angular velocity");
            Physics.minPenetrationForPenalty = 0.02f;
            Check.Equal(0.02f, Physics.minPenetrationForPenalty, "min penetration");
            Physics.penetrationPenaltyForce = 5f;
            Check.Equal(0f, Physics.penetrationPenaltyForce, "penetration penalty force");
        }

        public static void GravityAndSolverIterations()
        {
            Physics.gravity = new Vector3(0f, -3f, 1f);
            Check.Equal(new Vector3(0f, -3f, 1f), Physics.gravity, "gravity");
            Physics.solverIterationCount = 500;
            Check.Equal(100, Physics.solverIterationCount, "clamped high");
            Physics.solverIterationCount = 0;
            Check.Equal(1, Physics.solverIterationCount, "clamped low");
            Physics.gravity = new Vector3(0f, -9.81f, 0f);
        }

        // The kit refused these with a word about its own call ("setParameter: unknown parameter or
        // value not finite"); a sleep speed is kept squared, so 1e30 was refused that way too.
        public static void SettingsThatCannotBeKeptAreRefusedNamingTheSetting()
        {
            Physics.sleepVelocity = 0.5f;
            Physics.sleepAngularVelocity = 0.25f;
            Physics.bounceThreshold = 2f;
            Physics.maxAngularVelocity = 9f;
            Physics.minPenetrationForPenalty = 0.02f;
            TestHost.TakeLogMessages();
            object[][] cases = {
                new object[] { float.NaN, "Physics.sleepVelocity: NaN is not a finite value and is ignored." },
                new object[] { 1e30f, "Physics.sleepVelocity: a speed of 1e+30 is too large to be kept and is ignored." },
                new object[] { float.PositiveInfinity, "Physics.sleepVelocity: Infinity is not a finite value and is ignored." },
            };
            foreach (object[] row in cases)
            {
                float value = (float)row[0];
                Physics.sleepVelocity = value;
                Physics.sleepAngularVelocity = value;
                string[] logged = TestHost.TakeLogMessages();
                Check.Equal(2, logged.Length, "one warning each for " + value);
                Check.True(logged[0].EndsWith((string)row[1]), logged[0]);
                Check.True(logged[1].EndsWith(((string)row[1]).Replace("sleepVelocity", "sleepAngularVelocity")), logged[1]);
                Physics.bounceThreshold = value;
                Physics.maxAngularVelocity = value;
                Physics.minPenetrationForPenalty = value;
                Check.Equal(float.IsNaN(value) || float.IsInfinity(value) ? 3 : 0, TestHost.TakeLogMessages().Length, "the others for " + value);
            }
            Check.Near(0.5, Physics.sleepVelocity, 1e-6, "sleep velocity kept");
            Check.Near(0.25, Physics.sleepAngularVelocity, 1e-6, "sleep angular velocity kept");
            Check.Equal(1e30f, Physics.bounceThreshold, "a finite bounce threshold is stored");
            Physics.bounceThreshold = 2f;
        }

        // The kit refuses such a gravity; the manager would still have read it back.
        public static void GravityThatIsNotFiniteIsRefused()
        {
            Physics.gravity = new Vector3(0f, -5f, 0f);
            TestHost.TakeLogMessages();
            foreach (float value in new float[] { float.NaN, float.NegativeInfinity })
            {
                Physics.gravity = new Vector3(0f, value, 0f);
                Check.Equal(new Vector3(0f, -5f, 0f), Physics.gravity, "kept after " + value);
                Check.Equal(1, TestHost.TakeLogMessages().Length, "one warning for " + value);
            }
            Physics.gravity = new Vector3(0f, -9.81f, 0f);
        }

        public static void LayerCollisionsAreIgnoredBothWays()
        {
            Physics.IgnoreLayerCollision(3, 9);
            Check.True(Physics.GetIgnoreLayerCollision(9, 3), "ignored");
            Physics.IgnoreLayerCollision(9, 3, false);
            Check.False(Physics.GetIgnoreLayerCollision(3, 9), "collide again");
        }

        public static void IgnoreCollisionNeedsLiveColliders()
        {
            Collider a = PhysicsScene.Box("A", Vector3.zero);
            Check.Throws<NullReferenceException>(() => Physics.IgnoreCollision(a, null), "null collider");
            Collider b = PhysicsScene.Box("B", new Vector3(3f, 0f, 0f));
            Physics.IgnoreCollision(a, b);
            Physics.IgnoreCollision(a, b, false);
        }
    }

    public static class PhysicsQueryScripts
    {
        // The cases of a group share one world: each keeps to its own place.
        private static readonly Vector3 s_Lane1 = new Vector3(100f, 0f, 0f);
        private static readonly Vector3 s_Lane2 = new Vector3(200f, 0f, 0f);
        private static readonly Vector3 s_Lane3 = new Vector3(300f, 0f, 0f);

        public static void RaycastHitsABoxAndIgnoresLayerTwo()
        {
            Collider hidden = PhysicsScene.MakeBox("Hidden", new Vector3(0f, 0f, 3f), Vector3.one, 2, false);
            Collider wall = PhysicsScene.Box("Wall", new Vector3(0f, 0f, 6f));
            RaycastHit hit;
            Check.True(Physics.Raycast(new Ray(Vector3.zero, Vector3.forward), out hit), "hit");
            Check.True(hit.collider == wall, "the wall behind the hidden box");
            Check.Near(5.5, hit.distance, 1e-4, "distance");
            Check.Near(5.5, hit.point.z, 1e-4, "point");
            Check.Near(-1.0, hit.normal.z, 1e-4, "normal");
            Check.True(hit.rigidbody == null, "a static collider has no body");
            Check.True(hit.transform == wall.transform, "a static collider's hit names its transform");
            Check.True(Physics.Raycast(Vector3.zero, Vector3.forward, out hit, 100f, Physics.kAllLayers), "every layer");
            Check.True(hit.collider == hidden, "the hidden box with every layer");
            Check.True(Physics.Raycast(new Ray(Vector3.zero, Vector3.forward)), "ray only");
            Check.False(Physics.Raycast(Vector3.zero, Vector3.forward, 4f), "short of the wall");
            Check.True(Physics.OverlapSphere(new Vector3(0f, 0f, 3f), 0.1f).Length == 1, "two-argument overlap includes layer 2");
            Check.Equal(0, Physics.OverlapSphere(new Vector3(0f, 0f, 3f), 0.1f, Physics.kDefaultRaycastLayers).Length, "default mask");
        }

        public static void ZeroDirectionsAndPointLinecastsFindNothing()
        {
            PhysicsScene.Box("Box", s_Lane1);
            RaycastHit hit;
            Vector3 above = s_Lane1 + new Vector3(0f, 2f, 0f);
            Vector3 below = s_Lane1 - new Vector3(0f, 2f, 0f);
            Check.False(Physics.Raycast(above, Vector3.zero), "zero direction");
            Check.False(Physics.Raycast(above, new Vector3(0f, -1e-6f, 0f), out hit), "tiny direction");
            Check.True(hit.collider == null, "no collider on a miss");
            Check.False(Physics.Linecast(above, above), "a point");
            Check.True(Physics.Linecast(above, below, out hit), "through the box");
            Check.Near(1.5, hit.distance, 1e-4, "line distance");
            Check.Equal(0, Physics.RaycastAll(above, Vector3.zero).Length, "zero direction, all");
            Check.False(Physics.SphereCast(new Ray(above, Vector3.zero), 0.5f), "zero-direction sweep");
        }

        // Distances and directions at their extremes: a huge or infinite distance reaches the box, a
        // direction too long for its squared length still has its direction, one too short to have a
        // direction finds nothing.
        public static void DistancesAndDirectionsAtTheirExtremes()
        {
            Vector3 at = s_Lane3 + new Vector3(0f, 0f, 50f);
            PhysicsScene.Box("Far box", at);
            Vector3 from = at - new Vector3(0f, 0f, 10f);
            RaycastHit hit;
            object[][] cases = {
                new object[] { Vector3.forward, 1e38f, true },
                new object[] { Vector3.forward, float.PositiveInfinity, true },
                new object[] { Vector3.forward, float.MaxValue, true },
                new object[] { new Vector3(0f, 0f, 3e38f), 100f, true },
                new object[] { new Vector3(0f, 1e38f, 1e38f), 100f, false },
                new object[] { new Vector3(0f, 0f, 1e-30f), 100f, false },
                new object[] { new Vector3(0f, 0f, 1e-40f), 100f, false },
            };
            foreach (object[] row in cases)
            {
                Vector3 direction = (Vector3)row[0];
                float distance = (float)row[1];
                bool expected = (bool)row[2];
                Check.Equal(expected, Physics.Raycast(from, direction, out hit, distance), "a ray along " + direction.z + " for " + distance);
                if (expected)
                    Check.Near(9.5, hit.distance, 1e-4, "the distance along " + direction.z + " for " + distance);
            }
            Check.Equal(1, Physics.RaycastAll(from, Vector3.forward, 1e38f).Length, "all hits within 1e38");
            Check.NothingLogged("no refusal");
        }

        public static void AllHitsComeBackWithTheirColliders()
        {
            Vector3 at = s_Lane2;
            Collider a = PhysicsScene.Box("A", at + new Vector3(0f, 0.5f, 0f));
            Collider b = PhysicsScene.Box("B", at + new Vector3(0f, 1.5f, 0f));
            Collider c = PhysicsScene.Box("C", at + new Vector3(0f, 2.5f, 0f));
            RaycastHit[] hits = Physics.RaycastAll(at + new Vector3(0.1f, 10f, 0.1f), Vector3.down);
            Check.Equal(3, hits.Length, "three boxes");
            int found = 0;
            foreach (RaycastHit hit in hits)
            {
                found |= hit.collider == a ? 1 : hit.collider == b ? 2 : hit.collider == c ? 4 : 0;
                Check.Near(10.0 - hit.point.y, hit.distance, 1e-4, "distance of each");
            }
            Check.Equal(7, found, "each box once");
            RaycastHit[] swept = Physics.SphereCastAll(at + new Vector3(-3f, 1.5f, 0f), 0.25f, Vector3.right, 10f);
            Check.Equal(1, swept.Length, "the sweep meets the middle box");
            Check.True(swept.Length == 1 && swept[0].collider == b, "its collider");
            RaycastHit sphereHit;
            Check.True(Physics.SphereCast(at + new Vector3(-3f, 1.5f, 0f), 0.25f, Vector3.right, out sphereHit), "sphere cast");
            Check.Near(2.25, sphereHit.distance, 0.02, "sphere cast distance");
            Check.True(Physics.CheckSphere(at + new Vector3(0.9f, 1.5f, 0f), 0.5f), "check sphere");
            Check.False(Physics.CheckCapsule(at + new Vector3(3f, 0f, 0f), at + new Vector3(3f, 3f, 0f), 0.5f), "check capsule beside");
        }

        public static void BarycentricCoordinatesAndTextureCoordinates()
        {
            RaycastHit hit = new RaycastHit();
            hit.barycentricCoordinate = new Vector3(0.25f, 0.25f, 0.5f);
            Check.Equal(new Vector3(0.25f, 0.25f, 0.5f), hit.barycentricCoordinate, "weights");
            Collider box = PhysicsScene.Box("Box", s_Lane3);
            Check.True(Physics.Raycast(s_Lane3 + new Vector3(0f, 5f, 0f), Vector3.down, out hit), "hit");
            Check.True(hit.collider == box, "box");
            Check.Equal(Vector2.zero, hit.textureCoord, "no texture coordinates without a mesh");
            Check.Equal(hit.textureCoord1, hit.textureCoord2, "sets 1 and 2 are one set");
        }
    }

    public static class RigidbodyScripts
    {
        private static Rigidbody FloatingBody(string name, Vector3 position)
        {
            Rigidbody body = PhysicsScene.MakeBox(name, position, Vector3.one, 0, true).attachedRigidbody;
            body.useGravity = false;
            return body;
        }

        public static void AddForceWithComponentsActsAsAForce()
        {
            Rigidbody pushed = FloatingBody("Pushed", new Vector3(0f, 10f, 0f));
            Rigidbody struck = FloatingBody("Struck", new Vector3(10f, 10f, 0f));
            pushed.AddForce(0f, 100f, 0f);
            struck.AddForce(0f, 100f, 0f, ForceMode.Impulse);
            PhysicsScene.Step(1);
            // A force of 100 N on 1 kg over 0.02 s against an impulse of 100 N s.
            Check.Near(2.0, pushed.velocity.y, 1e-3, "force");
            Check.Near(100.0, struck.velocity.y, 1e-2, "impulse");
        }

        public static void PropertiesReadBackWhatTheWorldHolds()
        {
            Rigidbody body = FloatingBody("Body", new Vector3(0f, 0f, 100f));
            body.mass = 3f;
            Check.Equal(3f, body.mass, "mass");
            body.drag = 0.5f;
            Check.Equal(0.5f, body.drag, "drag");
            Check.False(body.useGravity, "gravity");
            body.isKinematic = true;
            Check.True(body.isKinematic, "kinematic");
            body.isKinematic = false;
            body.constraints = RigidbodyConstraints.FreezePositionY | RigidbodyConstraints.FreezeRotation;
            Check.Equal(RigidbodyConstraints.FreezePositionY | RigidbodyConstraints.FreezeRotation, body.constraints, "constraints");
            body.constraints = RigidbodyConstraints.None;
            body.interpolation = RigidbodyInterpolation.Extrapolate;
            Check.Equal(RigidbodyInterpolation.Extrapolate, body.interpolation, "interpolation");
            body.collisionDetectionMode = CollisionDetectionMode.Continuous;
            Check.Equal(CollisionDetectionMode.Continuous, body.collisionDetectionMode, "detection");
            body.velocity = new Vector3(1f, 2f, 3f);
            Check.Equal(new Vector3(1f, 2f, 3f), body.velocity, "velocity");
            body.position = new Vector3(4f, 0f, 100f);
            Check.Equal(new Vector3(4f, 0f, 100f), body.position, "position");
            body.Sleep();
            Check.True(body.IsSleeping(), "asleep");
            body.WakeUp();
            Check.False(body.IsSleeping(), "awake");
        }

        // The body keeps mass and drags in its fields and makes its actor again from them: a value
        // that is not finite is refused before it is stored, and the body, made again, still falls.
        public static void ValuesThatAreNotFiniteAreRefusedBeforeTheBodyStoresThem()
        {
            Rigidbody body = PhysicsScene.MakeBox("Kept", new Vector3(0f, 50f, 150f), Vector3.one, 0, true).attachedRigidbody;
            body.mass = 2f;
            ConstantForce push = PhysicsScene.AddConstantForce(body);
            push.force = new Vector3(0f, 1f, 0f);
            TestHost.TakeLogMessages();
            foreach (float value in new float[] { float.NaN, float.PositiveInfinity })
            {
                body.mass = value;
                body.drag = value;
                body.angularDrag = value;
                body.centerOfMass = new Vector3(value, 0f, 0f);
                body.inertiaTensor = new Vector3(1f, value, 1f);
                push.force = new Vector3(value, 0f, 0f);
                Check.Equal(6, TestHost.TakeLogMessages().Length, "one warning each for " + value);
            }
            Check.Equal(2f, body.mass, "mass kept");
            Check.Equal(0f, body.drag, "drag kept");
            Check.Near(0.05, body.angularDrag, 1e-6, "angular drag kept");
            Check.Equal(new Vector3(0f, 1f, 0f), push.force, "constant force kept");
            PhysicsScene.SetActive(body, false);
            PhysicsScene.SetActive(body, true);
            PhysicsScene.Step(5);
            Check.NothingLogged("the body is made again from its fields");
            Check.Equal(2f, body.mass, "mass after");
            Check.True(body.position.y < 50f && body.position.y > 49f, "it falls: " + body.position.y);
        }

        // A mass the kit refuses (0, negative, or subnormal: its inverse overflows; above 1e6: the
        // solver skipped its contacts with static shapes, and from 3.5e37 its weight overflowed) or
        // a negative drag leaves the body as it was, with one error, and its fields as well: a copy
        // is made from the fields, and the kit refused the copy's whole body (it hung in the air).
        public static void ValuesTheKitRefusesAreNotKeptForACopy()
        {
            Rigidbody body = PhysicsScene.MakeBox("Refusing", new Vector3(0f, 50f, 160f), Vector3.one, 0, true).attachedRigidbody;
            body.mass = 2f;
            body.drag = 0.5f;
            body.angularDrag = 0.25f;
            TestHost.TakeLogMessages();
            foreach (float value in new float[] { 0f, -1f, 1e-40f, 3e7f, 3.5e37f, float.MaxValue })
            {
                body.mass = value;
                Check.Equal(1, TestHost.TakeLogMessages().Length, "one error for the mass " + value);
            }
            body.drag = -1f;
            body.angularDrag = -1f;
            Check.Equal(2, TestHost.TakeLogMessages().Length, "one error for each drag");
            GameObject copied = (GameObject)IlvarEngine.Object.Instantiate(body.gameObject, new Vector3(0f, 50f, 170f), Quaternion.identity);
            Rigidbody copy = copied.GetComponent<Rigidbody>();
            PhysicsScene.Step(5);
            Check.NothingLogged("the copy is made from the fields");
            foreach (Rigidbody each in new Rigidbody[] { body, copy })
            {
                Check.Equal(2f, each.mass, "mass kept");
                Check.Equal(0.5f, each.drag, "drag kept");
                Check.Equal(0.25f, each.angularDrag, "angular drag kept");
                Check.True(each.position.y < 50f && each.position.y > 49f, "it falls: " + each.position.y);
            }
        }

        // A finite rotation of any length is made a unit one, as Transform.rotation does (a product
        // or a blend of rotations drifts from unit length); one too short to have a direction is
        // refused with one error and the body keeps its rotation.
        public static void RotationsOfAnyLengthAreMadeUnit()
        {
            Rigidbody body = FloatingBody("Turned", new Vector3(0f, 0f, 400f));
            TestHost.TakeLogMessages();
            object[][] made = {
                new object[] { new Quaternion(0f, 0f, 3f, 4f), new Quaternion(0f, 0f, 0.6f, 0.8f) },
                new object[] { new Quaternion(0f, 0f, 0.6f, 0.803f), new Quaternion(0f, 0f, 0.598562f, 0.801083f) },
                new object[] { new Quaternion(1e38f, 1e38f, 0f, 0f), new Quaternion(0.70711f, 0.70711f, 0f, 0f) },
            };
            foreach (object[] row in made)
            {
                Quaternion given = (Quaternion)row[0];
                Quaternion unit = (Quaternion)row[1];
                foreach (bool move in new bool[] { false, true })
                {
                    body.rotation = Quaternion.identity;
                    if (move)
                        body.MoveRotation(given);
                    else
                        body.rotation = given;
                    Check.NothingLogged("taken: " + given);
                    Check.True(Mathf.Abs(Quaternion.Dot(unit, body.rotation)) > 0.99999f, "the unit rotation of " + given + (move ? " (moved)" : "") + ": " + body.rotation);
                }
            }
            body.rotation = new Quaternion(0f, 0f, 0.6f, 0.8f);
            foreach (Quaternion refused in new Quaternion[] { new Quaternion(0f, 0f, 0f, 0f), new Quaternion(1e-40f, 0f, 0f, 1e-40f), new Quaternion(0f, 0f, 0f, 1e-20f) })
            {
                body.rotation = refused;
                Check.Equal(1, TestHost.TakeLogMessages().Length, "one error for " + refused);
                Check.True(Mathf.Abs(body.rotation.z - 0.6f) < 1e-5f, "the rotation is kept after " + refused);
            }
        }

        // Finite values far out of range overflow the step's velocities (Bullet's terms of an
        // angular velocity of 1e20 already do): the body stops with one error, once, and its
        // pose and velocities stay finite (the clamp to the maximum angular velocity made NaN of
        // them, and the next step spread it through the pose).
        public static void MotionFarOutOfRangeStopsTheBody()
        {
            object[][] cases = {
                new object[] { new Vector3(1e20f, 1e20f, 0f), Vector3.zero, Vector3.zero },
                new object[] { new Vector3(1e38f, 1e38f, 0f), new Vector3(3e38f, 3e38f, 3e38f), new Vector3(3e38f, 3e38f, 3e38f) },
            };
            float z = 500f;
            foreach (object[] row in cases)
            {
                z += 20f;
                Rigidbody flung = FloatingBody("Flung", new Vector3(0f, 0f, z));
                flung.maxAngularVelocity = 1e38f;
                flung.angularVelocity = (Vector3)row[0];
                flung.AddTorque((Vector3)row[1]);
                flung.AddForce((Vector3)row[2]);
                PhysicsScene.Step(3);
                string[] entries = TestHost.TakeLogMessages();
                Check.Equal(1, entries.Length, "one error for " + row[0]);
                Check.Equal("[Error] simulate: a body's velocity overflowed; the body was stopped", entries[0], "its text");
                flung.angularVelocity = (Vector3)row[0];
                PhysicsScene.Step(3);
                Check.NothingLogged("said once");
                foreach (Vector3 v in new Vector3[] { flung.position, flung.velocity, flung.angularVelocity, flung.transform.position, flung.transform.eulerAngles })
                    Check.True(!float.IsNaN(v.x + v.y + v.z) && !float.IsInfinity(v.x + v.y + v.z), "finite: " + v);
                Quaternion q = flung.transform.rotation;
                Check.True(!float.IsNaN(q.x + q.y + q.z + q.w), "a finite rotation");
            }
        }

        public static void SweepsWithAZeroDirectionAnswerBeforeTheBody()
        {
            Rigidbody body = FloatingBody("Body", new Vector3(0f, 0f, 200f));
            PhysicsScene.Box("Wall", new Vector3(5f, 0f, 200f));
            RaycastHit hit;
            Check.True(body.SweepTest(Vector3.right, out hit), "sweep");
            Check.Near(4.0, hit.distance, 0.02, "sweep distance");
            Check.Equal(1, body.SweepTestAll(Vector3.right).Length, "sweep all");
            PhysicsScene.DestroyComponent(body);
            Check.False(body.SweepTest(Vector3.zero, out hit), "zero direction on a destroyed body");
            Check.Equal(0, body.SweepTestAll(Vector3.zero).Length, "zero direction, all");
            Check.Throws<NullReferenceException>(() => body.SweepTest(Vector3.right, out hit), "a destroyed body");
            Check.Equal("", ExceptionMessage(() => Check.Equal(0f, body.mass, "unreachable")), "empty message");
        }

        public static void ConstantForcesKeepTheirVectors()
        {
            Rigidbody body = FloatingBody("Body", new Vector3(0f, 0f, 300f));
            ConstantForce push = PhysicsScene.AddConstantForce(body);
            push.force = new Vector3(1f, 2f, 3f);
            push.relativeTorque = new Vector3(0f, 0f, 4f);
            Check.Equal(new Vector3(1f, 2f, 3f), push.force, "force");
            Check.Equal(Vector3.zero, push.relativeForce, "relative force");
            Check.Equal(new Vector3(0f, 0f, 4f), push.relativeTorque, "relative torque");
        }

        private static string ExceptionMessage(Action action)
        {
            try
            {
                action();
            }
            catch (NullReferenceException e)
            {
                return e.Message;
            }
            return "(nothing raised)";
        }
    }

    public static class ColliderScripts
    {
        public static void MaterialGivesOneOwnCopyAndSharedMaterialNever()
        {
            Collider bare = PhysicsScene.Box("Bare", Vector3.zero);
            Check.True(bare.sharedMaterial == null, "no material");
            PhysicMaterial own = bare.material;
            Check.Equal("Default (Instance)", PhysicsScene.NameOf(own), "default copy");
            Check.True(object.ReferenceEquals(own, bare.material), "read twice, one copy");
            Check.True(bare.sharedMaterial == own, "the collider now uses its copy");

            PhysicMaterial ice = PhysicsScene.MakeMaterial("Ice");
            Collider skate = PhysicsScene.Box("Skate", new Vector3(3f, 0f, 0f));
            skate.sharedMaterial = ice;
            Check.True(skate.sharedMaterial == ice, "shared, not copied");
            Check.True(skate.sharedMaterial == ice, "still shared");
            PhysicMaterial copy = skate.material;
            Check.Equal("Ice (Instance)", PhysicsScene.NameOf(copy), "named copy");
            Check.True(copy != ice, "a copy");
            skate.material = ice;
            Check.True(skate.sharedMaterial == ice, "setting material does not copy");
        }

        public static void RaycastAgainstOneColliderNamesIt()
        {
            Vector3 at = new Vector3(0f, 0f, 100f);
            Collider box = PhysicsScene.Box("Box", at);
            PhysicsScene.Box("Other", at + new Vector3(0f, 3f, 0f));
            RaycastHit hit;
            Check.True(box.Raycast(new Ray(at + new Vector3(0f, 5f, 0f), Vector3.down), out hit, 10f), "through the other one");
            Check.True(hit.collider == box, "the collider it was called on");
            Check.Near(4.5, hit.distance, 1e-4, "distance");
            Check.False(box.Raycast(new Ray(at + new Vector3(0f, 5f, 0f), Vector3.down), out hit, 4f), "short");
            Check.True(hit.collider == null, "no collider on a miss");
        }

        // A size whose volume or squared length overflows single precision gives the body an
        // infinite inertia, and the next step a NaN pose: refused, the shape and the size kept.
        // The collider used to keep the refused size, and the kit refused its whole shape when it
        // was made again (an activation, a copy): the body fell through everything.
        public static void ShapesTooLargeForAFiniteInertiaAreRefused()
        {
            BoxCollider box = (BoxCollider)PhysicsScene.MakeBox("Huge box", new Vector3(0f, 0f, 250f), Vector3.one, 0, true);
            SphereCollider ball = (SphereCollider)PhysicsScene.MakeSphere("Huge ball", new Vector3(0f, 10f, 250f), 1f, true);
            box.attachedRigidbody.useGravity = false;
            ball.attachedRigidbody.useGravity = false;
            TestHost.TakeLogMessages();
            box.size = new Vector3(1e13f, 1e13f, 1e13f);
            box.size = new Vector3(1e20f, 1f, 1f);
            ball.radius = 1e13f;
            string[] logged = TestHost.TakeLogMessages();
            Check.Equal(string.Join(" | ", new[] {
                "[Error] BoxCollider.size: box dimensions are too large for a finite volume and inertia; the size is ignored.",
                "[Error] BoxCollider.size: box dimensions are too large for a finite volume and inertia; the size is ignored.",
                "[Error] SphereCollider.radius: sphere radius is too large for a finite volume and inertia; the size is ignored.",
            }), string.Join(" | ", logged), "refusals");
            Check.Equal(Vector3.one, box.size, "the box's size kept");
            Check.Equal(1f, ball.radius, "the ball's radius kept");
            PhysicsScene.SetActive(ball, false);
            PhysicsScene.SetActive(ball, true);
            GameObject copied = (GameObject)IlvarEngine.Object.Instantiate(ball.gameObject, new Vector3(0f, 20f, 250f), Quaternion.identity);
            Check.NothingLogged("the ball and its copy are made again from the fields");
            Check.Near(1.0, copied.GetComponent<SphereCollider>().bounds.extents.x, 1e-4, "the copy's collider");
            box.size = new Vector3(1e6f, 1f, 1f);
            Check.NothingLogged("a large size that fits");
            // An inertia of 1e20 (a long box's, or a script's) overflowed Bullet's gyroscopic step:
            // the body's spin NaN, it was stopped at its first step with an error.
            box.size = new Vector3(1e11f, 1f, 1f);
            ball.attachedRigidbody.inertiaTensor = new Vector3(1e20f, 1e20f, 1e20f);
            PhysicsScene.Step(3);
            Check.NothingLogged("bodies of a large inertia turn");
            box.size = new Vector3(1e6f, 1f, 1f);
            PhysicsScene.Step(3);
            Check.Equal(new Vector3(0f, 0f, 250f), box.attachedRigidbody.position, "the box is where it was");
            Check.Equal(new Vector3(0f, 10f, 250f), ball.transform.position, "the ball is where it was");
            Check.Near(1.0, ball.bounds.extents.x, 1e-4, "the ball's collider");
        }

        // A transform's scale that makes a collider too large for the kit holds it at the largest
        // size that is, with one warning, whether the live shape is resized or made again, and its
        // own size is kept. Made again from such a scale the collider had no shape ("illegal
        // parameters") and its body fell through everything.
        public static void AScaleTooLargeForTheKitHoldsTheColliderAtTheLargestSize()
        {
            PhysicsScene.MakeBox("Scaled ground", new Vector3(0f, -0.5f, 290f), new Vector3(10f, 1f, 10f), 0, false);
            BoxCollider box = (BoxCollider)PhysicsScene.MakeBox("Scaled box", new Vector3(0f, 0.5f, 290f), Vector3.one, 0, true);
            TestHost.TakeLogMessages();
            box.transform.localScale = new Vector3(1e38f, 1f, 1f);
            Check.Equal(1, TestHost.TakeLogMessages().Length, "one warning");
            PhysicsScene.SetActive(box, false);
            PhysicsScene.SetActive(box, true);
            Check.NothingLogged("made again, held as it was");
            Check.Near(1e12, box.bounds.extents.x, 1e6, "held");
            Check.Equal(Vector3.one, box.size, "its size kept");
            PhysicsScene.Step(5);
            Check.True(box.attachedRigidbody.position.y > 0.25f, "on the ground: " + box.attachedRigidbody.position);
            box.transform.localScale = Vector3.one;
            Check.NothingLogged("a scale that fits");
            Check.Near(0.5, box.bounds.extents.x, 1e-4, "its own size again");
        }

        // A body's pose is its centre of mass's taken back through the mass frame: a centre of
        // mass, or a collider's centre on a body, so far out that single precision loses the body's
        // position is refused with one error naming the setter, the old centre kept. A centre of
        // 1e38 put the body at the origin without a word. A static collider may lie anywhere.
        public static void CentresTooFarForTheBodysPositionAreRefused()
        {
            Vector3 at = new Vector3(3f, 5f, 270f);
            BoxCollider box = (BoxCollider)PhysicsScene.MakeBox("Far box", at, Vector3.one, 0, true);
            SphereCollider ball = (SphereCollider)PhysicsScene.MakeSphere("Far ball", at + new Vector3(0f, 0f, 10f), 0.5f, true);
            BoxCollider still = (BoxCollider)PhysicsScene.MakeBox("Far static", at + new Vector3(0f, 0f, 20f), Vector3.one, 0, false);
            Rigidbody body = box.attachedRigidbody;
            body.useGravity = false;
            ball.attachedRigidbody.useGravity = false;
            TestHost.TakeLogMessages();
            Action[] refused = {
                () => body.centerOfMass = new Vector3(1e38f, 0f, 0f),
                () => body.centerOfMass = new Vector3(0f, -2e5f, 0f),
                () => box.center = new Vector3(0f, 1e38f, 0f),
                () => ball.center = new Vector3(0f, 0f, -2e5f),
            };
            for (int i = 0; i < refused.Length; ++i)
            {
                refused[i]();
                Check.Equal(1, TestHost.TakeLogMessages().Length, "one error for case " + i);
            }
            Check.Equal(Vector3.zero, box.center, "the box's centre kept");
            Check.Equal(Vector3.zero, ball.center, "the ball's centre kept");
            Check.Equal(Vector3.zero, body.centerOfMass, "the centre of mass kept");
            still.center = new Vector3(0f, 1e38f, 0f);
            ball.center = new Vector3(0f, 1e4f, 0f);
            Check.NothingLogged("a static collider anywhere, a centre near enough");
            PhysicsScene.Step(3);
            Check.Equal(at, body.position, "the body is where it was");
            Check.Equal(at, box.transform.position, "and so is its transform");
            // A collider that its transform puts that far from its body leaves the mass frame as it
            // was: the kit says so once when the body is made again, not each time one of its
            // colliders asks (three or four times each).
            GameObject farChild = new GameObject("Far child");
            farChild.AddComponent<BoxCollider>();
            farChild.transform.parent = box.transform;
            farChild.transform.localPosition = new Vector3(3e5f, 0f, 0f);
            TestHost.TakeLogMessages();
            PhysicsScene.SetActive(box, false);
            PhysicsScene.SetActive(box, true);
            Check.Equal("[Error] updateMassFromShapes: the shapes' centre of mass lies farther than 1e5 from the actor; the mass frame is kept",
                        string.Join(" | ", TestHost.TakeLogMessages()), "one refusal for the far collider");
        }

        public static void EnabledTriggerBoundsAndBody()
        {
            Collider box = PhysicsScene.MakeBox("Box", new Vector3(1f, 0f, 200f), new Vector3(2f, 2f, 2f), 0, true);
            Check.True(box.attachedRigidbody != null, "body");
            Check.Near(2.0, box.bounds.max.x, 1e-3, "bounds");
            Check.Equal(new Vector3(2f, 0f, 200f), box.ClosestPointOnBounds(new Vector3(5f, 0f, 200f)), "closest point");
            box.isTrigger = true;
            Check.True(box.isTrigger, "trigger");
            box.enabled = false;
            Check.False(box.enabled, "disabled");
            Check.True(box.attachedRigidbody == null, "no shape, no body");
            box.enabled = true;
            PhysicsScene.DestroyComponent(box);
            Check.Throws<NullReferenceException>(() => Check.False(box.isTrigger, "unreachable"), "destroyed collider");
        }
    }

    public static class CollisionScripts
    {
        public static void BothSidesHearEnterWithOppositeViews()
        {
            Collider ground = PhysicsScene.MakeBox("Ground", new Vector3(0f, -0.5f, 0f), new Vector3(20f, 1f, 20f), 0, false);
            Collider ball = PhysicsScene.MakeSphere("Ball", new Vector3(0f, 0.6f, 0f), 0.5f, true);
            ball.attachedRigidbody.velocity = new Vector3(3f, -2f, 0f);
            PhysicsScene.Listen(ground);
            PhysicsScene.Listen(ball);
            PhysicsScene.Step(5);
            string[] lines = PhysicsScene.HeardLines();
            Collision[] heard = PhysicsScene.TakeCollisions();
            Check.True(heard.Length >= 2, "two messages");
            if (heard.Length < 2)
                return;
            Collision ballSees = lines[0] == "Ball OnCollisionEnter" ? heard[0] : heard[1];
            Collision groundSees = lines[0] == "Ball OnCollisionEnter" ? heard[1] : heard[0];
            Check.True(lines[0].EndsWith(" OnCollisionEnter") && lines[1].EndsWith(" OnCollisionEnter") && lines[0] != lines[1], "each side once: " + string.Join(", ", lines));
            Check.True(ballSees.rigidbody == null, "the ground is static");
            Check.True(ballSees.collider == ground, "the ground's collider");
            Check.True(ballSees.other == ground, "other is the collider without a body");
            Check.True(groundSees.rigidbody == ball.attachedRigidbody, "the ball's body");
            Check.True(groundSees.other == ball.attachedRigidbody, "other is the body");
            Check.True(ballSees.transform == ground.transform && ballSees.gameObject == ground.gameObject, "the static side's own transform and game object");
            Check.True(groundSees.transform == ball.attachedRigidbody.transform && groundSees.gameObject == ball.gameObject, "the body's transform and game object");
            Check.Equal(-ballSees.relativeVelocity, groundSees.relativeVelocity, "opposite relative velocities");
            Check.True(ballSees.relativeVelocity.x < -1f, "the ground moves back relative to the sliding ball");
            Check.Equal(ballSees.relativeVelocity, ballSees.impactForceSum, "impact force sum");
            Check.Equal(Vector3.zero, groundSees.frictionForceSum, "friction force sum");
            Check.True(ballSees.contacts.Length > 0 && ballSees.contacts.Length == groundSees.contacts.Length, "contacts on both sides");
            for (int i = 0; i < ballSees.contacts.Length && i < groundSees.contacts.Length; ++i)
            {
                ContactPoint mine = ballSees.contacts[i];
                ContactPoint theirs = groundSees.contacts[i];
                Check.Equal(-mine.normal, theirs.normal, "negated normal");
                Check.Near(1.0, mine.normal.y, 1e-3, "up out of the ground");
                Check.True(mine.thisCollider == ball && mine.otherCollider == ground, "colliders of the ball's side");
                Check.True(theirs.thisCollider == ground && theirs.otherCollider == ball, "swapped for the ground");
            }
            int count = 0;
            foreach (ContactPoint contact in ballSees)
                count += contact.thisCollider == ball ? 1 : 0;
            Check.Equal(ballSees.contacts.Length, count, "enumerates its contacts");
        }
    }
}
