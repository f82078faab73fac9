// A material of a Data folder the data builder writes, read back and drawn: its saved colour
// reaches the shader's program, the draw goes through a vertex buffer into a render texture, the
// read-back pixels are the shader's, and a grab pass copies the target through the temporary pool.
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Shaders/CurrentCamera.h"
#include "Runtime/Shaders/GrabPasses.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/QuorselGlobals.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/DataBuilder/DataFolderTestSupport.h"
#include "Tests/GfxDevice/FixedCamera.h"
#include "Tests/GfxDevice/GLTestSupport.h"
#include "Tests/GfxDevice/PositionColorMesh.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// Red, green, blue and alpha, one byte each, in the order the expectations below spell them.
typedef std::vector<unsigned char> Pixel;

// A GLSL ES shader that outputs its colour property; a material saving green for it; a shader whose
// first pass grabs the target and whose second draws the vertex colours.
const char kDescription[] = R"({
  "files": [{ "path": "mainData", "objects": [
    { "class": "Shader", "local": 20, "fields": { "m_Name": "Tinted",
      "m_Script": "Shader \"Test/Tinted\" { Properties { _Color (\"Tint\", Color) = (1, 0, 0, 1) } SubShader { Pass { Cull Off ZTest Always ZWrite Off Program \"vp\" { SubProgram \"gles \" { \"!!GLES\n#ifdef VERTEX\nattribute vec4 _glesVertex;\nvoid main() { gl_Position = _glesVertex; }\n#endif\n#ifdef FRAGMENT\nuniform lowp vec4 _Color;\nvoid main() { gl_FragColor = _Color; }\n#endif\n\" } } } } }" } },
    { "class": "Material", "local": 30, "fields": { "m_Name": "Green", "m_Shader": 20, "m_ShaderKeywords": ["GREEN"],
      "m_SavedProperties": { "m_Colors": [[{"name": "_Color"}, [0, 1, 0, 1]]], "m_Floats": [[{"name": "_Unused"}, 2]] } } },
    { "class": "Shader", "local": 21, "fields": { "m_Name": "Grab",
      "m_Script": "Shader \"Test/Grab\" { SubShader { GrabPass { } Pass { Cull Off ZTest Always BindChannels { Bind \"vertex\", vertex Bind \"color\", color } } } }" } },
    { "class": "Material", "local": 31, "fields": { "m_Name": "Grabbing", "m_Shader": 21 } }
  ] }]
})";

class MaterialDataTest : public GLES20DrawTest
{
protected:
    static void SetUpTestSuite() { databuilder::StartObjectModel(nullptr); }
    void SetUp() override
    {
        GLES20DrawTest::SetUp();
        // A skip in the base SetUp returns from that function alone, so this one has to check for
        // it before it touches the device.
        if (IsSkipped())
            return;
        InitializeQuorsel();
        CreateTempRenderTexturePool();
        // The folder has to be written before it can be opened, and the tests load their materials
        // from the opened folder.
        BuildInto(kDescription, data.Folder());
        data.Open();
    }
    void TearDown() override
    {
        // The framework calls TearDown for a skipped test as well, and in that case none of the
        // device objects or the pool were set up.
        if (!IsSkipped())
        {
            // The grab test's camera is a local of the test body and is gone by now, so the global
            // pointer is cleared before the rest is taken down.
            SetCurrentCamera(nullptr);
            ReleaseGrabTextures();
            // The targets belong to the pool, so none may stay active when the pool releases and
            // destroys them below.
            RenderTexture::SetActive(nullptr);
            Device().SetShaders(nullptr, nullptr);
            if (vbo != nullptr)
                Device().DeleteVBO(vbo);
            GetTempRenderTexturePool()->ReleaseAll();
            DestroyTempRenderTexturePool();
        }
        data.Close();
        Shader::CleanupShaderRuntime();
        GLES20DrawTest::TearDown();
    }

    // A quad over the lower-left quarter of the target in blue (two triangles), as a mesh would give
    // it to its vertex buffer.
    void DrawQuarterQuad()
    {
        // The buffer is made at the first draw and reused by later draws of the same test;
        // TearDown deletes it.
        if (vbo == nullptr)
        {
            // In clip space the corners run from -1 to 0, which is pixels 0 to 15 of a 32-pixel
            // viewport. Pixel (8, 8) is therefore inside the quad and (24, 24) outside it.
            vertices = {{-1, -1, 0, 0, 0, 255, 255}, {0, -1, 0, 0, 0, 255, 255}, {0, 0, 0, 0, 0, 255, 255}, {-1, 0, 0, 0, 0, 255, 255}};
            indices = {0, 1, 2, 0, 2, 3};
            vbo = Device().CreateVBO();
            vbo->SetVertexData(PositionColorUpload(vertices));
            IndexUploadData upload;
            // The upload holds a bare pointer into the index vector, which is a member and so
            // outlives the call.
            upload.indices = indices.data();
            upload.count = static_cast<UInt32>(indices.size());
            upload.primitiveMask = 1u << kPrimitiveTriangles;
            vbo->SetIndexData(upload);
        }
        vbo->DrawIndexed(PositionColorChannels(), 0, 6, kPrimitiveTriangles, 0, 4);
    }
    RenderTexture* MakeTarget()
    {
        RenderTexture* target = GetTempRenderTexturePool()->GetTempBuffer(32, 32, kDepthFormat24, kRTFormatARGB32, 0, 0);
        target->SetFilterMode(kTexFilterNearest);
        return target;
    }
    void SaveTarget(const char* name)
    {
        // Pictures are written only when the environment variable names a directory; an ordinary
        // run leaves no files behind.
        if (const char* directory = getenv("ILVAR_TEST_PNG_DIR"))
            SavePNG(std::string(directory) + "/" + name + ".png");
    }

    DataFolder data;
    VBO* vbo = nullptr;
    std::vector<PositionColor> vertices;
    std::vector<UInt16> indices;
};

TEST_F(MaterialDataTest, AMaterialFromADataFolderDrawsItsSavedColourIntoARenderTexture)
{
    Material* material = data.LoadAs<Material>("mainData", 30);
    ASSERT_NE(material, nullptr);
    EXPECT_STREQ(material->GetName(), "Green");
    EXPECT_STREQ(material->GetShader()->GetName(), "Test/Tinted");
    EXPECT_EQ(material->GetShaderKeywords(), std::vector<std::string>{"GREEN"});
    EXPECT_FALSE(material->HasLiveProperties());
    // The shader does not declare "_Unused", so the material does not report it, yet the float
    // that was loaded stays in the saved properties.
    EXPECT_FALSE(material->HasProperty(FastPropertyName("_Unused")));
    EXPECT_EQ(material->GetSavedProperties().m_Floats.size(), 1u);

    RenderTexture* target = MakeTarget();
    RenderTexture::SetActive(target);
    ASSERT_TRUE(target->IsCreated());
    BeginPlainFrame();
    Device().SetViewport(0, 0, 32, 32);
    ASSERT_NE(material->SetPass(0), nullptr);
    DrawQuarterQuad();
    // Green can come only from the saved colour: the shader's own default is red and the quad's
    // vertices are blue.
    EXPECT_EQ(ReadPixel(8, 8), (Pixel{0, 255, 0, 255}));
    EXPECT_EQ(ReadPixel(24, 24), (Pixel{0, 0, 0, 255}));
    SaveTarget("material_green_quarter");

    // A script's colour replaces the saved one in the sheet.
    material->SetColor(FastPropertyName("_Color"), ColorRGBAf(1, 1, 0, 1));
    // The pass is set again because the new colour reaches the program when a pass is applied, not
    // when the property is set.
    material->SetPass(0);
    DrawQuarterQuad();
    EXPECT_EQ(ReadPixel(8, 8), (Pixel{255, 255, 0, 255}));
    Device().EndFrame();
}

TEST_F(MaterialDataTest, AGrabPassCopiesTheTargetIntoAPooledTexture)
{
    Material* grabbing = data.LoadAs<Material>("mainData", 31);
    ASSERT_NE(grabbing, nullptr);
    // The grab counts as a pass of its own: index 0 grabs and index 1 draws.
    ASSERT_EQ(grabbing->GetPassCount(), 2);
    // The rectangles differ in size, 64 and 32, and the target is 32 wide. A grab sized by the
    // first rectangle would fail the width check below.
    FixedCamera camera(Rectf(0, 0, 64, 64), Rectf(0, 0, 32, 32));
    SetCurrentCamera(&camera);

    RenderTexture* target = MakeTarget();
    RenderTexture::SetActive(target);
    BeginPlainFrame();
    Device().SetViewport(0, 0, 32, 32);
    // The passes run in reverse order, so that the target already holds the blue quad when the
    // grab copies it.
    ASSERT_NE(grabbing->SetPass(1), nullptr);
    DrawQuarterQuad();
    EXPECT_EQ(ReadPixel(8, 8), (Pixel{0, 0, 255, 255}));
    // The target itself is already counted here, so the one extra buffer after the grab is the
    // grabbed texture.
    const int usedBefore = GetTempRenderTexturePool()->GetUsedCount();
    grabbing->SetPass(0);
    Device().EndFrame();

    // The shader's GrabPass names no texture, and its copy is found under the default-constructed
    // name.
    RenderTexture* grabbed = GetGrabTexture(FastPropertyName());
    ASSERT_NE(grabbed, nullptr);
    EXPECT_NE(grabbed, target);
    EXPECT_EQ(grabbed->GetDataWidth(), 32);
    EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), usedBefore + 1);
    // ReadPixel reads the active target, so the copy is made active to compare its pixels with
    // those drawn.
    RenderTexture::SetActive(grabbed);
    EXPECT_EQ(ReadPixel(8, 8), (Pixel{0, 0, 255, 255}));
    EXPECT_EQ(ReadPixel(24, 24), (Pixel{0, 0, 0, 255}));
    SaveTarget("grabbed_quarter");
    ReleaseGrabTextures();
    EXPECT_EQ(GetTempRenderTexturePool()->GetUsedCount(), usedBefore);
}
} // namespace
