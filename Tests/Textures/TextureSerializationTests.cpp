/*
 * Reads textures back from data files built on the spot and checks that pixel bytes are kept only
 * when the fields stored beside them describe them. Each test puts field values into JSON, Build
 * turns them into one assets file in a fresh DataFolder, and Read loads an object from it by local
 * ID. The outcome is judged from the pixel pointer, the upload state and the console text. Build
 * has to come before Read, and each Build replaces the folder of the one before.
 */
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Tests/DataBuilder/DataFolderTestSupport.h"
#include "Tests/GfxDevice/GLTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace
{
using nlohmann::json;

// Byte i is (i * 7 + seed) & 0xFF, so a test can compute the byte it expects at an index without
// keeping the array. With seed 4, byte 63 is 441 + 4 = 445, which is stored as 189.
json Bytes(size_t count, int seed)
{
    json bytes = json::array();
    for (size_t i = 0; i < count; ++i)
        bytes.push_back(int((i * 7 + size_t(seed)) & 0xFF));
    return bytes;
}

// The declared image size and the number of bytes stored are separate parameters so that a case
// can make them disagree. The width also seeds the bytes, so textures of different widths hold
// different data.
json Texture2DFields(int width, int height, int format, int imageSize, int imageCount, size_t blockBytes, bool mipMap = false)
{
    return {{"m_Name", "T"},
            {"m_Width", width},
            {"m_Height", height},
            {"m_CompleteImageSize", imageSize},
            {"m_TextureFormat", format},
            {"m_MipMap", mipMap},
            {"m_ImageCount", imageCount},
            {"m_TextureDimension", 2},
            {"image data", Bytes(blockBytes, width)}};
}

// Textures read from a Data folder the data builder writes, on a headless device.
class TextureSerializationTest : public GLES20HookedDeviceTest
{
protected:
    static void SetUpTestSuite() { databuilder::StartObjectModel(nullptr); }

    void TearDown() override
    {
        // The folder is released while the base fixture still stands. Left to the member's
        // destructor, it would go only after the base tear-down.
        data.reset();
        GLES20HookedDeviceTest::TearDown();
    }

    // One file of the given objects ({"class", "local", "fields"}), opened for reading.
    void Build(const json& objects, bool resourceImage = false)
    {
        data.reset(new DataFolder());
        // Read asks for this same path, and the companion file's name is built on it, so these
        // literals have to change together.
        json file = {{"path", "sharedassets0.assets"}, {"objects", objects}};
        if (resourceImage)
            file["resourceImage"] = true;
        // json::array keeps a list of one element an array; with bare braces the JSON library
        // could take it for something else.
        BuildInto(json({{"files", json::array({file})}}).dump(), data->Folder());
        data->Open();
    }

    template<class T>
    T* Read(SInt32 localID)
    {
        return data->LoadAs<T>("sharedassets0.assets", localID);
    }

    std::unique_ptr<DataFolder> data;
};

TEST_F(TextureSerializationTest, ImageDataReadsInlineOrFromTheResourceImage)
{
    for (bool resourceImage : {false, true})
    {
        Build(json::array({{{"class", "Texture2D"}, {"local", 1}, {"fields", Texture2DFields(4, 4, kTexFormatRGBA32, 64, 1, 64)}},
                           {{"class", "Texture2D"}, {"local", 2}, {"fields", Texture2DFields(2, 2, kTexFormatAlpha8, 4, 1, 4)}}}),
              resourceImage);
        // Remembering the length of the console text lets the test look only at what the two reads
        // print.
        const size_t before = console->Text().size();
        Texture2D* texture = Read<Texture2D>(1);
        ASSERT_NE(texture, nullptr);
        ASSERT_NE(texture->GetRawImageData(), nullptr) << console->Text();
        EXPECT_EQ(texture->GetRawImageData()[63], (63 * 7 + 4) & 0xFF);
        EXPECT_TRUE(texture->IsUploaded());
        Texture2D* small = Read<Texture2D>(2);
        ASSERT_NE(small->GetRawImageData(), nullptr);
        // With a resource image both blocks share one companion file, so a lost offset would
        // return the other texture's bytes. Here 3 * 7 + 2 = 23 is expected, while the first
        // texture has 25 at that index.
        EXPECT_EQ(small->GetRawImageData()[3], (3 * 7 + 2) & 0xFF);
        EXPECT_EQ(console->Text().size(), before) << console->Text().substr(before);
        const std::string companion = data->Folder() + "/sharedassets0.assets.resG";
        EXPECT_EQ(IsFileCreated(companion), resourceImage);
        if (resourceImage)
        {
            // The exact length leaves no room for a header or for padding between the two blocks.
            EXPECT_EQ(GetFileLength(companion), 64 + 4);
        }
    }
}

TEST_F(TextureSerializationTest, FieldsThatDisagreeWithTheBlockKeepNoData)
{
    // The sizes follow from the fields. A 4 x 4 RGBA32 image is 64 bytes and its chain 64 + 16 + 4
    // = 84. ETC at 6 x 6 counts 6 * 6 / 2 = 18 bytes, not four whole blocks of 8, and PVRTC has a
    // floor of 32 where 4 x 4 at 4 bits would give 8. A cubemap needs six square faces, so 4 x 4
    // Alpha8 stores 6 * 16 = 96.
    const struct
    {
        const char* what;
        const char* className;
        json fields;
        // Also decides the message: the console must say that the fields do not describe the data
        // exactly when this is false.
        bool keepsData;
    } cases[] = {
        {"plain", "Texture2D", Texture2DFields(4, 4, kTexFormatRGBA32, 64, 1, 64), true},
        {"width past the limit", "Texture2D", Texture2DFields(10001, 1, kTexFormatAlpha8, 10001, 1, 10001), false},
        {"bad format", "Texture2D", Texture2DFields(4, 4, 20, 64, 1, 64), false},
        {"image size unlike the fields", "Texture2D", Texture2DFields(4, 4, kTexFormatRGBA32, 60, 1, 60), false},
        {"block unlike the image size", "Texture2D", Texture2DFields(4, 4, kTexFormatRGBA32, 64, 1, 32), false},
        {"block unlike two images", "Texture2D", Texture2DFields(4, 4, kTexFormatRGBA32, 64, 2, 64), false},
        {"mip chain", "Texture2D", Texture2DFields(4, 4, kTexFormatRGBA32, 84, 1, 84, true), true},
        {"mip chain missing", "Texture2D", Texture2DFields(4, 4, kTexFormatRGBA32, 64, 1, 64, true), false},
        {"ETC unrounded", "Texture2D", Texture2DFields(6, 6, kTexFormatETC_RGB4, 18, 1, 18), true},
        {"ETC rounded", "Texture2D", Texture2DFields(6, 6, kTexFormatETC_RGB4, 32, 1, 32), false},
        {"PVRTC minimum", "Texture2D", Texture2DFields(4, 4, kTexFormatPVRTC_RGB4, 32, 1, 32), true},
        {"PVRTC below the minimum", "Texture2D", Texture2DFields(4, 4, kTexFormatPVRTC_RGB4, 8, 1, 8), false},
        {"variable-size group", "Texture2D", Texture2DFields(4, 4, 39, 100, 1, 100), true},
        {"cube faces", "Cubemap", Texture2DFields(4, 4, kTexFormatAlpha8, 16, 6, 96), true},
        {"cube of one face", "Cubemap", Texture2DFields(4, 4, kTexFormatAlpha8, 16, 1, 16), false},
        {"oblong cube", "Cubemap", Texture2DFields(8, 4, kTexFormatAlpha8, 32, 6, 192), false},
    };
    for (const auto& c : cases)
    {
        // A second object after it shows the file stays readable.
        Build(json::array({{{"class", c.className}, {"local", 1}, {"fields", c.fields}},
                           {{"class", "Texture2D"}, {"local", 2}, {"fields", Texture2DFields(2, 2, kTexFormatAlpha8, 4, 1, 4)}}}));
        const size_t before = console->Text().size();
        Texture2D* texture = Read<Texture2D>(1);
        ASSERT_NE(texture, nullptr) << c.what;
        const std::string printed = console->Text().substr(before);
        EXPECT_EQ(texture->GetRawImageData() != nullptr, c.keepsData) << c.what << ": " << printed;
        EXPECT_EQ(printed.find("do not describe") != std::string::npos, !c.keepsData) << c.what << ": " << printed;
        // Dropped data has its own message and must not be reported as a serialization mismatch as
        // well.
        EXPECT_EQ(printed.find("Mismatched serialization"), std::string::npos) << c.what << ": " << printed;
        Texture2D* next = Read<Texture2D>(2);
        ASSERT_NE(next, nullptr);
        EXPECT_NE(next->GetRawImageData(), nullptr) << c.what;
    }
}

TEST_F(TextureSerializationTest, TexturesWithoutDataReadSilently)
{
    // Nothing is declared and nothing is stored, although 4 x 4 RGBA32 would take 64 bytes. Unlike
    // the mismatches above, this is accepted without a message.
    json fields = Texture2DFields(4, 4, kTexFormatRGBA32, 0, 1, 0);
    Build(json::array({{{"class", "Texture2D"}, {"local", 1}, {"fields", fields}}}));
    const size_t before = console->Text().size();
    Texture2D* texture = Read<Texture2D>(1);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->GetRawImageData(), nullptr);
    EXPECT_FALSE(texture->IsUploaded());
    EXPECT_EQ(console->Text().size(), before) << console->Text().substr(before);
}

TEST_F(TextureSerializationTest, NonReadableTexturesReReadTheirFileOnReload)
{
    json fields = Texture2DFields(4, 4, kTexFormatRGBA32, 64, 1, 64);
    fields["m_IsReadable"] = false;
    // The file's filter mode differs from the one set later, so a reload that brought the file's
    // settings back would show.
    fields["m_TextureSettings"] = {{"m_FilterMode", 0}};
    Build(json::array({{{"class", "Texture2D"}, {"local", 1}, {"fields", fields}}}));
    Texture2D* texture = Read<Texture2D>(1);
    ASSERT_NE(texture, nullptr);
    EXPECT_TRUE(texture->IsUploaded());
    // The pixels are gone from memory once uploaded, so the reload below can only get them from
    // the file, and the folder has to stay in place until then.
    EXPECT_EQ(texture->GetRawImageData(), nullptr);
    EXPECT_EQ(texture->GetFilterMode(), 0);

    // A setting changed at run time survives the re-read.
    texture->SetFilterMode(kTexFilterTrilinear);
    hooks->StartRecording();
    texture->ReloadToGfxDevice();
    hooks->StopRecording();
    // One upload shows that the pixels were found again, and the null pointer after it that they
    // were not kept this time either.
    EXPECT_EQ(hooks->Count("glTexImage2D"), 1);
    EXPECT_EQ(texture->GetRawImageData(), nullptr);
    EXPECT_EQ(texture->GetFilterMode(), kTexFilterTrilinear);
}

TEST_F(TextureSerializationTest, VolumeTexturesCheckTheirBlockToo)
{
    // A 2 x 2 x 2 Alpha8 volume has 8 bytes, and its only smaller level, 1 x 1 x 1, adds one: 9 in
    // all.
    const json good = {{"m_Name", "V"}, {"m_Width", 2}, {"m_Height", 2}, {"m_Depth", 2}, {"m_Format", kTexFormatAlpha8},
                       {"m_MipMap", true}, {"m_DataSize", 9}, {"image data", Bytes(9, 1)}};
    json wrongSize = good;
    // Eight bytes are the top level alone. The declared size and the block agree with each other
    // here but not with m_MipMap.
    wrongSize["m_DataSize"] = 8;
    wrongSize["image data"] = Bytes(8, 1);
    json badFormat = good;
    badFormat["m_Format"] = kTexFormatDXT1;
    for (bool resourceImage : {false, true})
    {
        Build(json::array({{{"class", "Texture3D"}, {"local", 1}, {"fields", good}},
                           {{"class", "Texture3D"}, {"local", 2}, {"fields", wrongSize}},
                           {{"class", "Texture3D"}, {"local", 3}, {"fields", badFormat}}}),
              resourceImage);
        Texture3D* volume = Read<Texture3D>(1);
        ASSERT_NE(volume, nullptr);
        ASSERT_NE(volume->GetImageData(), nullptr);
        // Byte 8 is the single texel of the second level, 8 * 7 + 1 = 57, so the whole chain was
        // read.
        EXPECT_EQ(volume->GetImageData()[8], (8 * 7 + 1) & 0xFF);
        EXPECT_EQ(Read<Texture3D>(2)->GetImageData(), nullptr);
        EXPECT_EQ(Read<Texture3D>(3)->GetImageData(), nullptr);
        EXPECT_EQ(console->Text().find("Mismatched serialization"), std::string::npos);
    }
}
} // namespace
