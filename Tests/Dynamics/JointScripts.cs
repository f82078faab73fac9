using System;
using System.Reflection;
using IlvarEngine;

// The managed joints over Bullet: what each call reaches, the records crossing byte for byte, and
// the receivers that raise.
namespace IlvarTests
{
    public static class JointScripts
    {
        private static int s_Lane;

        // Each case keeps to its own place in the shared world.
        private static Collider Body(string name)
        {
            s_Lane += 1;
            return PhysicsScene.MakeBox(name, new Vector3(50f * s_Lane, 0f, 0f), Vector3.one, 0, true);
        }

        private static T Add<T>(Collider on) where T : Joint
        {
            return (T)PhysicsScene.AddJoint(on, typeof(T).Name);
        }

        // A managed joint of class T that names the engine object with this instance ID.
        private static T Posing<T>(int instanceID) where T : Joint, new()
        {
            T joint = new T();
            typeof(IlvarEngine.Object).GetField("m_InstanceID", BindingFlags.NonPublic | BindingFlags.Instance).SetValue(joint, instanceID);
            return joint;
        }

        public static void MissingAndOtherClassReceiversRaise()
        {
            SpringJoint spring = Add<SpringJoint>(Body("Spring"));
            spring.spring = 7f;
            HingeJoint destroyed = Add<HingeJoint>(Body("Destroyed"));
            PhysicsScene.DestroyComponent(destroyed);
            HingeJoint[] hinges = { null, destroyed, new HingeJoint(), Posing<HingeJoint>(spring.GetInstanceID()) };
            string[] what = { "null", "destroyed", "never created", "another class" };
            for (int i = 0; i < hinges.Length; ++i)
            {
                HingeJoint hinge = hinges[i];
                Check.Throws<NullReferenceException>(() => Check.Equal(0f, hinge.angle, "unreachable"), what[i] + " float getter");
                Check.Throws<NullReferenceException>(() => hinge.motor = new JointMotor(), what[i] + " record setter");
                Check.Throws<NullReferenceException>(() => hinge.useSpring = true, what[i] + " bool setter");
                if (i < 3)
                    Check.Throws<NullReferenceException>(() => hinge.breakForce = 1f, what[i] + " joint setter");
            }
            ConfigurableJoint posing = Posing<ConfigurableJoint>(spring.GetInstanceID());
            Check.Throws<NullReferenceException>(() => posing.xMotion = ConfigurableJointMotion.Locked, "configurable call on a spring");
            Check.Throws<NullReferenceException>(() => posing.swapBodies = true, "configurable bool on a spring");
            // The spring is a Joint: the base calls reach it through any joint reference.
            Joint asJoint = Posing<CharacterJoint>(spring.GetInstanceID());
            asJoint.breakTorque = 4f;
            Check.Equal(4f, spring.breakTorque, "a Joint call on another kind");
            Check.Equal(7f, spring.spring, "unchanged by the refused calls");
        }

        public static void RecordsCrossByteForByte()
        {
            HingeJoint hinge = Add<HingeJoint>(Body("Hinge"));
            JointMotor motor = new JointMotor();
            motor.targetVelocity = 90f;
            motor.force = 5f;
            motor.freeSpin = true;
            hinge.motor = motor;
            Check.Equal(1, PhysicsScene.EngineFreeSpin(hinge), "freeSpin as the int the engine reads");
            Check.True(hinge.motor.freeSpin, "freeSpin read back");
            Check.Equal(5f, hinge.motor.force, "motor force");

            JointLimits limits = new JointLimits();
            limits.min = -30f;
            limits.max = 45f;
            limits.maxBounce = 0.5f;
            PhysicsScene.SetEngineHardness(hinge, 0.25f);
            hinge.limits = limits;
            Check.Equal(0f, PhysicsScene.EngineHardness(hinge, false), "a script-built record has no hardness");
            Check.Equal(0f, PhysicsScene.EngineHardness(hinge, true), "neither high");
            PhysicsScene.SetEngineHardness(hinge, 0.25f);
            JointLimits read = hinge.limits;
            read.min = -10f;
            hinge.limits = read;
            Check.Equal(0.25f, PhysicsScene.EngineHardness(hinge, false), "a record read and written back keeps the engine's");
            Check.Equal(0.25f, PhysicsScene.EngineHardness(hinge, true), "high too");
            Check.Equal(-10f, hinge.limits.min, "limits min");
            Check.Equal(45f, hinge.limits.max, "limits max");
            Check.Equal(0.5f, hinge.limits.maxBounce, "limits max bounce");

            hinge.spring = new JointSpring { spring = 3f, damper = 0.5f, targetPosition = 20f };
            Check.Equal(20f, hinge.spring.targetPosition, "spring target");
            hinge.useMotor = true;
            hinge.useLimits = true;
            Check.True(hinge.useMotor && hinge.useLimits && !hinge.useSpring, "flags");

            CharacterJoint character = Add<CharacterJoint>(Body("Character"));
            SoftJointLimit twist = character.lowTwistLimit;
            Check.Equal(-20f, twist.limit, "the engine's reset low twist");
            twist.limit = -40f;
            twist.bounce = 0.3f;
            twist.spring = 2f;
            character.lowTwistLimit = twist;
            Check.Equal(-40f, character.lowTwistLimit.limit, "low twist");
            Check.Equal(0.3f, character.lowTwistLimit.bounciness, "bounce is bounciness");
            Check.Equal(2f, character.lowTwistLimit.spring, "limit spring");
            JointDrive drive = character.rotationDrive;
            Check.Equal(JointDriveMode.None, drive.mode, "reset drive mode");
            Check.Equal(50f, drive.positionSpring, "reset drive spring");
            drive.mode = JointDriveMode.PositionAndVelocity;
            drive.maximumForce = 8f;
            character.rotationDrive = drive;
            Check.Equal(JointDriveMode.PositionAndVelocity, character.rotationDrive.mode, "drive mode");
            Check.Equal(8f, character.rotationDrive.maximumForce, "drive force");
            character.swingAxis = new Vector3(0f, 0f, 1f);
            Check.Equal(new Vector3(0f, 0f, 1f), character.swingAxis, "swing axis");

            SpringJoint spring = Add<SpringJoint>(Body("Spring"));
            Check.True(spring.spring == 2f && spring.damper == 0.2f && spring.minDistance == 0f && spring.maxDistance == 0.5f, "spring reset");
            spring.minDistance = 1f;
            spring.maxDistance = 2f;
            spring.damper = 0.7f;
            Check.True(spring.minDistance == 1f && spring.maxDistance == 2f && spring.damper == 0.7f, "spring fields");
        }

        public static void ConfigurableFieldsReadBackAndUpdateInPlace()
        {
            ConfigurableJoint joint = Add<ConfigurableJoint>(Body("Configurable"));
            long key = PhysicsScene.KitJointKey(joint);
            Check.True(key != 0, "a live joint");
            joint.xMotion = ConfigurableJointMotion.Locked;
            joint.angularZMotion = ConfigurableJointMotion.Limited;
            SoftJointLimit linear = new SoftJointLimit();
            linear.limit = 0.5f;
            joint.linearLimit = linear;
            JointDrive drive = new JointDrive();
            drive.mode = JointDriveMode.Position;
            drive.positionSpring = 10f;
            joint.slerpDrive = drive;
            joint.rotationDriveMode = RotationDriveMode.Slerp;
            joint.projectionMode = JointProjectionMode.PositionOnly;
            joint.projectionDistance = 0.3f;
            joint.targetRotation = new Quaternion(0f, 0f, 0.6f, 0.8f);
            joint.secondaryAxis = new Vector3(0f, 0f, 1f);
            Check.Equal(key, PhysicsScene.KitJointKey(joint), "updated in place");
            Check.Equal(ConfigurableJointMotion.Locked, joint.xMotion, "x motion");
            Check.Equal(ConfigurableJointMotion.Limited, joint.angularZMotion, "angular z motion");
            Check.Equal(ConfigurableJointMotion.Free, joint.yMotion, "y motion untouched");
            Check.Equal(0.5f, joint.linearLimit.limit, "linear limit");
            Check.Equal(10f, joint.slerpDrive.positionSpring, "slerp drive");
            Check.Equal(RotationDriveMode.Slerp, joint.rotationDriveMode, "rotation drive mode");
            Check.Equal(JointProjectionMode.PositionOnly, joint.projectionMode, "projection mode");
            Check.Equal(0.3f, joint.projectionDistance, "projection distance");
            Check.Equal(new Quaternion(0f, 0f, 0.6f, 0.8f), joint.targetRotation, "target rotation as stored");
            Check.Equal(new Vector3(0f, 0f, 1f), joint.secondaryAxis, "secondary axis");

            joint.swapBodies = false;
            long swapped = PhysicsScene.KitJointKey(joint);
            Check.True(swapped != 0 && swapped != key, "swapBodies set to its value rebuilds");
            joint.configuredInWorldSpace = true;
            Check.True(joint.configuredInWorldSpace, "world space");
            Check.True(PhysicsScene.KitJointKey(joint) != swapped, "configuredInWorldSpace rebuilds");
        }

        public static void ConnectedBodyNullOrDestroyedHoldsToWorld()
        {
            Collider own = Body("Own");
            Collider other = Body("Other");
            HingeJoint hinge = Add<HingeJoint>(own);
            Check.True(PhysicsScene.HoldsToWorld(hinge), "made without a connected body");
            hinge.connectedBody = other.attachedRigidbody;
            Check.True(hinge.connectedBody == other.attachedRigidbody, "connected body read back");
            Check.False(PhysicsScene.HoldsToWorld(hinge), "connected");
            hinge.connectedBody = null;
            Check.True(hinge.connectedBody == null, "null read back");
            Check.True(PhysicsScene.HoldsToWorld(hinge), "null holds to the world");
            Rigidbody gone = Body("Gone").attachedRigidbody;
            PhysicsScene.DestroyComponent(gone);
            hinge.connectedBody = gone;
            Check.True(hinge.connectedBody == null, "a destroyed body does not resolve");
            Check.True(PhysicsScene.HoldsToWorld(hinge), "a destroyed body holds to the world");
        }

        public static void AnInactiveHingeReadsZero()
        {
            Collider own = Body("Swinging");
            HingeJoint hinge = Add<HingeJoint>(own);
            // Hung from a point beside it, the body swings down about z.
            hinge.anchor = new Vector3(2f, 0f, 0f);
            hinge.axis = new Vector3(0f, 0f, 1f);
            Check.Equal(new Vector3(2f, 0f, 0f), hinge.anchor, "anchor");
            PhysicsScene.Step(15);
            Check.True(Math.Abs(hinge.angle) > 1f, "a live hinge turns: " + hinge.angle);
            Check.True(Math.Abs(hinge.velocity) > 1f, "and has a speed: " + hinge.velocity);
            PhysicsScene.SetActive(own, false);
            Check.Equal(0f, hinge.angle, "inactive angle");
            Check.Equal(0f, hinge.velocity, "inactive velocity");
            PhysicsScene.SetActive(own, true);
        }

        public static void AFixedJointIsAJoint()
        {
            Collider own = Body("Welded");
            Collider other = Body("Base");
            FixedJoint weld = Add<FixedJoint>(own);
            weld.breakForce = 12f;
            weld.breakTorque = float.PositiveInfinity;
            weld.connectedBody = other.attachedRigidbody;
            weld.axis = new Vector3(0f, 1f, 0f);
            Check.Equal(12f, weld.breakForce, "break force");
            Check.True(float.IsPositiveInfinity(weld.breakTorque), "break torque");
            Check.True(weld.connectedBody == other.attachedRigidbody, "connected body");
            Check.Equal(new Vector3(0f, 1f, 0f), weld.axis, "axis");
            Check.True(own.hingeJoint == null, "not a hinge");
        }

        // A NaN float or a vector that is not finite is refused before the joint stores it (an
        // infinite break force stays: unbreakable); a spring takes no infinity at all, and a range
        // too long, or a hinge spring too strong, for a finite force or torque pulls with none, so
        // the bodies stay finite.
        public static void ValuesThatAreNotFiniteAreRefusedAndOverflowingSpringsPullWithNothing()
        {
            Collider own = Body("Refusing");
            HingeJoint hinge = Add<HingeJoint>(own);
            hinge.anchor = new Vector3(0f, 0.5f, 0f);
            SpringJoint spring = Add<SpringJoint>(Body("Spring refusing"));
            float springValue = spring.spring;
            TestHost.TakeLogMessages();
            object[][] refused = {
                new object[] { "anchor NaN", (Action)(() => hinge.anchor = new Vector3(float.NaN, 0f, 0f)) },
                new object[] { "axis infinite", (Action)(() => hinge.axis = new Vector3(0f, float.PositiveInfinity, 0f)) },
                new object[] { "break force NaN", (Action)(() => hinge.breakForce = float.NaN) },
                new object[] { "spring infinite", (Action)(() => spring.spring = float.PositiveInfinity) },
                new object[] { "damper NaN", (Action)(() => spring.damper = float.NaN) },
                new object[] { "min distance infinite", (Action)(() => spring.minDistance = float.PositiveInfinity) },
            };
            foreach (object[] row in refused)
            {
                ((Action)row[1])();
                Check.Equal(1, TestHost.TakeLogMessages().Length, "one warning for " + row[0]);
            }
            Check.Equal(new Vector3(0f, 0.5f, 0f), hinge.anchor, "anchor kept");
            Check.Equal(springValue, spring.spring, "spring kept");
            hinge.breakForce = float.PositiveInfinity;
            Check.NothingLogged("an unbreakable hinge");

            Collider stretched = Body("Stretched");
            SpringJoint far = Add<SpringJoint>(stretched);
            stretched.attachedRigidbody.useGravity = false;
            far.spring = 1e30f;
            far.minDistance = 1e38f;
            far.maxDistance = 1e38f;
            Collider sprung = Body("Sprung");
            HingeJoint stiff = Add<HingeJoint>(sprung);
            sprung.attachedRigidbody.useGravity = false;
            JointSpring absurd = new JointSpring();
            absurd.spring = 1e38f;
            absurd.damper = 1e38f;
            absurd.targetPosition = 1e38f;
            stiff.spring = absurd;
            stiff.useSpring = true;
            PhysicsScene.Step(3);
            foreach (Collider moved in new Collider[] { stretched, sprung })
            {
                Vector3 position = moved.attachedRigidbody.position;
                Check.True(!float.IsNaN(position.x + position.y + position.z) && !float.IsInfinity(position.x + position.y + position.z), "a finite pose: " + position);
            }
        }

        // A hinge record the kit would refuse is refused before the joint stores it, with one
        // warning: stored, it made the joint's next build fail, and the joint was gone once its game
        // object was activated again. Records at 1e38 that the kit takes leave the bodies finite.
        public static void HingeRecordsOutOfRangeAreRefusedAndAbsurdOnesStayFinite()
        {
            Collider own = Body("Hinge records");
            HingeJoint hinge = Add<HingeJoint>(own);
            JointLimits kept = new JointLimits();
            kept.min = -30f;
            kept.max = 30f;
            kept.maxBounce = 0.5f;
            hinge.limits = kept;
            TestHost.TakeLogMessages();
            JointLimits bouncy = kept; bouncy.minBounce = 1e38f;
            JointLimits below = kept; below.maxBounce = -0.5f;
            JointLimits endless = kept; endless.max = float.PositiveInfinity;
            JointMotor backwards = new JointMotor(); backwards.force = -1f;
            JointMotor racing = new JointMotor(); racing.force = 1f; racing.targetVelocity = float.PositiveInfinity;
            JointSpring stiff = new JointSpring(); stiff.spring = float.PositiveInfinity;
            JointSpring pushing = new JointSpring(); pushing.damper = -1f;
            object[][] refused = {
                new object[] { "HingeJoint.limits", (Action)(() => hinge.limits = bouncy) },
                new object[] { "HingeJoint.limits", (Action)(() => hinge.limits = below) },
                new object[] { "HingeJoint.limits", (Action)(() => hinge.limits = endless) },
                new object[] { "HingeJoint.motor", (Action)(() => hinge.motor = backwards) },
                new object[] { "HingeJoint.motor", (Action)(() => hinge.motor = racing) },
                new object[] { "HingeJoint.spring", (Action)(() => hinge.spring = stiff) },
                new object[] { "HingeJoint.spring", (Action)(() => hinge.spring = pushing) },
            };
            foreach (object[] row in refused)
            {
                ((Action)row[1])();
                string[] entries = TestHost.TakeLogMessages();
                Check.Equal(1, entries.Length, "one warning for " + row[0]);
                Check.Equal("[Warning] " + row[0] + ": the values are out of range and are ignored.", entries[0], "its text");
            }
            Check.Equal(0.5f, hinge.limits.maxBounce, "the limits are kept");
            Check.Equal(30f, hinge.limits.max, "the limits are kept");
            Check.Equal(0f, hinge.motor.force, "the motor is kept");
            Check.Equal(0f, hinge.spring.spring, "the spring is kept");
            JointMotor unlimited = new JointMotor(); unlimited.force = float.PositiveInfinity; unlimited.targetVelocity = 90f;
            hinge.motor = unlimited;
            Check.NothingLogged("an unlimited motor force");
            PhysicsScene.SetActive(own, false);
            PhysicsScene.SetActive(own, true);
            Check.True(PhysicsScene.KitJointKey(hinge) != 0, "the joint is built again");
            Check.NothingLogged("built again without a refusal");

            Collider absurd = Body("Absurd hinge");
            absurd.attachedRigidbody.useGravity = false;
            HingeJoint far = Add<HingeJoint>(absurd);
            JointLimits wide = new JointLimits(); wide.min = -1e38f; wide.max = 1e38f;
            far.limits = wide;
            far.useLimits = true;
            JointMotor strong = new JointMotor(); strong.force = 1e38f; strong.targetVelocity = 1e38f;
            far.motor = strong;
            far.useMotor = true;
            JointSpring tight = new JointSpring(); tight.spring = 1e38f; tight.damper = 1e38f; tight.targetPosition = 1e38f;
            far.spring = tight;
            far.useSpring = true;
            PhysicsScene.Step(10);
            foreach (Vector3 v in new Vector3[] { absurd.attachedRigidbody.position, absurd.attachedRigidbody.velocity, absurd.attachedRigidbody.angularVelocity })
                Check.True(!float.IsNaN(v.x + v.y + v.z) && !float.IsInfinity(v.x + v.y + v.z), "finite: " + v);
            Check.True(!float.IsNaN(far.angle) && !float.IsNaN(far.velocity), "a finite angle and velocity");
        }
    }
}
