using System;
using System.Runtime.CompilerServices;
using IlvarEngine;

// Managed test group of the particle system and its renderer as scripts reach them.
namespace IlvarTests
{
    public static class ParticleScene
    {
        // A paused system with that many particles (lifetime 5 of 5, size 1) and its renderer.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern ParticleSystem MakeSystem(int particles);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool CanUseAnalytic(ParticleSystem system);
        // The width of the system's bounds along x.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern float BoundsWidth(ParticleSystem system);
        // Start colour bytes packed r | g << 8 | b << 16 | a << 24.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int StartColorBytes(ParticleSystem system);
        // Starts a frame's particle jobs (they stay pending until something waits).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void StartJobs();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool JobsPending();
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void DestroySystem(ParticleSystem system);
    }

    public static class ParticleSystemScripts
    {
        static ParticleSystem.Particle[] Particles(int count)
        {
            ParticleSystem.Particle[] particles = new ParticleSystem.Particle[count];
            for (int i = 0; i < count; ++i)
            {
                particles[i].lifetime = 2f;
                particles[i].startLifetime = 2f;
                particles[i].size = 1f;
            }
            return particles;
        }

        public static void GetAndSetParticlesCopyTheSmallerCount()
        {
            ParticleSystem system = ParticleScene.MakeSystem(25);
            Check.Equal(25, system.particleCount, "made");
            Check.Equal(10, system.GetParticles(new ParticleSystem.Particle[10]), "into 10");
            ParticleSystem.Particle[] all = new ParticleSystem.Particle[40];
            Check.Equal(25, system.GetParticles(all), "into 40");
            Check.Near(5.0, all[24].lifetime, 1e-6, "copied");
            system.SetParticles(Particles(5), -1);
            Check.Equal(5, system.particleCount, "size -1: the whole array");
            system.SetParticles(Particles(3), 5);
            Check.Equal(3, system.particleCount, "size 5 on 3: 3");
        }

        public static void StartColourBytesAndValuesReadBackUnchecked()
        {
            ParticleSystem system = ParticleScene.MakeSystem(0);
            system.startColor = new Color(1.5f, 0.5f, -1f, float.NaN);
            Check.Equal(255 | 128 << 8, ParticleScene.StartColorBytes(system), "(255, 128, 0, 0)");
            Check.Near(128.0 / 255.0, system.startColor.g, 1e-6, "byte / 255");
            system.playbackSpeed = -3f;
            Check.Near(-3.0, system.playbackSpeed, 0.0, "unclamped speed");
            system.startDelay = -1f;
            Check.Near(-1.0, system.startDelay, 0.0, "unclamped delay");
            system.loop = false;
            Check.False(system.loop, "loop");
            system.randomSeed = 4000000000u;
            Check.True(system.randomSeed == 4000000000u, "seed");
            Check.Near(5.0, system.duration, 0.0, "duration");
            system.emissionRate = 7f;
            Check.Near(7.0, system.emissionRate, 0.0, "rate");
        }

        // NaN or an infinity would stop the system for good (or run Simulate's whole step cap): refused
        // with one warning each, the old values kept.
        public static void NonFiniteValuesAreRefused()
        {
            ParticleSystem system = ParticleScene.MakeSystem(3);
            system.playbackSpeed = 2f;
            system.startSpeed = 4f;
            system.startSize = 0.5f;
            TestHost.TakeLogMessages();
            system.playbackSpeed = float.NaN;
            system.startSpeed = float.PositiveInfinity;
            system.startSize = float.NaN;
            system.Simulate(float.PositiveInfinity);
            string[] logged = TestHost.TakeLogMessages();
            Check.Equal(string.Join(" | ", new[] {
                "[Warning] ParticleSystem.playbackSpeed: NaN is not a finite value and is ignored.",
                "[Warning] ParticleSystem: Infinity is not a finite value and is ignored.",
                "[Warning] ParticleSystem: NaN is not a finite value and is ignored.",
                "[Warning] ParticleSystem.Simulate: Infinity is not a finite value and is ignored.",
            }), string.Join(" | ", logged), "refusals");
            Check.Near(2.0, system.playbackSpeed, 0.0, "speed kept");
            Check.Near(4.0, system.startSpeed, 0.0, "start speed kept");
            Check.Near(0.5, system.startSize, 0.0, "start size kept");
            Check.Equal(3, system.particleCount, "nothing simulated");

            ParticleSystemRenderer renderer = system.GetComponent<ParticleSystemRenderer>();
            renderer.lengthScale = 3f;
            renderer.maxParticleSize = float.NaN;
            renderer.lengthScale = float.PositiveInfinity;
            Check.Equal(2, TestHost.TakeLogMessages().Length, "the renderer refuses them too");
            Check.Equal(3f, renderer.lengthScale, "length scale kept");
            Check.False(float.IsNaN(renderer.maxParticleSize), "no NaN size");
        }

        // A scripted particle whose values are not finite is refused with one warning, and so is
        // a whole array holding one: an infinite size stayed in the system's largest scripted
        // size, so its bounds were infinite for good and the system was never drawn again, long
        // after that particle had died.
        public static void ScriptedParticlesThatAreNotFiniteAreRefused()
        {
            ParticleSystem system = ParticleScene.MakeSystem(3);
            TestHost.TakeLogMessages();
            object[][] cases = {
                new object[] { "position", (Action<ParticleSystem.Particle[]>)(p => p[0].position = new Vector3(float.NaN, 0f, 0f)) },
                new object[] { "velocity", (Action<ParticleSystem.Particle[]>)(p => p[0].velocity = new Vector3(0f, float.PositiveInfinity, 0f)) },
                new object[] { "size", (Action<ParticleSystem.Particle[]>)(p => p[0].size = float.PositiveInfinity) },
                new object[] { "size NaN", (Action<ParticleSystem.Particle[]>)(p => p[0].size = float.NaN) },
                new object[] { "rotation", (Action<ParticleSystem.Particle[]>)(p => p[0].rotation = float.NegativeInfinity) },
                new object[] { "angular velocity", (Action<ParticleSystem.Particle[]>)(p => p[0].angularVelocity = float.NaN) },
                new object[] { "lifetime", (Action<ParticleSystem.Particle[]>)(p => p[0].lifetime = float.PositiveInfinity) },
                new object[] { "start lifetime", (Action<ParticleSystem.Particle[]>)(p => p[0].startLifetime = float.NaN) },
            };
            foreach (object[] row in cases)
            {
                ParticleSystem.Particle[] one = Particles(1);
                ((Action<ParticleSystem.Particle[]>)row[1])(one);
                system.Emit(one[0]);
                Check.Equal(1, TestHost.TakeLogMessages().Length, "one warning for an emitted " + row[0]);
                Check.Equal(3, system.particleCount, "nothing emitted for " + row[0]);
                ParticleSystem.Particle[] four = Particles(4);
                ((Action<ParticleSystem.Particle[]>)row[1])(four);
                four[3] = four[0];
                four[0] = Particles(1)[0];
                system.SetParticles(four, 4);
                Check.Equal(1, TestHost.TakeLogMessages().Length, "one warning for an array with a " + row[0]);
                Check.Equal(3, system.particleCount, "the particles kept for " + row[0]);
            }
            // Finite values however large or negative are the script's own.
            ParticleSystem.Particle[] big = Particles(1);
            big[0].size = -1e6f;
            big[0].position = new Vector3(1e30f, 0f, 0f);
            system.Emit(big[0]);
            Check.NothingLogged("finite values are taken");
            Check.Equal(4, system.particleCount, "emitted");
            system.Play();
            system.Simulate(3f, false);
            float width = ParticleScene.BoundsWidth(system);
            Check.True(!float.IsNaN(width) && !float.IsInfinity(width), "the system's bounds stay finite: " + width);
            system.Emit(int.MaxValue);
            Check.True(system.particleCount <= 1000, "a burst is held to the most particles: " + system.particleCount);
            system.Simulate(1e30f, false);
            system.Simulate(float.MaxValue, true);
            Check.NothingLogged("huge finite times are simulated");
        }

        public static void StartSizeKeepsCullingStartSpeedStopsItUntilPlay()
        {
            ParticleSystem system = ParticleScene.MakeSystem(0);
            Check.True(ParticleScene.CanUseAnalytic(system), "analytic at first");
            system.startSize = 3f;
            system.startRotation = 1f;
            Check.True(ParticleScene.CanUseAnalytic(system), "size and rotation keep it");
            system.startSpeed = 2f;
            Check.False(ParticleScene.CanUseAnalytic(system), "speed stops it");
            system.Stop();
            system.Play();
            Check.True(ParticleScene.CanUseAnalytic(system), "until Play");
        }

        public static void ParticleCallsWaitForTheJobsRendererCallsDoNot()
        {
            ParticleSystem system = ParticleScene.MakeSystem(10);
            system.Play();
            ParticleSystemRenderer renderer = system.GetComponent<ParticleSystemRenderer>();
            ParticleScene.StartJobs();
            Check.True(ParticleScene.JobsPending(), "started");
            renderer.lengthScale = 3f;
            renderer.maxParticleSize = -1f;
            renderer.renderMode = ParticleSystemRenderMode.Mesh;
            Check.True(ParticleScene.JobsPending(), "renderer calls do not wait");
            Check.Near(-1.0, renderer.maxParticleSize, 0.0, "stored unchecked");
            Check.True(renderer.renderMode == ParticleSystemRenderMode.Mesh, "mode");
            Check.True(renderer.mesh == null, "no mesh");
            int count = system.particleCount;
            Check.False(ParticleScene.JobsPending(), "system calls wait");
            Check.True(count >= 10, "particles");
        }

        public static void EmittedParticlesAndTheRecord()
        {
            ParticleSystem system = ParticleScene.MakeSystem(0);
            system.Emit(new Vector3(1f, 2f, 3f), new Vector3(0f, 1f, 0f), 0.5f, 4f, new Color32(10, 20, 30, 40));
            ParticleSystem.Particle[] read = new ParticleSystem.Particle[1];
            Check.Equal(1, system.GetParticles(read), "one");
            Check.True(read[0].randomSeed == 5u, "seed 5");
            Check.Near(4.0, read[0].startLifetime, 0.0, "start lifetime is the lifetime");
            Check.Near(0.0, read[0].rotation, 0.0, "rotation 0");
            Check.Equal(new Vector3(1f, 2f, 3f), read[0].position, "position");
            ParticleSystem.Particle p = new ParticleSystem.Particle();
            p.rotation = 90f;
            Check.Near(90.0, p.rotation, 1e-4, "degrees");
            p.randomValue = 1f;
            Check.True(p.randomSeed == 0x3F800000u, "the float's bits");
            Check.Near(1.0, p.randomValue, 0.0, "read back");
        }

        static ParticleSystem PausedChild(Transform parent, bool withSystem, out GameObject made)
        {
            made = new GameObject("Child");
            made.transform.parent = parent;
            if (!withSystem)
                return null;
            ParticleSystem system = made.AddComponent<ParticleSystem>();
            system.Pause(false);
            return system;
        }

        public static void CallsWithChildrenReachSystemsWhoseParentsAllHaveOne()
        {
            ParticleSystem root = ParticleScene.MakeSystem(0);
            GameObject gap, below, direct;
            PausedChild(root.transform, false, out gap);
            ParticleSystem hidden = PausedChild(gap.transform, true, out below);
            ParticleSystem child = PausedChild(root.transform, true, out direct);
            try
            {
                Check.False(hidden.isPlaying || child.isPlaying, "paused children");
                root.Play();
                Check.True(root.isPlaying, "root");
                Check.True(child.isPlaying, "direct child");
                Check.False(hidden.isPlaying, "below a child without a system");
                root.Pause(false);
                Check.True(root.isPaused && child.isPlaying, "without children: the root only");
                root.Play(false);
                root.Stop();
                Check.True(root.IsAlive(), "stopping, still alive");
                root.Clear();
                Check.False(root.IsAlive(), "stopped and cleared with the child");
                Check.True(hidden.IsAlive(), "the system below the gap was not reached");
            }
            finally
            {
                IlvarEngine.Object.DestroyImmediate(below);
                IlvarEngine.Object.DestroyImmediate(gap);
                IlvarEngine.Object.DestroyImmediate(direct);
            }
        }

        public static void ADestroyedSystemRaisesNullReference()
        {
            ParticleSystem system = ParticleScene.MakeSystem(1);
            ParticleSystemRenderer renderer = system.GetComponent<ParticleSystemRenderer>();
            ParticleScene.DestroySystem(system);
            Check.Throws<NullReferenceException>(() => { int n = system.particleCount; }, "particleCount");
            Check.Throws<NullReferenceException>(() => system.Play(false), "Play");
            Check.Throws<NullReferenceException>(() => system.Simulate(1f, false), "Simulate");
            Check.Throws<NullReferenceException>(() => system.Play(), "Play with children");
            renderer.lengthScale = 1f;
        }
    }
}
