using System;
using IlvarEngine;

namespace IlvarTests
{
    public static class TerrainScriptingTests
    {
        // Resolution 33, size 64 x 10 x 64.
        static TerrainData NewTerrain()
        {
            TerrainData data = new TerrainData();
            data.heightmapResolution = 33;
            data.size = new Vector3(64f, 10f, 64f);
            return data;
        }

        public static void ANewTerrainDataIsLiveAndSized()
        {
            TerrainData data = NewTerrain();
            Check.True(data != null, "bound to an engine asset");
            Check.Equal(33, data.heightmapWidth, "width");
            Check.Equal(33, data.heightmapHeight, "height");
            Check.Equal(33, data.heightmapResolution, "resolution is the width");
            Check.Near(64.0, data.size.x, 1e-4, "size x");
            Check.Near(10.0, data.size.y, 1e-4, "size y");
            Check.Near(2.0, data.heightmapScale.x, 1e-4, "a sample step of 2");
            IlvarEngine.Object.DestroyImmediate(data);
        }

        public static void GetHeightsRefusesRegionsOutsideTheMap()
        {
            TerrainData data = NewTerrain();
            const string message = "Trying to access out-of-bounds terrain height information.";
            Check.Raises<IlvarException>(() => data.GetHeights(0, 0, 34, 1), message, "one column too wide");
            Check.Raises<IlvarException>(() => data.GetHeights(0, -1, 1, 1), message, "negative yBase");
            Check.Raises<IlvarException>(() => data.GetHeights(0, 0, -1, 1), message, "negative width");
            Check.Raises<IlvarException>(() => data.GetHeights(int.MaxValue, 0, 2, 1), message, "a wrapping sum");
            Check.Equal(33 * 33, data.GetHeights(0, 0, 33, 33).Length, "the whole map");
            IlvarEngine.Object.DestroyImmediate(data);
        }

        public static void SetHeightsWritesRowsAlongZAndColumnsAlongX()
        {
            TerrainData data = NewTerrain();
            float[,] block = new float[2, 3] { { 0.1f, 0.2f, 0.3f }, { 0.4f, 0.5f, 0.6f } };
            data.SetHeights(0, 0, block);
            float[,] read = data.GetHeights(0, 0, 4, 3);
            for (int row = 0; row < 3; row++)
                for (int column = 0; column < 4; column++)
                {
                    float expected = row < 2 && column < 3 ? block[row, column] : 0f;
                    Check.Near(expected, read[row, column], 1e-4, "height at row " + row + ", column " + column);
                }
            Check.Near(6.0, data.GetHeight(2, 1), 1e-3, "GetHeight takes x then y, in world units");
            Check.Throws<ArgumentException>(() => data.SetHeights(31, 0, block), "past the last column");
            Check.Throws<ArgumentException>(() => data.SetHeights(int.MaxValue, 0, block), "a wrapping sum");
            Check.Throws<ArgumentException>(() => data.SetHeights(0, -1, block), "negative yBase");
            Check.Throws<NullReferenceException>(() => data.SetHeights(0, 0, null), "no array");
            IlvarEngine.Object.DestroyImmediate(data);
        }

        public static void DetailPrototypesKeepTheirScriptValues()
        {
            TerrainData data = NewTerrain();
            DetailPrototype fresh = new DetailPrototype();
            Check.Near(0.1, fresh.noiseSpread, 1e-6, "managed default noise spread");
            Check.Near(0.1, fresh.bendFactor, 1e-6, "managed default bend factor");
            DetailPrototype grass = new DetailPrototype();
            grass.noiseSpread = 0.25f;
            grass.bendFactor = 0.75f;
            grass.minWidth = 3f;
            grass.renderMode = DetailRenderMode.VertexLit;
            grass.usePrototypeMesh = true;
            grass.dryColor = new Color(0.5f, 0.25f, 0.125f, 1f);
            data.detailPrototypes = new DetailPrototype[] { grass, new DetailPrototype() };
            DetailPrototype[] read = data.detailPrototypes;
            Check.Equal(2, read.Length, "both stored");
            Check.Near(0.25, read[0].noiseSpread, 1e-6, "noise spread as written");
            Check.Near(0.75, read[0].bendFactor, 1e-6, "bend factor as written");
            Check.Near(3.0, read[0].minWidth, 1e-6, "min width");
            Check.True(read[0].renderMode == DetailRenderMode.VertexLit, "render mode");
            Check.True(read[0].usePrototypeMesh, "prototype mesh");
            Check.Near(0.25, read[0].dryColor.g, 1e-6, "dry colour");
            Check.Near(0.1, read[1].noiseSpread, 1e-6, "a default managed element keeps 0.1");
            Check.Raises<NullReferenceException>(() => data.detailPrototypes = null, "(null)", "null array");
            Check.Raises<NullReferenceException>(() => data.detailPrototypes = new DetailPrototype[] { null }, "(null)", "null element");
            Check.Equal(2, data.detailPrototypes.Length, "a refused set changes nothing");
            IlvarEngine.Object.DestroyImmediate(data);
        }

        public static void SplatAndTreePrototypeArrays()
        {
            TerrainData data = NewTerrain();
            Check.Equal(0, data.alphamapLayers, "no splats");
            Check.Equal(0, data.allAlphamapTextures.Length, "no alpha textures without splats");
            Check.Raises<NullReferenceException>(() => data.splatPrototypes = null, "(null)", "null splat array");
            Check.Raises<NullReferenceException>(() => data.splatPrototypes = new SplatPrototype[] { null }, "(null)", "null splat element");
            SplatPrototype splat = new SplatPrototype();
            splat.tileSize = new Vector2(4f, 8f);
            data.splatPrototypes = new SplatPrototype[] { splat };
            Check.Equal(1, data.alphamapLayers, "one layer");
            Check.Near(8.0, data.splatPrototypes[0].tileSize.y, 1e-6, "tile size");
            Check.Equal(1, data.allAlphamapTextures.Length, "one alpha texture for up to four layers");
            Check.Throws<ArgumentException>(() => data.SetAlphamaps(0, 0, new float[1, 1, 2]), "a wrong layer count");

            TreePrototype tree = new TreePrototype();
            tree.bendFactor = 0.5f;
            data.treePrototypes = new TreePrototype[] { tree };
            Check.Equal(1, data.treePrototypes.Length, "one tree prototype");
            Check.Near(0.5, data.treePrototypes[0].bendFactor, 1e-6, "bend factor");
            Check.True(data.treePrototypes[0].prefab == null, "no prefab");
            Check.Raises<NullReferenceException>(() => data.treePrototypes = new TreePrototype[] { null }, "(null)", "null tree element");
            data.treePrototypes = null;
            Check.Equal(0, data.treePrototypes.Length, "a null array clears");
            IlvarEngine.Object.DestroyImmediate(data);
        }

        public static void TreeInstancesRoundTripByteForByte()
        {
            TerrainData data = NewTerrain();
            data.treePrototypes = new TreePrototype[] { new TreePrototype() };
            TreeInstance tree = new TreeInstance();
            tree.position = new Vector3(0.25f, 0.5f, 0.75f);
            tree.widthScale = 1.5f;
            tree.heightScale = 2.5f;
            tree.color = new Color(1f, 0.5f, 2f, -1f);
            tree.lightmapColor = new Color(0.2f, 0.4f, 0.6f, 0.8f);
            tree.index = 0;
            tree.temporaryDistance = 7f;
            data.treeInstances = new TreeInstance[] { tree };
            TreeInstance[] read = data.treeInstances;
            Check.Equal(1, read.Length, "one instance");
            Check.True(read[0].Equals(tree), "every byte back, the run-time distance too");
            Check.Near(127.0 / 255.0, read[0].color.g, 1e-6, "0.5 truncates to 127");
            Check.Near(1.0, read[0].color.b, 1e-6, "clamped above");
            Check.Near(0.0, read[0].color.a, 1e-6, "clamped below");
            Check.True(data.HasTreeInstances(), "has trees");
            Check.Raises<NullReferenceException>(() => data.treeInstances = null, "(null)", "null array");
            Check.Equal(1, data.treeInstances.Length, "a refused set changes nothing");
            Check.Equal(1, data.RemoveTrees(new Vector2(0.25f, 0.75f), 0.01f, -1), "removed by position");
            Check.False(data.HasTreeInstances(), "none left");
            IlvarEngine.Object.DestroyImmediate(data);
        }

        public static void DetailLayersAndNegativeSizes()
        {
            TerrainData data = NewTerrain();
            data.detailPrototypes = new DetailPrototype[] { new DetailPrototype() };
            data.SetDetailResolution(16, 8);
            Check.Equal(16, data.detailResolution, "resolution");
            Check.Equal(16, data.detailWidth, "width");
            int[,] layer = new int[2, 3] { { 1, 2, 3 }, { 4, 5, 6 } };
            data.SetDetailLayer(0, 0, 0, layer);
            int[,] read = data.GetDetailLayer(0, 0, 3, 2, 0);
            Check.Equal(6, read[1, 2], "row 1, column 2");
            Check.Equal(2, read[0, 1], "row 0, column 1");
            Check.Equal(1, data.GetSupportedLayers(0, 0, 16, 16).Length, "one supported layer");
            Check.Throws<ArgumentException>(() => data.GetDetailLayer(0, 0, -1, 2, 0), "negative width");
            Check.Throws<ArgumentException>(() => data.GetAlphamaps(0, 0, 2, -2), "negative height");
            // A region of more samples than the map holds is refused before its array is made.
            data.splatPrototypes = new SplatPrototype[] { new SplatPrototype(), new SplatPrototype() };
            data.alphamapResolution = 16;
            TestHost.TakeLogMessages();
            Check.Raises<ArgumentException>(() => data.GetDetailLayer(0, 0, int.MaxValue, 1, 0), "The region of 2147483647 x 1 is larger than the map of 16 x 16", "a detail region of two billion");
            Check.Raises<ArgumentException>(() => data.GetAlphamaps(0, 0, 1, int.MaxValue), "The region of 1 x 2147483647 is larger than the map of 16 x 16", "an alpha region of two billion");
            Check.Throws<ArgumentException>(() => data.GetAlphamaps(0, 0, 17, 16), "one column more than the map");
            Check.Equal(16 * 16 * 2, data.GetAlphamaps(0, 0, 16, 16).Length, "the whole map");
            TestHost.TakeLogMessages();
            IlvarEngine.Object.DestroyImmediate(data);
        }

        public static void ADestroyedTerrainDataRaisesNullReference()
        {
            TerrainData data = NewTerrain();
            IlvarEngine.Object.DestroyImmediate(data);
            Check.Throws<NullReferenceException>(() => data.RefreshPrototypes(), "destroyed");
        }
    }
}

namespace IlvarTests
{
    public static class TerrainComponentTests
    {
        static Terrain NewTerrainObject(out TerrainData data)
        {
            data = new TerrainData();
            data.heightmapResolution = 33;
            data.size = new Vector3(64f, 10f, 64f);
            GameObject created = Terrain.CreateTerrainObject(data);
            return (Terrain)created.GetComponent(typeof(Terrain));
        }

        static void Destroy(Terrain terrain, TerrainData data)
        {
            IlvarEngine.Object.DestroyImmediate(terrain.gameObject);
            IlvarEngine.Object.DestroyImmediate(data);
        }

        public static void CreateTerrainObjectMakesAUserAndTheActiveTerrain()
        {
            TerrainData data;
            Terrain terrain = NewTerrainObject(out data);
            Check.Equal("Terrain", terrain.gameObject.name, "named");
            Check.True(data.HasUser(terrain.gameObject), "a user of its data");
            Check.True(Terrain.activeTerrain == terrain, "enabled last");
            TerrainCollider collider = (TerrainCollider)terrain.GetComponent(typeof(TerrainCollider));
            Check.True(collider.terrainData == data, "the collider has the data");
            Destroy(terrain, data);
        }

        public static void DisablingTheLastEnabledTerrainLeavesNoActiveTerrain()
        {
            TerrainData firstData, secondData;
            Terrain first = NewTerrainObject(out firstData);
            Terrain second = NewTerrainObject(out secondData);
            second.enabled = false;
            Check.True(Terrain.activeTerrain == null, "no other terrain takes its place");
            Check.False(secondData.HasUser(second.gameObject), "no longer a user");
            Destroy(first, firstData);
            Destroy(second, secondData);
        }

        public static void SettingsKeepTheirRanges()
        {
            TerrainData data;
            Terrain terrain = NewTerrainObject(out data);
            Check.Near(5000.0, terrain.treeDrawDistance, 1e-3, "tree distance default");
            Check.Equal(7, terrain.drawFlags, "draw everything");
            terrain.detailDensity = 1.5f;
            Check.Near(1.0, terrain.detailDensity, 1e-6, "density clamped");
            terrain.detailDensity = -1f;
            Check.Near(0.0, terrain.detailDensity, 1e-6, "density clamped below");
            terrain.lightmapSize = 0;
            Check.Equal(1, terrain.lightmapSize, "size at least 1");
            terrain.splatDistance = 12f;
            Check.Near(12.0, terrain.baseMapDistance, 1e-6, "one field for both names");
            Destroy(terrain, data);
        }

        public static void HeightChangesWaitForTheNextCull()
        {
            TerrainData data;
            Terrain terrain = NewTerrainObject(out data);
            data.SetHeights(0, 0, new float[1, 1] { { 0.5f } });
            Check.Equal(1, terrain.pendingChanges & 1, "heights collected");
            data.treePrototypes = new TreePrototype[] { new TreePrototype() };
            Check.Equal(0, terrain.cameraRendererCount, "no camera drew it");
            Destroy(terrain, data);
        }

        public static void HeightAtWorldPositionLeavesOutTheTerrainsY()
        {
            TerrainData data;
            Terrain terrain = NewTerrainObject(out data);
            float[,] heights = new float[33, 33];
            for (int row = 0; row < 33; row++)
                for (int column = 0; column < 33; column++)
                    heights[row, column] = 0.25f;
            data.SetHeights(0, 0, heights);
            terrain.transform.position = new Vector3(100f, 40f, -20f);
            Check.Near(2.5, terrain.HeightAtWorldPosition(new Vector3(132f, 0f, 12f)), 1e-3, "a quarter of the height");
            Destroy(terrain, data);
        }
    }
}

namespace IlvarTests
{
    public static class TerrainTestHost
    {
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern void MakeCameraCurrent(Camera camera);
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern void AdvanceFrames(int count);
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern int TreeRendererLightCount(IntPtr renderer);
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern int DetailRendererFrameCount(IntPtr renderer);
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern int DetailRendererPatchCount(IntPtr renderer);
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern float TerrainRendererBaseMapDistanceSqr(IntPtr renderer);
    }

    public static class TerrainCullTests
    {
        static Camera NewCamera(string name, int cullingMask)
        {
            GameObject holder = new GameObject(name, typeof(Camera));
            Camera camera = (Camera)holder.GetComponent(typeof(Camera));
            camera.cullingMask = cullingMask;
            return camera;
        }

        static Terrain NewTerrainObject(out TerrainData data)
        {
            data = new TerrainData();
            data.heightmapResolution = 33;
            data.size = new Vector3(64f, 10f, 64f);
            return (Terrain)Terrain.CreateTerrainObject(data).GetComponent(typeof(Terrain));
        }

        public static void EachCameraThatSeesTheLayerGetsItsOwnRenderers()
        {
            TerrainData data;
            Terrain terrain = NewTerrainObject(out data);
            terrain.gameObject.layer = 3;
            terrain.drawFlags = 6;
            Camera blind = NewCamera("blind", ~(1 << 3));
            Camera seeing = NewCamera("seeing", 1 << 3);
            TerrainTestHost.MakeCameraCurrent(blind);
            Terrain.CullAllTerrains(blind.cullingMask);
            Check.Equal(0, terrain.cameraRendererCount, "a camera without the layer makes none");
            TerrainTestHost.MakeCameraCurrent(seeing);
            Terrain.CullAllTerrains(seeing.cullingMask);
            Check.Equal(1, terrain.cameraRendererCount, "a camera with the layer gets its own");
            Terrain.CullAllTerrains(seeing.cullingMask);
            Check.Equal(1, terrain.cameraRendererCount, "kept for the next frame");
            terrain.transform.position = new Vector3(5f, 0f, 0f);
            Terrain.CullAllTerrains(seeing.cullingMask);
            Check.Equal(1, terrain.cameraRendererCount, "a moved terrain is rebuilt in the same cull");
            data.treePrototypes = new TreePrototype[0];
            Check.Equal(0, terrain.cameraRendererCount, "flag 8 releases at once");
            TerrainTestHost.MakeCameraCurrent(null);
            IlvarEngine.Object.DestroyImmediate(terrain.gameObject);
            IlvarEngine.Object.DestroyImmediate(data);
            IlvarEngine.Object.DestroyImmediate(blind.gameObject);
            IlvarEngine.Object.DestroyImmediate(seeing.gameObject);
        }

        public static void RenderersUnusedForMoreThanAHundredFramesAreDropped()
        {
            TerrainData data;
            Terrain terrain = NewTerrainObject(out data);
            terrain.drawFlags = 6;
            Camera first = NewCamera("first", -1);
            Camera second = NewCamera("second", -1);
            TerrainTestHost.MakeCameraCurrent(first);
            Terrain.CullAllTerrains(first.cullingMask);
            TerrainTestHost.MakeCameraCurrent(second);
            Terrain.CullAllTerrains(second.cullingMask);
            Check.Equal(2, terrain.cameraRendererCount, "one set per camera");
            // Only the second camera draws from now on.
            TerrainTestHost.AdvanceFrames(100);
            Terrain.CullAllTerrains(second.cullingMask);
            Check.Equal(2, terrain.cameraRendererCount, "100 frames unused: kept");
            TerrainTestHost.AdvanceFrames(1);
            Terrain.CullAllTerrains(second.cullingMask);
            Check.Equal(1, terrain.cameraRendererCount, "the 101st unused frame drops them");
            Check.True(terrain.CameraRenderersAt(0).camera == second, "the drawing camera keeps its own");
            TerrainTestHost.MakeCameraCurrent(null);
            IlvarEngine.Object.DestroyImmediate(terrain.gameObject);
            IlvarEngine.Object.DestroyImmediate(data);
            IlvarEngine.Object.DestroyImmediate(first.gameObject);
            IlvarEngine.Object.DestroyImmediate(second.gameObject);
        }

        // Details in the first patches in front of a camera at the origin.
        static void AddDetails(TerrainData data)
        {
            DetailPrototype grass = new DetailPrototype();
            grass.prototypeTexture = new Texture2D(4, 4);
            data.detailPrototypes = new DetailPrototype[] { grass };
            data.SetDetailResolution(16, 8);
            int[,] counts = new int[8, 8];
            for (int row = 0; row < 8; row++)
                for (int column = 0; column < 8; column++)
                    counts[row, column] = 3;
            data.SetDetailLayer(0, 0, 0, counts);
        }

        public static void DrawFlagOneDrawsThePatchesAloneWithoutABaseMapDistance()
        {
            TerrainData data;
            Terrain terrain = NewTerrainObject(out data);
            AddDetails(data);
            Camera camera = NewCamera("camera", -1);
            TerrainTestHost.MakeCameraCurrent(camera);
            terrain.baseMapDistance = 30f;
            terrain.drawFlags = 1;
            Terrain.CullAllTerrains(camera.cullingMask);
            Terrain.CameraRenderers renderers = terrain.CameraRenderersAt(0);
            Check.True(float.IsPositiveInfinity(TerrainTestHost.TerrainRendererBaseMapDistanceSqr(renderers.terrainRenderer.m_TerrainRenderer)),
                       "an infinite base-map distance");
            Check.Equal(-1, TerrainTestHost.TreeRendererLightCount(renderers.treeRenderer.m_TreeRenderer), "no trees drawn");
            Check.Equal(0, TerrainTestHost.DetailRendererFrameCount(renderers.detailRenderer.m_DetailRenderer), "no details drawn");
            terrain.drawFlags = 7;
            Terrain.CullAllTerrains(camera.cullingMask);
            Check.Near(900.0, TerrainTestHost.TerrainRendererBaseMapDistanceSqr(renderers.terrainRenderer.m_TerrainRenderer), 1e-3,
                       "every step: the terrain's own distance");
            Check.Equal(0, TerrainTestHost.TreeRendererLightCount(renderers.treeRenderer.m_TreeRenderer), "trees drawn, no lights");
            Check.Equal(1, TerrainTestHost.DetailRendererFrameCount(renderers.detailRenderer.m_DetailRenderer), "details drawn");
            TerrainTestHost.MakeCameraCurrent(null);
            IlvarEngine.Object.DestroyImmediate(terrain.gameObject);
            IlvarEngine.Object.DestroyImmediate(data);
            IlvarEngine.Object.DestroyImmediate(camera.gameObject);
        }

        public static void AnUnchangedDetailDensityReloadsNothing()
        {
            TerrainData data;
            Terrain terrain = NewTerrainObject(out data);
            AddDetails(data);
            terrain.drawFlags = 4;
            terrain.detailDensity = 0.5f;
            Camera camera = NewCamera("camera", -1);
            TerrainTestHost.MakeCameraCurrent(camera);
            Terrain.CullAllTerrains(camera.cullingMask);
            IntPtr details = terrain.CameraRenderersAt(0).detailRenderer.m_DetailRenderer;
            int patches = TerrainTestHost.DetailRendererPatchCount(details);
            Check.True(patches > 0, "the patches in front of the camera are built");
            terrain.detailDensity = 0.5f;
            Check.Equal(patches, TerrainTestHost.DetailRendererPatchCount(details), "the same density keeps them");
            terrain.detailDensity = 0.25f;
            Check.Equal(0, TerrainTestHost.DetailRendererPatchCount(details), "another density rebuilds them");
            TerrainTestHost.MakeCameraCurrent(null);
            IlvarEngine.Object.DestroyImmediate(terrain.gameObject);
            IlvarEngine.Object.DestroyImmediate(data);
            IlvarEngine.Object.DestroyImmediate(camera.gameObject);
        }

        public static void TheTreeRendererIsGivenAtMostSixteenLights()
        {
            TerrainData data;
            Terrain terrain = NewTerrainObject(out data);
            terrain.drawFlags = 2;
            Camera camera = NewCamera("camera", -1);
            TerrainTestHost.MakeCameraCurrent(camera);
            Terrain.CullAllTerrains(camera.cullingMask);
            TreeRenderer trees = terrain.CameraRenderersAt(0).treeRenderer;
            GameObject[] holders = new GameObject[20];
            foreach (int count in new int[] { 20, 16, 3, 0 })
            {
                Light[] lights = new Light[count];
                for (int i = 0; i < count; i++)
                {
                    if (holders[i] == null)
                        holders[i] = new GameObject("light " + i, typeof(Light));
                    lights[i] = (Light)holders[i].GetComponent(typeof(Light));
                }
                trees.Render(camera, lights, 50f, 100f, 10f, 50, 0);
                Check.Equal(Math.Min(count, 16), TerrainTestHost.TreeRendererLightCount(trees.m_TreeRenderer), count + " lights");
            }
            TerrainTestHost.MakeCameraCurrent(null);
            foreach (GameObject holder in holders)
                IlvarEngine.Object.DestroyImmediate(holder);
            IlvarEngine.Object.DestroyImmediate(terrain.gameObject);
            IlvarEngine.Object.DestroyImmediate(data);
            IlvarEngine.Object.DestroyImmediate(camera.gameObject);
        }
    }
}
