using System.Collections.Generic;
using IlvarEngine;
using IlvarGame;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    // Pieces of test scenes shared by the props' groups.
    public static class PropScene
    {
        // A thrown body of the projectile kind T, a sphere of radius 0.5 without gravity.
        public static T Projectile<T>(string name, Vector3 position) where T : Projectile
        {
            GameObject body = Scene.Make(name);
            body.transform.position = position;
            body.tag = RoundTexts.ProjectileTag;
            body.layer = LayerMask.NameToLayer(RoundTexts.ProjectileLayer);
            body.AddComponent(typeof(SphereCollider));
            Rigidbody rb = (Rigidbody)body.AddComponent(typeof(Rigidbody));
            rb.useGravity = false;
            return Scene.Add<T>(body);
        }

        // A unit box with a body without gravity and no behaviour, on the layer.
        public static Rigidbody Plain(string name, Vector3 position, int layer)
        {
            GameObject body = Scene.Make(name);
            body.transform.position = position;
            body.layer = layer;
            body.AddComponent(typeof(BoxCollider));
            Rigidbody rb = (Rigidbody)body.AddComponent(typeof(Rigidbody));
            rb.useGravity = false;
            return rb;
        }

        // A shattering prop with two hidden pieces.
        public static ShatterProp Shatter(string name, Vector3 position)
        {
            ShatterProp prop = Scene.Body<ShatterProp>(name, position);
            prop.gameObject.layer = LayerMask.NameToLayer(RoundTexts.PropLayer);
            for (int i = 0; i < 2; ++i)
            {
                GameObject piece = Scene.Make(name + "Piece" + i);
                piece.transform.parent = prop.transform;
                piece.transform.localPosition = new Vector3(0f, i * 0.25f, 0f);
                piece.transform.localScale = Vector3.one * 0.5f;
                piece.AddComponent(typeof(BoxCollider));
                piece.AddComponent(typeof(Rigidbody));
                Scene.Add<BreakPiece>(piece);
            }
            return prop;
        }

        // Copies of the template made through the spawner.
        public static int Spawned(string template)
        {
            int count = 0;
            foreach (Transform child in IlvarGame.Spawner.Instance.transform)
            {
                if (child.name.StartsWith(template))
                    ++count;
            }
            return count;
        }
    }

    public static class AreaPropTests
    {
        public static void ABombExplodesOnlyOnItsLayersAndAboveItsFloor()
        {
            // layer of what it touches, height, explodes
            object[][] cases = {
                new object[] { "Buttons", 0f, false },
                new object[] { "Backdrop", 0f, false },
                new object[] { "Projectiles", 0f, false },
                new object[] { "Props", 0f, true },
                new object[] { "Default", 0f, true },
                new object[] { "Props", -16f, false },
            };
            foreach (object[] c in cases)
            {
                Scene.NewCase();
                Scene.Round(0);
                Scene.Spawner();
                BombProjectile bomb = PropScene.Projectile<BombProjectile>("Bomb", new Vector3(0f, (float)c[1], 0f));
                Rigidbody wall = PropScene.Plain("Wall", new Vector3(20f, (float)c[1], 0f), LayerMask.NameToLayer((string)c[0]));
                Scene.Frames(1);
                bomb.SendMessage("OnCollisionEnter", Scene.Collision(wall, new Vector3(5f, 0f, 0f), bomb.transform.position, Vector3.left));
                Check.Equal((bool)c[2], bomb.Exploded, c[0] + " at " + c[1]);
            }
        }

        public static void ABombHitsShatteringPropsByTheirClosestPointAndPushesBodiesOutToTheWiderReach()
        {
            Scene.NewCase();
            Scene.Round(0);
            Scene.Spawner();
            BombProjectile bomb = PropScene.Projectile<BombProjectile>("Bomb", Vector3.zero);
            bomb.UpwardsModifier = 0f;
            // Closest points (unit boxes along x) at 0.001 and at 1/1.2 of the blast radius.
            float edge = 5f / 1.2f;
            ShatterProp near = PropScene.Shatter("Near", new Vector3(0.501f, 0f, 0f));
            ShatterProp far = PropScene.Shatter("Far", new Vector3(0f, edge + 0.5f, 0f));
            Rigidbody outer = PropScene.Plain("Outer", new Vector3(0f, 0f, -5.4f), 0);
            Scene.Frames(1);
            foreach (ShatterProp prop in new[] { near, far })
            {
                prop.BreakSpeed = -1f;
                prop.BreakDelay = 0.1f;
            }
            bomb.Explode(true);
            Check.True(near.Breaking && far.Breaking, "both hit, their breaks delayed");
            Check.Near(600f * (1f - 0.001f / 5f * 1.2f), near.HitVelocity.x, 0.05, "the full strength at the centre");
            Check.Near(0f, near.HitVelocity.y, 1e-3, "along the offset");
            Check.Near(0f, far.HitVelocity.magnitude, 0.05, "nothing at 1/1.2 of the radius");
            // The outer box's face is 4.9 away: within the overlap; its push falls off over 6.
            RoundHost.PhysicsStep();
            float expected = 4000f * (1f - 4.9f / 6f) * Time.fixedDeltaTime;
            Check.Near(-expected, outer.velocity.z, expected * 0.05, "pushed with the falloff over 1.2 times the radius");
        }

        public static void AMagnetCapturesNearBodiesAndPushesOnlyThoseOutsideItsDeadZone()
        {
            // strength, distance, tagged, captured, velocity along +x (the body sits at +x)
            object[][] cases = {
                new object[] { 10f, 0.9f, true, true, 0 },
                new object[] { 10f, 2f, true, false, -1 },
                new object[] { 10f, 2f, false, false, 0 },
                new object[] { -10f, 2f, true, false, 1 },
                new object[] { -10f, 0.25f, true, false, 0 },
            };
            foreach (object[] c in cases)
            {
                Scene.NewCase();
                Scene.Round(0);
                MagnetProjectile magnet = PropScene.Projectile<MagnetProjectile>("Magnet", Vector3.zero);
                magnet.PullRadius = 4f;
                magnet.PullStrength = (float)c[0];
                Rigidbody body = PropScene.Plain("Nail", new Vector3((float)c[1], 0f, 0f), 0);
                body.transform.localScale = Vector3.one * 0.1f;
                if ((bool)c[2])
                    body.gameObject.tag = RoundTexts.MagneticTag;
                Scene.Frames(1);
                TestHost.TakeLogMessages();
                magnet.Pull();
                string what = "strength " + c[0] + " at " + c[1] + (c[2].Equals(true) ? " tagged" : " untagged");
                Check.Equal((bool)c[3], body.isKinematic && body.transform.parent == magnet.transform, what + ": captured");
                // A catch is a plain game action: the physics has nothing to complain of.
                Check.Equal("", string.Join("\n", TestHost.TakeLogMessages()), what + ": nothing logged");
                Check.Equal((int)c[4], System.Math.Sign(Mathf.Round(body.velocity.x * 1e4f)), what + ": pushed");
            }
        }

        public static void ACollectorTakesOnlyPropsOnThePropLayerThatStillHavePoints()
        {
            Scene.NewCase();
            RoundController round = Scene.Round(0);
            Scene.Spawner();
            CollectorProjectile collector = PropScene.Projectile<CollectorProjectile>("Collector", Vector3.zero);
            collector.CollectRadius = 3f;
            collector.ImpactEffectPrefab = Scene.Template("Impact");
            collector.CollectEffectPrefab = Scene.Template("Collect");
            int props = LayerMask.NameToLayer(RoundTexts.PropLayer);
            // layer, points, collected
            object[][] cases = {
                new object[] { props, 100, true },
                new object[] { props, 0, false },
                new object[] { 0, 100, false },
            };
            List<PhysicsProp> made = new List<PhysicsProp>();
            for (int i = 0; i < cases.Length; ++i)
            {
                PhysicsProp prop = Scene.Body<PhysicsProp>("Prop" + i, new Vector3(i - 1f, 1.5f, 0f));
                prop.gameObject.layer = (int)cases[i][0];
                prop.Points = (int)cases[i][1];
                made.Add(prop);
            }
            Rigidbody ground = PropScene.Plain("Ground", new Vector3(0f, -1f, 0f), 0);
            Scene.Frames(1);
            collector.SendMessage("OnCollisionEnter", Scene.Collision(ground, new Vector3(0f, 5f, 0f), Vector3.zero, Vector3.up));
            Scene.Frames(1);
            for (int i = 0; i < cases.Length; ++i)
                Check.Equal((bool)cases[i][2], made[i] == null, "layer " + cases[i][0] + ", points " + cases[i][1]);
            Check.True(collector == null, "the collector is gone");
            Check.Equal(100, round.stageScore, "the collected points");
            Check.Equal(1, PropScene.Spawned("Collect"), "one collect effect");
            Check.Equal(1, PropScene.Spawned("Impact"), "the landing effect");
        }

        public static void AShatteringPropBreaksOnlyAboveItsBreakSpeedAndOnPoweredHits()
        {
            // break speed, powered, breaks in the frame of the hit, shatter effects
            object[][] cases = {
                new object[] { float.PositiveInfinity, true, false, 0 },
                new object[] { 10f, false, false, 0 },
                new object[] { 10f, true, true, 2 },
            };
            foreach (object[] c in cases)
            {
                Scene.NewCase();
                RoundController round = Scene.Round(0);
                Scene.Spawner();
                ShatterProp prop = PropScene.Shatter("Vase", new Vector3(0f, 1f, 0f));
                prop.Points = 100;
                prop.ShatterEffectPrefab = Scene.Template("Shards");
                Projectile ball = Scene.Projectile("Ball", new Vector3(-2f, 1f, 0f));
                Scene.Frames(1);
                prop.BreakSpeed = (float)c[0];
                ball.Powered = (bool)c[1];
                prop.SendMessage("OnCollisionEnter", Scene.Collision(ball, new Vector3(1e6f, 0f, 0f), new Vector3(-0.5f, 1f, 0f), Vector3.left));
                string what = "break speed " + c[0] + (ball.Powered ? ", powered" : ", unpowered");
                Check.Equal((bool)c[2], !prop.gameObject.active, what + ": broken");
                Check.Equal((int)c[3], PropScene.Spawned("Shards"), what + ": effects");
                if ((bool)c[2])
                {
                    Check.Equal(150, round.stageScore, "the break bonus joins the points before they are awarded");
                    Check.Equal(2, PropScene.Spawned("VasePiece"), "the pieces set free under the spawner");
                }
                prop.Hit(Vector3.zero, new Vector3(1e30f, 0f, 0f));
                if (float.IsPositiveInfinity((float)c[0]))
                    Check.False(prop.Breaking || !prop.gameObject.active, "never breaks at an infinite break speed");
            }
        }

        public static void AnExplosionBreaksAShatteringPropAfterItsDelayInScaledRealTime()
        {
            // time scale, frames still whole, frames until broken
            object[][] cases = {
                new object[] { 1f, 5, 7 },
                new object[] { 0.5f, 11, 13 },
            };
            foreach (object[] c in cases)
            {
                Scene.NewCase();
                RoundController round = Scene.Round(0);
                Scene.Spawner();
                ShatterProp prop = PropScene.Shatter("Vase", new Vector3(0f, 1f, 0f));
                prop.BreakSpeed = 10f;
                if ((float)c[0] != 1f)
                {
                    SlowMotionTrigger slow = Scene.Make<SlowMotionTrigger>("Slow");
                    slow.TimeCurve = new AnimationCurve(new Keyframe(0f, (float)c[0]), new Keyframe(10f, (float)c[0]));
                    slow.Duration = 10f;
                    slow.Activate();
                }
                Scene.Frames(2);
                Check.Near((float)c[0], Time.timeScale, 1e-5, "the time scale");
                prop.Hit(new Vector3(0.5f, 1f, 0f), new Vector3(20f, 0f, 0f));
                Check.True(prop.Breaking, "a delayed break");
                Scene.Frames((int)c[1]);
                Check.True(prop.gameObject.active, "whole after " + c[1] + " frames at scale " + c[0]);
                Scene.Frames((int)c[2] - (int)c[1]);
                Check.True(prop == null || !prop.gameObject.active, "broken after " + c[2] + " frames at scale " + c[0]);
                Check.Equal(50, round.stageScore, "the break bonus");
            }
        }

        public static void ACentreBreakPropBurstsOnlyOnAPoweredHitNearItsCentre()
        {
            // distance of the hit from the centre, powered, knocks, bursts, loose body
            object[][] cases = {
                new object[] { 1.0f, false, 1, false, false },
                new object[] { 1.0f, true, 1, false, false },
                new object[] { 0.5f, true, 0, true, false },
                new object[] { 2.0f, false, 0, false, true },
            };
            foreach (object[] c in cases)
            {
                Scene.NewCase();
                Scene.Round(0);
                Scene.Spawner();
                CenterBreakProp panel = Scene.Body<CenterBreakProp>("Panel", new Vector3(0f, 2f, 5f));
                panel.rigidbody.isKinematic = true;
                panel.KnockEffectPrefab = Scene.Template("Knock");
                panel.BurstEffectPrefab = Scene.Template("Burst");
                panel.LooseEffectPrefab = Scene.Template("Loose");
                GameObject broken = Scene.Make("Broken");
                broken.transform.parent = panel.transform;
                ((BoxCollider)broken.AddComponent(typeof(BoxCollider))).size = new Vector3(2f, 3f, 0.5f);
                panel.BrokenVersion = broken;
                Rigidbody shard = PropScene.Plain("Shard", new Vector3(0.3f, 2f, 5f), 0);
                shard.transform.parent = panel.transform;
                Projectile ball = Scene.Projectile("Ball", new Vector3(0f, 0f, 0f));
                Scene.Frames(1);
                Check.False(broken.activeSelf || shard.gameObject.activeSelf, "the broken version and pieces hidden");
                ball.Powered = (bool)c[1];
                Vector3 contact = new Vector3((float)c[0], 2f, 4.5f);
                panel.SendMessage("OnCollisionEnter", Scene.Collision(ball, new Vector3(0f, 0f, 30f), contact, Vector3.back));
                string what = "at " + c[0] + (ball.Powered ? " powered" : " unpowered");
                Check.Equal((int)c[2], PropScene.Spawned("Knock"), what + ": knock effect");
                Check.Equal((bool)c[3], broken.activeSelf, what + ": burst");
                Check.Equal((bool)c[3], shard.gameObject.activeSelf && !shard.isKinematic, what + ": pieces free");
                Check.Equal((bool)c[4], !panel.rigidbody.isKinematic, what + ": knocked loose");
                Check.True(panel.Loose && panel.Struck, what + ": struck");
                if ((bool)c[3])
                {
                    Check.Near(2f, ((BoxCollider)panel.collider).size.x, 1e-5, "the collider takes the broken version's size");
                    panel.SendMessage("OnCollisionEnter", Scene.Collision(ball, new Vector3(0f, 0f, 30f), contact, Vector3.back));
                    Check.Equal(1, PropScene.Spawned("Burst"), "a burst prop ignores later hits");
                }
            }
        }

        public static void TheExplosivePowerRunsFromTheLowerToTheUpperImpactClamp()
        {
            // impact, power with the defaults
            object[][] cases = {
                new object[] { 6.6666665f, 1280f },
                new object[] { 40f, 1280f },
                new object[] { 70f, 3920f },
                new object[] { 100f, 8000f },
                new object[] { 250f, 8000f },
            };
            foreach (object[] c in cases)
                Check.Near((float)c[1], ExplosiveProp.Power((float)c[0], 40f, 100f, 4000f), 0.01, "impact " + c[0]);
        }

        // An explosive crate with its prop at the position.
        static ExplosiveProp Crate(Vector3 position)
        {
            PhysicsProp prop = Scene.Body<PhysicsProp>("Crate", position);
            return Scene.Add<ExplosiveProp>(prop.gameObject);
        }

        public static void AnExplosivePropGoesOffOnlyByAProjectileOrAHardLandingOffItsStand()
        {
            // height, what hits it (plain, kind 0 projectile, kind 1 projectile), impact, goes off
            object[][] cases = {
                new object[] { 0f, "plain", 500f, false },
                new object[] { -0.2f, "plain", 500f, false },
                new object[] { -0.3f, "plain", 1.9f, false },
                new object[] { -0.3f, "plain", 2f, true },
                new object[] { 0f, "kind0", 50f, false },
                new object[] { 0f, "kind1", 50f, true },
            };
            foreach (object[] c in cases)
            {
                Scene.NewCase();
                RoundController round = Scene.Round(0);
                Scene.Spawner();
                ExplosiveProp crate = Crate(new Vector3(0f, (float)c[0], 0f));
                Component other;
                if ((string)c[1] == "plain")
                {
                    other = PropScene.Plain("Rock", new Vector3(3f, 0f, 0f), 0);
                }
                else
                {
                    Projectile ball = Scene.Projectile("Ball", new Vector3(3f, 0f, 0f));
                    ball.KindIndex = (string)c[1] == "kind1" ? 1 : 0;
                    other = ball;
                }
                Scene.Frames(1);
                if (other is Projectile)
                    ((Projectile)other).KindIndex = (string)c[1] == "kind1" ? 1 : 0;
                crate.SendMessage("OnCollisionEnter", Scene.Collision(other, new Vector3((float)c[2], 0f, 0f), crate.transform.position, Vector3.left));
                string what = c[1] + " at height " + c[0] + ", impact " + c[2];
                Check.Equal((bool)c[3], crate.Exploded, what);
                if ((bool)c[3])
                {
                    Check.Near(0f, (crate.rigidbody.position - new Vector3(20f, -10f, 0f)).magnitude, 1e-4, "parked");
                    Check.Near(0f, crate.rigidbody.velocity.magnitude, 1e-5, "parked still");
                    Check.Equal((string)c[1] == "kind1" ? 100 : 0, round.stageScore, what + ": points credited");
                }
            }
        }

        public static void ABlastSetOffFromOutsidePushesOnlyUnregisteredPropsAndHitsBreakablesOnlyWhenAProjectileSetItOff()
        {
            // set off by a projectile, plain body pushed, unregistered prop pushed
            object[][] cases = {
                new object[] { false, false, true },
                new object[] { true, true, true },
            };
            foreach (object[] c in cases)
            {
                Scene.NewCase();
                Scene.Round(0);
                Scene.Spawner();
                ExplosiveProp crate = Crate(Vector3.zero);
                crate.UpwardsModifier = 0f;
                Rigidbody plain = PropScene.Plain("Rock", new Vector3(2f, 0f, 0f), 0);
                PhysicsProp loose = Scene.Body<PhysicsProp>("Loose", new Vector3(-2f, 0f, 0f));
                // Closest point 4.5 from the blast: beyond 1/1.2 of the radius.
                ShatterProp vase = PropScene.Shatter("Vase", new Vector3(0f, 5f, 0f));
                Scene.Frames(1);
                loose.Registered = false;
                vase.BreakSpeed = -1f;
                if ((bool)c[0])
                    crate.Explode(true, 40f);
                else
                    crate.Detonate();
                RoundHost.PhysicsStep();
                string what = (bool)c[0] ? "by a projectile" : "from outside";
                Check.Equal((bool)c[1], plain.velocity.x > 1f, what + ": a body without a prop pushed");
                Check.Equal((bool)c[2], loose.rigidbody.velocity.x < -1f, what + ": an unregistered prop pushed");
                if ((bool)c[0])
                {
                    float k = 1f - 4.5f / 5f * 1.2f;
                    Check.Near(1280f * k * 0.15f, vase.HitVelocity.y, 0.05, "the breakable is hit back towards the blast");
                }
                else
                {
                    Check.False(vase.Breaking, "no breakable hit from outside");
                }
            }
        }
    }
}
