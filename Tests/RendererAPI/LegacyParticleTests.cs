using System;
using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    public static class LegacyParticleTests
    {
        private static ParticleEmitter MakeEmitter(string name)
        {
            return (ParticleEmitter)new GameObject(name).AddComponent("EllipsoidParticleEmitter");
        }

        private static Particle Made(float energy, float startEnergy, float x)
        {
            Particle particle = new Particle();
            particle.position = new Vector3(x, 0, 0);
            particle.energy = energy;
            particle.startEnergy = startEnergy;
            particle.size = 1f;
            particle.color = new Color(0.5f, 1f, 0f, 2f);
            return particle;
        }

        public static void ParticlesRoundTripThroughScripts()
        {
            ParticleEmitter emitter = MakeEmitter("round trip");
            Particle first = Made(1f, 1f, 1f);
            first.rotation = 90f;
            first.angularVelocity = -45f;
            emitter.particles = new Particle[] { first, Made(0f, 1f, 2f), Made(2f, 1f, 3f) };
            Particle[] back = emitter.particles;
            Check.Equal(2, back.Length, "the particle without energy is dropped");
            Check.Equal(2, emitter.particleCount, "count");
            Check.Equal(1f, back[0].position.x, "the first kept");
            Check.Equal(3f, back[1].position.x, "then the third");
            Check.Equal(2f, back[1].startEnergy, "start energy raised to the energy");
            Check.Near(90.0, back[0].rotation, 1e-4, "rotation back in degrees");
            Check.Near(-45.0, back[0].angularVelocity, 1e-4, "angular velocity back in degrees");
            Check.Equal(128f / 255f, back[0].color.r, "0.5 stored as 128");
            Check.Equal(1f, back[0].color.a, "clamped to 1");

            emitter.particles = null;
            Check.Equal(0, emitter.particles.Length, "null clears the emitter");

            Log.Clear();
            emitter.particles = new Particle[16251];
            Log.Exactly("too many", "[Error] You are assigning more than 16250 particles");
            Check.Equal(0, emitter.particleCount, "zero-energy particles all dropped");
            Object.DestroyImmediate(emitter.gameObject);
        }

        public static void EmittingStopsAt16250()
        {
            ParticleEmitter emitter = MakeEmitter("emit");
            emitter.Emit(-5);
            Check.Equal(0, emitter.particleCount, "a negative count emits nothing");
            emitter.Emit(20000);
            Check.Equal(16250, emitter.particleCount, "capped");
            Log.Clear();
            emitter.Emit(Vector3.zero, Vector3.one, 1f, 1f, Color.white);
            Check.Equal(16250, emitter.particleCount, "a single emit past the cap is ignored");
            Log.Exactly("silently");
            emitter.ClearParticles();
            Check.Equal(0, emitter.particleCount, "cleared");

            emitter.Emit(new Vector3(1, 2, 3), Vector3.up, 0.5f, 4f, new Color(0.5f, 0f, 1f, 1f), 180f, 90f);
            Particle one = emitter.particles[0];
            Check.Equal(new Vector3(1, 2, 3), one.position, "position");
            Check.Equal(4f, one.energy, "energy");
            Check.Equal(4f, one.startEnergy, "start energy = energy");
            Check.Near(180.0, one.rotation, 1e-4, "rotation");
            Check.Equal(128f / 255f, one.color.r, "colour bytes");
            emitter.Emit(3);
            Check.Equal(4, emitter.particleCount, "three more, placed in the ellipsoid");

            emitter.enabled = false;
            Check.False(emitter.enabled, "disabled");
            emitter.Simulate(0.1f);
            Object.DestroyImmediate(emitter.gameObject);
            Check.Raises<NullReferenceException>(() => { int n = emitter.particleCount; }, "", "destroyed emitter");
        }

        public static void EmitterSettings()
        {
            ParticleEmitter emitter = MakeEmitter("settings");
            object[][] cases =
            {
                // property, value set, value read back
                new object[] { "minSize", -1f, 0f },
                new object[] { "maxSize", 2f, 2f },
                new object[] { "minEnergy", -3f, 0f },
                new object[] { "maxEmission", -1f, 0f },
                new object[] { "rndAngularVelocity", -10f, 0f },
                new object[] { "angularVelocity", -90f, -90f },
                new object[] { "emitterVelocityScale", -1f, -1f },
            };
            foreach (object[] row in cases)
            {
                var property = typeof(ParticleEmitter).GetProperty((string)row[0]);
                property.SetValue(emitter, row[1], null);
                Check.Equal((float)row[2], (float)property.GetValue(emitter, null), row[0] + " = " + row[1]);
            }
            emitter.worldVelocity = new Vector3(1, 2, 3);
            emitter.localVelocity = new Vector3(4, 5, 6);
            emitter.rndVelocity = new Vector3(7, 8, 9);
            Check.Equal(new Vector3(1, 2, 3), emitter.worldVelocity, "world velocity");
            Check.Equal(new Vector3(4, 5, 6), emitter.localVelocity, "local velocity");
            Check.Equal(new Vector3(7, 8, 9), emitter.rndVelocity, "random velocity");
            emitter.useWorldSpace = false;
            emitter.rndRotation = true;
            emitter.emit = false;
            Check.False(emitter.useWorldSpace || emitter.emit, "flags off");
            Check.True(emitter.rndRotation, "random rotation");
            Object.DestroyImmediate(emitter.gameObject);
        }

        public static void AnimatorColours()
        {
            GameObject gameObject = new GameObject("animator");
            ParticleAnimator animator = (ParticleAnimator)gameObject.AddComponent(typeof(ParticleAnimator));
            Color[] colors = animator.colorAnimation;
            Check.Equal(5, colors.Length, "five keys");
            Check.Equal(10f / 255f, colors[0].a, "the default first alpha");
            Check.Equal(1f, colors[2].a, "the default middle alpha");

            Check.Raises<IlvarException>(() => animator.colorAnimation = new Color[4], " Array needs to contain exactly 5 Colors for colorAnimation.", "four colours");
            Check.Raises<NullReferenceException>(() => animator.colorAnimation = null, "(null)", "null colours");
            Check.Equal(10f / 255f, animator.colorAnimation[0].a, "old colours kept");
            animator.colorAnimation = new Color[] { Color.red, Color.green, Color.blue, new Color(0.5f, -1f, 2f, 1f), Color.black };
            Check.Equal(Color.blue, animator.colorAnimation[2], "stored");
            Check.Equal(new Color(128f / 255f, 0f, 1f, 1f), animator.colorAnimation[3], "clamped and rounded");

            animator.autodestruct = true;
            Check.True(animator.autodestruct, "autodestruct");
            animator.doesAnimateColor = true;
            animator.force = new Vector3(0, -9, 0);
            animator.damping = 0.5f;
            animator.sizeGrow = 1f;
            Check.True(animator.doesAnimateColor, "animates colour");
            Check.Equal(new Vector3(0, -9, 0), animator.force, "force");
            Check.Equal(0.5f, animator.damping, "damping");
            Object.DestroyImmediate(gameObject);
        }

        // A float or vector that is not finite would reach the particles' positions and the bounds:
        // each setter and Emit refuse it with one warning, and the old value stays.
        public static void ValuesThatAreNotFiniteAreRefused()
        {
            ParticleEmitter emitter = MakeEmitter("finite");
            ParticleAnimator animator = (ParticleAnimator)emitter.gameObject.AddComponent(typeof(ParticleAnimator));
            ParticleRenderer renderer = (ParticleRenderer)emitter.gameObject.AddComponent(typeof(ParticleRenderer));
            emitter.angularVelocity = 10f;
            emitter.worldVelocity = new Vector3(0f, 1f, 0f);
            animator.damping = 0.5f;
            renderer.lengthScale = 2f;
            Log.Clear();
            Action[] refused = {
                () => emitter.minSize = float.NaN,
                () => emitter.angularVelocity = float.PositiveInfinity,
                () => emitter.worldVelocity = new Vector3(float.NaN, 0f, 0f),
                () => emitter.Emit(new Vector3(float.PositiveInfinity, 0f, 0f), Vector3.zero, 1f, 1f, Color.white),
                () => emitter.Simulate(float.NaN),
                () => animator.damping = float.NaN,
                () => animator.force = new Vector3(0f, float.NegativeInfinity, 0f),
                () => renderer.lengthScale = float.NaN,
                () => renderer.uvAnimationCycles = float.PositiveInfinity,
            };
            for (int i = 0; i < refused.Length; ++i)
            {
                refused[i]();
                Check.Equal(1, TestHost.TakeLogMessages().Length, "one warning for case " + i);
            }
            Check.Equal(10f, emitter.angularVelocity, "angular velocity kept");
            Check.Equal(new Vector3(0f, 1f, 0f), emitter.worldVelocity, "world velocity kept");
            Check.Equal(0, emitter.particleCount, "nothing emitted");
            Check.Equal(0.5f, animator.damping, "damping kept");
            Check.Equal(2f, renderer.lengthScale, "length scale kept");
            Object.DestroyImmediate(emitter.gameObject);
        }

        public static void RendererTilesAndTrails()
        {
            GameObject gameObject = new GameObject("renderer");
            ParticleRenderer renderer = (ParticleRenderer)gameObject.AddComponent(typeof(ParticleRenderer));
            Check.Equal(0, renderer.uvTiles.Length, "one tile: no table");
            renderer.uvAnimationXTile = 0;
            Check.Equal(1, renderer.uvAnimationXTile, "0 becomes 1");
            renderer.uvAnimationXTile = 2;
            renderer.uvAnimationYTile = 2;
            Rect[] tiles = renderer.uvTiles;
            Check.Equal(4, tiles.Length, "2 x 2 tiles");
            Check.Equal(new Rect(0f, 0.5f, 0.5f, 0.5f), tiles[0], "tile 0 is the top-left cell");
            Check.Equal(new Rect(0.5f, 0.5f, 0.5f, 0.5f), tiles[1], "then to the right");
            Check.Equal(new Rect(0f, 0f, 0.5f, 0.5f), tiles[2], "then down");
            renderer.uvAnimationCycles = -1f;
            Check.Equal(0f, renderer.uvAnimationCycles, "cycles at least 0");
            renderer.uvTiles = new Rect[] { new Rect(0, 0, 1, 1) };
            Check.Equal(1, renderer.uvTiles.Length, "tiles replaced");
            Check.Raises<NullReferenceException>(() => renderer.uvTiles = null, "(null)", "null tiles");
            renderer.uvAnimationTileCount = 3;
            Check.Equal(3, renderer.uvAnimationXTile, "the alias");
            renderer.maxParticleSize = 0.5f;
            Check.Equal(0.5f, renderer.maxPartileSize, "the other alias");
            renderer.widthScale = 4f;
            Check.Equal(0f, renderer.widthScale, "inert");
            renderer.particleRenderMode = ParticleRenderMode.Stretch;
            Check.Equal((int)ParticleRenderMode.Stretch, (int)renderer.particleRenderMode, "render mode");
            // More frames than 256 x 256 tiles are refused before anything is allocated (a billion
            // ended the player): one error, the old grid and its frames kept.
            renderer.uvAnimationXTile = 4;
            renderer.uvAnimationYTile = 4;
            Log.Clear();
            renderer.uvAnimationXTile = 1000000000;
            renderer.uvAnimationYTile = 16385;
            Log.Exactly("grids past the frame limit",
                "[Error] ParticleRenderer: 1000000000 x 4 UV animation tiles are more than 65536 frames",
                "[Error] ParticleRenderer: 4 x 16385 UV animation tiles are more than 65536 frames");
            Check.Equal(4, renderer.uvAnimationXTile, "x tiles kept");
            Check.Equal(4, renderer.uvAnimationYTile, "y tiles kept");
            Check.Equal(16, renderer.uvTiles.Length, "frames kept");
            renderer.uvAnimationYTile = 16384;
            Check.Equal(65536, renderer.uvTiles.Length, "the limit itself");
            Object.DestroyImmediate(gameObject);

            TrailRenderer trail = new GameObject("trail", typeof(TrailRenderer)).GetComponent<TrailRenderer>();
            trail.time = 2f;
            trail.startWidth = 1f;
            trail.endWidth = 0.25f;
            trail.autodestruct = true;
            Check.Equal(2f, trail.time, "time");
            Check.Equal(0.25f, trail.endWidth, "end width");
            Check.True(trail.autodestruct, "autodestruct");
            Object.DestroyImmediate(trail.gameObject);
        }
    }
}
