using IlvarEngine;

namespace IlvarTests
{
    public static class SmoothDampTests
    {
        public static void ShortFormsUseTheFrameDeltaTime()
        {
            TestHost.SetDeltaTime(0.1f);
            Check.Equal(0.1f, Time.deltaTime, "Time.deltaTime");

            float shortVelocity = 0f;
            float fullVelocity = 0f;
            float shortResult = Mathf.SmoothDamp(0f, 10f, ref shortVelocity, 1f);
            float fullResult = Mathf.SmoothDamp(0f, 10f, ref fullVelocity, 1f, Mathf.Infinity, 0.1f);
            Check.Equal(fullResult, shortResult, "Mathf.SmoothDamp");
            Check.Equal(fullVelocity, shortVelocity, "Mathf.SmoothDamp velocity");

            float angleVelocity = 0f;
            float fullAngleVelocity = 0f;
            Check.Equal(Mathf.SmoothDampAngle(350f, 10f, ref fullAngleVelocity, 0.5f, 100f, 0.1f),
                Mathf.SmoothDampAngle(350f, 10f, ref angleVelocity, 0.5f, 100f), "Mathf.SmoothDampAngle");

            Vector3 velocity = Vector3.zero;
            Vector3 fullVector = Vector3.zero;
            Check.Equal(Vector3.SmoothDamp(Vector3.zero, new Vector3(10f, 0f, 0f), ref fullVector, 1f, Mathf.Infinity, 0.1f),
                Vector3.SmoothDamp(Vector3.zero, new Vector3(10f, 0f, 0f), ref velocity, 1f), "Vector3.SmoothDamp");
            Check.Equal(fullVector, velocity, "Vector3.SmoothDamp velocity");
        }

        public static void SpringApproachesTheTargetWithinTheSpeedLimit()
        {
            // omega 2, x 0.2, exp 1 / 1.22108.
            float velocity = 0f;
            Check.Near(0.172636, Mathf.SmoothDamp(0f, 10f, ref velocity, 1f, Mathf.Infinity, 0.1f), 1e-5, "free step");
            Check.Near(3.275788, velocity, 1e-5, "free step velocity");

            velocity = 0f;
            Check.Near(0.0172636, Mathf.SmoothDamp(0f, 10f, ref velocity, 1f, 1f, 0.1f), 1e-6, "a speed of 1 limits the change to 1");

            Vector3 vector = Vector3.zero;
            Expect.Near(new Vector3(0f, 0.172636f, 0f), Vector3.SmoothDamp(Vector3.zero, new Vector3(0f, 10f, 0f), ref vector, 1f, Mathf.Infinity, 0.1f), 1e-5f, "Vector3 free step");
            Expect.Near(new Vector3(0f, 3.275788f, 0f), vector, 1e-5f, "Vector3 free step velocity");
        }

        public static void ZeroSmoothTimeActsAsTheMinimum()
        {
            float v1 = 1f;
            float v2 = 1f;
            Check.Equal(Mathf.SmoothDamp(0f, 1f, ref v2, 0.0001f, Mathf.Infinity, 0.02f), Mathf.SmoothDamp(0f, 1f, ref v1, 0f, Mathf.Infinity, 0.02f), "Mathf");
            Check.Equal(v2, v1, "Mathf velocity");
            Vector3 w1 = Vector3.one;
            Vector3 w2 = Vector3.one;
            Check.Equal(Vector3.SmoothDamp(Vector3.zero, Vector3.one, ref w2, 0.0001f, Mathf.Infinity, 0.02f),
                Vector3.SmoothDamp(Vector3.zero, Vector3.one, ref w1, 0f, Mathf.Infinity, 0.02f), "Vector3");
        }

        public static void AStepPastTheTargetStopsOnItWithNoVelocity()
        {
            float velocity = 100f;
            Check.Equal(1f, Mathf.SmoothDamp(0f, 1f, ref velocity, 1f, Mathf.Infinity, 0.1f), "Mathf overshoot");
            Check.Equal(0f, velocity, "Mathf overshoot velocity");

            Vector3 vector = new Vector3(100f, 0f, 0f);
            Check.Equal(new Vector3(1f, 0f, 0f), Vector3.SmoothDamp(Vector3.zero, new Vector3(1f, 0f, 0f), ref vector, 1f, Mathf.Infinity, 0.1f), "Vector3 overshoot");
            Expect.Same(Vector3.zero, vector, "Vector3 overshoot velocity");
        }

        public static void AtTheTargetTheOvershootTestDependsOnTheVelocity()
        {
            float resting = 0f;
            Check.Equal(5f, Mathf.SmoothDamp(5f, 5f, ref resting, 1f, Mathf.Infinity, 0.1f), "at rest");
            Check.Equal(0f, resting, "at rest velocity");

            // Both overshoot tests are false for a value that leaves the target upwards, so nothing pulls it back.
            float moving = 1f;
            float result = Mathf.SmoothDamp(5f, 5f, ref moving, 1f, Mathf.Infinity, 0.1f);
            Check.True(result > 5f, "a positive velocity moves past the target");
            Check.True(moving > 0f && moving < 1f, "the velocity decays");
        }

        public static void SmoothDampAngleTakesTheShorterWay()
        {
            float velocity = 0f;
            float result = Mathf.SmoothDampAngle(350f, 10f, ref velocity, 0.5f, Mathf.Infinity, 0.1f);
            Check.True(result > 350f && result < 370f, "from 350 towards 10 goes up through 360");
            Check.True(velocity > 0f, "positive velocity");
        }
    }
}
