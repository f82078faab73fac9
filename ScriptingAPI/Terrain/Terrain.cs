using System;
using System.Collections.Generic;

namespace IlvarEngine
{
    // What changed in a terrain's data, as the data tells its users ("OnTerrainChanged").
    [Flags]
    public enum TerrainChangedFlags
    {
        HeightsChanged = 1,
        TreesChanged = 2,
        HeightsChangedDelayed = 4,
        ReleaseAllRenderers = 8,
        DetailsChanged = 16,
        DataDestroyed = 256,
    }

    // Puts a terrain data asset into the scene and draws it for every camera that sees its layer.
    // Each camera gets its own renderers (level of detail and detail patches depend on the viewer);
    // they are built on first use and dropped when the camera stops drawing the terrain.
    public sealed class Terrain : MonoBehaviour
    {
        const int kDrawPatches = 1;
        const int kDrawTrees = 2;
        const int kDrawDetails = 4;
        const int kStaleFrames = 100;
        const float kDistanceOff = 0.001f;

        [SerializeField] TerrainData m_TerrainData;
        [SerializeField] float m_TreeDrawDistance = 5000f;
        [SerializeField] float m_TreeBillboardStart = 50f;
        [SerializeField] float m_TreeCrossFadeWidth = 5f;
        [SerializeField] int m_TreeMeshLimit = 50;
        [SerializeField] float m_DetailDrawDistance = 80f;
        [SerializeField] float m_DetailDensity = 1f;
        [SerializeField] float m_PixelError = 5f;
        [SerializeField] float m_BaseMapDistance = 1000f;
        [SerializeField] int m_MaxLODLevel;
        [SerializeField] bool m_CastShadows = true;
        [SerializeField] int m_LightmapIndex = -1;
        [SerializeField] int m_LightmapSize = 1024;
        [SerializeField] bool m_DrawTreesAndDetails = true;
        [SerializeField] Material m_SplatMaterialTemplate;
        [SerializeField] Terrain m_NeighborLeft;
        [SerializeField] Terrain m_NeighborRight;
        [SerializeField] Terrain m_NeighborBottom;
        [SerializeField] Terrain m_NeighborTop;
        [NonSerialized] Vector3 m_LastPosition;
        [SerializeField] int m_DrawFlags = 7;
        [NonSerialized] int m_PendingChanges;
        [NonSerialized] List<CameraRenderers> m_CameraRenderers = new List<CameraRenderers>();

        static List<Terrain> activeTerrainList = new List<Terrain>();
        static List<Terrain> culledTerrainList = new List<Terrain>();
        static Terrain s_ActiveTerrain;

        // One camera's renderers of this terrain.
        internal sealed class CameraRenderers
        {
            public Camera camera;
            public TerrainRenderer terrainRenderer;
            public TreeRenderer treeRenderer;
            public DetailRenderer detailRenderer;
            public int lastUsedFrame;
        }

        public static Terrain activeTerrain { get { return s_ActiveTerrain; } }

        public TerrainData terrainData { get { return m_TerrainData; } set { m_TerrainData = value; } }
        public Material splatMaterialTemplate { get { return m_SplatMaterialTemplate; } set { m_SplatMaterialTemplate = value; } }
        public Terrain neighborLeft { get { return m_NeighborLeft; } set { m_NeighborLeft = value; } }
        public Terrain neighborRight { get { return m_NeighborRight; } set { m_NeighborRight = value; } }
        public Terrain neighborBottom { get { return m_NeighborBottom; } set { m_NeighborBottom = value; } }
        public Terrain neighborTop { get { return m_NeighborTop; } set { m_NeighborTop = value; } }
        public float treeDrawDistance { get { return m_TreeDrawDistance; } set { m_TreeDrawDistance = value; } }
        public float treeBillboardStart { get { return m_TreeBillboardStart; } set { m_TreeBillboardStart = value; } }
        public float treeCrossFadeWidth { get { return m_TreeCrossFadeWidth; } set { m_TreeCrossFadeWidth = value; } }
        public int treeMeshLimit { get { return m_TreeMeshLimit; } set { m_TreeMeshLimit = value; } }
        public float detailDrawDistance { get { return m_DetailDrawDistance; } set { m_DetailDrawDistance = value; } }
        public float pixelError { get { return m_PixelError; } set { m_PixelError = value; } }
        public float baseMapDistance { get { return m_BaseMapDistance; } set { m_BaseMapDistance = value; } }
        public float splatDistance { get { return m_BaseMapDistance; } set { m_BaseMapDistance = value; } }
        public int maxLODLevel { get { return m_MaxLODLevel; } set { m_MaxLODLevel = value; } }
        public bool castShadows { get { return m_CastShadows; } set { m_CastShadows = value; } }
        public bool drawTreesAndDetails { get { return m_DrawTreesAndDetails; } set { m_DrawTreesAndDetails = value; } }
        public int drawFlags { get { return m_DrawFlags; } set { m_DrawFlags = value; } }
        internal int pendingChanges { get { return m_PendingChanges; } }
        internal int cameraRendererCount { get { return m_CameraRenderers.Count; } }
        internal CameraRenderers CameraRenderersAt(int index) { return m_CameraRenderers[index]; }

        // Kept in 0..1; a changed value rebuilds the detail patches.
        public float detailDensity
        {
            get { return m_DetailDensity; }
            set
            {
                float clamped = Mathf.Clamp01(value);
                if (clamped == m_DetailDensity)
                    return;
                m_DetailDensity = clamped;
                foreach (CameraRenderers renderers in m_CameraRenderers)
                    renderers.detailRenderer.ReloadAllDetails();
            }
        }

        public int lightmapIndex { get { return m_LightmapIndex; } set { SetLightmapIndex(value); } }

        // Values below 1 are kept as 1.
        public int lightmapSize
        {
            get { return m_LightmapSize; }
            set
            {
                m_LightmapSize = value < 1 ? 1 : value;
                foreach (CameraRenderers renderers in m_CameraRenderers)
                    renderers.terrainRenderer.SetLightmapSize(value);
            }
        }

        void SetLightmapIndex(int index)
        {
            m_LightmapIndex = index;
            foreach (CameraRenderers renderers in m_CameraRenderers)
            {
                renderers.terrainRenderer.lightmapIndex = index;
                renderers.treeRenderer.lightmapIndex = index;
                renderers.detailRenderer.lightmapIndex = index;
            }
        }

        // The lightmapper moves every index by the offset; renderers already built keep theirs.
        void ShiftLightmapIndex(int offset)
        {
            m_LightmapIndex += offset;
        }

        public static void SetLightmapIndexForAll(int index)
        {
            foreach (Terrain terrain in activeTerrainList)
                terrain.SetLightmapIndex(index);
        }

        Vector3 GetPosition()
        {
            return transform.position;
        }

        bool LayerVisible(Camera camera)
        {
            return (camera.cullingMask & (1 << (gameObject.layer & 31))) != 0;
        }

        CameraRenderers GetCameraRenderers()
        {
            Camera camera = Camera.current;
            if (camera == null || !LayerVisible(camera) || !camera.IsFiltered(gameObject))
                return null;
            int frame = Time.renderedFrameCount;
            foreach (CameraRenderers renderers in m_CameraRenderers)
            {
                if (renderers.camera != camera)
                    continue;
                if (renderers.terrainRenderer.terrainData == null)
                {
                    ReleaseRenderers();
                    break;
                }
                renderers.lastUsedFrame = frame;
                return renderers;
            }
            if (m_TerrainData == null)
                return null;
            Vector3 position = GetPosition();
            CameraRenderers created = new CameraRenderers();
            created.camera = camera;
            created.terrainRenderer = new TerrainRenderer(gameObject.GetInstanceID(), m_TerrainData, position, m_LightmapIndex);
            created.terrainRenderer.SetLightmapSize(m_LightmapSize);
            created.treeRenderer = new TreeRenderer(m_TerrainData, position, m_LightmapIndex);
            created.detailRenderer = new DetailRenderer(m_TerrainData, position, m_LightmapIndex);
            created.lastUsedFrame = frame;
            m_CameraRenderers.Add(created);
            return created;
        }

        TerrainRenderer GetCameraTerrainRenderer()
        {
            Camera camera = Camera.current;
            if (camera == null || !LayerVisible(camera))
                return null;
            foreach (CameraRenderers renderers in m_CameraRenderers)
                if (renderers.camera == camera)
                    return renderers.terrainRenderer;
            return null;
        }

        static void Dispose(CameraRenderers renderers)
        {
            renderers.treeRenderer.Cleanup();
            renderers.terrainRenderer.Dispose();
            renderers.detailRenderer.Dispose();
        }

        void DropStaleRenderers()
        {
            int frame = Time.renderedFrameCount;
            for (int i = m_CameraRenderers.Count - 1; i >= 0; i--)
            {
                CameraRenderers renderers = m_CameraRenderers[i];
                int age = frame - renderers.lastUsedFrame;
                if (age > kStaleFrames || age < 0 || renderers.camera == null)
                {
                    Dispose(renderers);
                    m_CameraRenderers.RemoveAt(i);
                }
            }
        }

        public void ReleaseRenderers()
        {
            foreach (CameraRenderers renderers in m_CameraRenderers)
                Dispose(renderers);
            m_CameraRenderers = new List<CameraRenderers>();
        }

        void ApplyPendingChanges()
        {
            bool reloadTrees = (m_PendingChanges & (int)(TerrainChangedFlags.HeightsChanged | TerrainChangedFlags.TreesChanged)) != 0;
            bool reloadDetails = (m_PendingChanges & (int)TerrainChangedFlags.HeightsChanged) != 0;
            foreach (CameraRenderers renderers in m_CameraRenderers)
            {
                if ((m_PendingChanges & (int)TerrainChangedFlags.HeightsChangedDelayed) != 0)
                    renderers.terrainRenderer.ReloadPrecomputedError();
                if (reloadTrees)
                    renderers.treeRenderer.ReloadTrees();
                if (reloadDetails)
                    renderers.detailRenderer.ReloadAllDetails();
                if ((m_PendingChanges & (int)TerrainChangedFlags.HeightsChanged) != 0)
                    renderers.terrainRenderer.ReloadAll();
            }
            m_PendingChanges = 0;
        }

        void OnTerrainChanged(TerrainChangedFlags flags)
        {
            if ((flags & TerrainChangedFlags.DetailsChanged) != 0)
                foreach (CameraRenderers renderers in m_CameraRenderers)
                    renderers.detailRenderer.ReloadDirtyDetails();
            if ((flags & TerrainChangedFlags.ReleaseAllRenderers) != 0)
                ReleaseRenderers();
            else
                m_PendingChanges |= (int)flags;
        }

        // Draws every active terrain for the current camera; run by the camera's cull.
        internal static void CullAllTerrains(int cullingMask)
        {
            culledTerrainList.Clear();
            for (int i = 0; i < activeTerrainList.Count; i++)
            {
                Terrain terrain = activeTerrainList[i];
                if ((cullingMask & (1 << (terrain.gameObject.layer & 31))) == 0)
                    continue;
                culledTerrainList.Add(terrain);
                Vector3 position = terrain.GetPosition();
                if ((position - terrain.m_LastPosition).sqrMagnitude >= 1e-10f)
                {
                    terrain.m_LastPosition = position;
                    terrain.ReleaseRenderers();
                }
                terrain.DropStaleRenderers();
                terrain.ApplyPendingChanges();
                CameraRenderers renderers = terrain.GetCameraRenderers();
                if (renderers == null)
                    continue;
                terrain.m_TerrainData.RecalculateBasemapIfDirty();
                if ((terrain.m_DrawFlags & kDrawPatches) != 0)
                {
                    float baseMapDistance = terrain.m_DrawFlags == kDrawPatches ? float.PositiveInfinity : terrain.m_BaseMapDistance;
                    renderers.terrainRenderer.RenderStep1(renderers.camera, terrain.m_MaxLODLevel, terrain.m_PixelError, baseMapDistance);
                }
            }
            for (int i = 0; i < culledTerrainList.Count; i++)
            {
                Terrain terrain = culledTerrainList[i];
                TerrainRenderer own = terrain.GetCameraTerrainRenderer();
                if (own == null || (terrain.m_DrawFlags & kDrawPatches) == 0)
                    continue;
                own.SetNeighbors(NeighborRenderer(terrain.m_NeighborLeft), NeighborRenderer(terrain.m_NeighborTop),
                                 NeighborRenderer(terrain.m_NeighborRight), NeighborRenderer(terrain.m_NeighborBottom));
            }
            for (int i = 0; i < culledTerrainList.Count; i++)
            {
                Terrain terrain = culledTerrainList[i];
                TerrainRenderer own = terrain.GetCameraTerrainRenderer();
                if (own != null && (terrain.m_DrawFlags & kDrawPatches) != 0)
                    own.RenderStep2();
            }
            for (int i = 0; i < culledTerrainList.Count; i++)
            {
                Terrain terrain = culledTerrainList[i];
                CameraRenderers renderers = terrain.GetCameraRenderers();
                if (renderers == null)
                    continue;
                int layer = terrain.gameObject.layer;
                Light[] lights = Light.GetLights(LightType.Directional, layer);
                if ((terrain.m_DrawFlags & kDrawPatches) != 0)
                    renderers.terrainRenderer.RenderStep3(renderers.camera, layer, terrain.m_CastShadows, terrain.m_SplatMaterialTemplate);
                if ((terrain.m_DrawFlags & kDrawDetails) != 0 && terrain.m_DrawTreesAndDetails && terrain.m_DetailDrawDistance > kDistanceOff)
                    renderers.detailRenderer.Render(renderers.camera, terrain.m_DetailDrawDistance, layer, terrain.m_DetailDensity);
                if ((terrain.m_DrawFlags & kDrawTrees) != 0 && terrain.m_DrawTreesAndDetails && terrain.m_TreeDrawDistance > kDistanceOff)
                    renderers.treeRenderer.Render(renderers.camera, lights, terrain.m_TreeBillboardStart, terrain.m_TreeDrawDistance,
                                                  terrain.m_TreeCrossFadeWidth, terrain.m_TreeMeshLimit, layer);
            }
        }

        static TerrainRenderer NeighborRenderer(Terrain neighbor)
        {
            return neighbor != null ? neighbor.GetCameraTerrainRenderer() : null;
        }

        // The tree shadow casters of every active terrain for one light and the current camera.
        static void CullAllTerrainsShadowCaster(Light light)
        {
            for (int i = 0; i < activeTerrainList.Count; i++)
            {
                Terrain terrain = activeTerrainList[i];
                CameraRenderers renderers = terrain.GetCameraRenderers();
                if (renderers == null || (terrain.m_DrawFlags & kDrawTrees) == 0 || !terrain.m_DrawTreesAndDetails || terrain.m_TreeDrawDistance <= kDistanceOff)
                    continue;
                renderers.treeRenderer.RenderShadowCasters(light, renderers.camera, Mathf.Min(terrain.m_TreeBillboardStart, terrain.m_TreeDrawDistance),
                                                           terrain.m_TreeMeshLimit, terrain.gameObject.layer);
            }
        }

        // The terrain's height under a world position, measured from the terrain's origin.
        public float HeightAtWorldPosition(Vector3 worldPosition)
        {
            Vector3 local = worldPosition - GetPosition();
            Vector3 size = m_TerrainData.size;
            return m_TerrainData.GetInterpolatedHeight(local.x / size.x, local.z / size.z);
        }

        public static GameObject CreateTerrainObject(TerrainData assignTerrain)
        {
            GameObject created = new GameObject("Terrain", typeof(Terrain), typeof(TerrainCollider));
            created.isStatic = true;
            Terrain terrain = (Terrain)created.GetComponent(typeof(Terrain));
            TerrainCollider collider = (TerrainCollider)created.GetComponent(typeof(TerrainCollider));
            collider.terrainData = assignTerrain;
            terrain.m_TerrainData = assignTerrain;
            terrain.OnEnable();
            return created;
        }

        public static void RefreshTerrainDataUsers()
        {
            foreach (Terrain terrain in new List<Terrain>(activeTerrainList))
            {
                if (terrain.m_TerrainData == null)
                {
                    terrain.OnDisable();
                }
                else if (!terrain.m_TerrainData.HasUser(terrain.gameObject))
                {
                    terrain.OnDisable();
                    terrain.OnEnable();
                }
            }
        }

        // Completes heightmap edits made without recomputing the level-of-detail errors.
        public void ApplyDelayedHeightChanges()
        {
            int[] recomputed = m_TerrainData.ComputeDelayedLod();
            if (recomputed.Length == 0)
                return;
            m_TerrainData.RecalculateTreePositions();
            foreach (CameraRenderers renderers in m_CameraRenderers)
            {
                renderers.terrainRenderer.ReloadPrecomputedError();
                renderers.terrainRenderer.ReloadBounds();
                renderers.detailRenderer.ReloadAllDetails();
            }
        }

        // Adds a tree to the data and to every tree renderer; the first tree needs renderers built
        // from scratch.
        public void PlaceTree(TreeInstance instance)
        {
            bool hadTrees = m_TerrainData.HasTreeInstances();
            m_TerrainData.AddTree(ref instance);
            foreach (CameraRenderers renderers in m_CameraRenderers)
            {
                if (hadTrees)
                {
                    renderers.treeRenderer.InjectTree(ref instance);
                }
                else
                {
                    renderers.treeRenderer.Cleanup();
                    renderers.treeRenderer = new TreeRenderer(m_TerrainData, GetPosition(), m_LightmapIndex);
                }
            }
        }

        // Removes the data's trees of the prototype (-1: every prototype) within the radius of a
        // normalised position.
        public void RemoveTrees(Vector2 position, float radius, int prototypeIndex)
        {
            if (m_TerrainData.RemoveTrees(position, radius, prototypeIndex) == 0)
                return;
            foreach (CameraRenderers renderers in m_CameraRenderers)
                renderers.treeRenderer.RemoveTrees(new Vector3(position.x, position.y, 0f), radius, prototypeIndex);
        }

        public void SetNeighbors(Terrain left, Terrain top, Terrain right, Terrain bottom)
        {
            m_NeighborLeft = left;
            m_NeighborTop = top;
            m_NeighborRight = right;
            m_NeighborBottom = bottom;
        }

        void OnEnable()
        {
            if (m_TerrainData != null)
                m_TerrainData.AddUser(gameObject);
            s_ActiveTerrain = this;
            if (!activeTerrainList.Contains(this))
                activeTerrainList.Add(this);
        }

        void OnDisable()
        {
            activeTerrainList.Remove(this);
            if (s_ActiveTerrain == this)
                s_ActiveTerrain = null;
            if (m_TerrainData != null)
                m_TerrainData.RemoveUser(gameObject);
            ReleaseRenderers();
        }
    }
}
