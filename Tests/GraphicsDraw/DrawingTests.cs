using System;
using System.Reflection;
using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    public static class DrawingTests
    {
        // A 20 x 20 quad five units in front of the cameras.
        private static Matrix4x4 InFront()
        {
            return Matrix4x4.TRS(new Vector3(0f, 0f, 5f), Quaternion.identity, new Vector3(20f, 20f, 1f));
        }

        // Queued meshes are drawn by the cameras of this frame only: every camera without a camera
        // argument, only the given one with it, once per call.
        public static void QueuedMeshesReachTheCamerasOfThisFrame()
        {
            Camera first = Scene.MakeCamera("first");
            Camera second = Scene.MakeCamera("second");
            Mesh quad = Probe.QuadMesh();
            Material red = Scene.Solid(1f, 0f, 0f);
            Material quarter = new Material("Shader \"Test/Quarter\" { SubShader { Pass { Cull Off ZTest Always ZWrite Off Blend One One " +
                                            "Color (0.25, 0, 0, 1) } } }");

            Graphics.DrawMesh(quad, InFront(), red, 0);
            Check.Equal(1, Probe.SceneOneFrameRenderers(), "queued in the scene's list");
            first.Render();
            second.Render();
            Check.Equal(255, Pixels.Red(first.targetTexture), "without a camera: the first camera");
            Check.Equal(255, Pixels.Red(second.targetTexture), "without a camera: the second camera");
            Probe.EndSceneFrame();
            first.Render();
            second.Render();
            Check.Equal(0, Pixels.Red(first.targetTexture), "nothing left next frame (first)");
            Check.Equal(0, Pixels.Red(second.targetTexture), "nothing left next frame (second)");

            Graphics.DrawMesh(quad, new Vector3(0f, 0f, 5f), Quaternion.identity, red, 0, second);
            Check.Equal(0, Probe.SceneOneFrameRenderers(), "a camera's own list");
            first.Render();
            second.Render();
            Pixels.Save(first.targetTexture, "queued-mesh-other-camera");
            Pixels.Save(second.targetTexture, "queued-mesh-its-camera");
            Check.Equal(0, Pixels.Red(first.targetTexture), "with a camera: not the other one");
            Check.True(Pixels.Red(second.targetTexture) == 255, "with a camera: that camera");
            second.Render();
            Check.Equal(0, Pixels.Red(second.targetTexture), "a camera's list is emptied by its render");

            Graphics.DrawMesh(quad, InFront(), quarter, 0);
            first.Render();
            int once = Pixels.Red(first.targetTexture);
            Probe.EndSceneFrame();
            Graphics.DrawMesh(quad, InFront(), quarter, 0);
            Graphics.DrawMesh(quad, InFront(), quarter, 0, null, 0, null, false, false);
            first.Render();
            int twice = Pixels.Red(first.targetTexture);
            Probe.EndSceneFrame();
            Check.Near(64, once, 1, "one additive quarter");
            Check.Near(128, twice, 2, "two calls draw twice");

            // Layers outside 0..31 draw on layer 0; a camera that culls layer 0 away sees none of them.
            first.cullingMask = 1;
            Graphics.DrawMesh(quad, InFront(), red, -3);
            first.Render();
            Check.Equal(255, Pixels.Red(first.targetTexture), "a negative layer on layer 0");
            Probe.EndSceneFrame();
            first.cullingMask = ~1;
            Graphics.DrawMesh(quad, InFront(), red, 40);
            Graphics.DrawMesh(quad, InFront(), red, -1);
            first.Render();
            Check.Equal(0, Pixels.Red(first.targetTexture), "layers 40 and -1 are layer 0");
            Probe.EndSceneFrame();

            Object.DestroyImmediate(red);
            Object.DestroyImmediate(quarter);
            Scene.Destroy(first);
            Scene.Destroy(second);
        }

        // The property block's colour reaches the queued mesh's draw.
        public static void AQueuedMeshDrawsWithItsPropertyBlock()
        {
            Camera camera = Scene.MakeCamera("block");
            Material tinted = new Material("Shader \"Test/Tinted\" { Properties { _Color (\"Tint\", Color) = (1, 0, 0, 1) } " +
                                           "SubShader { Pass { Cull Off ZTest Always Color [_Color] } } }");
            MaterialPropertyBlock block = new MaterialPropertyBlock();
            block.AddColor("_Color", new Color(0f, 1f, 0f, 1f));
            Graphics.DrawMesh(Probe.QuadMesh(), InFront(), tinted, 0, camera, 0, block);
            camera.Render();
            Color32 pixel = Pixels.At(camera.targetTexture, 32, 32);
            Check.Equal(0, (int)pixel.r, "not the material's red");
            Check.Equal(255, (int)pixel.g, "the block's green");
            Object.DestroyImmediate(tinted);
            Scene.Destroy(camera);
        }

        // Drawing at once needs a pass set up; a material index past the sub-meshes draws the last.
        public static void MeshesDrawnAtOnceNeedASetPass()
        {
            RenderTexture target = Scene.MakeTarget();
            Mesh quad = Probe.QuadMesh();
            Material red = Scene.Solid(1f, 0f, 0f);
            RenderTexture.active = target;
            GL.Clear(true, true, Color.black);
            GL.LoadOrtho();
            Log.Clear();
            Probe.ForgetSetPass();
            Graphics.DrawMeshNow(quad, new Vector3(0.5f, 0.5f, 0f), Quaternion.identity);
            Log.Exactly("before any pass", "[Error] DrawMesh requires material.SetPass before!");
            Check.Equal(0, Pixels.Red(target), "nothing drawn");

            Check.True(red.SetPass(0), "pass set");
            Graphics.DrawMeshNow(quad, Matrix4x4.TRS(new Vector3(0.5f, 0.5f, 0f), Quaternion.identity, new Vector3(1f, 1f, 1f)), 2);
            Check.NothingLogged("material index 2 of one sub-mesh");
            Check.Equal(255, Pixels.Red(target), "the one sub-mesh drawn");
            Pixels.Clear(target);
            RenderTexture.active = target;
            GL.LoadOrtho();
            red.SetPass(0);
            Graphics.DrawMeshNowAlias(quad, new Vector3(0.5f, 0.5f, 0f), Quaternion.identity, -1);
            Check.Equal(255, Pixels.Red(target), "every sub-mesh under the second name");
            Check.Throws<NullReferenceException>(() => Graphics.DrawMeshNow(null, Matrix4x4.identity), "null mesh");

            Object.DestroyImmediate(red);
            RenderTexture.active = null;
            Object.DestroyImmediate(target);
        }

        // A texture drawn in pixel coordinates without a colour carries (128, 128, 128, 128); a given
        // colour is clamped, scaled by 255 and truncated.
        public static void TexturesDrawWithTheirVertexColour()
        {
            RenderTexture target = Scene.MakeTarget();
            Texture2D white = new Texture2D(2, 2);
            Material vertexColor = Scene.VertexColor();
            Rect whole = new Rect(0f, 0f, 64f, 64f);
            var cases = new[]
            {
                new { what = "no colour", color = (Color?)null, expected = new byte[] { 128, 128, 128 } },
                new { what = "0.5", color = (Color?)new Color(0.5f, 0.5f, 0.5f, 0.5f), expected = new byte[] { 127, 127, 127 } },
                new { what = "clamped", color = (Color?)new Color(2f, -1f, 1f, 1f), expected = new byte[] { 255, 0, 255 } },
            };
            foreach (var c in cases)
            {
                Pixels.Clear(target);
                RenderTexture.active = target;
                GL.LoadPixelMatrix(0f, 64f, 0f, 64f);
                if (c.color.HasValue)
                    Graphics.DrawTexture(whole, white, new Rect(0f, 0f, 1f, 1f), 0, 0, 0, 0, c.color.Value, vertexColor);
                else
                    Graphics.DrawTexture(whole, white, vertexColor);
                Color32 pixel = Pixels.At(target, 32, 32);
                Check.Equal((int)c.expected[0], (int)pixel.r, c.what + " r");
                Check.Equal((int)c.expected[1], (int)pixel.g, c.what + " g");
                Check.Equal((int)c.expected[2], (int)pixel.b, c.what + " b");
            }
            Log.Clear();
            Graphics.DrawTexture(whole, null, vertexColor);
            Log.Exactly("null texture", "[Error] DrawGUITexture: texture is null");
            RenderTexture.active = null;
            Object.DestroyImmediate(vertexColor);
            Object.DestroyImmediate(white);
            Object.DestroyImmediate(target);
        }

        // A blit copies through "Hidden/BlitCopy"; material blits check their material and pass;
        // multi-tap blits hand the first offset to the material.
        public static void BlitsCopyThroughMaterials()
        {
            Probe.InstallBlitCopy();
            RenderTexture source = Scene.MakeTarget();
            RenderTexture destination = Scene.MakeTarget();
            RenderTexture.active = source;
            GL.Clear(true, true, new Color(0f, 1f, 0f, 1f));
            Pixels.Clear(destination);
            Graphics.Blit(source, destination);
            Check.Equal(255, (int)Pixels.At(destination, 10, 50).g, "the source's green copied");
            Check.True(RenderTexture.active == destination, "the destination is the active target");

            Material onePass = Scene.Solid(0f, 0f, 1f);
            Log.Clear();
            Graphics.Blit(source, destination, onePass, 5);
            Log.Exactly("pass 5 of one", "[Error] Invalid pass number for Graphics.Blit");
            Graphics.Blit(source, destination, null);
            Log.Exactly("null material", "[Error] Graphics.Blit: material is null");
            Graphics.BlitMultiTap(source, destination, null, new Vector2(1f, 1f));
            Log.Exactly("null multi-tap material", "[Error] Graphics.BlitMultiTap: material is null");
            Graphics.Blit(source, destination, onePass, 0);
            Check.Equal(255, (int)Pixels.At(destination, 32, 32).b, "the material's pass drawn");

            Material twoPass = new Material("Shader \"Test/Taps\" { Properties { _BlurOffsets (\"Offsets\", Vector) = (0, 0, 0, 0) } " +
                                            "SubShader { Pass { ZTest Always Color (1, 0, 0, 1) } Pass { ZTest Always Color (1, 0, 0, 1) } } }");
            Graphics.BlitMultiTap(source, destination, twoPass, new Vector2(3f, 4f), new Vector2(-1f, 2f));
            Vector4 offsets = twoPass.GetVector("_BlurOffsets");
            Check.Equal(3f, offsets.x, "_BlurOffsets.x is the first tap's x");
            Check.Equal(4f, offsets.y, "_BlurOffsets.y is the first tap's y");
            Check.Equal(0f, offsets.z, "_BlurOffsets.z");
            Check.Equal(255, Pixels.Red(destination), "the passes drawn");

            RenderTexture.active = null;
            Object.DestroyImmediate(onePass);
            Object.DestroyImmediate(twoPass);
            Object.DestroyImmediate(source);
            Object.DestroyImmediate(destination);
        }

        // Render targets from buffers: one to four colour buffers, never colour and depth from
        // different kinds of target; the screen's buffers are (0, 0).
        public static void RenderTargetsFromBuffers()
        {
            RenderTexture texture = Scene.MakeTarget();
            RenderTexture.active = null;
            RenderBuffer screenColor = Graphics.activeColorBuffer;
            RenderBuffer screenDepth = Graphics.activeDepthBuffer;
            FieldInfo owner = typeof(RenderBuffer).GetField("m_RenderTextureInstanceID", BindingFlags.NonPublic | BindingFlags.Instance);
            FieldInfo surface = typeof(RenderBuffer).GetField("m_BufferPtr", BindingFlags.NonPublic | BindingFlags.Instance);
            Check.Equal(0, (int)owner.GetValue(screenColor), "the screen's owner");
            Check.Equal(IntPtr.Zero, (IntPtr)surface.GetValue(screenColor), "the screen's surface");

            Log.Clear();
            Graphics.SetRenderTarget(new RenderBuffer[0], texture.depthBuffer);
            Graphics.SetRenderTarget(new RenderBuffer[5], texture.depthBuffer);
            Log.Exactly("0 and 5 colour buffers", "[Error] Invalid color buffer count for SetRenderTarget",
                        "[Error] Invalid color buffer count for SetRenderTarget");
            Check.True(RenderTexture.active == null, "nothing changed");
            Graphics.SetRenderTarget(texture.colorBuffer, screenDepth);
            Log.Exactly("texture colour, screen depth",
                        "[Error] SetRenderTarget can only mix color & depth buffers from RenderTextures. You're trying to set depth buffer from the screen.");
            Graphics.SetRenderTarget(screenColor, texture.depthBuffer);
            Log.Exactly("screen colour, texture depth",
                        "[Error] SetRenderTarget can only mix color & depth buffers from RenderTextures. You're trying to set color buffer from the screen.");
            Check.True(RenderTexture.active == null, "still the screen");

            Graphics.SetRenderTarget(new RenderBuffer[] { texture.colorBuffer }, texture.depthBuffer);
            Check.True(RenderTexture.active == texture, "the colour buffer's texture is active");
            Check.Equal(owner.GetValue(texture.colorBuffer), owner.GetValue(Graphics.activeColorBuffer), "active colour owner");
            GL.Clear(true, true, new Color(1f, 0f, 0f, 1f));
            Check.Equal(255, Pixels.Red(texture), "drawn into the texture");
            Graphics.SetRenderTarget(screenColor, screenDepth);
            Check.True(RenderTexture.active == null, "both from the screen: the screen");
            Graphics.SetRenderTarget(texture);
            Check.True(RenderTexture.active == texture, "by texture");
            Graphics.SetRenderTarget((RenderTexture)null);
            Check.True(RenderTexture.active == null, "null: the screen");
            Object.DestroyImmediate(texture);
        }

        // Procedural draws: one instance counts one draw call; more need instancing, which these
        // devices lack.
        public static void ProceduralDraws()
        {
            RenderTexture target = Scene.MakeTarget();
            RenderTexture.active = target;
            Material red = Scene.Solid(1f, 0f, 0f);
            red.SetPass(0);
            int before = Probe.DrawCalls();
            Log.Clear();
            Graphics.DrawProcedural(0, 3);
            Check.NothingLogged("one instance");
            Check.Equal(before + 1, Probe.DrawCalls(), "one draw call");
            Graphics.DrawProcedural(0, 3, 2);
            Log.Exactly("two instances", "[Error] Can't do instanced Graphics.DrawProcedural");
            Check.Equal(before + 1, Probe.DrawCalls(), "nothing more drawn");
            Graphics.DrawProceduralIndirect(0, null);
            Log.Exactly("indirect", "[Error] Can't do indirect Graphics.DrawProcedural");
            Graphics.DrawProcedural(9, 3);
            Log.Exactly("topology outside the device's codes", "[Error] Invalid topology for Graphics.DrawProcedural");
            RenderTexture.active = null;
            Object.DestroyImmediate(red);
            Object.DestroyImmediate(target);
        }
    }
}
