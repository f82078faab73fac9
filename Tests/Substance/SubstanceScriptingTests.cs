using System;
using System.Runtime.CompilerServices;
using IlvarEngine;

namespace IlvarTests
{
    // Native fixtures: a procedural material (animated, behaviour 0) with a "$time" input and one
    // output named "Wall_solid", and its animation step.
    public static class SubstanceFixture
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern ProceduralMaterial MakeMaterial();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Animate(ProceduralMaterial material, float time);
    }

    public static class SubstanceScriptingTests
    {
        public static void MaterialMembersReachTheEngine()
        {
            ProceduralMaterial material = SubstanceFixture.MakeMaterial();
            Check.True(material != null, "a material");
            Check.True(material.isLoadTimeGenerated, "animated at behaviour 0 counts as load-time generated");
            Check.True(material.loadingBehavior == ProceduralLoadingMode.DoNothing, "behaviour 0");
            Check.True(material.HasProceduralProperty("$time"), "has $time");
            Check.False(material.HasProceduralProperty("nope"), "no such input");
            material.SetProceduralFloat("$time", 2.5f);
            Check.Equal(2.5f, material.GetProceduralFloat("$time"), "a float round trip");
            Check.Equal(0.0f, material.GetProceduralFloat("nope"), "a missing input reads 0");
            Check.Equal(-1, material.GetProceduralEnum("nope"), "a missing enumeration reads -1");
            ProceduralPropertyDescription[] descriptions = material.GetProceduralPropertyDescriptions();
            Check.Equal(1, descriptions.Length, "one description per input");
            Check.Equal("$time", descriptions[0].name, "its name");
            Check.True(material.preset.StartsWith("<sbspresets formatversion=\"1.0\""), "the preset text");
            Check.True(material.GetGeneratedTexture("nope") == null, "an unknown output name gives null");
            ProceduralTexture output = material.GetGeneratedTexture("Wall_solid");
            Check.True(output != null, "an output by name");
            Check.Equal(1, material.GetGeneratedTextures().Length, "every output");
            Check.False(output.HasBeenGenerated(), "nothing generated yet");
            Check.Equal(1, output.GetPixels32(0, 0, 0, 0).Length, "at least one element");
            Check.Equal(6, output.GetPixels32(0, 0, 2, 3).Length, "block width times height");
            material.isReadable = true;
            Check.True(material.isReadable, "readable");
            material.isLoadTimeGenerated = false;
            Check.True(material.loadingBehavior == ProceduralLoadingMode.DoNothing, "false sets behaviour 0");
            material.isLoadTimeGenerated = true;
            Check.True(material.loadingBehavior == ProceduralLoadingMode.Generate, "true sets behaviour 1");
            Check.True(ProceduralMaterial.isSupported, "supported");
            ProceduralMaterial.substanceProcessorUsage = ProceduralCoreUsage.Half;
            Check.True(ProceduralMaterial.substanceProcessorUsage == ProceduralCoreUsage.Half, "the processor usage");
            ProceduralMaterial.substanceProcessorUsage = ProceduralCoreUsage.One;
        }

        public static void RateZeroStopsAnimation()
        {
            ProceduralMaterial material = SubstanceFixture.MakeMaterial();
            Check.Equal(42, material.animationUpdateRate, "the default rate");
            SubstanceFixture.Animate(material, 1.0f);
            Check.Equal(1.0f, material.GetProceduralFloat("$time"), "animated at rate 42");
            material.animationUpdateRate = 0;
            SubstanceFixture.Animate(material, 3.0f);
            Check.Equal(1.0f, material.GetProceduralFloat("$time"), "rate 0 stops the updates");
        }

        public static void DestroyedMaterialsRaise()
        {
            ProceduralMaterial material = SubstanceFixture.MakeMaterial();
            IlvarEngine.Object.DestroyImmediate(material);
            Check.Throws<NullReferenceException>(() => material.GetProceduralFloat("$time"), "a destroyed material");
            Check.Throws<NullReferenceException>(() => material.RebuildTextures(), "any member");
        }
    }
}
