using IlvarEngine;
using Random = IlvarEngine.Random;

namespace IlvarTests
{
    public static class TimeRandomTests
    {
        public static void FixedDeltaTimeIsClampedAndTimeScaleRefusesAHundred()
        {
            float fixedStep = Time.fixedDeltaTime;
            Time.fixedDeltaTime = 0f;
            Check.Equal(0.0001f, Time.fixedDeltaTime, "0 becomes 1e-4");
            Time.fixedDeltaTime = 20f;
            Check.Equal(10f, Time.fixedDeltaTime, "20 becomes 10");
            Check.True(Time.maximumDeltaTime >= 10f, "the maximum delta time is raised to the step");
            Time.fixedDeltaTime = fixedStep;
            Time.maximumDeltaTime = 1f / 3f;

            Time.timeScale = 0f;
            Check.Equal(0f, Time.timeScale, "0 is stored");
            Time.timeScale = 100f;
            Expect.Logged("[Error] Time.timeScale is out of range. Needs to be between 0.01 and 100.", "100 is refused");
            Check.Equal(0f, Time.timeScale, "the scale is kept");
            Time.timeScale = 1f;
            TestHost.SetDeltaTime(0.25f);
            Check.Equal(0.25f, Time.deltaTime, "the frame's step");
            Check.True(Time.realtimeSinceStartup >= 0f, "real time");
        }

        // Minus infinity is below 100 too, but it would make game time -infinity, then NaN, for good;
        // -float.MaxValue took game time in a few frames where real seconds no longer move it, and the
        // game stood still for good even after the scale was set back to 1.
        public static void TimeScalesThatAreNotFiniteOrRunTimeBackTooFastAreRefused()
        {
            Time.timeScale = 0.5f;
            TestHost.TakeLogMessages();
            foreach (float scale in new float[] { float.NegativeInfinity, float.NaN, float.PositiveInfinity, -float.MaxValue, -100f })
            {
                Time.timeScale = scale;
                Expect.Logged("[Error] Time.timeScale is out of range. Needs to be between 0.01 and 100.", scale + " is refused");
                Check.Equal(0.5f, Time.timeScale, "the scale is kept after " + scale);
            }
            Time.timeScale = -2f;
            Check.Equal(-2f, Time.timeScale, "a finite negative scale is stored");
            Time.timeScale = -99.9f;
            Check.Equal(-99.9f, Time.timeScale, "as far as -99.9");
            Time.timeScale = 1f;
        }

        public static void SeedsAndIntegerRanges()
        {
            Random.seed = 0;
            Check.Equal(0, Random.seed, "the seed reads back before a draw");
            Random.Range(0f, 1f);
            Check.True(Random.seed != 0, "a draw moves the state on");

            Random.seed = 7;
            Check.Equal(5, Random.Range(5, 5), "equal bounds");
            Check.Equal(7, Random.seed, "make no draw");
            bool sawNine = false;
            for (int i = 0; i < 2000; ++i)
            {
                int up = Random.Range(0, 10);
                int down = Random.Range(10, 0);
                if (up < 0 || up >= 10)
                    Check.Fail("Range(0, 10) gave " + up);
                if (down < 1 || down > 10)
                    Check.Fail("Range(10, 0) gave " + down);
                float f = Random.Range(2f, 1f);
                if (f < 1f || f > 2f)
                    Check.Fail("Range(2, 1) gave " + f);
                sawNine |= up == 9;
            }
            Check.True(sawNine, "the top value below max occurs");
            Check.Equal(-3, Random.RandomRange(-3, -3), "the old name");
        }

        public static void UnitValuesAndShapes()
        {
            // The first draw after this seed has its low 23 bits all set.
            Random.seed = 7597963;
            Check.Equal(1f, Random.value, "value reaches 1 exactly");
            for (int i = 0; i < 200; ++i)
            {
                if (Random.insideUnitSphere.magnitude > 1.0001f)
                    Check.Fail("insideUnitSphere outside the sphere");
                if (Mathf.Abs(Random.onUnitSphere.magnitude - 1f) > 1e-4f)
                    Check.Fail("onUnitSphere off the sphere");
                if (Random.insideUnitCircle.magnitude > 1.0001f)
                    Check.Fail("insideUnitCircle outside the circle");
                Quaternion q = Random.rotation;
                Quaternion u = Random.rotationUniform;
                if (q.w < 0f || u.w < 0f || Mathf.Abs(Quaternion.Dot(q, q) - 1f) > 1e-4f || Mathf.Abs(Quaternion.Dot(u, u) - 1f) > 1e-4f)
                    Check.Fail("rotations are unit quaternions with w >= 0");
            }
        }
    }
}
