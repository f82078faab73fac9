// Features drawn by the built-in resources the data builder writes (the shaders, materials, textures
// and font the player really uses), each in a data-builder scene played headless by the player and
// read back from its screenshot: halos and lens flares, rich-text colour, forward vertex lights,
// lightmaps on the vertex-lit path (OpenGL ES 2.0 and 1.1), quality levels reaching the texture and
// level-of-detail modules, and a box lit at a grazing angle free of shadow acne.
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tests/Common/PlayerProcess.h"
#include "Tests/EndToEnd/EndToEndSupport.h"
#include "Tests/Textures/TextureTestSupport.h"
#include "Tools/databuilder/DataBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
const char kResources[] = "Library/ilvar default resources";

std::string Builtin(int local)
{
    return Format(R"({"file": "%s", "local": %d})", kResources, local);
}

const int kCubeMesh = 10202;
const int kPlaneMesh = 10209;
const int kDefaultDiffuse = 10302;
const int kSoftTexture = 10001;
const int kArialFont = 10102;
const int kArialMaterial = 10100;

struct Shot
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba; // top row first
    const uint8_t* Pixel(int column, int rowFromTop) const
    {
        column = std::clamp(column, 0, width - 1);
        rowFromTop = std::clamp(rowFromTop, 0, height - 1);
        return rgba.data() + (size_t(rowFromTop) * size_t(width) + size_t(column)) * 4;
    }
    // A pixel at a fraction of the picture (0, 0 top left).
    const uint8_t* At(float fx, float fy) const { return Pixel(int(fx * float(width)), int(fy * float(height))); }
    // The pixel of a world point seen by the standard camera at (0, 1, -6) looking along +z, 60 degrees.
    const uint8_t* World(float x, float y, float z) const
    {
        const float t = std::tan(30.0f * 3.14159265f / 180.0f);
        const float depth = z + 6.0f;
        const float aspect = float(width) / float(height);
        const int column = int(float(width) * 0.5f * (1.0f + x / (depth * t * aspect)));
        const int rowUp = int(float(height) * 0.5f * (1.0f + (y - 1.0f) / (depth * t)));
        return Pixel(column, height - 1 - rowUp);
    }
};

int Sum(const uint8_t* p)
{
    return p[0] + p[1] + p[2];
}

// The managers every scene has, the standard camera (extra camera components and fields given) and
// the capturing script.
struct Scene
{
    std::string playerSettings = "{}";
    std::string quality = R"({"m_CurrentQuality": 3})";
    std::string renderSettings = R"({"m_AmbientLight": [0, 0, 0, 1]})";
    std::string cameraFields = R"("m_ClearFlags": 2, "m_BackGroundColor": [0, 0, 0, 1])";
    std::string cameraPosition = "[0, 1, -6]";
    std::string cameraRotation = "[0, 0, 0, 1]";
    std::vector<std::string> cameraExtras; // further components of the camera's game object
    std::string objects;
    const char* script = "SceneShot";

    std::string Description() const
    {
        std::string components = "[21, 22";
        std::string extras;
        for (size_t i = 0; i < cameraExtras.size(); ++i)
        {
            components += Format(", %d", int(23 + i));
            extras += Format(R"(,
        {"class": "%s", "local": %d, "fields": {"m_GameObject": 20, "m_Enabled": 1}})",
                             cameraExtras[i].c_str(), int(23 + i));
        }
        components += "]";
        std::string text = Format(R"(
        {"class": "PlayerSettings", "local": 1, "fields": %s},
        {"class": "InputManager", "local": 2},
        {"class": "MonoManager", "local": 6, "fields": {"m_AssemblyNames": ["IlvarEngine.dll", "IlvarReserved.dll", "IlvarEndToEndTests.dll"]}},
        {"class": "RenderManager", "local": 7},
        {"class": "PhysicsManager", "local": 11},
        {"class": "BuildSettings", "local": 12},
        {"class": "QualitySettings", "local": 13, "fields": %s},
        {"class": "HaloManager", "local": 18},
        {"class": "RenderSettings", "local": 19, "fields": %s},
        {"class": "GameObject", "local": 20, "fields": {"m_Name": "Camera", "m_Component": %s, "m_IsActive": true}},
        {"class": "Transform", "local": 21, "fields": {"m_GameObject": 20, "m_LocalPosition": %s, "m_LocalRotation": %s}},
        {"class": "Camera", "local": 22, "fields": {"m_GameObject": 20, "m_Enabled": 1, %s,
          "field of view": 60, "near clip plane": 0.3, "far clip plane": 100}}%s,
        {"class": "GameObject", "local": 100, "fields": {"m_Name": "Script", "m_Component": [101, 102], "m_IsActive": true}},
        {"class": "Transform", "local": 101, "fields": {"m_GameObject": 100}},
        {"class": "MonoBehaviour", "local": 102, "fields": {"m_GameObject": 100, "m_Enabled": 1,
          "m_Script": {"file": "sharedassets0.assets", "local": 1}}})",
                                  playerSettings.c_str(), quality.c_str(), renderSettings.c_str(), components.c_str(),
                                  cameraPosition.c_str(), cameraRotation.c_str(), cameraFields.c_str(), extras.c_str());
        return R"({"files": [{"path": "mainData", "objects": [)" + text + objects + R"(]},
      {"path": "sharedassets0.assets", "objects": [
        {"class": "MonoScript", "local": 1, "fields": {"m_Name": ")" +
               std::string(script) + R"(", "m_ClassName": ")" + script + R"(",
          "m_Namespace": "EndToEndTests", "m_AssemblyName": "IlvarEndToEndTests.dll"}}]}]})";
    }
};

// A game object with a transform and the given components (JSON objects without "m_GameObject", in
// the order given) at locals local + 1, local + 2, ...
std::string SceneObject(int local, const char* name, const std::string& position, const std::string& scale,
                   const std::vector<std::string>& components, const std::string& rotation = "[0, 0, 0, 1]")
{
    std::string list = Format("[%d", local + 1);
    for (size_t i = 0; i < components.size(); ++i)
        list += Format(", %d", int(local + 2 + i));
    list += "]";
    std::string text = Format(R"(,
        {"class": "GameObject", "local": %d, "fields": {"m_Name": "%s", "m_Component": %s, "m_IsActive": true}},
        {"class": "Transform", "local": %d, "fields": {"m_GameObject": %d, "m_LocalPosition": %s, "m_LocalScale": %s, "m_LocalRotation": %s}})",
                              local, name, list.c_str(), local + 1, local, position.c_str(), scale.c_str(), rotation.c_str());
    for (size_t i = 0; i < components.size(); ++i)
    {
        // Each component is {"class": ..., "fields": {...}}: the game object goes first among its fields.
        std::string component = components[i];
        const size_t fields = component.find("\"fields\": {");
        if (fields != std::string::npos)
            component.insert(fields + 11, Format(R"("m_GameObject": %d, )", local));
        text += Format(R"(,
        {"local": %d, %s)", int(local + 2 + i), component.substr(1).c_str());
    }
    return text;
}

std::string MeshFilter(int mesh)
{
    return Format(R"({"class": "MeshFilter", "fields": {"m_Mesh": %s}})", mesh > 0 ? Builtin(mesh).c_str() : Format("%d", -mesh).c_str());
}

std::string MeshRenderer(const std::string& material, const std::string& more = "")
{
    return Format(R"({"class": "MeshRenderer", "fields": {"m_Enabled": true, "m_Materials": [%s]%s}})", material.c_str(), more.c_str());
}

// Plays the described Data folder and decodes the named screenshots (saved to ILVAR_TEST_PNG_DIR as
// <tag>_<name>); false (with a failure) when one does not come.
bool PlayDescription(const std::string& description, const char* tag, const std::vector<std::string>& names, std::vector<Shot>& shots,
                     std::string* output = nullptr)
{
    databuilder::StartObjectModel(nullptr);
    const std::string folder = endtoend::MakeTemporaryFolder("ilvar_builtinfeature_");
    const std::string userFolder = endtoend::MakeTemporaryFolder("ilvar_builtinfeature_");
    bool ok = true;
    [&] { ASSERT_NO_FATAL_FAILURE(endtoend::BuildDataFolder(description, folder, ILVAR_MANAGED_DIR)); }();
    if (::testing::Test::HasFatalFailure())
        ok = false;
    const PlayerRun run = ok ? RunPlayer(ILVAR_PLAYER_PATH, userFolder, folder, "1000") : PlayerRun();
    if (output != nullptr)
        *output = run.output;
    EXPECT_EQ(run.status, 0) << run.output;
    ok = ok && run.status == 0;
    shots.assign(names.size(), Shot());
    for (size_t i = 0; i < names.size(); ++i)
    {
        std::string png;
        const bool shot = ReadStringFromFile(&png, userFolder + "/ilvar/Documents/" + names[i]);
        EXPECT_TRUE(shot) << names[i] << "\n" << run.output;
        if (const char* directory = getenv("ILVAR_TEST_PNG_DIR"); shot && directory != nullptr)
            WriteBytesToFile(png.data(), png.size(), Format("%s/%s_%s", directory, tag, names[i].c_str()));
        int colorType = 0;
        ok = ok && shot && DecodePNG(std::vector<uint8_t>(png.begin(), png.end()), shots[i].width, shots[i].height, colorType, shots[i].rgba);
    }
    DeleteFileOrDirectory(folder);
    DeleteFileOrDirectory(userFolder);
    return ok;
}

bool Play(const Scene& scene, const char* tag, const std::vector<std::string>& names, std::vector<Shot>& shots, std::string* output = nullptr)
{
    return PlayDescription(scene.Description(), tag, names, shots, output);
}

bool PlayOne(const Scene& scene, const char* tag, Shot& shot, std::string* output = nullptr)
{
    std::vector<Shot> shots;
    const bool ok = Play(scene, tag, {"scene.png"}, shots, output);
    if (ok)
        shot = shots[0];
    return ok;
}

unsigned PackColor32(int r, int g, int b, int a)
{
    return unsigned(r) | (unsigned(g) << 8) | (unsigned(b) << 16) | (unsigned(a) << 24);
}

// An RGBA32 texture of the image (rows from the bottom), optionally with its mip chain given level by
// level as flat colours.
std::string TextureObject(int local, const char* name, int width, int height, const std::vector<int>& bytes, bool mipMaps)
{
    std::string data = "[";
    for (size_t i = 0; i < bytes.size(); ++i)
        data += (i ? "," : "") + std::to_string(bytes[i]);
    data += "]";
    return Format(R"(,
        {"class": "Texture2D", "local": %d, "fields": {"m_Name": "%s", "m_Width": %d, "m_Height": %d, "m_CompleteImageSize": %d,
          "m_TextureFormat": 4, "m_MipMap": %s, "m_ImageCount": 1, "m_TextureDimension": 2,
          "m_TextureSettings": {"m_FilterMode": 0, "m_WrapMode": 1}, "image data": %s}})",
                  local, name, width, height, int(bytes.size()), mipMaps ? "true" : "false", data.c_str());
}

std::vector<int> FlatImage(int width, int height, int r, int g, int b, int a)
{
    std::vector<int> bytes;
    for (int i = 0; i < width * height; ++i)
        bytes.insert(bytes.end(), {r, g, b, a});
    return bytes;
}
} // namespace

// A point light drawing its halo on the left and a halo component on the right, over a black
// background: both glow where the scene without them stays black.
TEST(BuiltinFeatures, HalosGlowAroundLightsAndHaloComponents)
{
    Scene scene;
    scene.renderSettings = R"({"m_AmbientLight": [0, 0, 0, 1], "m_HaloStrength": 1})";
    Shot plain, glowing;
    ASSERT_TRUE(PlayOne(scene, "halo_off", plain));
    scene.objects = SceneObject(40, "Bulb", "[-1.5, 1, 2]", "[1, 1, 1]",
                           {R"({"class": "Light", "fields": {"m_Enabled": 1, "m_Type": 2, "m_Range": 1.5, "m_Color": [1, 0.8, 0.4, 1], "m_DrawHalo": true}})"}) +
                    SceneObject(50, "Glow", "[1.5, 1, 2]", "[1, 1, 1]",
                           {Format(R"({"class": "Halo", "fields": {"m_Enabled": 1, "m_Color": {"rgba": %u}, "m_Size": 1}})",
                                   PackColor32(64, 160, 255, 255))});
    ASSERT_TRUE(PlayOne(scene, "halo_on", glowing));
    for (float x : {-1.5f, 1.5f})
        EXPECT_EQ(Sum(plain.World(x, 1, 2)), 0) << x;
    // The halos' centres glow, in their colours, fading toward their rims; far from both, black.
    const uint8_t* light = glowing.World(-1.5f, 1, 2);
    const uint8_t* halo = glowing.World(1.5f, 1, 2);
    EXPECT_GT(light[0], 120);
    EXPECT_GT(light[0], light[2] + 40) << "the light's warm colour";
    EXPECT_GT(halo[2], 100);
    EXPECT_GT(halo[2], halo[0] + 40) << "the halo's blue";
    EXPECT_LT(Sum(glowing.World(1.5f, 1.8f, 2)), Sum(halo)) << "fainter toward the rim";
    EXPECT_EQ(Sum(glowing.World(0, 3, 2)), 0);
}

// A lens flare component with a flare of the built-in "Soft.psd" in front of a camera with a flare
// layer, and a light with the same flare: both draw over the black view; without the flare layer
// nothing is drawn.
TEST(BuiltinFeatures, LensFlaresDrawWithTheBuiltinFlareTexture)
{
    Scene scene;
    scene.renderSettings = R"({"m_AmbientLight": [0, 0, 0, 1], "m_FlareStrength": 1})";
    scene.objects = Format(R"(,
        {"class": "Flare", "local": 60, "fields": {"m_Name": "Soft", "m_FlareTexture": %s, "m_TextureLayout": 2, "m_UseFog": false,
          "m_Elements": [{"m_ImageIndex": 0, "m_Position": 0, "m_Size": 15, "m_Color": [1, 1, 1, 1],
                          "m_UseLightColor": true, "m_Rotate": false, "m_Zoom": false, "m_Fade": true}]}})",
                           Builtin(kSoftTexture).c_str()) +
                    SceneObject(40, "Source", "[-1.5, 1, 4]", "[1, 1, 1]",
                           {R"({"class": "LensFlare", "fields": {"m_Enabled": 1, "m_Flare": 60, "m_Color": [1, 0.3, 0.3, 1], "m_Brightness": 1}})"}) +
                    SceneObject(50, "Lamp", "[1.5, 1, 4]", "[1, 1, 1]",
                           {R"({"class": "Light", "fields": {"m_Enabled": 1, "m_Type": 2, "m_Range": 0.5, "m_Color": [0.3, 0.3, 1, 1], "m_Flare": 60}})"});
    Shot unseen, seen;
    ASSERT_TRUE(PlayOne(scene, "flare_nolayer", unseen));
    scene.cameraExtras = {"FlareLayer"};
    ASSERT_TRUE(PlayOne(scene, "flare_layer", seen));
    for (float x : {-1.5f, 1.5f})
        EXPECT_EQ(Sum(unseen.World(x, 1, 4)), 0) << x;
    const uint8_t* component = seen.World(-1.5f, 1, 4);
    const uint8_t* light = seen.World(1.5f, 1, 4);
    EXPECT_GT(component[0], 120);
    EXPECT_GT(component[0], component[2] + 60) << "the component's red";
    EXPECT_GT(light[2], 120);
    EXPECT_GT(light[2], light[0] + 60) << "the light's blue";
    EXPECT_EQ(Sum(seen.World(0, 3.5f, 4)), 0);
}

// Rich-text colours on a text mesh and a GUI text drawn with the built-in font and its material:
// each coloured run shows its colour, plain text stays white.
TEST(BuiltinFeatures, RichTextColoursShowWithTheBuiltinFontMaterial)
{
    Scene scene;
    scene.cameraExtras = {"GUILayer"};
    const std::string text = R"(<color=#ff2020>WWW</color><color=yellow>WWW</color>WWW)";
    scene.objects = SceneObject(40, "Label", "[-2.1, 2.2, 0]", "[1, 1, 1]",
                           {Format(R"({"class": "MeshRenderer", "fields": {"m_Enabled": true, "m_Materials": [%s]}})",
                                   Builtin(kArialMaterial).c_str()),
                            Format(R"({"class": "TextMesh", "fields": {"m_Text": "%s", "m_Font": %s, "m_CharacterSize": 0.12,
                                       "m_FontSize": 32, "m_Anchor": 3, "m_RichText": true}})",
                                   text.c_str(), Builtin(kArialFont).c_str())}) +
                    SceneObject(50, "Caption", "[0.05, 0.25, 0]", "[1, 1, 1]",
                           {Format(R"({"class": "GUIText", "fields": {"m_Enabled": 1, "m_Text": "%s", "m_Font": %s, "m_FontSize": 24,
                                       "m_Anchor": 3, "m_RichText": true}})",
                                   text.c_str(), Builtin(kArialFont).c_str())});
    Shot shot;
    ASSERT_TRUE(PlayOne(scene, "richtext", shot));
    // The brightest pixel of each third of a text line, between fractions x0 and x1 across, y0 and y1
    // down.
    const auto brightest = [&](float x0, float x1, float y0, float y1) {
        const uint8_t* best = shot.Pixel(0, 0);
        for (int row = int(y0 * shot.height); row < int(y1 * shot.height); ++row)
            for (int column = int(x0 * shot.width); column < int(x1 * shot.width); ++column)
                if (Sum(shot.Pixel(column, row)) > Sum(best))
                    best = shot.Pixel(column, row);
        return best;
    };
    struct Line
    {
        const char* what;
        float y0, y1; // fractions of the picture from the top
        float x0, width; // where the line starts, and one run's width, in fractions of the picture's width
    };
    const Line lines[] = {{"text mesh", 0.0f, 0.45f, 0.0f, 0.0f}, {"GUI text", 0.55f, 1.0f, 0.0f, 0.0f}};
    for (const Line& line : lines)
    {
        // Find where the line's glyphs begin and end.
        int first = shot.width, last = -1;
        for (int row = int(line.y0 * shot.height); row < int(line.y1 * shot.height); ++row)
            for (int column = 0; column < shot.width; ++column)
                if (Sum(shot.Pixel(column, row)) > 150)
                {
                    first = std::min(first, column);
                    last = std::max(last, column);
                }
        ASSERT_LT(first, last) << line.what << ": no text drawn";
        const float run = float(last - first + 1) / 3.0f / float(shot.width);
        const float start = float(first) / float(shot.width);
        const uint8_t* red = brightest(start, start + run, line.y0, line.y1);
        const uint8_t* yellow = brightest(start + run, start + 2 * run, line.y0, line.y1);
        const uint8_t* white = brightest(start + 2 * run, start + 3 * run, line.y0, line.y1);
        EXPECT_GT(red[0], 200) << line.what;
        EXPECT_LT(red[1], 90) << line.what << " red run";
        EXPECT_GT(yellow[0], 200) << line.what;
        EXPECT_GT(yellow[1], 200) << line.what;
        EXPECT_LT(yellow[2], 90) << line.what << " yellow run";
        EXPECT_GT(white[2], 200) << line.what << " plain run";
    }
}

// Four point lights marked not important light a tessellated floor with the built-in diffuse
// material per vertex, in the forward base pass; without them the floor keeps the ambient term.
TEST(BuiltinFeatures, ForwardVertexLightsLightTheBuiltinDiffuseFloor)
{
    Scene scene;
    scene.renderSettings = R"({"m_AmbientLight": [0.1, 0.1, 0.1, 1]})";
    scene.cameraPosition = "[0, 8, -6]";
    scene.cameraRotation = "[0.3826834, 0, 0, 0.9238795]"; // 45 degrees down
    scene.cameraFields = R"("m_ClearFlags": 2, "m_BackGroundColor": [0, 0, 0, 1], "m_RenderingPath": 1)";
    const std::string floor = SceneObject(30, "Floor", "[0, 0, 0]", "[1, 1, 1]", {MeshFilter(kPlaneMesh), MeshRenderer(Builtin(kDefaultDiffuse))});
    scene.objects = floor;
    Shot dark, lit;
    ASSERT_TRUE(PlayOne(scene, "vertexlights_off", dark));
    const char* colors[4] = {"[1, 0, 0, 1]", "[0, 1, 0, 1]", "[0, 0, 1, 1]", "[1, 1, 1, 1]"};
    const float positions[4][2] = {{-3, -1}, {3, -1}, {-3, 3}, {3, 3}};
    for (int i = 0; i < 4; ++i)
        scene.objects += SceneObject(40 + 10 * i, "Bulb", Format("[%g, 1, %g]", positions[i][0], positions[i][1]), "[1, 1, 1]",
                                {Format(R"({"class": "Light", "fields": {"m_Enabled": 1, "m_Type": 2, "m_Range": 4, "m_RenderMode": 2, "m_Color": %s}})",
                                        colors[i])});
    ASSERT_TRUE(PlayOne(scene, "vertexlights_on", lit));
    // The floor's point below each light in the picture: the camera looks 45 degrees down from
    // (0, 8, -6), so floor point (x, 0, z) is at depth d = (14 + z) / sqrt(2) and height (z - 2) / sqrt(2) off
    // the view axis.
    const auto floorPixel = [](const Shot& shot, float x, float z) {
        const float t = std::tan(30.0f * 3.14159265f / 180.0f);
        const float s = 0.70710678f;
        const float depth = (14.0f + z) * s;
        const float up = (z - 2.0f) * s;
        const float aspect = float(shot.width) / float(shot.height);
        const int column = int(float(shot.width) * 0.5f * (1.0f + x / (depth * t * aspect)));
        const int rowUp = int(float(shot.height) * 0.5f * (1.0f + up / (depth * t)));
        return shot.Pixel(column, shot.height - 1 - rowUp);
    };
    for (int i = 0; i < 4; ++i)
    {
        const uint8_t* before = floorPixel(dark, positions[i][0], positions[i][1]);
        const uint8_t* after = floorPixel(lit, positions[i][0], positions[i][1]);
        EXPECT_LT(Sum(before), 90) << "ambient only " << i;
        EXPECT_GT(Sum(after), Sum(before) + 120) << "light " << i;
    }
    // Each light in its own colour: red on the near left, green near right, blue far left.
    const uint8_t* red = floorPixel(lit, -3, -1);
    const uint8_t* green = floorPixel(lit, 3, -1);
    const uint8_t* blue = floorPixel(lit, -3, 3);
    EXPECT_GT(red[0], red[1] + 60);
    EXPECT_GT(green[1], green[0] + 60);
    EXPECT_GT(blue[2], blue[0] + 60);
}

namespace
{
// A panel facing the camera with a lightmap: its left half lit by a warm lightmap texel, its right
// half by a dim one; the built-in diffuse shader with the material colour given.
void LightmappedPanel(Scene& scene, const char* color, int renderingPath)
{
    scene.cameraFields = Format(R"("m_ClearFlags": 2, "m_BackGroundColor": [0, 0, 0, 1], "m_RenderingPath": %d)", renderingPath);
    // 2 x 1 lightmap: (200, 150, 100) on the left, (60, 60, 60) on the right.
    std::vector<int> lightmap = {200, 150, 100, 255, 60, 60, 60, 255};
    scene.objects = TextureObject(70, "Lightmap-0", 2, 1, lightmap, false) + Format(R"(,
        {"class": "LightmapSettings", "local": 17, "fields": {"m_Lightmaps": [{"m_Lightmap": 70}], "m_LightmapsMode": 0}},
        {"class": "Material", "local": 80, "fields": {"m_Name": "Panel", "m_Shader": %s,
          "m_SavedProperties": {"m_Colors": [[{"name": "_Color"}, %s]]}}},
        {"class": "Mesh", "local": 90, "fields": {"m_Name": "Panel"}, "mesh": {
          "vertices": [[-2, -1.5, 0], [2, -1.5, 0], [2, 1.5, 0], [-2, 1.5, 0]],
          "normals": [[0, 0, -1], [0, 0, -1], [0, 0, -1], [0, 0, -1]],
          "uv": [[0, 0], [1, 0], [1, 1], [0, 1]],
          "uv2": [[0, 0.5], [1, 0.5], [1, 0.5], [0, 0.5]],
          "subMeshes": [{"topology": 0, "indices": [0, 2, 1, 0, 3, 2]}]}})",
                                                                                      Builtin(7).c_str(), color) +
                    SceneObject(30, "Panel", "[0, 1, 0]", "[1, 1, 1]",
                           {MeshFilter(-90), MeshRenderer("80", R"(, "m_LightmapIndex": 0, "m_LightmapTilingOffset": {"x": 1, "y": 1, "z": 0, "w": 0})")});
}
} // namespace

// A lightmapped panel under the vertex-lit camera on OpenGL ES 2.0 draws its lightmap as it does
// under the forward camera, the lightmap's light twice its stored value times the material colour.
TEST(BuiltinFeatures, LightmappedPanelDrawsUnderTheVertexLitCamera)
{
    Scene forward, vertexLit;
    LightmappedPanel(forward, "[1, 1, 1, 1]", 1);
    LightmappedPanel(vertexLit, "[1, 1, 1, 1]", 0);
    Shot forwardShot, vertexShot;
    ASSERT_TRUE(PlayOne(forward, "lightmap_forward_gles20", forwardShot));
    ASSERT_TRUE(PlayOne(vertexLit, "lightmap_vertexlit_gles20", vertexShot));
    for (float x : {-1.0f, 1.0f})
    {
        const uint8_t* f = forwardShot.World(x, 1, 0);
        const uint8_t* v = vertexShot.World(x, 1, 0);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(v[c], f[c], 12) << "x " << x << " channel " << c;
    }
    const uint8_t* warm = vertexShot.World(-1.6f, 1, 0);
    const uint8_t* dim = vertexShot.World(1.6f, 1, 0);
    EXPECT_GT(warm[0], 240) << "200 of 255, doubled";
    EXPECT_NEAR(warm[2], 200, 14);
    EXPECT_NEAR(dim[0], 120, 14);
    EXPECT_EQ(Sum(vertexShot.World(0, 3.5f, 0)), 0) << "background";
}

// The material colour tints the lightmapped panel on both devices' vertex-lit passes: with a
// (1, 0.5, 0.25) colour, green and blue fall to a half and a quarter of red's ratio.
TEST(BuiltinFeatures, LightmappedPassAppliesTheMaterialColour)
{
    struct Case
    {
        const char* device;
        int targetGlesGraphics;
    };
    for (const Case& c : {Case{"gles11", 0}, Case{"gles20", 1}})
    {
        Scene scene;
        scene.playerSettings = Format(R"({"targetGlesGraphics": %d})", c.targetGlesGraphics);
        LightmappedPanel(scene, "[1, 0.5, 0.25, 1]", 0);
        Shot shot;
        ASSERT_TRUE(PlayOne(scene, (std::string("lightmap_color_") + c.device).c_str(), shot)) << c.device;
        // The dim half: lightmap 60 doubled = 120 before the colour.
        const uint8_t* dim = shot.World(1.6f, 1, 0);
        EXPECT_NEAR(dim[0], 120, 14) << c.device;
        EXPECT_NEAR(dim[1], 60, 10) << c.device;
        EXPECT_NEAR(dim[2], 30, 10) << c.device;
    }
}

// Quality levels from the data file and from a script reach the player's texture and level-of-detail
// modules: the starting level uploads textures from their second mip level and shows the group's
// second level of detail; level 1 goes back to full-size textures, the first level of detail and
// forced anisotropic filtering.
TEST(BuiltinFeatures, QualityLevelsReachTexturesAndLevelsOfDetail)
{
    Scene scene;
    scene.script = "QualityLevels";
    scene.renderSettings = R"({"m_AmbientLight": [1, 1, 1, 1]})";
    scene.quality = R"({"m_CurrentQuality": 0, "m_QualitySettings": [
        {"name": "Low", "textureQuality": 1, "anisotropicTextures": 0, "lodBias": 0.25, "maximumLODLevel": 1, "pixelLightCount": 1, "blendWeights": 1, "shadowCascades": 1},
        {"name": "High", "textureQuality": 0, "anisotropicTextures": 2, "lodBias": 2, "maximumLODLevel": 0, "pixelLightCount": 1, "blendWeights": 1, "shadowCascades": 1}]})";
    // 4 x 4 texture: level 0 red, level 1 green, level 2 blue.
    std::vector<int> mips = FlatImage(4, 4, 255, 0, 0, 255);
    const std::vector<int> level1 = FlatImage(2, 2, 0, 255, 0, 255), level2 = FlatImage(1, 1, 0, 0, 255, 255);
    mips.insert(mips.end(), level1.begin(), level1.end());
    mips.insert(mips.end(), level2.begin(), level2.end());
    scene.objects = TextureObject(70, "Levels", 4, 4, mips, true) + Format(R"(,
        {"class": "Material", "local": 80, "fields": {"m_Name": "Levels", "m_Shader": %s,
          "m_SavedProperties": {"m_TexEnvs": [[{"name": "_MainTex"}, {"m_Texture": 70, "m_Scale": [1, 1], "m_Offset": [0, 0]}]]}}})",
                                                                             Builtin(7).c_str());
    // The textured board in the middle; the group's two levels as a box on the left (level 0) and one on
    // the right (level 1), the group 4 across at 8 from the camera (0.43 of the view's height).
    scene.objects += SceneObject(30, "Board", "[0, 2.2, 2]", "[1.5, 1.5, 0.1]", {MeshFilter(kCubeMesh), MeshRenderer("80")});
    scene.objects += SceneObject(40, "Near", "[-2, 0, 2]", "[1, 1, 1]", {MeshFilter(kCubeMesh), MeshRenderer(Builtin(kDefaultDiffuse))});
    scene.objects += SceneObject(50, "Far", "[2, 0, 2]", "[1, 1, 1]", {MeshFilter(kCubeMesh), MeshRenderer(Builtin(kDefaultDiffuse))});
    scene.objects += SceneObject(60, "Group", "[0, 0, 2]", "[1, 1, 1]",
                            {R"({"class": "LODGroup", "fields": {"m_Enabled": true, "m_Size": 4, "m_LocalReferencePoint": {"x": 0, "y": 0, "z": 0},
                                "m_LODs": [{"screenRelativeHeight": 0.3, "renderers": [{"renderer": 43}]},
                                           {"screenRelativeHeight": 0.01, "renderers": [{"renderer": 53}]}]}})"});
    std::vector<Shot> shots;
    std::string output;
    ASSERT_TRUE(Play(scene, "quality", {"level start.png", "level changed.png"}, shots, &output));
    EXPECT_NE(output.find("Level 0 texture limit 1 anisotropic 0"), std::string::npos) << output;
    EXPECT_NE(output.find("Level 1 texture limit 0 anisotropic 2"), std::string::npos) << output;
    const Shot& low = shots[0];
    const Shot& high = shots[1];
    const uint8_t* lowBoard = low.World(0, 2.2f, 1.9f);
    const uint8_t* highBoard = high.World(0, 2.2f, 1.9f);
    EXPECT_GT(lowBoard[1], lowBoard[0] + 80) << "level 1 of the mip chain (green) at texture limit 1";
    EXPECT_GT(highBoard[0], highBoard[1] + 80) << "level 0 (red) at full size";
    EXPECT_LT(Sum(low.World(-2, 0, 1.5f)), 30) << "level of detail 0 hidden at bias 0.25 and maximum level 1";
    EXPECT_GT(Sum(low.World(2, 0, 1.5f)), 200) << "level of detail 1 shown";
    EXPECT_GT(Sum(high.World(-2, 0, 1.5f)), 200) << "level of detail 0 shown at bias 2";
    EXPECT_LT(Sum(high.World(2, 0, 1.5f)), 30) << "level of detail 1 hidden";
}

// A box lit by a directional shadow-casting light at a grazing angle (stable fit, the default bias):
// its front face and the ground are evenly lit, without the dots and stripes of surfaces shadowing
// themselves.
TEST(BuiltinFeatures, GrazingLightLeavesNoShadowAcne)
{
    Scene scene;
    scene.quality = R"({"m_CurrentQuality": 0, "m_QualitySettings": [
        {"name": "Stable", "pixelLightCount": 2, "shadows": 1, "shadowResolution": 1, "shadowProjection": 1, "shadowCascades": 1,
         "shadowDistance": 40, "blendWeights": 1}]})";
    scene.renderSettings = R"({"m_AmbientLight": [0.2, 0.2, 0.2, 1]})";
    // The box's front face at z = -0.25; the sun 11.5 degrees above the horizon, from the left and
    // 9 degrees in front of that face's plane.
    scene.objects = SceneObject(30, "Box", "[0, 1, 1]", "[2.5, 2, 2.5]", {MeshFilter(kCubeMesh), MeshRenderer(Builtin(kDefaultDiffuse))}) +
                    SceneObject(20000, "Ground", "[0, -0.1, 0]", "[30, 0.2, 30]", {MeshFilter(kCubeMesh), MeshRenderer(Builtin(kDefaultDiffuse))}) +
                    SceneObject(40, "Sun", "[0, 5, 0]", "[1, 1, 1]",
                           {R"({"class": "Light", "fields": {"m_Enabled": 1, "m_Type": 1, "m_Intensity": 0.8, "m_Shadows": {"m_Type": 1}}})"},
                           "[0.0761836, 0.6461804, -0.0650669, 0.7565800]");
    Shot shot;
    ASSERT_TRUE(PlayOne(scene, "grazing_box", shot));
    // Over a grid of points of a surface the pixels keep within a narrow band (acne puts shadowed dots
    // and stripes far below the lit value).
    const auto spread = [&](float x0, float x1, float y0, float y1, float z0, float z1, int& median) {
        std::vector<int> values;
        for (int i = 0; i <= 40; ++i)
            for (int j = 0; j <= 40; ++j)
            {
                const float u = float(i) / 40.0f, v = float(j) / 40.0f;
                values.push_back(Sum(shot.World(x0 + (x1 - x0) * u, y0 + (y1 - y0) * v, z0 + (z1 - z0) * v)));
            }
        std::sort(values.begin(), values.end());
        median = values[values.size() / 2];
        return values[values.size() * 99 / 100] - values[values.size() / 100];
    };
    int face = 0, ground = 0;
    EXPECT_LT(spread(-1.0f, 1.0f, 0.2f, 1.8f, -0.26f, -0.26f, face), 24) << "the box's front face";
    EXPECT_LT(spread(-1.0f, 1.0f, 0.0f, 0.0f, -2.5f, -1.0f, ground), 24) << "the ground before it";
    EXPECT_GT(face, 90) << "lit";
    EXPECT_GT(ground, 90) << "lit";
}

namespace
{
// A procedural package of a solid output (red, tinted by input 10) and a black-to-white gradient,
// both 64 x 64, a procedural material of it whose tint is green (local 63), and a plain material
// showing the gradient output (local 64). packageFields replaces the archive's package description
// (raw bytes, for damaged packages).
std::string ProceduralAssets(const std::string& packageFields)
{
    const unsigned long long solidUID = 100ull << 32, gradientUID = 101ull << 32;
    return Format(R"(,
        {"class": "SubstanceArchive", "local": 60, %s},
        {"class": "ProceduralTexture", "local": 61, "fields": {"m_Name": "Wall_solid", "m_SubstanceMaterial": 63,
          "m_SubstanceTextureUID": %llu, "Format": 1, "m_TextureSettings": {"m_FilterMode": 0, "m_WrapMode": 1}}},
        {"class": "ProceduralTexture", "local": 62, "fields": {"m_Name": "Wall_gradient", "m_SubstanceMaterial": 63,
          "m_SubstanceTextureUID": %llu, "Format": 1, "m_TextureSettings": {"m_FilterMode": 0, "m_WrapMode": 1}}},
        {"class": "ProceduralMaterial", "local": 63, "fields": {"m_Name": "Wall", "m_Shader": %s,
          "m_SavedProperties": {"m_TexEnvs": [[{"name": "_MainTex"}, {"m_Texture": 61, "m_Scale": [1, 1], "m_Offset": [0, 0]}]]},
          "m_Textures": [61, 62], "m_LoadingBehavior": 1, "m_SubstancePackage": 60,
          "m_Inputs": [{"name": "tint", "label": "Tint", "group": "", "type": 1,
            "value": {"scalar[0]": 0, "scalar[1]": 1, "scalar[2]": 0, "scalar[3]": 1, "texture": 0},
            "internalType": 3, "internalIndex": 0, "internalIdentifier": 10, "minimum": 0, "maximum": 1, "step": 0.1,
            "flags": 0, "alteredTexturesUID": [100], "enumValues": []}]}},
        {"class": "Material", "local": 64, "fields": {"m_Name": "Gradient", "m_Shader": %s,
          "m_SavedProperties": {"m_TexEnvs": [[{"name": "_MainTex"}, {"m_Texture": 62, "m_Scale": [1, 1], "m_Offset": [0, 0]}]]}}})",
                  packageFields.c_str(), solidUID, gradientUID, Builtin(7).c_str(), Builtin(7).c_str());
}

// The procedural material on the left board and the gradient's plain material on the right one;
// the materials are the given references.
std::string ProceduralBoards(const std::string& procedural, const std::string& gradient)
{
    return SceneObject(30, "Left", "[-1.3, 1, 0]", "[2, 2, 0.1]", {MeshFilter(kCubeMesh), MeshRenderer(procedural)}) +
           SceneObject(40, "Right", "[1.3, 1, 0]", "[2, 2, 0.1]", {MeshFilter(kCubeMesh), MeshRenderer(gradient)});
}

std::string ProceduralObjects(const std::string& packageFields) { return ProceduralAssets(packageFields) + ProceduralBoards("63", "64"); }

// The outputs of the procedural scene's first frame: the tint input's green on the left, the
// gradient dark to light on the right.
void ExpectGeneratedBoards(const Shot& shot, const std::string& output)
{
    const uint8_t* solid = shot.World(-1.3f, 1.0f, -0.1f);
    EXPECT_GT(solid[1], solid[0] + 100) << int(solid[0]) << " " << int(solid[1]) << " " << int(solid[2]) << "\n" << output;
    EXPECT_GT(solid[1], solid[2] + 100);
    const uint8_t* dark = shot.World(0.5f, 1.0f, -0.1f);
    const uint8_t* light = shot.World(2.1f, 1.0f, -0.1f);
    EXPECT_GT(Sum(light), Sum(dark) + 200) << Sum(dark) << " " << Sum(light);
    EXPECT_EQ(output.find("Failed to"), std::string::npos) << output;
}

const char kPackage[] = R"("fields": {"m_Name": "Bricks"}, "package": {
    "inputs": [{"uid": 10, "type": 3, "default": [1, 0, 0, 1]}],
    "outputs": [
      {"uid": 100, "width": 64, "height": 64, "generator": "solid", "colorA": [255, 0, 0, 255], "colorInput": 10, "altering": [10]},
      {"uid": 101, "width": 64, "height": 64, "generator": "gradient", "colorA": [0, 0, 0, 255], "colorB": [255, 255, 255, 255]}]})";
} // namespace

// The first level waits for its procedural material: the first frame's screenshot already shows
// the generated outputs (the tint input's green, the gradient dark on the left and light on the
// right).
TEST(BuiltinFeatures, ProceduralOutputsAreGeneratedBeforeTheFirstFrame)
{
    Scene scene;
    scene.script = "ScreenshotTaker";
    scene.renderSettings = R"({"m_AmbientLight": [1, 1, 1, 1]})";
    scene.objects = ProceduralObjects(kPackage);
    std::vector<Shot> shots;
    std::string output;
    ASSERT_TRUE(Play(scene, "procedural", {"end to end shot.png"}, shots, &output));
    ExpectGeneratedBoards(shots[0], output);
}

// The procedural material is a shared asset: read with the shared assets at start-up, unloaded
// with the unused assets when the second level (which has none) loads, and read again by the third
// level's boards while that level is integrated. The third level's first frame already shows its
// generated outputs, not the placeholder's blue.
TEST(BuiltinFeatures, ASharedProceduralMaterialReadAgainByALevelIsGeneratedBeforeItsFirstFrame)
{
    Scene scene;
    scene.script = "LevelHopShot";
    std::string description = scene.Description();
    const std::string buildSettings = R"({"class": "BuildSettings", "local": 12})";
    const size_t at = description.find(buildSettings);
    ASSERT_NE(at, std::string::npos);
    description.replace(at, buildSettings.size(), R"({"class": "BuildSettings", "local": 12, "fields": {"levels": ["Assets/Main.scene", "Assets/Empty.scene", "Assets/Boards.scene"]}})");
    const std::string tail = "]}]}";
    ASSERT_EQ(description.compare(description.size() - tail.size(), tail.size(), tail), 0);
    const std::string procedural = R"({"file": "sharedassets0.assets", "local": 63})";
    const std::string gradient = R"({"file": "sharedassets0.assets", "local": 64})";
    description.resize(description.size() - tail.size());
    description += ProceduralAssets(kPackage) + R"(]},
      {"path": "level0", "objects": [
        {"class": "RenderSettings", "local": 1, "fields": {"m_AmbientLight": [1, 1, 1, 1]}},
        {"class": "GameObject", "local": 2, "fields": {"m_Name": "Still", "m_Component": [3], "m_IsActive": true}},
        {"class": "Transform", "local": 3, "fields": {"m_GameObject": 2}}]},
      {"path": "level1", "objects": [
        {"class": "RenderSettings", "local": 1, "fields": {"m_AmbientLight": [1, 1, 1, 1]}})" +
                   ProceduralBoards(procedural, gradient) + "]}]}";
    std::vector<Shot> shots;
    std::string output;
    ASSERT_TRUE(PlayDescription(description, "procedural_level", {"level start.png"}, shots, &output));
    ExpectGeneratedBoards(shots[0], output);
}

// A package cut short is refused by the kit's reader, with an error naming the archive; the
// material is broken and its output keeps the placeholder texel.
TEST(BuiltinFeatures, ADamagedProceduralPackageLeavesThePlaceholder)
{
    // One input and one solid output listing one altering input whose UID is missing.
    const std::string raw = "[73, 80, 75, 71, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 10, 0, 0, 0, 3, 0, 0, 0, 0, 0, 128, 63, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 128, 63,"
                      " 100, 0, 0, 0, 64, 0, 64, 0, 0, 0, 0, 0, 255, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 0, 10, 0, 0, 0, 1, 0, 0, 0]";
    Scene scene;
    scene.script = "ScreenshotTaker";
    scene.renderSettings = R"({"m_AmbientLight": [1, 1, 1, 1]})";
    scene.objects = ProceduralObjects(R"("fields": {"m_Name": "Bricks", "m_PackageData": )" + raw + "}");
    std::vector<Shot> shots;
    std::string output;
    ASSERT_TRUE(Play(scene, "procedural_damaged", {"end to end shot.png"}, shots, &output));
    EXPECT_NE(output.find("Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)"), std::string::npos) << output;
    EXPECT_NE(output.find("\"Bricks\""), std::string::npos) << output;
    // The placeholder texel ff 00 00 ff in the alpha-first format: blue, no red or green.
    const uint8_t* left = shots[0].World(-1.3f, 1.0f, -0.1f);
    EXPECT_GT(left[2], left[0] + 100) << int(left[0]) << " " << int(left[1]) << " " << int(left[2]);
    EXPECT_LT(left[1], 40);
}
