using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using IlvarEngine;
using Object = IlvarEngine.Object;

// Managed test group of the legacy particle collider's messages and of handlers that change the
// emitters while the collider and the emitter list are walking them.
namespace IlvarTests
{
    public static class LegacyScene
    {
        // A world particle collider on the game object (bounce 0.5, every layer).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void AddCollider(GameObject gameObject, bool sendMessages);
        // One frame of dt through the player's legacy particle step.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Step(float dt);
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int ListedEmitters();
    }

    public class ParticleHitRecorder : MonoBehaviour
    {
        public static List<string> heard = new List<string>();
        public static Action<ParticleHitRecorder, GameObject> onHit;

        void OnParticleCollision(GameObject other)
        {
            heard.Add(gameObject.name + " <- " + (other != null ? other.name : "null"));
            if (onHit != null)
                onHit(this, other);
        }
    }

    public static class LegacyParticleScripts
    {
        static GameObject MakeFloor()
        {
            GameObject floor = new GameObject("Floor");
            floor.transform.position = new Vector3(0f, -0.5f, 0f);
            floor.transform.localScale = new Vector3(20f, 1f, 20f);
            floor.AddComponent("BoxCollider");
            floor.AddComponent(typeof(ParticleHitRecorder));
            return floor;
        }

        // An emitter that emits nothing by itself, with a collider sending messages, and count
        // particles that went through the floor this frame.
        static ParticleEmitter MakeFalling(string name, int count)
        {
            GameObject gameObject = new GameObject(name);
            ParticleEmitter emitter = (ParticleEmitter)gameObject.AddComponent("EllipsoidParticleEmitter");
            emitter.emit = false;
            LegacyScene.AddCollider(gameObject, true);
            gameObject.AddComponent(typeof(ParticleHitRecorder));
            for (int i = 0; i < count; ++i)
                emitter.Emit(new Vector3(i * 0.5f, -0.5f, 0f), new Vector3(0f, -10f, 0f), 0.2f, 5f, Color.white);
            return emitter;
        }

        static void Reset()
        {
            ParticleHitRecorder.heard.Clear();
            ParticleHitRecorder.onHit = null;
        }

        public static void AHitSendsTwoMessagesEachWithTheOther()
        {
            Reset();
            GameObject floor = MakeFloor();
            ParticleEmitter emitter = MakeFalling("Emitter", 1);
            LegacyScene.Step(0.1f);
            Check.Equal(2, ParticleHitRecorder.heard.Count, "two messages");
            Check.Equal("Emitter <- Floor", ParticleHitRecorder.heard[0], "first to the collider's own game object");
            Check.Equal("Floor <- Emitter", ParticleHitRecorder.heard[1], "then to the hit collider's");
            Particle particle = emitter.particles[0];
            Check.Near(5.0, particle.velocity.y, 1e-4, "bounced at half speed");
            Check.Near(0.51 * 0.2, particle.position.y, 1e-3, "just off the floor");
            Object.DestroyImmediate(emitter.gameObject);
            Object.DestroyImmediate(floor);
        }

        public static void HandlersThatChangeTheEmittersDuringTheWalk()
        {
            string[] actions = { "emit", "clear", "destroy emitter", "destroy game object", "destroy collider", "destroy next emitter" };
            foreach (string action in actions)
            {
                Reset();
                GameObject floor = MakeFloor();
                ParticleEmitter first = MakeFalling("First", 5);
                ParticleEmitter next = MakeFalling("Next", 5);
                int calls = 0;
                ParticleHitRecorder.onHit = (recorder, other) =>
                {
                    if (recorder.gameObject.name != "First" || calls++ > 0)
                        return;
                    if (action == "emit")
                        first.Emit(300);
                    else if (action == "clear")
                        first.ClearParticles();
                    else if (action == "destroy emitter")
                        Object.DestroyImmediate(first);
                    else if (action == "destroy game object")
                        Object.DestroyImmediate(first.gameObject);
                    else if (action == "destroy collider")
                        Object.DestroyImmediate(first.GetComponent("WorldParticleCollider"));
                    else
                        Object.DestroyImmediate(next.gameObject);
                };
                LegacyScene.Step(0.1f);
                LegacyScene.Step(0.1f);
                // Clearing or destroying ends the collider's walk at once; otherwise every one of the
                // first emitter's five particles is heard (the emitted ones are at rest).
                bool walkGoesOn = action == "emit" || action == "destroy next emitter";
                Check.Equal(walkGoesOn ? 5 : 1, calls, action + ": hits heard by the first emitter");
                bool firstGone = action == "destroy emitter" || action == "destroy game object";
                Check.Equal(firstGone, first == null, action + ": the first emitter");
                Check.Equal(action == "destroy next emitter", next == null, action + ": the next emitter");
                if (action == "clear")
                    Check.Equal(0, first.particleCount, action + ": nothing left to collide");
                if (action == "emit")
                    Check.True(first.particleCount >= 300, action + ": emitted during the walk");
                if (action == "destroy collider")
                    Check.Equal(5, first.particleCount, action + ": its particles stay");
                if (next != null)
                    Check.Equal(5, next.particleCount, action + ": the next emitter stepped");
                int expected = (firstGone ? 0 : 1) + (next != null ? 1 : 0);
                Check.Equal(expected, LegacyScene.ListedEmitters(), action + ": listed emitters");
                if (first != null)
                    Object.DestroyImmediate(first.gameObject);
                if (next != null)
                    Object.DestroyImmediate(next.gameObject);
                Object.DestroyImmediate(floor);
            }
        }
    }
}
