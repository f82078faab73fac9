/*
 * Exercises GL contexts from creation to destruction, the sharing of objects between them, the
 * entry-point lookup, and the version and host queries. Tests that need a context use a fixture
 * that skips without one and resets the current context and the lookup afterwards, because both
 * outlast a single test. The preparation test stays outside that fixture: its `SetUp` asks whether
 * contexts are supported, which would come before the preparation being tested.
 */
#include "Platform/DeviceQueries/DeviceQueries.h"
#include "Platform/GLContext/GLContext.h"
#include "Runtime/GfxDevice/opengles20/GLES2Functions.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
class GLContextLayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!IsGLContextSupported())
            GTEST_SKIP() << "EGL cannot create a context on this machine";
    }
    void TearDown() override
    {
        // Runs after a skip or a failed assertion too, so the next test starts with no current
        // context and the default lookup.
        MakeGLContextCurrent(nullptr);
        SetGLProcAddressLookup(nullptr);
    }
};

// Only a recognisable address: the tests compare it and never call it through this type.
GLFunctionPointer gMarker = reinterpret_cast<GLFunctionPointer>(&MakeGLContextCurrent);
GLFunctionPointer MarkingLookup(const char*)
{
    return gMarker;
}

// glIsTexture through the layer's lookup: true when `name` is a texture in the current share group.
bool IsTextureHere(GLuint name)
{
    // Looked up at each call, so the answer comes from whichever context is current at that
    // moment.
    auto isTexture = reinterpret_cast<GLboolean (*)(GLuint)>(LookupGLProcAddress("glIsTexture"));
    return isTexture(name) == GL_TRUE;
}
} // namespace

// First in the file: the display must not have been asked for before. The context the preparing
// thread made for the first request draws on this thread; a second request gets a context of its own.
TEST(GLContextPreparation, ADisplayFoundAheadServesTheFirstContext)
{
    PrepareGLContextSupport();
    // A repeated request must leave the first one's work usable.
    PrepareGLContextSupport();
    if (!IsGLContextSupported())
        GTEST_SKIP() << "EGL cannot create a context on this machine";
    GLContext* context = CreateBestGLContext();
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(GetGLContextAPILevel(context), 2);
    ASSERT_TRUE(MakeGLContextCurrent(context));
    ASSERT_TRUE(CreateGLMainSurface(context, 4, 4));
    ASSERT_TRUE(LoadGLES2Functions());
    // Clearing to opaque red and reading one pixel back shows that the context really draws on
    // this thread: red and alpha read 255, green 0.
    gGL.ClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    gGL.Clear(GL_COLOR_BUFFER_BIT);
    unsigned char pixel[4] = {};
    gGL.ReadPixels(1, 1, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[3], 255);

    GLContext* second = CreateBestGLContext();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, context);
    EXPECT_TRUE(MakeGLContextCurrent(second));
    // Neither context is current any more when the two are destroyed.
    EXPECT_TRUE(MakeGLContextCurrent(nullptr));
    DestroyGLContext(second);
    DestroyGLContext(context);
}

TEST_F(GLContextLayer, ContextsComeByLevelWithTheirMainSurfaces)
{
    GLContext* es2 = CreateBestGLContext();
    ASSERT_NE(es2, nullptr);
    EXPECT_EQ(GetGLContextAPILevel(es2), 2);
    ASSERT_TRUE(MakeGLContextCurrent(es2));
    EXPECT_EQ(GetCurrentGLContext(), es2);
    ASSERT_TRUE(CreateGLMainSurface(es2, 32, 16));
    const GLMainSurface& surface = GetGLMainSurface(es2);
    // A level 2 main surface is a framebuffer object with a non-zero name; the level 1 context
    // below reports 0 instead.
    EXPECT_NE(surface.framebuffer, 0u);
    EXPECT_EQ(surface.width, 32);
    EXPECT_EQ(surface.height, 16);
    ASSERT_TRUE(LoadGLES2Functions());
    EXPECT_EQ(gGL.CheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    PresentGLContext(es2);
    PresentGLContext(es2);
    EXPECT_EQ(GetGLContextPresentCount(es2), 2);
    // A new size remakes the surface.
    ASSERT_TRUE(CreateGLMainSurface(es2, 8, 8));
    // Fetched again after the remake instead of being read through `surface`.
    EXPECT_EQ(GetGLMainSurface(es2).width, 8);

    GLContext* es1 = CreateGLContext(1);
    ASSERT_NE(es1, nullptr);
    EXPECT_EQ(GetGLContextAPILevel(es1), 1);
    ASSERT_TRUE(MakeGLContextCurrent(es1));
    ASSERT_TRUE(CreateGLMainSurface(es1, 16, 16));
    EXPECT_EQ(GetGLMainSurface(es1).framebuffer, 0u); // a pbuffer
    EXPECT_EQ(GetGLMainSurface(es1).width, 16);
    EXPECT_STRNE(reinterpret_cast<const char*>(gGL.GetString(GL_VERSION)), nullptr);
    // `gGL` was loaded while `es2` was current, but the string describes the context current now.
    // OpenGL ES 1.x common-profile versions contain "ES-CM 1.".
    EXPECT_NE(strstr(reinterpret_cast<const char*>(gGL.GetString(GL_VERSION)), "ES-CM 1."), nullptr);

    // Levels 0 and 7 do not exist, and asking for them gives null instead of some other level.
    EXPECT_EQ(CreateGLContext(0), nullptr);
    EXPECT_EQ(CreateGLContext(7), nullptr);
    DestroyGLContext(es1);
    // `es1` was current when it was destroyed, so no context may be left current.
    EXPECT_EQ(GetCurrentGLContext(), nullptr);
    DestroyGLContext(es2);
}

TEST_F(GLContextLayer, ContextsInAShareGroupSeeEachOthersObjects)
{
    GLContext* first = CreateGLContext(2);
    ASSERT_NE(first, nullptr);
    GLContext* shared = CreateGLContext(2, first);
    GLContext* separate = CreateGLContext(2);
    ASSERT_NE(shared, nullptr);
    ASSERT_NE(separate, nullptr);

    ASSERT_TRUE(MakeGLContextCurrent(first));
    ASSERT_TRUE(LoadGLES2Functions());
    GLuint texture = 0;
    gGL.GenTextures(1, &texture);
    // `glGenTextures` only reserves a name. The texture object exists from the first bind, and
    // without it `glIsTexture` would answer false even in this context.
    gGL.BindTexture(GL_TEXTURE_2D, texture);
    ASSERT_TRUE(IsTextureHere(texture));

    ASSERT_TRUE(MakeGLContextCurrent(shared));
    EXPECT_TRUE(IsTextureHere(texture));
    ASSERT_TRUE(MakeGLContextCurrent(separate));
    EXPECT_FALSE(IsTextureHere(texture));

    DestroyGLContext(separate);
    DestroyGLContext(shared);
    DestroyGLContext(first);
}

TEST_F(GLContextLayer, TheEntryPointLookupCanBeReplacedAndRestored)
{
    EXPECT_NE(LookupGLProcAddress("glDrawElements"), nullptr);
    EXPECT_EQ(LookupGLProcAddress(""), nullptr);
    SetGLProcAddressLookup(&MarkingLookup);
    EXPECT_EQ(LookupGLProcAddress("glDrawElements"), gMarker);
    SetGLProcAddressLookup(nullptr);
    // Passing null brings the default lookup back, so both calls must give the same address.
    EXPECT_EQ(LookupGLProcAddress("glDrawElements"), DefaultGLProcAddressLookup("glDrawElements"));
}

TEST(DeviceQueries, VersionsCompareNumerically)
{
    struct Case { const char* a; const char* b; int sign; };
    // Comparing as text would put "10.2" below "9.9". Missing parts count as zero ("4.3" equals
    // "4.3.0"), the suffix of "6.1.0-18-amd64" does not count, and an empty version is below "1".
    const Case cases[] = {
        {"4.3", "5.0", -1}, {"5.0", "4.3", 1},     {"10.2", "9.9", 1}, {"4.3", "4.3.0", 0},
        {"4.3", "4.3.1", -1}, {"6.1.0-18-amd64", "6.1", 0}, {"", "1", -1}, {"2", "", 1},
    };
    for (const Case& c : cases)
    {
        int result = CompareVersionStrings(c.a, c.b);
        // Reduces the result to -1, 0 or 1, so a case fixes only the sign and not the size of the
        // difference.
        EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.a << " vs " << c.b;
    }
    // This host's version lies in a range around itself, and not in one below it.
    EXPECT_TRUE(IsSystemVersionInRange(GetSystemVersion(), "100000"));
    EXPECT_FALSE(IsSystemVersionInRange("0", "0.1"));
}

TEST(DeviceQueries, HostFactsAreAnsweredAndKept)
{
    EXPECT_EQ(GetDeviceGeneration(), 0);
    EXPECT_STRNE(GetHardwareModel(), "");
    EXPECT_GT(GetPhysicalMemoryMB(), 0);
    EXPECT_EQ(GetPhysicalMemoryMB(), GetPhysicalMemoryMB());
    double first = GetTimeSinceStartup();
    EXPECT_GE(first, 0.0);
    // Equal readings pass, since two calls may fall within one clock step; only a step backwards
    // fails.
    EXPECT_GE(GetTimeSinceStartup(), first);
}
