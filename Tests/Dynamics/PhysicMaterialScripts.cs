using System;
using System.Runtime.CompilerServices;
using IlvarEngine;

// Managed test group of physic materials made and changed by scripts.
namespace IlvarTests
{
    public static class PhysicMaterialScene
    {
        // The material's kit material; 0 is the world's default, which no script material has.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int KitMaterialOf(PhysicMaterial material);
    }

    public static class PhysicMaterialScripts
    {
        public static void NewMaterialsHaveTheDefaultsAndAKitMaterial()
        {
            PhysicMaterial plain = new PhysicMaterial();
            PhysicMaterial ice = new PhysicMaterial("Ice");
            try
            {
                foreach (PhysicMaterial material in new PhysicMaterial[] {plain, ice})
                {
                    Check.Near(0.4, material.dynamicFriction, 1e-6, "dynamic friction");
                    Check.Near(0.4, material.staticFriction, 1e-6, "static friction");
                    Check.Near(0.0, material.bounciness, 0.0, "bounciness");
                    Check.True(material.frictionCombine == PhysicMaterialCombineMode.Average, "friction combine");
                    Check.True(PhysicMaterialScene.KitMaterialOf(material) != 0, "kit material");
                }
                Check.Equal("", PhysicsScene.NameOf(plain), "no name");
                Check.Equal("Ice", PhysicsScene.NameOf(ice), "named");
                Check.True(PhysicMaterialScene.KitMaterialOf(plain) != PhysicMaterialScene.KitMaterialOf(ice), "one kit material each");
            }
            finally
            {
                ColliderKindScene.DestroyObject(plain);
                ColliderKindScene.DestroyObject(ice);
            }
        }

        public static void AliasesAndFieldsReadBack()
        {
            PhysicMaterial material = new PhysicMaterial("Rubber");
            try
            {
                material.bouncyness = 0.7f;
                Check.Near(0.7, material.bounciness, 1e-6, "bouncyness is bounciness");
                material.bounciness = 1.5f;
                Check.Near(1.5, material.bouncyness, 1e-6, "unclamped");
                material.frictionDirection = new Vector3(0f, 0f, 1f);
                Check.Equal(new Vector3(0f, 0f, 1f), material.frictionDirection2, "frictionDirection is frictionDirection2");
                material.dynamicFriction = 0.2f;
                material.staticFriction = 0.3f;
                material.dynamicFriction2 = 0.6f;
                material.staticFriction2 = 0.7f;
                material.bounceCombine = PhysicMaterialCombineMode.Maximum;
                material.frictionCombine = PhysicMaterialCombineMode.Multiply;
                Check.Near(0.2, material.dynamicFriction, 1e-6, "dynamic friction");
                Check.Near(0.3, material.staticFriction, 1e-6, "static friction");
                Check.Near(0.6, material.dynamicFriction2, 1e-6, "dynamic friction 2");
                Check.Near(0.7, material.staticFriction2, 1e-6, "static friction 2");
                Check.True(material.bounceCombine == PhysicMaterialCombineMode.Maximum, "bounce combine");
                Check.True(material.frictionCombine == PhysicMaterialCombineMode.Multiply, "friction combine");
            }
            finally
            {
                ColliderKindScene.DestroyObject(material);
            }
            Check.Throws<NullReferenceException>(() => material.bounciness = 0f, "destroyed material");
            Check.Throws<NullReferenceException>(() => Check.Near(0.0, material.staticFriction, 0.0, "unreachable"), "destroyed material read");
        }

        // Values the kit refuses (not finite, below zero) are said once each and not kept: the
        // getters answered a friction the simulation did not use, and a copy of the material was
        // made from it. A copy made afterwards has the values the material has.
        public static void ValuesTheKitRefusesAreSaidAndNotKept()
        {
            PhysicMaterial material = new PhysicMaterial("Refusing");
            try
            {
                material.dynamicFriction = 0.2f;
                material.staticFriction = 0.3f;
                material.bounciness = 0.5f;
                material.dynamicFriction2 = 0.6f;
                material.staticFriction2 = 0.7f;
                material.frictionDirection2 = new Vector3(0f, 0f, 1f);
                TestHost.TakeLogMessages();
                foreach (float value in new float[] { float.NaN, float.PositiveInfinity, -1f, -1e38f })
                {
                    material.dynamicFriction = value;
                    material.staticFriction = value;
                    material.bounciness = value;
                    material.dynamicFriction2 = value;
                    material.staticFriction2 = value;
                    string[] entries = TestHost.TakeLogMessages();
                    Check.Equal(5, entries.Length, "one message each for " + value + ": " + string.Join(" | ", entries));
                    if (float.IsNaN(value) && entries.Length == 5)
                        Check.Equal("[Warning] PhysicMaterial: NaN is not a finite value and is ignored.", entries[0], "the refusal's text");
                    Check.Near(0.2, material.dynamicFriction, 1e-6, "dynamic friction kept after " + value);
                    Check.Near(0.3, material.staticFriction, 1e-6, "static friction kept after " + value);
                    Check.Near(0.5, material.bounciness, 1e-6, "bounciness kept after " + value);
                    Check.Near(0.6, material.dynamicFriction2, 1e-6, "dynamic friction 2 kept after " + value);
                    Check.Near(0.7, material.staticFriction2, 1e-6, "static friction 2 kept after " + value);
                }
                material.frictionDirection2 = new Vector3(float.NaN, 0f, 0f);
                Check.Equal(1, TestHost.TakeLogMessages().Length, "one warning for a NaN direction");
                Check.Equal(new Vector3(0f, 0f, 1f), material.frictionDirection2, "the direction kept");
                material.bounciness = 2f;
                Check.Near(2.0, material.bounciness, 1e-6, "a bounciness above 1 is kept unclamped");
                Check.NothingLogged("a sound value is no refusal");
                PhysicMaterial copy = (PhysicMaterial)IlvarEngine.Object.Instantiate(material);
                try
                {
                    Check.Near(0.2, copy.dynamicFriction, 1e-6, "the copy's friction");
                    Check.True(PhysicMaterialScene.KitMaterialOf(copy) != 0, "the copy has a kit material");
                    Check.NothingLogged("the copy is made without a word");
                }
                finally
                {
                    ColliderKindScene.DestroyObject(copy);
                }
            }
            finally
            {
                ColliderKindScene.DestroyObject(material);
            }
        }
    }
}
