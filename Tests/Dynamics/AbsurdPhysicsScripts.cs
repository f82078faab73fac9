using System;
using IlvarEngine;

namespace IlvarTests
{
    // Scene queries and body calls a script feeds values that are not finite, negative or out of
    // range: a query finds nothing and says why once, a body keeps its pose and motion, and the
    // world goes on (a body dropped afterwards still falls and lands).
    public static class AbsurdPhysicsScripts
    {
        private static readonly Vector3 s_Lane = new Vector3(0f, 0f, 900f);
        private const float NaN = float.NaN;
        private const float Inf = float.PositiveInfinity;

        private static bool IsFinite(Vector3 v)
        {
            return !float.IsNaN(v.x + v.y + v.z) && !float.IsInfinity(v.x + v.y + v.z);
        }

        public static void QueriesWithValuesThatAreNotFiniteFindNothing()
        {
            PhysicsScene.Box("Target", s_Lane);
            Vector3 above = s_Lane + new Vector3(0f, 3f, 0f);
            Vector3 nanPoint = new Vector3(NaN, 0f, 0f);
            Vector3 infPoint = new Vector3(0f, Inf, 0f);
            RaycastHit hit;
            TestHost.TakeLogMessages();
            object[][] cases = {
                new object[] { "ray from NaN", (Func<bool>)(() => Physics.Raycast(nanPoint, Vector3.down, out hit)) },
                new object[] { "ray from infinity", (Func<bool>)(() => Physics.Raycast(infPoint, Vector3.down, out hit)) },
                new object[] { "ray along NaN", (Func<bool>)(() => Physics.Raycast(above, new Vector3(0f, NaN, 0f), out hit)) },
                new object[] { "ray along infinity", (Func<bool>)(() => Physics.Raycast(above, new Vector3(0f, -Inf, 0f), out hit)) },
                new object[] { "ray for NaN", (Func<bool>)(() => Physics.Raycast(above, Vector3.down, out hit, NaN)) },
                new object[] { "ray for -1", (Func<bool>)(() => Physics.Raycast(above, Vector3.down, out hit, -1f)) },
                new object[] { "ray for -infinity", (Func<bool>)(() => Physics.Raycast(above, Vector3.down, out hit, -Inf)) },
                new object[] { "all along NaN", (Func<bool>)(() => Physics.RaycastAll(above, new Vector3(NaN, -1f, 0f)).Length != 0) },
                new object[] { "all from NaN", (Func<bool>)(() => Physics.RaycastAll(nanPoint, Vector3.down).Length != 0) },
                new object[] { "line to NaN", (Func<bool>)(() => Physics.Linecast(above, nanPoint)) },
                new object[] { "line from infinity", (Func<bool>)(() => Physics.Linecast(infPoint, s_Lane)) },
                new object[] { "sphere of radius NaN", (Func<bool>)(() => Physics.SphereCast(above, NaN, Vector3.down, out hit)) },
                new object[] { "sphere of radius -1", (Func<bool>)(() => Physics.SphereCast(above, -1f, Vector3.down, out hit)) },
                new object[] { "sphere of radius infinity", (Func<bool>)(() => Physics.SphereCast(above, Inf, Vector3.down, out hit)) },
                new object[] { "sphere from NaN", (Func<bool>)(() => Physics.SphereCast(nanPoint, 0.5f, Vector3.down, out hit)) },
                new object[] { "sphere along zero", (Func<bool>)(() => Physics.SphereCast(above, 0.5f, Vector3.zero, out hit)) },
                new object[] { "spheres along NaN", (Func<bool>)(() => Physics.SphereCastAll(above, 0.5f, new Vector3(NaN, 0f, 0f)).Length != 0) },
                new object[] { "capsule of NaN ends", (Func<bool>)(() => Physics.CapsuleCast(nanPoint, above, 0.5f, Vector3.down, out hit)) },
                new object[] { "capsule of radius -2", (Func<bool>)(() => Physics.CapsuleCast(above, above + Vector3.up, -2f, Vector3.down, out hit)) },
                new object[] { "capsules of infinite ends", (Func<bool>)(() => Physics.CapsuleCastAll(infPoint, above, 0.5f, Vector3.down).Length != 0) },
                new object[] { "overlap at NaN", (Func<bool>)(() => Physics.OverlapSphere(nanPoint, 1f).Length != 0) },
                new object[] { "overlap at infinity", (Func<bool>)(() => Physics.OverlapSphere(infPoint, 1f).Length != 0) },
                new object[] { "overlap of radius NaN", (Func<bool>)(() => Physics.OverlapSphere(s_Lane, NaN).Length != 0) },
                new object[] { "overlap of radius -1", (Func<bool>)(() => Physics.OverlapSphere(s_Lane, -1f).Length != 0) },
                new object[] { "overlap of radius infinity", (Func<bool>)(() => Physics.OverlapSphere(s_Lane, Inf).Length != 0) },
                new object[] { "check sphere at NaN", (Func<bool>)(() => Physics.CheckSphere(nanPoint, 1f)) },
                new object[] { "check sphere of radius -1", (Func<bool>)(() => Physics.CheckSphere(s_Lane, -1f)) },
                new object[] { "check sphere of radius NaN", (Func<bool>)(() => Physics.CheckSphere(s_Lane, NaN)) },
                new object[] { "check capsule of NaN", (Func<bool>)(() => Physics.CheckCapsule(s_Lane, nanPoint, 0.5f)) },
                new object[] { "check capsule of radius -1", (Func<bool>)(() => Physics.CheckCapsule(s_Lane, s_Lane + Vector3.up, -1f)) },
            };
            foreach (object[] row in cases)
            {
                Check.False(((Func<bool>)row[1])(), (string)row[0] + " finds nothing");
                string[] entries = TestHost.TakeLogMessages();
                Check.True(entries.Length <= 1, (string)row[0] + " says so at most once: " + string.Join(" | ", entries));
            }
            Check.True(Physics.Raycast(above, Vector3.down, out hit), "a sound ray still hits");
            Check.Near(2.5, hit.distance, 1e-4, "at its distance");
            Check.True(Physics.OverlapSphere(s_Lane, 0.1f).Length == 1, "a sound overlap still finds it");
            Check.NothingLogged("nothing else said");
        }

        public static void BodyCallsThatAreNotFiniteLeaveTheBodyAsItWas()
        {
            Rigidbody body = PhysicsScene.MakeBox("Pushed", s_Lane + new Vector3(20f, 0f, 0f), Vector3.one, 0, true).attachedRigidbody;
            body.useGravity = false;
            body.velocity = new Vector3(1f, 0f, 0f);
            PhysicsScene.Step(1);
            TestHost.TakeLogMessages();
            Vector3 nan = new Vector3(NaN, 0f, 0f), inf = new Vector3(0f, Inf, 0f);
            Action[] calls = {
                () => body.AddForce(nan),
                () => body.AddForce(inf, ForceMode.Impulse),
                () => body.AddForce(NaN, 0f, 0f),
                () => body.AddRelativeForce(inf),
                () => body.AddTorque(nan),
                () => body.AddRelativeTorque(inf, ForceMode.VelocityChange),
                () => body.AddForceAtPosition(Vector3.up, nan),
                () => body.AddForceAtPosition(inf, body.position),
                () => body.AddExplosionForce(NaN, body.position, 5f),
                () => body.AddExplosionForce(10f, nan, 5f),
                () => body.AddExplosionForce(10f, body.position - Vector3.up, NaN),
                () => body.AddExplosionForce(10f, body.position - Vector3.up, 5f, NaN),
                () => body.AddExplosionForce(Inf, body.position - Vector3.up, 5f),
                () => body.MovePosition(new Vector3(Inf, 0f, 0f)),
                () => body.MovePosition(nan),
                () => body.MoveRotation(new Quaternion(NaN, 0f, 0f, 1f)),
                () => body.position = inf,
                () => body.velocity = nan,
                () => body.angularVelocity = inf,
                () => body.maxAngularVelocity = NaN,
                () => body.SetDensity(NaN),
            };
            for (int i = 0; i < calls.Length; ++i)
            {
                calls[i]();
                PhysicsScene.Step(1);
                string[] entries = TestHost.TakeLogMessages();
                Check.True(entries.Length <= 1, "call " + i + " says so at most once: " + string.Join(" | ", entries));
                Check.True(IsFinite(body.position) && IsFinite(body.velocity) && IsFinite(body.angularVelocity), "call " + i + " leaves the body finite: " + body.position + " " + body.velocity);
                Check.True(IsFinite(body.transform.position), "call " + i + " leaves the transform finite");
                Quaternion q = body.rotation;
                Check.False(float.IsNaN(q.x + q.y + q.z + q.w), "call " + i + " leaves a finite rotation");
                Check.True(Mathf.Abs(body.velocity.x - 1f) < 1e-3f, "call " + i + " keeps the motion: " + body.velocity);
            }
            // The body's sleep speeds are said and kept.
            body.sleepVelocity = 0.25f;
            body.sleepAngularVelocity = 0.5f;
            foreach (float value in new float[] { NaN, Inf, float.NegativeInfinity })
            {
                body.sleepVelocity = value;
                body.sleepAngularVelocity = value;
                string[] entries = TestHost.TakeLogMessages();
                Check.Equal(2, entries.Length, "one warning each for " + value);
                if (entries.Length == 2)
                    Check.Equal("[Warning] Rigidbody.sleepAngularVelocity: " + (float.IsNaN(value) ? "NaN" : "Infinity") + " is not a finite value and is ignored.", entries[1], "its text");
                Check.Near(0.25, body.sleepVelocity, 1e-6, "sleep speed kept after " + value);
                Check.Near(0.5, body.sleepAngularVelocity, 1e-6, "sleep spin kept after " + value);
            }
            // Forces of a finite size still push it.
            body.AddForce(0f, 50f, 0f);
            PhysicsScene.Step(1);
            Check.True(body.velocity.y > 0.5f, "a sound force still pushes: " + body.velocity);
            Rigidbody dropped = PhysicsScene.MakeBox("Dropped", s_Lane + new Vector3(40f, 5f, 0f), Vector3.one, 0, true).attachedRigidbody;
            PhysicsScene.Box("Floor", s_Lane + new Vector3(40f, 0f, 0f));
            PhysicsScene.Step(100);
            Check.True(dropped.position.y > 0.9f && dropped.position.y < 1.1f, "a body dropped afterwards lands: " + dropped.position.y);
            TestHost.TakeLogMessages();
        }

        // Finite values at the ends of their range: drags below zero or near the float limit, speeds
        // and pushes of 1e38, layers and masks out of range, joints whose limits cross, null
        // colliders; the bodies stay finite, each call says at most one thing, and the world goes on.
        public static void FiniteExtremesLeaveTheWorldFinite()
        {
            Vector3 at = s_Lane + new Vector3(0f, 0f, 80f);
            Rigidbody body = PhysicsScene.MakeBox("Extreme", at, Vector3.one, 0, true).attachedRigidbody;
            body.useGravity = false;
            Collider other = PhysicsScene.MakeBox("Other", at + new Vector3(6f, 0f, 0f), Vector3.one, 0, true);
            Rigidbody hinged = PhysicsScene.MakeBox("Hinged", at + new Vector3(12f, 0f, 0f), Vector3.one, 0, true).attachedRigidbody;
            HingeJoint hinge = (HingeJoint)PhysicsScene.AddJoint(hinged, "HingeJoint");
            ConfigurableJoint configurable = (ConfigurableJoint)PhysicsScene.AddJoint(other, "ConfigurableJoint");
            TestHost.TakeLogMessages();
            Action[] calls = {
                () => body.drag = -5f,
                () => body.drag = 3e38f,
                () => body.angularDrag = -1e38f,
                () => body.mass = 1e-30f,
                () => body.mass = -1f,
                () => body.mass = 0f,
                () => body.velocity = new Vector3(1e38f, 0f, 0f),
                () => body.angularVelocity = new Vector3(0f, 3e38f, 0f),
                () => body.AddForce(new Vector3(3e38f, 3e38f, 3e38f), ForceMode.VelocityChange),
                () => body.AddTorque(new Vector3(3e38f, 3e38f, 3e38f), ForceMode.Impulse),
                () => body.AddExplosionForce(3e38f, at, 3e38f, 3e38f, ForceMode.VelocityChange),
                () => body.AddForceAtPosition(new Vector3(0f, 3e38f, 0f), at + new Vector3(3e38f, 0f, 0f), ForceMode.Impulse),
                () => body.MovePosition(new Vector3(3e38f, -3e38f, 3e38f)),
                () => body.inertiaTensor = new Vector3(3e38f, 0f, -1f),
                () => body.maxAngularVelocity = -1e38f,
                () => body.solverIterationCount = int.MinValue,
                () => body.constraints = (RigidbodyConstraints)(-1),
                () => body.collisionDetectionMode = (CollisionDetectionMode)99,
                () => body.interpolation = (RigidbodyInterpolation)(-3),
                () => Physics.IgnoreLayerCollision(-1, 3),
                () => Physics.IgnoreLayerCollision(0, 32, false),
                () => Physics.IgnoreLayerCollision(int.MinValue, int.MaxValue),
                () => Physics.GetIgnoreLayerCollision(99, 0),
                () => Physics.IgnoreCollision(null, other),
                () => Physics.IgnoreCollision(other, null, true),
                () => Physics.Raycast(at, Vector3.down, float.PositiveInfinity, int.MinValue),
                () => Physics.RaycastAll(at, Vector3.down, float.MaxValue, 0),
                () => Physics.OverlapSphere(at, 3e38f, -1),
                () => Physics.SphereCastAll(at, 1e30f, Vector3.down, float.PositiveInfinity),
                () => { JointLimits l = new JointLimits(); l.min = 170f; l.max = -170f; hinge.limits = l; hinge.useLimits = true; },
                () => { JointLimits l = new JointLimits(); l.min = -1e38f; l.max = 1e38f; hinge.limits = l; },
                () => { JointMotor m = new JointMotor(); m.force = 3e38f; m.targetVelocity = 3e38f; hinge.motor = m; hinge.useMotor = true; },
                () => hinge.anchor = new Vector3(3e38f, 0f, 0f),
                () => hinge.axis = Vector3.zero,
                () => hinge.connectedBody = hinged,
                () => hinge.breakForce = -1f,
                () => { SoftJointLimit l = new SoftJointLimit(); l.limit = -1e38f; l.spring = 3e38f; configurable.linearLimit = l; },
                () => configurable.xMotion = ConfigurableJointMotion.Limited,
                () => configurable.targetPosition = new Vector3(3e38f, 0f, 0f),
                () => configurable.targetRotation = new Quaternion(0f, 0f, 0f, 0f),
                () => configurable.secondaryAxis = configurable.axis,
            };
            for (int i = 0; i < calls.Length; ++i)
            {
                try
                {
                    calls[i]();
                }
                catch (NullReferenceException)
                {
                }
                PhysicsScene.Step(2);
                string[] entries = TestHost.TakeLogMessages();
                Check.True(entries.Length <= 2, "call " + i + " says little: " + string.Join(" | ", entries));
                foreach (Rigidbody b in new Rigidbody[] { body, other.attachedRigidbody, hinged })
                {
                    Check.True(IsFinite(b.position) && IsFinite(b.velocity) && IsFinite(b.angularVelocity), "call " + i + " leaves " + b.name + " finite: " + b.position + " " + b.velocity);
                    Quaternion q = b.rotation;
                    Check.False(float.IsNaN(q.x + q.y + q.z + q.w) || float.IsInfinity(q.x + q.y + q.z + q.w), "call " + i + " leaves " + b.name + " a rotation");
                }
            }
            Rigidbody dropped = PhysicsScene.MakeBox("Dropped after", at + new Vector3(40f, 5f, 0f), Vector3.one, 0, true).attachedRigidbody;
            PhysicsScene.Box("Floor after", at + new Vector3(40f, 0f, 0f));
            PhysicsScene.Step(100);
            Check.True(dropped.position.y > 0.9f && dropped.position.y < 1.1f, "a body dropped afterwards lands: " + dropped.position.y);
            TestHost.TakeLogMessages();
        }
    }
}
