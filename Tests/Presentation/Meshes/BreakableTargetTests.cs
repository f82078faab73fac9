using System.Reflection;
using IlvarEngine;
using IlvarGame;
using IlvarGame.Presentation;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    public static class BreakableTargetTests
    {
        static GameObject s_Markers;

        // A marker prefab (inactive, so its copies are found by name).
        static GameObject Prefab(string name)
        {
            GameObject prefab = new GameObject(name);
            prefab.transform.parent = s_Markers.transform;
            return prefab;
        }

        // A target at `centre` with two rigid pieces (a visual each) and a collider, started, and
        // a spawner for the markers.
        static BreakableTarget Target(Vector3 centre, float ringScale)
        {
            s_Markers = new GameObject("Prefabs");
            s_Markers.SetActive(false);
            GameObject spawnerObject = new GameObject("Spawner");
            spawnerObject.SetActive(false);
            Spawner.Instance = spawnerObject.AddComponent<Spawner>();

            GameObject holder = new GameObject("Target");
            holder.transform.position = centre;
            holder.AddComponent<BoxCollider>();
            holder.AddComponent<Rigidbody>();
            for (int i = 0; i < 2; ++i)
            {
                GameObject piece = new GameObject("Piece" + i);
                piece.AddComponent<MeshFilter>();
                piece.AddComponent<MeshRenderer>();
                piece.AddComponent<BoxCollider>();
                piece.transform.parent = holder.transform;
                piece.transform.localPosition = new Vector3(i - 0.5f, 0f, 0f);
                piece.AddComponent<Rigidbody>();
                BreakablePart part = Stage.Add<BreakablePart>(piece);
                part.visual = piece;
            }
            BreakableTarget target = Stage.Add<BreakableTarget>(holder);
            target.ringScale = ringScale;
            target.bullseyePrefab = Prefab("Bullseye");
            target.innerRingPrefab = Prefab("Inner");
            target.outerRingPrefab = Prefab("Outer");
            target.missPrefab = Prefab("Miss");
            Stage.Frame();
            return target;
        }

        static void SetField(object record, string name, object value)
        {
            record.GetType().GetField(name, BindingFlags.Instance | BindingFlags.NonPublic).SetValue(record, value);
        }

        // A projectile (tagged, with a body moving at velocity) whose collision with the target
        // touched at `contact`, delivered as the engine delivers collision messages.
        static void HitAt(BreakableTarget target, Vector3 contact, Vector3 velocity, string tag)
        {
            HitAt(target, contact, velocity, tag, true);
        }

        static void HitAt(BreakableTarget target, Vector3 contact, Vector3 velocity, string tag, bool withBody)
        {
            GameObject projectile = new GameObject("Ball");
            projectile.tag = tag;
            projectile.AddComponent<SphereCollider>();
            Rigidbody body = null;
            if (withBody)
            {
                body = projectile.AddComponent<Rigidbody>();
                body.isKinematic = false;
                body.velocity = velocity;
            }
            Collision collision = new Collision();
            SetField(collision, "m_Rigidbody", body);
            SetField(collision, "m_Collider", projectile.collider);
            object point = new ContactPoint();
            SetField(point, "m_Point", contact);
            SetField(collision, "m_Contacts", new[] { (ContactPoint)point });
            target.SendMessage("OnCollisionEnter", collision);
        }

        static int Spawned(string name)
        {
            int count = 0;
            foreach (Transform child in Spawner.Instance.transform)
            {
                if (child.name.StartsWith(name))
                    ++count;
            }
            return count;
        }

        public static void StartUpMakesPiecesKinematicHidesVisualsAndTilts()
        {
            Stage.NewCase();
            BreakableTarget target = Target(Vector3.zero, 1f);
            Check.Equal(3, target.pieces.Length, "own body and two pieces");
            foreach (Rigidbody piece in target.pieces)
                Check.True(piece.isKinematic, piece.name + " kinematic");
            foreach (BreakablePart part in target.partMarkers)
                Check.False(part.visual.renderer.enabled, part.name + " hidden");
            float tilt = target.transform.eulerAngles.z;
            tilt = tilt > 180f ? tilt - 360f : tilt;
            Check.True(Mathf.Abs(tilt) <= 10f, "tilted up to 10 degrees, got " + tilt);
            Check.True(target.transform.eulerAngles.x == 0f && target.transform.eulerAngles.y == 0f, "about z only");
        }

        public static void DistanceInTheXYPlaneChoosesCentreRingsOrMiss()
        {
            // distance from the centre with ring scale 2, the marker kind, fallen.
            object[][] cases = {
                new object[] { 1.3f, "Bullseye", true },
                new object[] { 1.5f, "Inner", true },
                new object[] { 3.0f, "Outer", true },
                new object[] { 4.4f, "Miss", false },
            };
            Vector3 centre = new Vector3(1f, 2f, 5f);
            foreach (object[] c in cases)
            {
                Stage.NewCase();
                BreakableTarget target = Target(centre, 2f);
                target.drift = new Vector3(0.01f, 0f, 0f);
                float d = (float)c[0];
                string kind = (string)c[1];
                // The contact's own z is far from the target's: only x-y counts.
                Vector3 contact = centre + new Vector3(d * 0.6f, d * 0.8f, -7f);
                HitAt(target, contact, new Vector3(0f, 3f, 9f), RoundTexts.ProjectileTag);
                string what = "at " + d;
                Check.Equal(1, Spawned(kind), kind + " marker " + what);
                Check.Equal(1, Spawner.Instance.transform.childCount, "one marker " + what);
                Stage.Near(contact - new Vector3(0f, 0f, 4f), Spawner.Instance.transform.GetChild(0).position, "marker place " + what);
                Check.Equal((bool)c[2], target.fallen, "fallen " + what);
                Check.Equal((bool)c[2], target.hit, "hit " + what);
                Rigidbody own = target.rigidbody;
                switch (kind)
                {
                    case "Bullseye":
                        Check.Equal(-30f, target.killHeight, "kill height of a shattered target");
                        Check.True(target.collider.isTrigger, "own collider a trigger");
                        Check.Equal(Vector3.zero, target.drift, "drift stopped");
                        foreach (Rigidbody piece in target.pieces)
                            Check.False(piece.isKinematic, piece.name + " dynamic");
                        break;
                    case "Inner":
                    case "Outer":
                        Check.False(own.isKinematic, "own body dynamic");
                        // Read back at the centre of mass of the spinning body.
                        Check.Near(0.0, (own.velocity - new Vector3(0f, 3f, 9f)).magnitude, 0.6, "the projectile's velocity");
                        Check.Near(1.0, own.angularVelocity.magnitude, 1e-3, "a unit spin");
                        Check.False(target.collider.isTrigger, "solid");
                        Check.Equal(kind == "Inner" ? Vector3.zero : new Vector3(0.01f, 0f, 0f), target.drift, "drift after " + kind);
                        Check.True(target.pieces[1].isKinematic, "pieces stay kinematic");
                        break;
                    default:
                        Check.True(own.isKinematic, "still standing");
                        break;
                }
            }
        }

        public static void LaterProjectilesAreIgnoredAfterAHitAndJudgedAfterAMiss()
        {
            Stage.NewCase();
            BreakableTarget target = Target(Vector3.zero, 1f);
            HitAt(target, new Vector3(5f, 0f, 0f), Vector3.zero, RoundTexts.ProjectileTag);
            HitAt(target, new Vector3(0.1f, 0f, 0f), Vector3.zero, "Untagged");
            Check.Equal(1, Spawner.Instance.transform.childCount, "an untagged body is not judged");
            HitAt(target, new Vector3(1f, 0f, 0f), Vector3.zero, RoundTexts.ProjectileTag);
            Check.Equal(1, Spawned("Inner"), "judged again after a miss");
            HitAt(target, new Vector3(0.1f, 0f, 0f), Vector3.zero, RoundTexts.ProjectileTag);
            Check.Equal(2, Spawner.Instance.transform.childCount, "ignored after a ring hit");
            Check.Equal(0, Spawned("Bullseye"), "no centre hit after a ring hit");
        }

        public static void ABodilessProjectileKnocksTheTargetLooseStill()
        {
            Stage.NewCase();
            BreakableTarget target = Target(Vector3.zero, 1f);
            HitAt(target, new Vector3(1f, 0f, 0f), Vector3.zero, RoundTexts.ProjectileTag, false);
            Check.True(target.fallen, "an inner-ring hit");
            Check.Near(0.0, target.rigidbody.velocity.magnitude, 0.6, "no velocity to copy: none");
        }

        public static void DriftStopsWithTimeAndAShatteredTargetGoesOnlyBelowThirty()
        {
            Stage.NewCase();
            BreakableTarget target = Target(Vector3.zero, 1f);
            target.drift = new Vector3(0.5f, 0f, 0f);
            Stage.Frame();
            Check.Near(0.5, target.transform.position.x, 1e-5, "drifts per frame");
            Time.timeScale = 0f;
            MeshHost.Frame(0f, Stage.Step);
            Check.Near(0.5, target.transform.position.x, 1e-5, "no drift at time scale 0");
            Time.timeScale = 1f;

            HitAt(target, target.transform.position, Vector3.zero, RoundTexts.ProjectileTag);
            GameObject holder = target.gameObject;
            foreach (float y in new[] { -16f, -29.9f })
            {
                target.transform.position = new Vector3(0f, y, 0f);
                Stage.Frame();
                Check.True(holder != null, "still there at " + y);
            }
            target.transform.position = new Vector3(0f, -30.5f, 0f);
            Stage.Frame();
            Check.True(holder == null, "removed below −30");
        }

        public static void AStandingTargetLeavingTheBandIsRemovedWhenAsked()
        {
            Stage.NewCase();
            BreakableTarget target = Target(new Vector3(9.9f, 0f, 0f), 1f);
            target.destroyOffscreen = true;
            target.drift = new Vector3(0.2f, 0f, 0f);
            GameObject holder = target.gameObject;
            Stage.Frame();
            Check.True(holder != null, "inside the band");
            Stage.Frame();
            Check.True(holder == null, "removed past x 10");
        }
    }
}
