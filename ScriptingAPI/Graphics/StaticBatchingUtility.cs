using System;
using System.Collections;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace IlvarEngine
{
    // Merges the meshes of unmoving objects that share materials into a few large meshes, each
    // material's part of a batch then drawn in one call.
    public sealed class StaticBatchingUtility
    {
        public StaticBatchingUtility() {}

        // Every eligible object of the loaded scenes, or the root and its descendants.
        public static void Combine(GameObject staticBatchRoot)
        {
            StaticBatchCombiner.Combine(staticBatchRoot, false);
        }

        public static void Combine(GameObject[] gos, GameObject staticBatchRoot)
        {
            StaticBatchCombiner.Combine(gos, staticBatchRoot);
        }

        // The transformed vertices of every mesh in one new mesh.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern Mesh InternalCombineVertices(MeshSubsetCombineUtility.MeshInstance[] meshes, string meshName);

        // One submesh per record, indices moved to their mesh's vertices; the mesh then stops being
        // readable.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void InternalCombineIndices(MeshSubsetCombineUtility.SubMeshInstance[] submeshes, Mesh combinedMesh);
    }

    internal static class MeshSubsetCombineUtility
    {
        [StructLayout(LayoutKind.Sequential)]
        public struct MeshInstance
        {
            public int meshInstanceID;
            public Matrix4x4 transform;
            public Vector4 lightmapTilingOffset;
        }

        [StructLayout(LayoutKind.Sequential)]
        public struct SubMeshInstance
        {
            public int meshInstanceID;
            public int vertexOffset;
            public int gameObjectInstanceID;
            public int subMeshIndex;
            public Matrix4x4 transform;
        }
    }

    internal static class StaticBatchCombiner
    {
        private const int MaxVerticesInBatch = 64000;
        private const string CombinedMeshPrefix = "Combined Mesh";

        public static void Combine(GameObject staticBatchRoot)
        {
            Combine(staticBatchRoot, false);
        }

        public static void Combine(GameObject staticBatchRoot, bool staticOnly)
        {
            Object[] all = Object.FindObjectsOfType(typeof(GameObject));
            List<GameObject> kept = new List<GameObject>();
            foreach (Object found in all)
            {
                GameObject go = found as GameObject;
                if (staticBatchRoot != null && !go.transform.IsChildOf(staticBatchRoot.transform))
                    continue;
                if (staticOnly && !go.isStaticBatchable)
                    continue;
                kept.Add(go);
            }
            Combine(kept.ToArray(), staticBatchRoot);
        }

        public static void Combine(GameObject[] gos, GameObject staticBatchRoot)
        {
            Matrix4x4 batchSpace = Matrix4x4.identity;
            Transform rootTransform = null;
            if (staticBatchRoot != null)
            {
                batchSpace = staticBatchRoot.transform.worldToLocalMatrix;
                rootTransform = staticBatchRoot.transform;
            }

            int batchIndex = 0;
            int verticesInBatch = 0;
            List<MeshSubsetCombineUtility.MeshInstance> meshes = new List<MeshSubsetCombineUtility.MeshInstance>();
            List<MeshSubsetCombineUtility.SubMeshInstance> subsets = new List<MeshSubsetCombineUtility.SubMeshInstance>();
            List<GameObject> subsetObjects = new List<GameObject>();

            // The class library's sort wraps what the comparer raises; a renderer without shared
            // material stops the run with its own exception, before anything changed.
            try
            {
                Array.Sort(gos, new BatchOrderComparer());
            }
            catch (InvalidOperationException wrapped)
            {
                if (wrapped.InnerException is NullReferenceException)
                    throw wrapped.InnerException;
                throw;
            }

            foreach (GameObject go in gos)
            {
                MeshFilter filter = go.GetComponent(typeof(MeshFilter)) as MeshFilter;
                if (filter == null)
                    continue;
                Mesh mesh = filter.sharedMesh;
                if (mesh == null || !mesh.canAccess)
                    continue;
                Renderer renderer = filter.renderer;
                if (renderer == null || !renderer.enabled || renderer.staticBatchIndex != 0)
                    continue;

                if (verticesInBatch + mesh.vertexCount > MaxVerticesInBatch)
                {
                    BuildBatch(meshes, subsets, subsetObjects, rootTransform, batchIndex);
                    ++batchIndex;
                    meshes.Clear();
                    subsets.Clear();
                    subsetObjects.Clear();
                    verticesInBatch = 0;
                }

                MeshSubsetCombineUtility.MeshInstance instance = new MeshSubsetCombineUtility.MeshInstance();
                instance.meshInstanceID = mesh.GetInstanceID();
                instance.transform = batchSpace * filter.transform.localToWorldMatrix;
                instance.lightmapTilingOffset = renderer.lightmapTilingOffset;
                meshes.Add(instance);

                Material[] materials = renderer.sharedMaterials;
                int subMeshCount = mesh.subMeshCount;
                if (materials.Length > subMeshCount)
                {
                    Debug.LogWarning("Mesh renderer '" + renderer.name + "' has " + materials.Length + " materials but its mesh has only "
                        + subMeshCount + " submeshes: the extra materials are removed for static batching.", renderer);
                    Material[] kept = new Material[subMeshCount];
                    for (int i = 0; i < subMeshCount; ++i)
                        kept[i] = renderer.sharedMaterials[i];
                    renderer.sharedMaterials = kept;
                    materials = kept;
                }

                for (int m = 0; m < Math.Min(materials.Length, subMeshCount); ++m)
                {
                    MeshSubsetCombineUtility.SubMeshInstance subset = new MeshSubsetCombineUtility.SubMeshInstance();
                    subset.meshInstanceID = mesh.GetInstanceID();
                    subset.vertexOffset = verticesInBatch;
                    subset.gameObjectInstanceID = go.GetInstanceID();
                    subset.subMeshIndex = m;
                    subset.transform = instance.transform;
                    subsets.Add(subset);
                    subsetObjects.Add(go);
                }
                verticesInBatch += mesh.vertexCount;
            }
            BuildBatch(meshes, subsets, subsetObjects, rootTransform, batchIndex);
        }

        private static void BuildBatch(List<MeshSubsetCombineUtility.MeshInstance> meshes, List<MeshSubsetCombineUtility.SubMeshInstance> subsets,
                                       List<GameObject> subsetObjects, Transform staticBatchRoot, int batchIndex)
        {
            if (meshes.Count < 2)
                return;
            string name = CombinedMeshPrefix + " (root: " + (staticBatchRoot != null ? staticBatchRoot.name : "scene") + ")";
            if (batchIndex > 0)
                name = name + " " + (batchIndex + 1);

            Mesh combined = StaticBatchingUtility.InternalCombineVertices(meshes.ToArray(), name);
            StaticBatchingUtility.InternalCombineIndices(subsets.ToArray(), combined);

            int subsetCounter = 0;
            for (int i = 0; i < subsets.Count; ++i)
            {
                GameObject go = subsetObjects[i];
                MeshFilter filter = (MeshFilter)go.GetComponent(typeof(MeshFilter));
                filter.sharedMesh = combined;
                Renderer renderer = go.renderer;
                renderer.SetSubsetIndex(subsets[i].subMeshIndex, subsetCounter);
                renderer.staticBatchRootTransform = staticBatchRoot;
                renderer.enabled = false;
                renderer.enabled = true;
                ++subsetCounter;
            }
        }
    }

    // Orders game objects by their renderer's shared material, then by lightmap.
    internal sealed class BatchOrderComparer : IComparer
    {
        public int Compare(object a, object b)
        {
            if (object.ReferenceEquals(a, b))
                return 0;
            Renderer ra = RendererOf(a as GameObject);
            Renderer rb = RendererOf(b as GameObject);
            int result = MaterialKeyOf(ra).CompareTo(MaterialKeyOf(rb));
            if (result != 0)
                return result;
            return LightmapKeyOf(ra).CompareTo(LightmapKeyOf(rb));
        }

        private static int MaterialKeyOf(Renderer renderer)
        {
            if (renderer == null)
                return 0;
            Material material = renderer.sharedMaterial;
            if (material == null)
                throw new NullReferenceException();
            return material.GetInstanceID();
        }

        private static int LightmapKeyOf(Renderer renderer)
        {
            return renderer == null ? -1 : renderer.lightmapIndex;
        }

        private static Renderer RendererOf(GameObject go)
        {
            if (go == null)
                return null;
            MeshFilter filter = go.GetComponent(typeof(MeshFilter)) as MeshFilter;
            if (filter == null)
                return null;
            return filter.renderer;
        }
    }
}
