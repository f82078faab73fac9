using System.Collections.Generic;
using IlvarEngine;
using IlvarGame;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    public static class SwitchTests
    {
        const string kPlainShader = "Shader \"Plain\" { Properties { _MainTex (\"Base\", 2D) = \"white\" {} } SubShader { Pass { SetTexture [_MainTex] } } }";

        static Material Picture(out Texture2D texture)
        {
            Material material = new Material(kPlainShader);
            texture = new Texture2D(2, 2);
            material.texture = texture;
            return material;
        }

        // A projectile-flipped switch with a display, its targets given.
        static TriggerSwitch Switch(bool onceOnly, params GameObject[] targets)
        {
            GameObject body = Scene.Make("Switch");
            body.AddComponent(typeof(BoxCollider));
            body.AddComponent(typeof(MeshRenderer));
            body.renderer.material = new Material(kPlainShader);
            TriggerSwitch made = Scene.Add<TriggerSwitch>(body);
            made.ActivatorTag = RoundTexts.ProjectileTag;
            made.OnceOnly = onceOnly;
            made.Targets = targets;
            return made;
        }

        static void Touch(TriggerSwitch target, Component by)
        {
            target.SendMessage("OnTriggerEnter", by.collider);
        }

        public static void ASwitchFlipsOncePerObjectAndOnceOnlySetsItsTargetsOffOnce()
        {
            // once only, touches (ball index), state after, targets set off
            object[][] cases = {
                new object[] { false, new[] { 0, 0 }, true, 1 },
                new object[] { false, new[] { 0, 1 }, false, 2 },
                new object[] { true, new[] { 0, 1 }, false, 1 },
            };
            foreach (object[] c in cases)
            {
                Scene.NewCase();
                Scene.Round(0);
                TriggerCounter target = Scene.Make<TriggerCounter>("Target");
                TriggerSwitch flip = Switch((bool)c[0], target.gameObject);
                Texture2D onPicture, offPicture;
                flip.OnMaterial = Picture(out onPicture);
                flip.OffMaterial = Picture(out offPicture);
                Projectile[] balls = { Scene.Projectile("Ball0", new Vector3(-2f, 0f, 0f)), Scene.Projectile("Ball1", new Vector3(2f, 0f, 0f)) };
                Rigidbody stranger = PropScene.Plain("Stranger", new Vector3(0f, 3f, 0f), 0);
                Scene.Frames(1);
                Check.True(flip.renderer.material.texture == offPicture, "off shown at start");
                Touch(flip, stranger);
                foreach (int ball in (int[])c[1])
                    Touch(flip, balls[ball]);
                string what = ((bool)c[0] ? "once only, " : "") + "touches " + string.Join(",", System.Array.ConvertAll((int[])c[1], i => i.ToString()));
                Check.Equal((bool)c[2], flip.On, what + ": state");
                Check.Equal((int)c[3], target.Count, what + ": targets set off");
                Check.True(flip.renderer.material.texture == (flip.On ? onPicture : offPicture), what + ": the display shows the state");
            }
        }

        public static void TheTwoProjectileReportComesAtTheSecondDistinctProjectile()
        {
            Scene.NewCase();
            Scene.Round(0);
            TriggerSwitch flip = Switch(false);
            List<string> reports = Scene.Reports();
            Projectile[] balls = new Projectile[3];
            for (int i = 0; i < balls.Length; ++i)
                balls[i] = Scene.Projectile("Ball" + i, new Vector3(i * 2f, 0f, 0f));
            Scene.Frames(1);
            // touching projectile, reports so far
            int[][] steps = { new[] { 0, 0 }, new[] { 0, 0 }, new[] { 1, 1 }, new[] { 2, 1 } };
            foreach (int[] step in steps)
            {
                Touch(flip, balls[step[0]]);
                Check.Equal(step[1], reports.FindAll(r => r == RoundTexts.TwoProjectileSwitchAchievement).Count, "after ball " + step[0]);
            }
        }

        // A conveyor's belt volume (a trigger box 4 wide) under a parent with the run sound.
        static ConveyorBelt Conveyor(bool running)
        {
            GameObject machine = Scene.Make("Machine");
            machine.AddComponent(typeof(AudioSource));
            GameObject belt = Scene.Make("Belt");
            belt.transform.parent = machine.transform;
            belt.transform.localScale = new Vector3(4f, 1f, 1f);
            BoxCollider volume = (BoxCollider)belt.AddComponent(typeof(BoxCollider));
            volume.isTrigger = true;
            ConveyorBelt conveyor = Scene.Add<ConveyorBelt>(belt);
            conveyor.RunOnStart = running;
            return conveyor;
        }

        public static void ASwitchsTriggerMessageStartsAStoppedConveyor()
        {
            Scene.NewCase();
            Scene.Round(0);
            ConveyorBelt conveyor = Conveyor(false);
            TriggerSwitch flip = Switch(true, conveyor.gameObject);
            Projectile ball = Scene.Projectile("Ball", new Vector3(0f, 5f, 0f));
            Scene.Frames(1);
            Check.False(conveyor.Running, "stopped at start");
            Touch(flip, ball);
            Check.True(conveyor.Running, "started by the switch");
            Check.Near(conveyor.Speed, conveyor.TargetSpeed, 0, "heading for its speed");
        }

        public static void AConveyorCarriesWhatLiesOnItWhileItEasesDownAndNothingThatLeft()
        {
            Scene.NewCase();
            Scene.Round(0);
            ConveyorBelt conveyor = Conveyor(true);
            Rigidbody parcel = PropScene.Plain("Parcel", new Vector3(0f, 0f, 0f), 0);
            parcel.transform.localScale = Vector3.one * 0.2f;
            Scene.Frames(1);
            for (int i = 0; i < 30; ++i)
                RoundHost.PhysicsStep();
            Check.True(conveyor.Bodies.Contains(parcel), "the parcel entered the belt's volume");
            Check.True(parcel.position.x > 0.1f, "carried along x");
            conveyor.SetRunning(false);
            float before = parcel.position.x;
            RoundHost.PhysicsStep();
            Check.True(conveyor.CurrentSpeed > 0f, "easing down");
            Check.True(parcel.position.x > before, "still carried while it eases down");
            conveyor.SetRunning(true);
            MovePastTheBelt(parcel);
            for (int i = 0; i < 3; ++i)
                RoundHost.PhysicsStep();
            Check.False(conveyor.Bodies.Contains(parcel), "left the volume");
            before = parcel.position.x;
            RoundHost.PhysicsStep();
            Check.Near(before, parcel.position.x, 1e-4, "no longer carried");
        }

        // A belt and rollers whose meshes are missing (their file damaged) draw nothing and have no
        // size: the running conveyor turns and scrolls nothing, where its rollers were given an
        // infinite turn each frame (a NaN rotation refused with a warning every frame, the whole level).
        public static void AConveyorWhoseRollersAndBeltDrawNothingRunsWithoutTurningThem()
        {
            Scene.NewCase();
            Scene.Round(0);
            ConveyorBelt conveyor = Conveyor(true);
            GameObject surface = Scene.Make("BeltSurface");
            surface.AddComponent(typeof(MeshFilter));
            surface.AddComponent(typeof(MeshRenderer));
            surface.renderer.material = new Material(kPlainShader);
            conveyor.BeltA = surface;
            Transform[] rollers = new Transform[2];
            for (int i = 0; i < rollers.Length; ++i)
            {
                GameObject roller = Scene.Make("Roller" + i);
                roller.AddComponent(typeof(MeshFilter));
                roller.AddComponent(typeof(MeshRenderer));
                rollers[i] = roller.transform;
            }
            conveyor.Rollers = rollers;
            TestHost.TakeLogMessages();
            Scene.Frames(1);
            for (int i = 0; i < 10; ++i)
            {
                RoundHost.PhysicsStep();
                Scene.Frames(1);
            }
            Check.True(conveyor.CurrentSpeed > 0f, "running");
            foreach (Transform roller in rollers)
                Check.True(Quaternion.Angle(roller.rotation, Quaternion.identity) < 1e-3f, roller.name + " stands");
            Vector2 offset = surface.renderer.sharedMaterial.GetTextureOffset(RoundTexts.MainTextureProperty);
            Check.True(offset.x == 0f && offset.y == 0f, "the belt's stripes stand: " + offset);
            Check.Equal("", string.Join("\n", TestHost.TakeLogMessages()), "nothing logged");
        }

        static void MovePastTheBelt(Rigidbody parcel)
        {
            parcel.velocity = Vector3.zero;
            Scene.MoveBody(parcel, new Vector3(0f, 3f, 0f));
        }

        public static void AMaterialToggleFlipsItsMaterialAfterItsDelayWhenTheTriggerMessageComes()
        {
            Scene.NewCase();
            Scene.Round(0);
            Scene.Spawner();
            GameObject panel = Scene.Make("Sign");
            panel.AddComponent(typeof(MeshRenderer));
            MaterialToggle toggle = Scene.Add<MaterialToggle>(panel);
            Texture2D onPicture, offPicture;
            toggle.OnMaterial = Picture(out onPicture);
            toggle.OffMaterial = Picture(out offPicture);
            toggle.EffectPrefab = Scene.Template("Flash");
            Scene.Frames(1);
            Check.True(panel.renderer.sharedMaterial.texture == offPicture, "off at start");
            panel.BroadcastMessage(RoundTexts.TriggerMessage, SendMessageOptions.DontRequireReceiver);
            Scene.Frames(3);
            Check.True(panel.renderer.sharedMaterial.texture == offPicture && PropScene.Spawned("Flash") == 0, "nothing before the delay");
            Scene.Seconds(0.1f);
            Check.True(panel.renderer.sharedMaterial.texture == onPicture, "on after the delay");
            Check.Equal(1, PropScene.Spawned("Flash"), "the effect spawned with the flip");
        }

        public static void AScoreZoneCashesInOnlyPropsThatStillHaveTheirPoints()
        {
            // initial points, popups, stage score after
            object[][] cases = {
                new object[] { 0, 0, 0 },
                new object[] { 40, 1, 40 },
            };
            foreach (object[] c in cases)
            {
                Scene.NewCase();
                RoundController round = Scene.Round(0);
                Scene.Spawner();
                GameObject zone = Scene.Make("Zone");
                ((BoxCollider)zone.AddComponent(typeof(BoxCollider))).isTrigger = true;
                ScoreZone scoring = Scene.Add<ScoreZone>(zone);
                GameObject popup = Scene.Template("Popup");
                popup.AddComponent(typeof(TextMesh));
                scoring.PopupPrefab = popup;
                PhysicsProp prop = Scene.Body<PhysicsProp>("Crate", new Vector3(1.5f, 2f, 0f));
                prop.Points = (int)c[0];
                Scene.Frames(1);
                zone.SendMessage("OnTriggerEnter", prop.collider);
                Check.Equal((int)c[1], PropScene.Spawned("Popup"), c[0] + " points: popups");
                Check.Equal((int)c[2], round.stageScore, c[0] + " points: stage score");
                Check.Equal(0, prop.InitialPoints, c[0] + " points: cashed in");
                if ((int)c[1] == 1)
                {
                    foreach (Transform child in IlvarGame.Spawner.Instance.transform)
                    {
                        Check.Equal(RoundTexts.ScorePrefix + c[0], child.GetComponent<TextMesh>().text, "the popup's text");
                        Check.Near(1.5f, child.position.x, 1e-5, "below the prop");
                    }
                }
                zone.SendMessage("OnTriggerEnter", prop.collider);
                Check.Equal((int)c[2], round.stageScore, c[0] + " points: counted once");
            }
        }
    }
}
