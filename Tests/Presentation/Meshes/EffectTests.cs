using IlvarEngine;
using IlvarGame.Presentation;
using Random = IlvarEngine.Random;

namespace IlvarTests
{
    public static class EffectTests
    {
        static ParticleSystem System(string name)
        {
            GameObject holder = new GameObject(name);
            ParticleSystem system = holder.AddComponent<ParticleSystem>();
            system.playOnAwake = false;
            system.Stop();
            return system;
        }

        public static void ToggleSwitchesRateAndGlowOnlyOnAChange()
        {
            Stage.NewCase();
            ParticleSystem system = System("Marker");
            system.emissionRate = 12f;
            GameObject glow = new GameObject(ParticleToggle.ChildName);
            glow.transform.parent = system.transform;
            ParticleToggle toggle = Stage.Add<ParticleToggle>(system.gameObject);
            Stage.Frame();
            Check.True(toggle.emitting && toggle.childObject == glow, "emitting at start, glow found");
            Check.Equal(12f, toggle.savedRate, "rate read");
            system.emissionRate = 7f;
            toggle.SetEmitting(true);
            Check.Equal(7f, system.emissionRate, "on while on: nothing");
            toggle.SetEmitting(false);
            Check.Equal(0f, system.emissionRate, "off");
            Check.False(glow.activeSelf, "glow hidden");
            toggle.SetEmitting(true);
            Check.Equal(12f, system.emissionRate, "the start-up rate back");
            Check.True(glow.activeSelf, "glow shown");

            GameObject bare = new GameObject("Bare");
            ParticleToggle idle = Stage.Add<ParticleToggle>(bare);
            Stage.Frame();
            idle.SetEmitting(false);
            Check.True(idle.emitting, "no particle system: nothing changes");
        }

        public static void FloorSplashKillsParticlesAtOrBelowTheFloorAndSplashesThere()
        {
            Stage.NewCase();
            ParticleSystem source = System("Rain");
            ParticleSystem splash = System("Splash");
            Color32 white = new Color32(255, 255, 255, 255);
            source.Emit(new Vector3(1f, 2f, 3f), Vector3.zero, 0.1f, 5f, white);
            source.Emit(new Vector3(-1f, 0.5f, 2f), Vector3.zero, 0.1f, 5f, white);
            source.Emit(new Vector3(4f, 2.0001f, 0f), Vector3.zero, 0.1f, 5f, white);
            GameObject holder = new GameObject("Floor");
            ParticleFloorSplash floor = Stage.Add<ParticleFloorSplash>(holder);
            floor.source = source;
            floor.splash = splash;
            floor.floorHeight = 2f;
            Stage.Frame();
            ParticleSystem.Particle[] particles = new ParticleSystem.Particle[source.particleCount];
            source.GetParticles(particles);
            int alive = 0;
            foreach (ParticleSystem.Particle p in particles)
            {
                if (p.lifetime <= 0f)
                    continue;
                ++alive;
                Check.True(p.position.y > 2f, "only particles above the floor live on");
            }
            Check.Equal(1, alive, "the one exactly at the floor and the one below die");
            Check.Equal(2, splash.particleCount, "one splash each");
            Check.Equal(2f, splash.transform.position.y, "splashes at floor height");
            Check.Equal(3, floor.buffer.Length, "the frame's buffer holds the source's particles");
        }

        static ParticleEmitter Emitter(string name, float min, float max)
        {
            GameObject holder = new GameObject(name);
            ParticleEmitter emitter = (ParticleEmitter)holder.AddComponent("EllipsoidParticleEmitter");
            emitter.emit = false;
            emitter.minEmission = min;
            emitter.maxEmission = max;
            emitter.minEnergy = 10f;
            emitter.maxEnergy = 10f;
            return emitter;
        }

        public static void BurstsUseTheirSlotAndTruncateTheRandomCount()
        {
            Stage.NewCase();
            Random.seed = 7;
            ParticleEmitter[] emitters = { Emitter("A", 2f, 3.9f), Emitter("B", 2f, 3.9f), Emitter("C", 2f, 3.9f) };
            EmitterBurst burst = Stage.Add<EmitterBurst>(new GameObject("Burst"));
            burst.emitters = emitters;
            burst.EmitBurst3();
            burst.EmitBurst4();
            burst.EmitBurst5();
            foreach (ParticleEmitter e in emitters)
                Check.Equal(0, e.particleCount, "slots past the list do nothing");
            bool sawTwo = false, sawThree = false;
            int before = 0;
            for (int i = 0; i < 40; ++i)
            {
                burst.EmitBurst1();
                int n = emitters[1].particleCount - before;
                before = emitters[1].particleCount;
                Check.True(n == 2 || n == 3, "a burst of 2 or 3, got " + n);
                sawTwo |= n == 2;
                sawThree |= n == 3;
            }
            Check.True(sawTwo && sawThree, "both sizes occur");
            Check.Equal(0, emitters[0].particleCount + emitters[2].particleCount, "only the second emitter");
            emitters[0] = null;
            burst.EmitBurst0();
        }

        // An aim line on its own object with an orthographic camera 48 pixels to the unit, centred
        // on (0, −4) (the 320 × 480 window).
        static AimLine Aim()
        {
            GameObject view = new GameObject("View");
            view.transform.position = new Vector3(0f, -4f, 0f);
            Camera camera = view.AddComponent<Camera>();
            camera.orthographic = true;
            camera.orthographicSize = 5f;
            GameObject holder = new GameObject("Aim");
            holder.transform.position = new Vector3(0f, 0f, 1f);
            LineRenderer line = holder.AddComponent<LineRenderer>();
            line.enabled = false;
            AimLine aim = Stage.Add<AimLine>(holder);
            aim.line = line;
            aim.viewCamera = camera;
            Stage.Frame();
            return aim;
        }

        static void Drag(AimLine aim, float units)
        {
            MeshHost.Touch(0, 10f, 240f);
            Stage.Frame();
            aim.BeginAim();
            MeshHost.Touch(1, 10f + units * 48f, 240f);
            Stage.Frame();
            aim.UpdateAim();
        }

        public static void DragLengthSetsTheEndAlpha()
        {
            float[][] cases = { new[] { 2.4f, 0f }, new[] { 3.9f, 0.5f }, new[] { 5.4f, 1f }, new[] { 8f, 1f } };
            foreach (float[] c in cases)
            {
                Stage.NewCase();
                AimLine aim = Aim();
                Drag(aim, c[0]);
                Check.True(aim.line.enabled, "shown while aiming");
                Check.Equal(-1f, aim.fadeTimer, "aiming");
                Check.Near(c[0], (aim.endPoint - aim.startPoint).magnitude, 1e-3, "drag of " + c[0]);
                Check.Near(-4.0, aim.startPoint.y, 1e-4, "start at height −4");
                Check.Near(3.0, aim.startPoint.z, 1e-4, "start at depth 4, relative to the object");
                Check.Near(c[1], aim.alpha, 1e-3, "alpha for " + c[0]);
                Check.Near(c[1], aim.endColor.a, 1e-3, "end colour's alpha");
                Check.Equal(0f, aim.startColor.a, "the start stays clear");
                MeshHost.Touch(3, 10f + c[0] * 48f, 240f);
            }
        }

        public static void ReleaseFadesOverRealSecondsAtAnyTimeScale()
        {
            foreach (float scale in new[] { 1f, 0.25f, 0f })
            {
                Stage.NewCase();
                AimLine aim = Aim();
                Drag(aim, 6f);
                Time.timeScale = scale;
                aim.EndAim();
                // One real second in 0.1 s frames; game time moves by the scale.
                for (int i = 0; i < 10; ++i)
                    MeshHost.Frame(0.1f * scale, 0.1f);
                string what = " at time scale " + scale;
                Check.Near(0.5, aim.alpha, 1e-3, "alpha 0.5 a second after release" + what);
                Check.True(aim.line.enabled, "still shown" + what);
                for (int i = 0; i < 6; ++i)
                    MeshHost.Frame(0.1f * scale, 0.1f);
                Check.False(aim.line.enabled, "hidden once the timer runs out" + what);
                MeshHost.Touch(3, 10f + 6f * 48f, 240f);
                Time.timeScale = 1f;
            }
        }
    }
}
