using System;
using IlvarEngine;

namespace IlvarTests
{
    public static class QuaternionTests
    {
        public static void IdentityLeavesVectorsAndRotationsUnchanged()
        {
            Vector3 v = new Vector3(1f, -2f, 3.5f);
            Quaternion q = new Quaternion(0.1f, 0.2f, 0.3f, 0.9f);
            Check.Equal(v, Quaternion.identity * v, "identity * v");
            Check.Equal(q, Quaternion.identity * q, "identity * q");
            Check.Equal(q, q * Quaternion.identity, "q * identity");
            Check.Equal(v, new Quaternion() * v, "the zero quaternion rotates nothing");
            Check.Equal(Vector3.zero, new Quaternion().eulerAngles, "the zero quaternion's Euler angles");
        }

        public static void EulerRotationsTurnTheForwardAxis()
        {
            Vector3 forward = new Vector3(0f, 0f, 1f);
            Expect.Near(new Vector3(1f, 0f, 0f), Quaternion.Euler(0f, 90f, 0f) * forward, 1e-6f, "90 about y");
            Expect.Near(new Vector3(0f, -1f, 0f), Quaternion.Euler(90f, 0f, 0f) * forward, 1e-6f, "90 about x");
            Expect.Near(new Vector3(0f, 1f, 0f), Quaternion.Euler(0f, 0f, 90f) * new Vector3(1f, 0f, 0f), 1e-6f, "90 about z");
            // z is applied first, then x, then y.
            Quaternion composed = Quaternion.Euler(0f, 90f, 0f) * Quaternion.Euler(90f, 0f, 0f) * Quaternion.Euler(0f, 0f, 90f);
            Expect.SameRotation(composed, Quaternion.Euler(90f, 90f, 90f), 1e-6f, "y * x * z");
        }

        public static void EulerAnglesComeBackWithinAFullTurn()
        {
            Expect.Near(new Vector3(330f, 0f, 0f), Quaternion.Euler(-30f, 0f, 0f).eulerAngles, 1e-3f, "(-30, 0, 0)");
            Expect.Near(new Vector3(10f, 20f, 30f), Quaternion.Euler(10f, 20f, 30f).eulerAngles, 1e-3f, "(10, 20, 30)");
            Quaternion q = Quaternion.identity;
            q.eulerAngles = new Vector3(0f, 270f, 0f);
            Expect.Near(new Vector3(0f, 270f, 0f), q.eulerAngles, 1e-3f, "set and get");
            Expect.Near(new Vector3(0f, 1.57079637f, 0f), Quaternion.Euler(0f, 90f, 0f).ToEulerAngles(), 1e-5f, "radian form");
            Expect.SameRotation(Quaternion.Euler(0f, 90f, 0f), Quaternion.EulerAngles(0f, 1.57079637f, 0f), 1e-6f, "radian constructor");
        }

        public static void AngleIgnoresTheSignWhileEqualityDoesNot()
        {
            Quaternion negated = new Quaternion(0f, 0f, 0f, -1f);
            Check.Equal(0f, Quaternion.Angle(Quaternion.identity, negated), "Angle(identity, -identity)");
            Check.False(Quaternion.identity == negated, "identity == -identity");
            Check.True(Quaternion.identity != negated, "identity != -identity");
            Check.Near(90.0, Quaternion.Angle(Quaternion.identity, Quaternion.Euler(0f, 90f, 0f)), 1e-3, "a quarter turn");
            Check.True(Quaternion.identity == Quaternion.Euler(0f, 0.1f, 0f), "0.1 degrees apart is ==");
            Check.False(Quaternion.identity == Quaternion.Euler(0f, 0.2f, 0f), "0.2 degrees apart is not ==");
            Quaternion nan = new Quaternion(float.NaN, 0f, 0f, 1f);
            Quaternion nanCopy = nan;
            Check.False(nan == nanCopy || nan != nanCopy, "NaN is neither == nor !=");
            Check.True(nan.Equals(nanCopy), "Equals of NaN");
            Check.False(Quaternion.identity.Equals(negated), "Equals is exact");
        }

        public static void RotateTowardsTurnsByAtMostTheGivenDegrees()
        {
            Quaternion same = Quaternion.RotateTowards(Quaternion.identity, Quaternion.identity, 10f);
            Check.Equal(Quaternion.identity, same, "no angle returns the target");
            Quaternion target = Quaternion.Euler(0f, 90f, 0f);
            Check.Near(30.0, Quaternion.Angle(Quaternion.identity, Quaternion.RotateTowards(Quaternion.identity, target, 30f)), 1e-3, "30 of 90 degrees");
            Expect.SameRotation(target, Quaternion.RotateTowards(Quaternion.identity, target, 400f), 1e-6f, "a large step reaches the target");
        }

        public static void InterpolationClampsTExceptTheUnclampedSlerp()
        {
            Quaternion from = Quaternion.identity;
            Quaternion to = Quaternion.Euler(0f, 60f, 0f);
            Expect.Near(to, Quaternion.Slerp(from, to, 2f), 1e-6f, "Slerp t = 2");
            Expect.Near(from, Quaternion.Slerp(from, to, -1f), 1e-6f, "Slerp t = -1");
            Expect.Near(Quaternion.Euler(0f, 30f, 0f), Quaternion.Slerp(from, to, 0.5f), 1e-6f, "Slerp halfway");
            Expect.Near(to, Quaternion.Lerp(from, to, 2f), 1e-6f, "Lerp t = 2");
            Check.Near(1.0, Quaternion.Dot(Quaternion.Lerp(from, to, 0.5f), Quaternion.Lerp(from, to, 0.5f)), 1e-6, "Lerp normalises");
            Expect.Near(Quaternion.Euler(0f, 90f, 0f), Quaternion.UnclampedSlerp(from, to, 1.5f), 1e-5f, "UnclampedSlerp t = 1.5 overshoots");
            Quaternion negatedTarget = new Quaternion(-to.x, -to.y, -to.z, -to.w);
            Expect.SameRotation(Quaternion.Euler(0f, 30f, 0f), Quaternion.Slerp(from, negatedTarget, 0.5f), 1e-6f, "Slerp takes the shorter arc");
        }

        // A quaternion with no direction (a field never set is all zeros; denormal components)
        // blends and reads as the identity, where Lerp gave NaN and infinities; components too large
        // for the squared length keep their direction (it read as no rotation, with a zero axis).
        public static void QuaternionsWithoutADirectionOrTooLongForTheirLength()
        {
            Quaternion[] directionless = { new Quaternion(), new Quaternion(1e-40f, 0f, 0f, 1e-40f), new Quaternion(0f, 0f, 0f, 1e-20f) };
            foreach (Quaternion q in directionless)
            {
                Check.Equal(Quaternion.identity, Quaternion.Lerp(q, q, 0.5f), "Lerp of " + q + " with itself");
                Check.Equal(Quaternion.identity, Quaternion.Lerp(q, new Quaternion(), 0.25f), "Lerp of " + q + " towards zero");
            }
            Quaternion huge = new Quaternion(3e38f, 3e38f, 0f, 0f);
            Quaternion halfTurn = new Quaternion(0.70710678f, 0.70710678f, 0f, 0f);
            Expect.SameRotation(halfTurn, Quaternion.Lerp(huge, huge, 0.5f), 1e-6f, "Lerp of a huge quaternion");
            float angle;
            Vector3 axis;
            huge.ToAngleAxis(out angle, out axis);
            Check.Near(180.0, angle, 1e-3, "a half turn");
            Expect.Near(new Vector3(0.70710678f, 0.70710678f, 0f), axis, 1e-5f, "about (1, 1, 0)");
            Expect.SameRotation(halfTurn, Quaternion.Euler(huge.eulerAngles), 1e-5f, "Euler angles of the half turn");
        }

        public static void InverseIsTheConjugate()
        {
            Quaternion q = new Quaternion(1f, 2f, 3f, 4f);
            Check.Equal(new Quaternion(-1f, -2f, -3f, 4f), Quaternion.Inverse(q), "Inverse");
            Check.Equal(new Quaternion(0f, 0f, 0f, 30f), q * Quaternion.Inverse(q), "q * Inverse(q) is the squared length");
        }

        public static void AxisAngleRotations()
        {
            Check.Equal(Quaternion.identity, Quaternion.AngleAxis(90f, Vector3.zero), "a zero axis");
            Check.Equal(Quaternion.identity, Quaternion.AxisAngle(new Vector3(0f, 1e-7f, 0f), 1f), "a tiny axis");
            Expect.Near(new Quaternion(0f, 1f, 0f, 0f), Quaternion.AngleAxis(180f, new Vector3(0f, 2f, 0f)), 1e-6f, "180 about (0, 2, 0)");
            Expect.Near(Quaternion.Euler(0f, 90f, 0f), Quaternion.AngleAxis(90f, Vector3.up), 1e-6f, "90 about up");
            Expect.Near(Quaternion.Euler(0f, 90f, 0f), Quaternion.AxisAngle(Vector3.up, 1.57079637f), 1e-6f, "radians");

            float angle;
            Vector3 axis;
            Quaternion.AngleAxis(40f, new Vector3(0f, 0f, 3f)).ToAngleAxis(out angle, out axis);
            Check.Near(40.0, angle, 1e-4, "ToAngleAxis angle");
            Expect.Near(new Vector3(0f, 0f, 1f), axis, 1e-6f, "ToAngleAxis axis");
            Quaternion.identity.ToAngleAxis(out angle, out axis);
            Check.Equal(0f, angle, "identity angle");
            Check.Equal(new Vector3(1f, 0f, 0f), axis, "identity axis");
        }

        public static void AFullTurnHasTheXAxisRatherThanNaN()
        {
            float angle;
            Vector3 axis;
            new Quaternion(0f, 0f, 0f, -1f).ToAngleAxis(out angle, out axis);
            Check.Near(360.0, angle, 1e-3, "angle of -identity");
            Check.Equal(new Vector3(1f, 0f, 0f), axis, "axis of -identity");
        }

        public static void FromToAndLookRotations()
        {
            Expect.Near(new Vector3(0f, 1f, 0f), Quaternion.FromToRotation(new Vector3(2f, 0f, 0f), new Vector3(0f, 3f, 0f)) * new Vector3(1f, 0f, 0f), 1e-6f, "x onto y");
            Check.Equal(Quaternion.identity, Quaternion.FromToRotation(new Vector3(1e-6f, 0f, 0f), Vector3.up), "a short vector");

            Quaternion look = Quaternion.LookRotation(new Vector3(5f, 0f, 0f));
            Expect.Near(new Vector3(1f, 0f, 0f), look * Vector3.forward, 1e-6f, "forward along x");
            Expect.Near(Vector3.up, look * Vector3.up, 1e-6f, "up kept");
            Quaternion alongUp = Quaternion.LookRotation(Vector3.up, Vector3.up);
            Expect.Near(Vector3.up, alongUp * Vector3.forward, 1e-6f, "forward equal to up: the from-to rotation");
            Check.Equal(0, TestHost.TakeLogMessages().Length, "nothing logged");
        }

        public static void AZeroForwardLogsAndGivesTheIdentity()
        {
            TestHost.TakeLogMessages();
            Quaternion q = Quaternion.LookRotation(Vector3.zero, Vector3.up);
            Check.Equal(Quaternion.identity, q, "identity");
            string[] log = TestHost.TakeLogMessages();
            Check.Equal(1, log.Length, "one log entry");
            if (log.Length == 1)
                Check.Equal("[Log] Look rotation viewing vector is zero", log[0], "log entry");
            Quaternion set = new Quaternion(1f, 2f, 3f, 4f);
            set.SetLookRotation(Vector3.zero);
            Check.Equal(Quaternion.identity, set, "SetLookRotation");
            Check.Equal(1, TestHost.TakeLogMessages().Length, "SetLookRotation logs once");
        }

        public static void HashAndIndexer()
        {
            // 0x3F800000 ^ (0x40000000 << 2) ^ (0x40400000 >> 2) ^ (0x40800000 >> 1)
            Check.Equal(0x0FD00000, new Quaternion(1f, 2f, 3f, 4f).GetHashCode(), "hash");
            Quaternion q = new Quaternion(1f, 2f, 3f, 4f);
            Check.Equal(4f, q[3], "q[3]");
            Check.Throws<IndexOutOfRangeException>(() => { float f = q[4]; }, "q[4]");
            Check.Throws<IndexOutOfRangeException>(() => { float f = q[-1]; }, "q[-1]");
        }
    }
}
