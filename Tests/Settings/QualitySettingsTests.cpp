/*
 * Checks the quality levels: their defaults, the ranges of their fields, how the current level is
 * chosen and stored, and what applying it asks of the engine. Those requests go through a table of
 * service functions, which the fixture replaces with ones that record into a global. Tests compare
 * the recorded calls to tell cheap changes, such as texture limits, from those that need the
 * screen surface rebuilt. The last test covers the stored layout.
 */
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Utilities/PlayerPrefs.h"
#include "Tests/Settings/SettingsTestSupport.h"

#include <functional>

using namespace settingstest;

namespace
{
// What applying a level asked of the services.
struct ServiceCalls
{
    // One entry is added per call, so the size shows how often a service was used and the elements
    // show with what value.
    std::vector<int> anisoModes;
    std::vector<int> textureLimits;
    std::vector<std::pair<float, int>> lodSettings;
    int resolutionRequests = 0;
};
// The recording functions capture nothing and write here. Tests assign a new ServiceCalls to start
// counting from zero.
ServiceCalls gCalls;

QualitySettingsServices RecordingServices()
{
    QualitySettingsServices services;
    services.setGlobalAnisoMode = [](int mode) { gCalls.anisoModes.push_back(mode); };
    services.setMasterTextureLimit = [](int limit) { gCalls.textureLimits.push_back(limit); };
    services.setLODSettings = [](float bias, int maximum) { gCalls.lodSettings.emplace_back(bias, maximum); };
    services.requestScreenResolution = [] { ++gCalls.resolutionRequests; };
    return services;
}

// Gives each test the default levels and an empty call record. The services belong to the whole
// process, so TearDown takes the recording ones out again.
class QualitySettingsTest : public SettingsTest
{
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        gCalls = ServiceCalls();
        SetQualitySettingsServices(RecordingServices());
        // Tests count calls from zero after this, so Reset has to build the levels without calling
        // the services checked here.
        m_Settings->Reset();
    }
    void TearDown() override
    {
        SetQualitySettingsServices(QualitySettingsServices());
        DestroySingleObject(m_Settings);
        SettingsTest::TearDown();
    }
    QualitySettings* m_Settings = Create<QualitySettings>();
};
} // namespace

TEST_F(QualitySettingsTest, ResetMakesTheSixDefaultLevelsWithGoodCurrent)
{
    EXPECT_EQ(m_Settings->GetLevelNames(), (std::vector<std::string>{"Fastest", "Fast", "Simple", "Good", "Beautiful", "Fantastic"}));
    // Indices start at 0, so 3 is "Good", the fourth name. The getters without an index, such as
    // GetShadowDistance, answer for this level.
    EXPECT_EQ(m_Settings->GetCurrentIndex(), 3);
    const QualitySetting& good = m_Settings->GetCurrentLevelSettings();
    EXPECT_EQ(good.shadowCascades, 2);
    EXPECT_EQ(good.vSyncCount, 1);
    EXPECT_TRUE(good.softVegetation);
    EXPECT_EQ(m_Settings->GetShadowDistance(), 40.0f);
    EXPECT_EQ(m_Settings->m_QualitySettings[0].particleRaycastBudget, 4);
    EXPECT_EQ(m_Settings->m_QualitySettings[1].lodBias, 0.4f);
    EXPECT_EQ(m_Settings->m_QualitySettings[5].shadowCascades, 4);
    EXPECT_EQ(m_Settings->m_QualitySettings[5].particleRaycastBudget, 4096);
}

TEST_F(QualitySettingsTest, ConsistencyBringsEveryFieldIntoRange)
{
    // Most fields are simply clamped at their ends, but some allow certain steps and round down to
    // one. Anti-aliasing knows 0, 2, 4 and 8, so 3 gives 2, 6 gives 4 and 1 gives 0. Shadow
    // cascades know 1, 2 and 4, so 3 gives 2 while 0 is raised to 1.
    const struct
    {
        const char* what;
        std::function<void(QualitySetting&)> set;
        // Returns float so that one table can hold integer and floating-point fields; the small
        // integers used here convert exactly.
        std::function<float(const QualitySetting&)> get;
        float expected;
    } kCases[] = {
        {"antiAliasing 3", [](QualitySetting& q) { q.antiAliasing = 3; }, [](const QualitySetting& q) { return float(q.antiAliasing); }, 2},
        {"antiAliasing 6", [](QualitySetting& q) { q.antiAliasing = 6; }, [](const QualitySetting& q) { return float(q.antiAliasing); }, 4},
        {"antiAliasing 16", [](QualitySetting& q) { q.antiAliasing = 16; }, [](const QualitySetting& q) { return float(q.antiAliasing); }, 8},
        {"antiAliasing 1", [](QualitySetting& q) { q.antiAliasing = 1; }, [](const QualitySetting& q) { return float(q.antiAliasing); }, 0},
        {"antiAliasing -4", [](QualitySetting& q) { q.antiAliasing = -4; }, [](const QualitySetting& q) { return float(q.antiAliasing); }, 0},
        {"shadowCascades 3", [](QualitySetting& q) { q.shadowCascades = 3; }, [](const QualitySetting& q) { return float(q.shadowCascades); }, 2},
        {"shadowCascades 0", [](QualitySetting& q) { q.shadowCascades = 0; }, [](const QualitySetting& q) { return float(q.shadowCascades); }, 1},
        {"shadowCascades 9", [](QualitySetting& q) { q.shadowCascades = 9; }, [](const QualitySetting& q) { return float(q.shadowCascades); }, 4},
        {"blendWeights 3", [](QualitySetting& q) { q.blendWeights = 3; }, [](const QualitySetting& q) { return float(q.blendWeights); }, 2},
        {"lodBias -1", [](QualitySetting& q) { q.lodBias = -1.0f; }, [](const QualitySetting& q) { return q.lodBias; }, 0},
        {"pixelLightCount -2", [](QualitySetting& q) { q.pixelLightCount = -2; }, [](const QualitySetting& q) { return float(q.pixelLightCount); }, 0},
        {"shadows 7", [](QualitySetting& q) { q.shadows = 7; }, [](const QualitySetting& q) { return float(q.shadows); }, 2},
        {"shadowResolution 4", [](QualitySetting& q) { q.shadowResolution = 4; }, [](const QualitySetting& q) { return float(q.shadowResolution); }, 3},
        {"shadowDistance -5", [](QualitySetting& q) { q.shadowDistance = -5.0f; }, [](const QualitySetting& q) { return q.shadowDistance; }, 0},
        {"textureQuality 11", [](QualitySetting& q) { q.textureQuality = 11; }, [](const QualitySetting& q) { return float(q.textureQuality); }, 10},
        {"anisotropicTextures 5", [](QualitySetting& q) { q.anisotropicTextures = 5; }, [](const QualitySetting& q) { return float(q.anisotropicTextures); }, 3},
        {"vSyncCount 3", [](QualitySetting& q) { q.vSyncCount = 3; }, [](const QualitySetting& q) { return float(q.vSyncCount); }, 2},
        {"maximumLODLevel 8", [](QualitySetting& q) { q.maximumLODLevel = 8; }, [](const QualitySetting& q) { return float(q.maximumLODLevel); }, 7},
    };
    for (const auto& c : kCases)
    {
        // A new level for each row, so the one field that is set is the one that can be out of
        // range.
        QualitySetting level;
        c.set(level);
        level.CheckConsistency();
        EXPECT_EQ(c.get(level), c.expected) << c.what;
    }
}

TEST_F(QualitySettingsTest, EmptyDataGetsTheDefaultLevelsAndTheIndexIsClamped)
{
    m_Settings->m_QualitySettings.clear();
    m_Settings->m_CurrentQuality = 9;
    // Asked before the list is repaired: with no levels and an index of 9, the getter still has to
    // return a usable level.
    EXPECT_EQ(m_Settings->GetCurrentLevelSettings().name, "Fastest");
    // The levels are restored and the index is limited to them, so 9 becomes 5, the last of six. A
    // negative index becomes 0 below.
    m_Settings->CheckConsistency();
    EXPECT_EQ(m_Settings->GetLevelCount(), 6);
    EXPECT_EQ(m_Settings->GetCurrentIndex(), 5);
    m_Settings->m_CurrentQuality = -2;
    m_Settings->CheckConsistency();
    EXPECT_EQ(m_Settings->GetCurrentIndex(), 0);
}

TEST_F(QualitySettingsTest, ThePreferenceChoosesTheLevelOnLoad)
{
    // A stored preference overrides the index from the data and is clamped to the six levels: 99
    // gives 5 and -1 gives 0. In the last row nothing is stored, so its 0 is ignored and the
    // loaded index 2 stays.
    const struct
    {
        bool stored;
        int preference;
        int expected;
    } kCases[] = {{true, 99, 5}, {true, -1, 0}, {true, 1, 1}, {false, 0, 2}};
    for (const auto& c : kCases)
    {
        // Removes what the previous row stored; otherwise the row without a preference would still
        // find one.
        PlayerPrefs::DeleteKey("IlvarGraphicsQuality");
        if (c.stored)
            PlayerPrefs::SetInt("IlvarGraphicsQuality", c.preference);
        m_Settings->m_CurrentQuality = 2;
        gCalls = ServiceCalls();
        m_Settings->CompleteLoad(0);
        EXPECT_EQ(m_Settings->GetCurrentIndex(), c.expected) << c.preference;
        // The cheap settings are applied; the surface is left alone.
        EXPECT_EQ(gCalls.textureLimits.size(), 1u);
        EXPECT_EQ(gCalls.resolutionRequests, 0);
    }
}

TEST_F(QualitySettingsTest, SettingALevelStoresThePreferenceAndRebuildsOnlyForNewSurfaceValues)
{
    const struct
    {
        int from, to;
        bool expensive;
        int expectedIndex;
        int expectedRequests;
    } kCases[] = {
        {3, 3, true, 3, 0},    // same level: preference rewritten, cheap settings applied again
        {3, 4, true, 4, 1},    // anti-aliasing 0 -> 2
        {3, 2, true, 2, 1},    // vertical sync 1 -> 0
        {4, 5, true, 5, 0},    // same anti-aliasing and vertical sync
        {3, 4, false, 4, 0},   // expensive changes not asked for
        {3, 99, true, 5, 1},
        {3, -7, true, 0, 1},
    };
    for (const auto& c : kCases)
    {
        // Written straight to the member, so choosing the starting level neither calls a service
        // nor touches the preference.
        m_Settings->m_CurrentQuality = c.from;
        // 17 is not the index of a level, so finding it afterwards would mean that the preference
        // was not rewritten. This matters most for the row that selects the same level again.
        PlayerPrefs::SetInt("IlvarGraphicsQuality", 17);
        gCalls = ServiceCalls();
        m_Settings->SetQualityLevel(c.to, c.expensive);
        EXPECT_EQ(m_Settings->GetCurrentIndex(), c.expectedIndex);
        EXPECT_EQ(PlayerPrefs::GetInt("IlvarGraphicsQuality", -1), c.expectedIndex);
        // A request needs both permission for expensive changes and a different anti-aliasing or
        // vertical sync value. Going from 3 to 4 asks once when allowed and not at all otherwise,
        // and from 4 to 5 both values are equal.
        EXPECT_EQ(gCalls.resolutionRequests, c.expectedRequests) << c.from << " -> " << c.to;
        // The element is read on the next line, so a missing call has to stop the test here.
        ASSERT_EQ(gCalls.anisoModes.size(), 1u);
        EXPECT_EQ(gCalls.anisoModes[0], m_Settings->GetCurrentLevelSettings().anisotropicTextures);
        EXPECT_EQ(gCalls.textureLimits.size(), 1u);
    }
}

TEST_F(QualitySettingsTest, StrippedLevelsRaiseTheMaximumLODLevel)
{
    // The builds's stripped maximum is kept outside the levels and is combined with the current
    // level's own maximum when settings are applied.
    m_Settings->m_StrippedMaximumLODLevel = 2;
    m_Settings->ApplySettings(-1, false);
    ASSERT_EQ(gCalls.lodSettings.size(), 1u);
    EXPECT_EQ(gCalls.lodSettings[0].first, 1.0f);
    // The larger of the two maximums is passed on, so the services are not told to use detail
    // levels below 2.
    EXPECT_EQ(gCalls.lodSettings[0].second, 2);
}

TEST_F(QualitySettingsTest, SettersOfTheCurrentLevel)
{
    // 3 is rounded down to 2, which differs from the current 0 and therefore needs one new
    // surface.
    m_Settings->SetAntiAliasing(3);
    EXPECT_EQ(m_Settings->GetCurrentLevelSettings().antiAliasing, 2);
    EXPECT_EQ(gCalls.resolutionRequests, 1);
    // The current level already has a vertical sync count of 1, so no second request may follow.
    m_Settings->SetVSyncCount(1);
    EXPECT_EQ(gCalls.resolutionRequests, 1);

    // The limit is clamped before it is passed on: the service receives 10, not 12.
    m_Settings->SetTextureQuality(12);
    EXPECT_EQ(m_Settings->GetCurrentLevelSettings().textureQuality, 10);
    EXPECT_EQ(gCalls.textureLimits, (std::vector<int>{10}));
    // Both calls repeat values that are already set, so neither may apply the settings again.
    m_Settings->SetTextureQuality(10);
    m_Settings->SetLODBias(1.0f);
    EXPECT_EQ(gCalls.textureLimits.size(), 1u);

    // These setters bring their values into range too: 3 cascades become 2, projection 5 becomes 1
    // and a negative distance becomes 0. None of them may pass on a texture limit.
    m_Settings->SetShadowCascades(3);
    m_Settings->SetShadowProjection(5);
    m_Settings->SetShadowDistance(-1.0f);
    m_Settings->SetPixelLightCount(7);
    const QualitySetting& level = m_Settings->GetCurrentLevelSettings();
    EXPECT_EQ(level.shadowCascades, 2);
    EXPECT_EQ(level.shadowProjection, 1);
    EXPECT_EQ(level.shadowDistance, 0.0f);
    EXPECT_EQ(level.pixelLightCount, 7);
    EXPECT_EQ(gCalls.textureLimits.size(), 1u);
}

TEST_F(QualitySettingsTest, LevelsSurviveARoundTripWithVSyncAfterTheBooleans)
{
    // Cuts the list to two levels. The current index was 3 and would now lie outside, so it is set
    // to 1 below.
    m_Settings->m_QualitySettings.resize(2);
    m_Settings->m_QualitySettings[1].name = "Custom";
    m_Settings->m_QualitySettings[1].softParticles = true;
    m_Settings->m_QualitySettings[1].vSyncCount = 2;
    m_Settings->m_QualitySettings[1].particleRaycastBudget = 77;
    m_Settings->m_CurrentQuality = 1;
    m_Settings->m_StrippedMaximumLODLevel = 3;

    QualitySettings* read = Create<QualitySettings>();
    ReadFromMemory(*read, WriteToMemory(*m_Settings));
    ASSERT_EQ(read->GetLevelCount(), 2);
    EXPECT_EQ(read->m_CurrentQuality, 1);
    EXPECT_EQ(read->m_StrippedMaximumLODLevel, 3);
    EXPECT_EQ(read->m_QualitySettings[1].name, "Custom");
    EXPECT_TRUE(read->m_QualitySettings[1].softParticles);
    EXPECT_EQ(read->m_QualitySettings[1].vSyncCount, 2);
    EXPECT_EQ(read->m_QualitySettings[1].particleRaycastBudget, 77);
    DestroySingleObject(read);

    TypeTree tree;
    GenerateTypeTree(*m_Settings, tree);
    EXPECT_EQ(tree.m_Version, 5);
    EXPECT_EQ(ChildNames(tree), (std::vector<std::string>{"m_CurrentQuality", "m_QualitySettings", "m_StrippedMaximumLODLevel"}));
    // A vector is stored as a node "Array" whose child "data" describes one element, which is why
    // the path has these two extra parts.
    const TypeTree* record = FindTypeTreeNodeByPath(tree, "m_QualitySettings.Array.data");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->m_Type, "QualitySetting");
    EXPECT_EQ(record->m_Version, 2);
    const std::vector<std::string> fields = ChildNames(*record);
    // Gives a field's position in the stream. A name that is not found gives the size of the list
    // instead of an error.
    const auto at = [&](const char* name) { return std::find(fields.begin(), fields.end(), name) - fields.begin(); };
    EXPECT_EQ(fields.size(), 17u);
    // vSyncCount comes right after softVegetation rather than next to the other integers. Data is
    // read in this order, so moving it would change the format.
    EXPECT_EQ(at("vSyncCount"), at("softVegetation") + 1);
    EXPECT_EQ(at("softParticles"), at("antiAliasing") + 1);
}
