#pragma once
// Terrain test fixtures: the object model with a probe component that records every
// "OnTerrainChanged" it hears, and terrain assets made and destroyed per test.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Terrain/TerrainData.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace terraintest
{
// (receiving game object, flags), in arrival order.
struct TerrainChange
{
    SInt32 gameObject;
    int flags;
    bool operator==(const TerrainChange&) const = default;
};
std::vector<TerrainChange>& Changes();
// Run by the probe with each change's flags, after recording it (empty: nothing).
std::function<void(int flags)>& ChangeHook();

void StartTerrainObjectModel();

class TerrainTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { StartTerrainObjectModel(); }
    void SetUp() override { Changes().clear(); }
    void TearDown() override;

    // Created as a script does: resolution 33, completed with mode 4.
    TerrainData* NewTerrain();
    GameObject* NewUser(const char* name);
    void Forget(SInt32 instanceID);

    std::vector<SInt32> m_Objects;
};
} // namespace terraintest

namespace terraintest
{
// Log messages while alive.
class LogCapture
{
public:
    LogCapture();
    ~LogCapture();
    const std::vector<std::string>& Messages() const;
};
} // namespace terraintest
