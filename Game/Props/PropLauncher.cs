using System;
using System.Collections.Generic;
using IlvarEngine;
using Random = IlvarEngine.Random;

namespace IlvarGame
{
    // Fires prefabs out of its point with a random tilt, speed and spin, once or repeatedly, in
    // order, at random or at random without repetition, and tells its listeners. Stops while the
    // round is paused and launches nothing once the round's result is shown.
    public class PropLauncher : MonoBehaviour
    {
        public GameObject[] Prefabs = new GameObject[0];
        public GameObject[] Listeners = new GameObject[0];
        public GameObject LaunchEffect;
        public List<GameObject> Bag = new List<GameObject>();
        // 0 in order, 1 at random, 2 at random without repetition.
        public int Order;
        // Seconds.
        public float StartDelay;
        public int RepeatCount;
        public float RepeatInterval;
        // Units per second.
        public float MinSpeed = 8f;
        public float MaxSpeed = 12f;
        // Degrees about the world z axis.
        public float MinTilt = 10f;
        public float MaxTilt = 45f;
        // Radians per second about the world y axis.
        public float MinSpin = 2f;
        public float MaxSpin = 8f;
        public bool AutoStart;
        public float DelayTimer;
        public int NextIndex;
        public int RepeatsLeft;
        public float IntervalTimer;

        void Start()
        {
            NextIndex = 0;
            DelayTimer = 0f;
            IntervalTimer = 0f;
            if (Order == 2)
                Bag = new List<GameObject>(Prefabs);
            if (AutoStart)
                Begin();
        }

        public void Begin()
        {
            if (StartDelay > 0f)
                DelayTimer = StartDelay;
            else
                Launch();
            RepeatsLeft = RepeatCount;
            IntervalTimer = RepeatInterval;
        }

        void Update()
        {
            RoundController round = RoundController.Instance;
            if (round != null && round.paused)
                return;
            if (DelayTimer > 0f)
            {
                DelayTimer -= Time.deltaTime;
                if (DelayTimer <= 0f)
                    Launch();
                return;
            }
            if (RepeatsLeft > 0 && IntervalTimer > 0f)
            {
                IntervalTimer -= Time.deltaTime;
                if (IntervalTimer <= 0f)
                {
                    RepeatsLeft -= 1;
                    IntervalTimer = RepeatInterval;
                    Launch();
                }
            }
        }

        public void Launch()
        {
            RoundController round = RoundController.Instance;
            if (round != null && round.resultShown)
                return;
            DelayTimer = 0f;
            IntervalTimer = RepeatInterval;
            GameObject prefab = Choose();
            if (prefab != null && Spawner.Instance != null)
            {
                Quaternion rotation = Quaternion.Euler(0f, 0f, Random.Range(MinTilt, MaxTilt)) * transform.rotation;
                GameObject launched = Spawner.Instance.Spawn(prefab, transform.position, rotation);
                PropActions.Report("PropLauncher");
                Rigidbody body = launched.rigidbody;
                if (body != null)
                {
                    body.velocity = transform.up * Random.Range(MinSpeed, MaxSpeed);
                    body.angularVelocity = new Vector3(0f, Random.Range(MinSpin, MaxSpin), 0f);
                }
                // The flag goes on the copy: a loaded prefab changed here would change every later copy.
                PhysicsProp prop = launched.GetComponent<PhysicsProp>();
                if (prop != null)
                    prop.ProjectileStatistic = true;
            }
            foreach (GameObject listener in Listeners)
            {
                if (listener != null)
                    listener.BroadcastMessage(RoundTexts.TriggerMessage, SendMessageOptions.DontRequireReceiver);
            }
            if (LaunchEffect != null && Spawner.Instance != null)
                Spawner.Instance.Spawn(LaunchEffect, transform.position, transform.rotation);
        }

        // An in-order series longer than the list starts over at its first prefab.
        GameObject Choose()
        {
            if (Prefabs == null)
                return null;
            switch (Order)
            {
                case 0:
                    if (Prefabs.Length == 0)
                        return null;
                    if (NextIndex >= Prefabs.Length)
                        NextIndex = 0;
                    return Prefabs[NextIndex++];
                case 1:
                    return Prefabs.Length > 0 ? Prefabs[Random.Range(0, Prefabs.Length)] : null;
                case 2:
                    if (Bag == null || Bag.Count == 0)
                        return null;
                    int drawn = Random.Range(0, Bag.Count);
                    GameObject chosen = Bag[drawn];
                    Bag.RemoveAt(drawn);
                    return chosen;
                default:
                    return null;
            }
        }
    }

    // One model of a cycler's list.
    [Serializable]
    public class CyclerModel
    {
        public GameObject Prefab;
    }

    // Keeps one child body at its spot and swaps it for the next model of its list when told, as
    // long as the current one has not been knocked more than 0.1 away.
    public class ModelCycler : MonoBehaviour
    {
        public GameObject SwapEffect;
        public CyclerModel[] Models = new CyclerModel[0];
        public int Index;
        public Vector3 RestLocalPosition;

        // World units a model may have moved and still be swapped.
        const float kKnockedAway = 0.1f;

        void Start()
        {
            Index = 0;
            if (Models != null && Models.Length > 0)
                Swap(Models[0].Prefab, false);
            if (transform.childCount > 0)
                RestLocalPosition = transform.GetChild(0).localPosition;
        }

        void Next()
        {
            if (Models == null || Models.Length == 0)
                return;
            Index = (Index + 1) % Models.Length;
            Swap(Models[Index].Prefab, true);
        }

        public void Swap(GameObject prefab, bool announce)
        {
            if (transform.childCount == 0 || prefab == null)
                return;
            Transform old = transform.GetChild(0);
            if (Vector3.Distance(RestLocalPosition, old.localPosition) > kKnockedAway)
                return;
            if (announce && SwapEffect != null && Spawner.Instance != null)
                Spawner.Instance.Spawn(SwapEffect, transform.position, Quaternion.identity);
            PhysicsProp oldProp = old.GetComponent<PhysicsProp>();
            if (oldProp != null)
                oldProp.Points = 0;
            if (Spawner.Instance == null)
                return;
            GameObject copy = Spawner.Instance.Spawn(prefab, old.position, old.rotation);
            copy.transform.parent = transform;
            if (announce)
                PropActions.Report("ModelCycler");
            Rigidbody body = copy.rigidbody;
            Rigidbody oldBody = old.rigidbody;
            if (body != null && oldBody != null)
            {
                body.velocity = oldBody.velocity;
                body.angularVelocity = oldBody.angularVelocity;
            }
            // Out of the child list at once, so that the new copy is the first child from now on.
            old.parent = null;
            old.gameObject.SetActiveRecursively(false);
            Destroy(old.gameObject);
        }
    }
}
