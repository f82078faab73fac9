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
    }
}
