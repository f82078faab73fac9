using System;
using System.Runtime.CompilerServices;
using IlvarEngine;

// Managed test group of navigation as scripts reach it.
namespace IlvarTests
{
    public static class NavScene
    {
        // Makes a mesh of two squares, [0,5] and [5,10] x [0,10], the scene's active one.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void MakeMesh();
        // The scene names no mesh.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ClearMesh();
        // An active game object with an agent at the position.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern NavMeshAgent MakeAgent(float x, float y, float z);
        // Advances the crowd by frames steps of 0.05 s.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Step(int frames);
    }

    public static class NavMeshScripts
    {
        public static void QueriesWithoutAMeshAnswerNothingFound()
        {
            NavScene.ClearMesh();
            NavMeshHit hit;
            Check.False(NavMesh.SamplePosition(new Vector3(1, 2, 3), out hit, 10f, -1), "sample");
            Check.True(float.IsPositiveInfinity(hit.position.x), "sample position");
            Check.True(float.IsPositiveInfinity(hit.distance), "sample distance");
            Check.False(hit.hit, "sample hit");
            Check.False(NavMesh.FindClosestEdge(new Vector3(1, 2, 3), out hit, -1), "edge");
            Check.True(float.IsPositiveInfinity(hit.distance), "edge distance");
            Check.False(NavMesh.Raycast(new Vector3(0, 0, 0), new Vector3(3, 0, 4), out hit, -1), "raycast");
            Check.Equal(3f, hit.position.x, "raycast position");
            Check.Equal(5f, hit.distance, "straight distance");
            Check.False(NavMesh.CalculatePath(Vector3.zero, new Vector3(1, 0, 1), -1, new NavMeshPath()), "path");
            Vector3[] vertices;
            int[] indices;
            NavMesh.Triangulate(out vertices, out indices);
            Check.Equal(0, vertices.Length, "vertices");
            Check.Equal(0, indices.Length, "indices");
            Check.NothingLogged("no mesh");
        }

        public static void PathsComputeTheirCornersOnce()
        {
            NavScene.MakeMesh();
            NavMeshPath path = new NavMeshPath();
            Check.Equal((object)NavMeshPathStatus.PathInvalid, (object)path.status, "a new path");
            Check.Equal(0, path.corners.Length, "no corners");
            path = new NavMeshPath();
            Check.True(NavMesh.CalculatePath(new Vector3(1, 0, 5), new Vector3(9, 0, 5), -1, path), "found");
            Check.Equal((object)NavMeshPathStatus.PathComplete, (object)path.status, "complete");
            Vector3[] first = path.corners;
            Check.Equal(2, first.Length, "straight line");
            Check.Equal(9f, first[1].x, "the end");
            Check.True(object.ReferenceEquals(first, path.corners), "computed once");
            path.ClearCorners();
            Check.Equal(0, path.corners.Length, "cleared: no polygons left");
            Check.Raises<NullReferenceException>(() => NavMesh.CalculatePath(Vector3.zero, Vector3.zero, -1, null), null, "a null path");
        }

        public static void LayersAndHitsThroughTheStaticCalls()
        {
            NavScene.MakeMesh();
            Check.Equal(2, NavMesh.GetNavMeshLayerFromName("Jump"), "Jump");
            Check.Equal(3, NavMesh.GetNavMeshLayerFromName(""), "the first unnamed");
            NavMesh.SetLayerCost(4, 2.5f);
            Check.Equal(2.5f, NavMesh.GetLayerCost(4), "cost");
            NavMeshHit hit;
            Check.True(NavMesh.SamplePosition(new Vector3(5, 2, 5), out hit, 2f, -1), "exactly at the distance");
            Check.Equal(1, hit.mask, "flags");
            Check.True(hit.hit, "hit");
            hit.hit = false;
            Check.False(hit.hit, "set");
            Check.True(NavMesh.Raycast(new Vector3(5, 0, 5), new Vector3(15, 0, 5), out hit, -1), "through the wall");
            Check.Near(10.0, hit.position.x, 1e-5, "at the wall");
            Vector3[] vertices;
            int[] indices;
            NavMesh.Triangulate(out vertices, out indices);
            Check.Equal(8, vertices.Length, "vertices");
            Check.Equal(12, indices.Length, "indices");
            NavMesh.AddOffMeshLinks();
            NavMesh.RestoreNavMesh();
        }

        public static void AgentsWalkWhereScriptsSendThem()
        {
            NavScene.MakeMesh();
            NavMeshAgent agent = NavScene.MakeAgent(1, 0, 5);
            agent.stoppingDistance = 0.5f;
            agent.speed = 4f;
            Check.Equal(4f, agent.speed, "speed");
            agent.speed = -1f;
            Check.Equal(0f, agent.speed, "clamped");
            agent.speed = 4f;
            Check.True(agent.SetDestination(new Vector3(8, 0, 5)), "accepted");
            Check.True(agent.pathPending, "pending");
            NavScene.Step(100);
            Check.Near(8.0, agent.transform.position.x, 0.6, "arrived");
            Check.True(agent.remainingDistance < 0.5f, "within stopping distance");
            Check.Equal((object)NavMeshPathStatus.PathComplete, (object)agent.pathStatus, "status");
            NavMeshPath path = agent.path;
            Check.Equal(1, path.corners.Length > 0 ? 1 : 0, "copied corners");
            Check.False(agent.isOnOffMeshLink, "no link");
            Check.False(agent.currentOffMeshLinkData.valid, "no current link");
            Check.True(agent.currentOffMeshLinkData.offMeshLink == null, "no component");
            agent.Stop();
            agent.Resume();
            Check.True(agent.Warp(new Vector3(2, 0, 2)), "warped");
            Check.Near(2.0, agent.nextPosition.z, 1e-5, "next position");
            agent.SetLayerCost(3, 4f);
            Check.Equal(4f, agent.GetLayerCost(3), "own cost");
            agent.obstacleAvoidanceType = ObstacleAvoidanceType.NoObstacleAvoidance;
            Check.Equal((object)ObstacleAvoidanceType.NoObstacleAvoidance, (object)agent.obstacleAvoidanceType, "avoidance");
            Check.NothingLogged("a placed agent");
        }

        public static void ANullPathRaisesBeforeAnyNativeWork()
        {
            NavScene.ClearMesh();
            TestHost.TakeLogMessages();
            NavMeshAgent agent = NavScene.MakeAgent(1, 0, 5);
            TestHost.TakeLogMessages();
            Check.Raises<NullReferenceException>(() => { agent.path = null; }, null, "path = null");
            Check.NothingLogged("nothing reached the agent");
            Check.Raises<NullReferenceException>(() => agent.SetPath(null), "(null)", "SetPath(null)");
            Check.Raises<NullReferenceException>(() => agent.CalculatePath(Vector3.zero, null), null, "CalculatePath(null)");
            // Unplaced: the component's error, no exception.
            Check.False(agent.SetDestination(new Vector3(8, 0, 5)), "unplaced");
            string[] entries = TestHost.TakeLogMessages();
            Check.Equal(1, entries.Length, "one error");
            Check.True(entries.Length == 1 && entries[0].Contains("\"SetDestination\" can only be called on an active agent"), "its text");
            Check.False(new OffMeshLinkData().valid, "a default link record");
            Check.True(new OffMeshLinkData().offMeshLink == null, "no component");
        }

        public static void NonFiniteValuesAreRefusedBeforeTheyReachTheCrowd()
        {
            NavScene.MakeMesh();
            NavMeshAgent agent = NavScene.MakeAgent(2, 0, 5);
            TestHost.TakeLogMessages();
            Vector3 before = agent.transform.position;
            agent.baseOffset = float.NaN;
            agent.radius = float.PositiveInfinity;
            agent.velocity = new Vector3(float.NaN, 0, 0);
            agent.Move(new Vector3(0, 0, float.NegativeInfinity));
            Check.False(agent.Warp(new Vector3(float.NaN, 0, 0)), "warp");
            Check.False(agent.SetDestination(new Vector3(float.PositiveInfinity, 0, 0)), "destination");
            agent.SetLayerCost(3, float.NaN);
            NavMesh.SetLayerCost(3, float.NaN);
            string[] entries = TestHost.TakeLogMessages();
            Check.Equal(8, entries.Length, "one warning each");
            Check.True(entries.Length > 0 && entries[0].Contains("NavMeshAgent.baseOffset: NaN is not a finite value and is ignored."), "its text");
            Check.Equal(0f, agent.baseOffset, "offset kept");
            Check.Equal(0.5f, agent.radius, "radius kept");
            Check.Equal(before.x, agent.transform.position.x, "transform kept");
            Check.Equal(1f, agent.GetLayerCost(3), "agent cost kept");
            Check.Equal(1f, NavMesh.GetLayerCost(3), "global cost kept");
            // The speed's bound takes an infinity.
            agent.speed = float.PositiveInfinity;
            Check.Equal(1e15f, agent.speed, "clamped");
            Check.NothingLogged("a bounded infinity");
        }

        static bool IsFinite(Vector3 v)
        {
            return !float.IsNaN(v.x + v.y + v.z) && !float.IsInfinity(v.x + v.y + v.z);
        }

        // Queries from, to or within values that are not finite find nothing, with one warning at
        // most; the mesh still answers sound queries and an agent with absurd settings, then sent
        // somewhere sound, walks there.
        public static void QueriesAndAgentsGivenAbsurdValues()
        {
            NavScene.MakeMesh();
            NavMeshHit hit;
            Vector3 nan = new Vector3(float.NaN, 0f, 5f), inf = new Vector3(float.PositiveInfinity, 0f, 5f), inside = new Vector3(2f, 0f, 5f);
            TestHost.TakeLogMessages();
            object[][] queries = {
                new object[] { "sample at NaN", (Func<bool>)(() => NavMesh.SamplePosition(nan, out hit, 10f, -1)) },
                new object[] { "sample at infinity", (Func<bool>)(() => NavMesh.SamplePosition(inf, out hit, 10f, -1)) },
                new object[] { "sample within NaN", (Func<bool>)(() => NavMesh.SamplePosition(inside + Vector3.up * 50f, out hit, float.NaN, -1)) },
                new object[] { "sample within -1", (Func<bool>)(() => NavMesh.SamplePosition(inside + Vector3.up * 50f, out hit, -1f, -1)) },
                new object[] { "edge from NaN", (Func<bool>)(() => NavMesh.FindClosestEdge(nan, out hit, -1)) },
                new object[] { "ray from NaN", (Func<bool>)(() => NavMesh.Raycast(nan, inside, out hit, -1) && IsFinite(hit.position)) },
                new object[] { "ray to infinity", (Func<bool>)(() => NavMesh.Raycast(inside, inf, out hit, -1) && IsFinite(hit.position)) },
                new object[] { "path to NaN", (Func<bool>)(() => NavMesh.CalculatePath(inside, nan, -1, new NavMeshPath())) },
                new object[] { "path from infinity", (Func<bool>)(() => NavMesh.CalculatePath(inf, inside, -1, new NavMeshPath())) },
                new object[] { "path to 1e30", (Func<bool>)(() => NavMesh.CalculatePath(inside, new Vector3(1e30f, 0f, 5f), -1, new NavMeshPath())) },
            };
            foreach (object[] row in queries)
            {
                Check.False(((Func<bool>)row[1])(), (string)row[0] + " finds nothing");
                string[] entries = TestHost.TakeLogMessages();
                Check.True(entries.Length <= 1, (string)row[0] + " says so at most once: " + string.Join(" | ", entries));
            }
            Check.True(NavMesh.SamplePosition(new Vector3(2f, 1f, 5f), out hit, 2f, -1), "a sound sample still finds the mesh");

            NavMeshAgent agent = NavScene.MakeAgent(1, 0, 5);
            Action[] settings = {
                () => agent.radius = -1f,
                () => agent.height = -5f,
                () => agent.speed = float.NaN,
                () => agent.acceleration = -1e30f,
                () => agent.angularSpeed = float.NegativeInfinity,
                () => agent.stoppingDistance = float.NaN,
                () => agent.destination = new Vector3(float.NaN, 0f, 0f),
                () => agent.SetDestination(new Vector3(1e30f, 0f, 1e30f)),
                () => agent.Warp(new Vector3(0f, float.NegativeInfinity, 0f)),
                () => agent.SetLayerCost(-1, 2f),
                () => agent.SetLayerCost(99, 2f),
                () => NavMesh.SetLayerCost(int.MaxValue, 2f),
            };
            for (int i = 0; i < settings.Length; ++i)
            {
                settings[i]();
                NavScene.Step(1);
                string[] entries = TestHost.TakeLogMessages();
                Check.True(entries.Length <= 1, "setting " + i + " says so at most once: " + string.Join(" | ", entries));
                Check.True(IsFinite(agent.transform.position) && IsFinite(agent.nextPosition) && IsFinite(agent.velocity), "setting " + i + " leaves the agent finite: " + agent.transform.position);
            }
            agent.radius = 0.5f;
            agent.height = 2f;
            agent.speed = 4f;
            agent.acceleration = 8f;
            agent.angularSpeed = 120f;
            agent.stoppingDistance = 0.5f;
            TestHost.TakeLogMessages();
            Check.True(agent.SetDestination(new Vector3(8, 0, 5)), "a sound destination");
            NavScene.Step(100);
            Check.Near(8.0, agent.transform.position.x, 0.6, "reached after the absurd settings");
            TestHost.TakeLogMessages();
        }

        public static void TheAttributesKeepTheirValues()
        {
            Check.Equal(3, new LineCountAttribute().lineCount, "default lines");
            Check.Equal(5, new LineCountAttribute(5).lineCount, "lines");
            ValueRangeAttribute range = new ValueRangeAttribute(1f, 2f);
            Check.Equal(1f, range.min, "min");
            Check.Equal(2f, range.max, "max");
        }
    }
}
