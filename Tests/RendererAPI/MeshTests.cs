using System;
using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    public static class MeshTests
    {
        // Every channel reads back as set, each copied by the stride of the one interleaved stream.
        public static void ChannelsRoundTripThroughTheInterleavedStream()
        {
            Mesh mesh = Scene.Quad("channels");
            Vector3[] normals = { new Vector3(0, 0, -1), new Vector3(0, 1, 0), new Vector3(1, 0, 0), new Vector3(0, 0, 1) };
            Vector2[] uv = { new Vector2(0, 0), new Vector2(1, 0), new Vector2(1, 1), new Vector2(0, 1) };
            Vector2[] uv2 = { new Vector2(0.5f, 0), new Vector2(0.25f, 0), new Vector2(1, 0.75f), new Vector2(0, 0.125f) };
            Vector4[] tangents = { new Vector4(1, 0, 0, -1), new Vector4(0, 1, 0, 1), new Vector4(0, 0, 1, 1), new Vector4(1, 1, 0, -1) };
            mesh.normals = normals;
            mesh.uv = uv;
            mesh.uv1 = uv2;
            mesh.tangents = tangents;
            mesh.colors = new Color[] { Color.red, Color.green, Color.blue, new Color(0.5f, 0.5f, 0.5f, 1f) };
            Check.True(Probe.PositionStride(mesh) > 12, "positions share their stream with other channels");

            Vector3[] positions = mesh.vertices;
            Check.Equal(4, positions.Length, "vertex count");
            Check.Equal(new Vector3(0.5f, 0.5f, 0), positions[2], "position 2");
            for (int i = 0; i < 4; ++i)
            {
                Check.Equal(normals[i], mesh.normals[i], "normal " + i);
                Check.Equal(uv[i], mesh.uv[i], "uv " + i);
                Check.Equal(uv2[i], mesh.uv2[i], "uv2 " + i);
                Check.Equal(tangents[i], mesh.tangents[i], "tangent " + i);
            }
            Color32 grey = mesh.colors32[3];
            Check.Equal(128, (int)grey.r, "0.5 stored as 128");
            Check.Near(128f / 255f, mesh.colors[3].g, 1e-6, "bytes back as byte / 255");
            Check.Equal(0, new Mesh().vertices.Length, "a mesh without positions: an empty array");
            Check.Equal(4, mesh.colors.Length, "colours of every vertex");
            Log.Exactly("nothing logged");
            Object.DestroyImmediate(mesh);
        }

        // A channel stored narrower than its managed element (half floats) is copied only as far
        // as it reaches; the rest of the element is zero.
        public static void NarrowChannelsAreNotReadPastTheirEnd()
        {
            Mesh mesh = Scene.Quad("narrow");
            mesh.normals = new Vector3[] { new Vector3(1, 2, 3), new Vector3(1, 2, 3), new Vector3(1, 2, 3), new Vector3(1, 2, 3) };
            mesh.uv = new Vector2[] { new Vector2(1, 1), new Vector2(1, 1), new Vector2(1, 1), new Vector2(1, 1) };
            Probe.UseHalfFormats(mesh);
            Vector3[] normals = mesh.normals;
            Vector2[] uv = mesh.uv;
            Check.Equal(4, normals.Length, "one element per vertex");
            for (int i = 0; i < 4; ++i)
            {
                Check.Equal(0f, normals[i].z, "the third float lies past the 6 stored bytes " + i);
                Check.Equal(0f, uv[i].y, "the second float lies past the 4 stored bytes " + i);
            }
            Check.Equal(new Vector3(0.5f, 0.5f, 0), mesh.vertices[2], "positions stay float");
            Object.DestroyImmediate(mesh);
        }

        // A mesh that is not readable (as static batching makes them) refuses its vertex data.
        public static void UnreadableMeshesRefuseVertexData()
        {
            Mesh mesh = Scene.Quad("batched");
            mesh.subMeshCount = 2;
            Probe.SetReadable(mesh, false);
            Log.Clear();
            object[][] cases =
            {
                new object[] { "vertices", (Action)(() => Check.Equal(0, mesh.vertices.Length, "no vertices")), "Not allowed to access vertices on mesh 'batched'" },
                new object[] { "normals", (Action)(() => Check.Equal(0, mesh.normals.Length, "no normals")), "Not allowed to access normals on mesh 'batched'" },
                new object[] { "tangents", (Action)(() => mesh.tangents = new Vector4[4]), "Not allowed to access tangents on mesh 'batched'" },
                new object[] { "uv", (Action)(() => Check.Equal(0, mesh.uv.Length, "no uv")), "Not allowed to access uv on mesh 'batched'" },
                new object[] { "uv2", (Action)(() => mesh.uv2 = new Vector2[4]), "Not allowed to access uv2 on mesh 'batched'" },
                new object[] { "colors", (Action)(() => Check.Equal(0, mesh.colors32.Length, "no colours")), "Not allowed to access colors on mesh 'batched'" },
                new object[] { "triangles", (Action)(() => mesh.triangles = new int[] { 0, 1, 2 }), "Not allowed to access triangles on mesh 'batched'" },
                new object[] { "GetTriangles", (Action)(() => mesh.GetTriangles(0)), "Not allowed to call GetTriangles() on mesh 'batched'" },
                new object[] { "SetIndices", (Action)(() => mesh.SetIndices(new int[] { 0 }, MeshTopology.Points, 0)), "Not allowed to call SetIndices() on mesh 'batched'" },
                new object[] { "RecalculateNormals", (Action)(() => mesh.RecalculateNormals()), "Not allowed to call RecalculateNormals() on mesh 'batched'" },
                new object[] { "RecalculateBounds", (Action)(() => mesh.RecalculateBounds()), "Not allowed to call RecalculateBounds() on mesh 'batched'" },
            };
            foreach (object[] row in cases)
            {
                ((Action)row[1])();
                Log.Exactly((string)row[0], "[Error] " + (string)row[2]);
            }
            mesh.MarkDynamic();
            Log.Exactly("MarkDynamic is silent");
            Check.False(Probe.IsDynamic(mesh), "and does nothing");
            Check.Equal(4, mesh.vertexCount, "vertex count still answers");
            Check.Equal(2, mesh.subMeshCount, "submesh count unchanged");
            Check.Equal(0, mesh.boneWeights.Length, "bone weights still answer");
            mesh.SetTriangleStrip(new int[] { 0, 1, 2, 3 }, 1);
            Probe.SetReadable(mesh, true);
            Check.Equal(6, mesh.GetTriangles(1).Length, "the strip was stored as two triangles");
            Log.Exactly("nothing else logged");
            Object.DestroyImmediate(mesh);
        }

        public static void SubmeshesIndicesAndTopology()
        {
            Mesh mesh = Scene.Quad("submeshes");
            mesh.subMeshCount = 3;
            mesh.SetTriangles(new int[] { 0, 1, 2 }, 1);
            Check.Equal(9, mesh.triangles.Length, "all submeshes' triangles in submesh order");
            Check.Equal(2, mesh.triangles[6 + 2], "submesh 1 after submesh 0");
            mesh.SetIndices(new int[] { 0, 1, 2, 3 }, MeshTopology.Quads, 2);
            Check.Equal((int)MeshTopology.Quads, (int)mesh.GetTopology(2), "topology of submesh 2");
            Check.Equal(4, mesh.GetIndices(2).Length, "quad indices as stored");
            mesh.triangles = new int[] { 0, 1, 2, 0, 2, 3 };
            Check.Equal(1, mesh.subMeshCount, "setting triangles makes one submesh");
            Check.Equal(6, mesh.GetTriangles(0).Length, "stored in submesh 0");

            Log.Clear();
            Check.Equal(0, (int)mesh.GetTopology(-1), "negative submesh");
            Log.Exactly("topology out of range", "[Error] Failed getting topology. Submesh index is out of bounds.");
            mesh.subMeshCount = -1;
            Log.Exactly("negative count", "[Error] subMeshCount can't be set to negative value");
            Check.Equal(1, mesh.subMeshCount, "count kept");
            mesh.SetTriangles(new int[] { 0, 1 }, 0);
            Log.Exactly("not a multiple of 3", "[Error] Failed setting triangles. The number of supplied triangle indices must be a multiple of 3.");
            mesh.SetTriangles(new int[] { 0, 1, 9 }, 0);
            Log.Exactly("index past the vertices", "[Error] Failed setting triangles. Some indices are referencing out of bounds vertices.");
            mesh.normals = new Vector3[3];
            Log.Exactly("normals of another length",
                "[Error] Mesh.normals is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.");
            mesh.vertices = new Vector3[65535];
            Check.Equal(65535, mesh.vertexCount, "65535 vertices pass");
            mesh.vertices = new Vector3[65536];
            Log.Exactly("65536 refused", "[Error] Mesh.vertices is too large. A mesh may not have more than 65000 vertices.");
            Check.Equal(65535, mesh.vertexCount, "count kept");

            Mesh strip = Scene.Quad("strip");
            int[] one = strip.GetTriangleStrip(0);
            Check.Equal(4, one.Length, "a quad's two triangles make one strip of four");
            strip.SetTriangleStrip(one, 0);
            Check.Equal(6, strip.triangles.Length, "and back");
            Object.DestroyImmediate(strip);

            mesh.Clear();
            Check.Equal(0, mesh.vertexCount, "cleared");
            Object.DestroyImmediate(mesh);
        }

        // The renderers cull with the mesh's bounds: bounds that are not finite are refused.
        public static void BoundsThatAreNotFiniteAreRefused()
        {
            Mesh mesh = Scene.Quad("bounded");
            Bounds kept = mesh.bounds;
            Log.Clear();
            mesh.bounds = new Bounds(new Vector3(float.NaN, 0f, 0f), Vector3.one);
            mesh.bounds = new Bounds(Vector3.zero, new Vector3(1f, float.PositiveInfinity, 1f));
            Check.Equal(2, TestHost.TakeLogMessages().Length, "one warning each");
            Check.Equal(kept, mesh.bounds, "the bounds are kept");
            Object.DestroyImmediate(mesh);
        }

        public static void MeshFiltersHandOutTheirOwnCopy()
        {
            Mesh shared = Scene.Quad("Shared");
            GameObject gameObject = new GameObject("filter", typeof(MeshFilter));
            MeshFilter filter = gameObject.GetComponent<MeshFilter>();
            filter.sharedMesh = shared;
            Mesh copy = filter.mesh;
            Check.True(copy != shared, "a copy");
            Check.Equal("Shared Instance", copy.name, "named after the source");
            Check.True(filter.mesh == copy, "the second read gives the same copy");
            Check.True(filter.sharedMesh == copy, "the copy is now the filter's mesh");
            Check.Equal(4, copy.vertexCount, "with the source's vertices");

            MeshFilter empty = new GameObject("empty", typeof(MeshFilter)).GetComponent<MeshFilter>();
            Check.True(empty.sharedMesh == null, "no mesh");
            Check.Equal("empty", empty.mesh.name, "a new empty mesh named after the filter");

            Mesh doomed = Scene.Quad("doomed");
            int doomedID = doomed.GetInstanceID();
            Object.DestroyImmediate(doomed);
            CombineInstance combine = new CombineInstance();
            combine.mesh = doomed;
            Check.True(combine.mesh == null, "a destroyed mesh stores 0");
            filter.sharedMesh = doomed;
            Check.Equal(doomedID, Probe.SharedMeshID(filter), "set_sharedMesh stores the dead instance ID unresolved");
            filter.mesh = doomed;
            Check.Equal(0, Probe.SharedMeshID(filter), "set_mesh with a destroyed mesh stores 0");
            Scene.Destroy(filter);
            Scene.Destroy(empty);
            Object.DestroyImmediate(shared);
        }

        public static void CombineMeshesPlacesEachSource()
        {
            Mesh a = Scene.Quad("a");
            CombineInstance[] parts = new CombineInstance[2];
            parts[0].mesh = a;
            parts[0].transform = Matrix4x4.TRS(new Vector3(10, 0, 0), Quaternion.identity, Vector3.one);
            parts[1].mesh = a;
            parts[1].transform = Matrix4x4.TRS(new Vector3(-10, 0, 0), Quaternion.identity, Vector3.one);
            Check.True(parts[0].mesh == a, "the record resolves its mesh");
            Mesh combined = new Mesh();
            combined.CombineMeshes(parts);
            Check.Equal(8, combined.vertexCount, "both copies");
            Check.Equal(1, combined.subMeshCount, "merged");
            Check.Equal(new Vector3(10.5f, 0.5f, 0), combined.vertices[2], "first copy moved");
            Check.Equal(new Vector3(-9.5f, 0.5f, 0), combined.vertices[6], "second copy moved");
            Check.Near(21f, combined.bounds.size.x, 1e-5, "bounds over both");
            Mesh separate = new Mesh();
            separate.CombineMeshes(parts, false);
            Check.Equal(2, separate.subMeshCount, "one submesh per source");

            // The target's block is resized before the sources are read: a source that is the
            // target is refused, and the mesh stays as it was.
            Log.Clear();
            a.CombineMeshes(parts);
            Log.Exactly("into itself", "[Error] Cannot combine mesh a into itself");
            Check.Equal(4, a.vertexCount, "its own vertices");
            Check.Equal(new Vector3(0.5f, 0.5f, 0), a.vertices[2], "in place");
            Check.Equal("0 2 1 0 3 2", string.Join(" ", Array.ConvertAll(a.triangles, i => i.ToString())), "its own triangles");
            Object.DestroyImmediate(combined);
            Object.DestroyImmediate(separate);
            Object.DestroyImmediate(a);
        }

        public static void BoneWeightsAndEquality()
        {
            BoneWeight w = new BoneWeight();
            w.weight0 = 0.75f;
            w.weight1 = 0.25f;
            w.boneIndex0 = 1;
            w.boneIndex1 = 2;
            BoneWeight near = w;
            near.weight0 = 0.75f + 1e-7f;
            Check.True(w == near, "== within the Vector4 tolerance");
            Check.False(w.Equals(near), "Equals is exact");
            BoneWeight other = w;
            other.boneIndex3 = 1;
            Check.False(w == other, "bone indices must match");
            Check.False(w.Equals("w"), "not a bone weight");
            int expected = 1 ^ (2 << 2) ^ (Check.Bits(0.75f) << 5) ^ (Check.Bits(0.25f) << 4);
            Check.Equal(expected, w.GetHashCode(), "hash code");

            Mesh mesh = Scene.Quad("skinned");
            mesh.boneWeights = new BoneWeight[] { w, w, other, w };
            BoneWeight[] back = mesh.boneWeights;
            Check.Equal(4, back.Length, "one per vertex");
            Check.True(back[2].Equals(other), "copied as raw records");
            mesh.boneWeights = new BoneWeight[3];
            Log.Exactly("wrong length",
                "[Error] Mesh.boneWeights is out of bounds. The supplied array needs to be the same size as the Mesh.vertices array.");
            mesh.bindposes = new Matrix4x4[] { Matrix4x4.identity, Matrix4x4.TRS(Vector3.one, Quaternion.identity, Vector3.one) };
            Check.Equal(2, mesh.bindposes.Length, "bind poses");
            Check.Equal(1f, mesh.bindposes[1].m03, "in order");
            Object.DestroyImmediate(mesh);
        }

        // Bones with a hole, and the pose baked into a mesh.
        public static void SkinnedRenderersBakeTheirPose()
        {
            GameObject root = new GameObject("skin", typeof(SkinnedMeshRenderer));
            SkinnedMeshRenderer skin = root.GetComponent<SkinnedMeshRenderer>();
            Transform bone = new GameObject("bone").transform;
            skin.bones = new Transform[] { bone, null };
            Transform[] bones = skin.bones;
            Check.Equal(2, bones.Length, "two bones");
            Check.True(bones[0] == bone && bones[1] == null, "null kept where the element was null");
            skin.bones = null;
            Check.Equal(0, skin.bones.Length, "a null array empties the list");

            Mesh mesh = Scene.Quad("pose");
            BoneWeight all = new BoneWeight();
            all.weight0 = 1f;
            mesh.boneWeights = new BoneWeight[] { all, all, all, all };
            mesh.bindposes = new Matrix4x4[] { Matrix4x4.identity };
            skin.bones = new Transform[] { bone };
            skin.sharedMesh = mesh;
            Check.True(skin.sharedMesh == mesh, "shared mesh");
            bone.position = new Vector3(0, 3, 0);
            Mesh baked = new Mesh();
            skin.BakeMesh(baked);
            Check.Equal(4, baked.vertexCount, "every vertex baked");
            Near.Vector(new Vector3(0.5f, 3.5f, 0), baked.vertices[2], 1e-4f, "moved with the bone");

            skin.quality = SkinQuality.Bone2;
            Check.Equal((int)SkinQuality.Bone2, (int)skin.quality, "quality stored");
            skin.rootBone = bone;
            Check.True(skin.rootBone == bone, "root bone");
            Check.True(skin.skinNormals, "always true");
            skin.localBounds = new Bounds(Vector3.one, new Vector3(2, 2, 2));
            Check.Equal(Vector3.one, skin.localBounds.center, "stored local bounds");
            skin.updateWhenOffscreen = true;
            Check.True(skin.updateWhenOffscreen, "update when offscreen");
            Object.DestroyImmediate(root);
            Object.DestroyImmediate(bone.gameObject);
            Object.DestroyImmediate(mesh);
            Object.DestroyImmediate(baked);
            Log.Clear();
        }

        public static void DestroyedMeshesThrow()
        {
            Mesh mesh = new Mesh();
            Object.DestroyImmediate(mesh);
            Check.Raises<NullReferenceException>(() => { int n = mesh.vertexCount; }, "", "destroyed mesh");
        }
    }

    internal static class Near
    {
        public static void Vector(Vector3 expected, Vector3 actual, float tolerance, string what)
        {
            Check.Near(expected.x, actual.x, tolerance, what + ".x");
            Check.Near(expected.y, actual.y, tolerance, what + ".y");
            Check.Near(expected.z, actual.z, tolerance, what + ".z");
        }
    }
}
