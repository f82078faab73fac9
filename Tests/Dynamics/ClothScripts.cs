using System;
using System.Runtime.CompilerServices;
using IlvarEngine;

// Managed test group of cloths changed by scripts (over Bullet).
namespace IlvarTests
{
    public static class ClothScene
    {
        // A cloth on a grid of cells x cells quads, (cells + 1)^2 unique vertices.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern InteractiveCloth MakeInteractiveCloth(string name, int cells, float tearFactor);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern SkinnedCloth MakeSkinnedCloth(string name, int cells);
    }

    public static class ClothScripts
    {
        public static void ParametersReadBackAndTheArraysHoldTheCapacity()
        {
            InteractiveCloth cloth = ClothScene.MakeInteractiveCloth("Sail", 9, 0.1f);
            Check.Equal(200, cloth.vertices.Length, "room for tearing");
            Check.Equal(200, cloth.normals.Length, "normals too");
            Check.Near(0.0, cloth.vertices[9].y, 1e-6, "the first row at the top");
            cloth.bendingStiffness = 0.5f;
            cloth.damping = 0.25f;
            cloth.thickness = 0.05f;
            cloth.useGravity = false;
            cloth.externalAcceleration = new Vector3(0f, 1f, 2f);
            cloth.randomAcceleration = new Vector3(3f, 0f, 0f);
            cloth.friction = 0.75f;
            cloth.pressure = 2f;
            cloth.attachmentResponse = 0.5f;
            Check.Near(0.5, cloth.bendingStiffness, 1e-6, "bending");
            Check.Near(0.25, cloth.damping, 1e-6, "damping");
            Check.Near(0.05, cloth.thickness, 1e-6, "thickness");
            Check.False(cloth.useGravity, "gravity");
            Check.Equal(new Vector3(0f, 1f, 2f), cloth.externalAcceleration, "external");
            Check.Equal(new Vector3(3f, 0f, 0f), cloth.randomAcceleration, "random");
            Check.Near(0.75, cloth.friction, 1e-6, "friction");
            Check.Near(2.0, cloth.pressure, 1e-6, "pressure");
            Check.Near(0.1, cloth.tearFactor, 1e-6, "tear factor");
            Check.False(cloth.isTeared, "not torn");
            Check.True(cloth.mesh != null, "mesh");
            cloth.AddForceAtPosition(new Vector3(0f, 0f, 5f), new Vector3(0.5f, -0.5f, 0f), 1f);
            cloth.AddForceAtPosition(new Vector3(0f, 0f, 5f), new Vector3(0.5f, -0.5f, 0f), 1f, ForceMode.Impulse);
            cloth.AttachToCollider(null);
            cloth.DetachFromCollider(null);
            cloth.enabled = false;
            Check.False(cloth.enabled, "disabled");
            cloth.mesh = null;
            Check.True(cloth.mesh == null, "no mesh");
            Check.Equal(0, cloth.vertices.Length == 200 ? 0 : 1, "the arrays stay");
            Check.NothingLogged("in range");
        }

        // Accelerations that are not finite are refused once each with a warning, the old kept: the
        // cloth handed them to the kit at every step, which refused them with an error each time.
        public static void AccelerationsThatAreNotFiniteAreRefusedOnce()
        {
            InteractiveCloth cloth = ClothScene.MakeInteractiveCloth("Flag", 4, 0f);
            cloth.externalAcceleration = new Vector3(0f, 1f, 0f);
            cloth.randomAcceleration = new Vector3(0.5f, 0f, 0f);
            TestHost.TakeLogMessages();
            cloth.externalAcceleration = new Vector3(float.NaN, 0f, 0f);
            cloth.randomAcceleration = new Vector3(0f, float.PositiveInfinity, 0f);
            cloth.AddForceAtPosition(new Vector3(float.NaN, 0f, 0f), Vector3.zero, 1f);
            string[] entries = TestHost.TakeLogMessages();
            Check.Equal(3, entries.Length, "one message each: " + string.Join(" | ", entries));
            Check.Equal(new Vector3(0f, 1f, 0f), cloth.externalAcceleration, "the external acceleration kept");
            Check.Equal(new Vector3(0.5f, 0f, 0f), cloth.randomAcceleration, "the random acceleration kept");
            PhysicsScene.Step(5);
            Check.NothingLogged("no error at each step");
            foreach (Vector3 v in cloth.vertices)
                Check.False(float.IsNaN(v.x + v.y + v.z) || float.IsInfinity(v.x + v.y + v.z), "the cloth stays finite: " + v);
            IlvarEngine.Object.DestroyImmediate(cloth.gameObject);
        }

        public static void CoefficientsMustMatchTheVertices()
        {
            SkinnedCloth cloth = ClothScene.MakeSkinnedCloth("Cape", 9);
            ClothSkinningCoefficient[] coefficients = cloth.coefficients;
            Check.Equal(100, coefficients.Length, "one per unique vertex");
            Check.Near(0.05, coefficients[7].maxDistance, 1e-6, "default distance");
            Check.Near(0.5, coefficients[7].collisionSphereRadius, 1e-6, "default radius");
            coefficients[7].maxDistance = 0.2f;
            cloth.coefficients = coefficients;
            Check.Near(0.2, cloth.coefficients[7].maxDistance, 1e-6, "taken");
            Check.NothingLogged("a matching array");

            cloth.coefficients = new ClothSkinningCoefficient[101];
            string[] logged = TestHost.TakeLogMessages();
            Check.True(logged.Length == 1 && logged[0].Contains("Number of coefficients must match number of vertices!"), "refused: " + string.Join(" | ", logged));
            Check.Near(0.2, cloth.coefficients[7].maxDistance, 1e-6, "old coefficients kept");
            cloth.coefficients = null;
            TestHost.TakeLogMessages();
            Check.Equal(100, cloth.coefficients.Length, "null refused too");

            cloth.worldVelocityScale = 2f;
            cloth.worldAccelerationScale = 3f;
            Check.Near(2.0, cloth.worldVelocityScale, 1e-6, "velocity scale");
            Check.Near(3.0, cloth.worldAccelerationScale, 1e-6, "acceleration scale");
            cloth.SetEnabledFading(false);
            Check.True(cloth.enabled, "still enabled while it fades out");
            Check.NothingLogged("fading");
        }

        public static void ADestroyedClothRaises()
        {
            InteractiveCloth cloth = ClothScene.MakeInteractiveCloth("Gone", 2, 0f);
            SkinnedCloth skinned = ClothScene.MakeSkinnedCloth("Gone too", 2);
            PhysicsScene.DestroyComponent(cloth);
            PhysicsScene.DestroyComponent(skinned);
            Check.Raises<NullReferenceException>(() => cloth.bendingStiffness = 1f, "", "a set");
            Check.Raises<NullReferenceException>(() => { float unused = cloth.friction; }, "", "a get");
            Check.Raises<NullReferenceException>(() => { Vector3[] unused = cloth.vertices; }, "", "the vertices");
            Check.Raises<NullReferenceException>(() => cloth.AddForceAtPosition(Vector3.zero, Vector3.zero, 1f), "", "a force");
            Check.Raises<NullReferenceException>(() => skinned.SetEnabledFading(true), "", "a fade");
            Check.Raises<NullReferenceException>(() => { ClothSkinningCoefficient[] unused = skinned.coefficients; }, "", "the coefficients");
        }
    }
}
