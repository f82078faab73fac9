// Transforms read object by object from a damaged file, as references resolve them: each link a
// transform's check resolves may load another transform, and that load's clean-up may edit the list
// the first check is walking.
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tests/DataBuilder/DataFolderTestSupport.h"
#include "Tests/Serialize/LogRecorder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Chains of nested transforms with damaged links (found by the scene-load fuzz target): a child
// whose load fails after it linked itself to its parent leaves the parent's list while the
// parent's check is resolving it; a child whose load adds to its parent's list moves the list's
// storage under the entry being resolved (a use after free the address sanitizer pass sees).
TEST(TransformLoad, DamagedChainsLoadObjectByObjectWithEveryChildListWalkedAsItStands)
{
    databuilder::StartObjectModel(nullptr);
    for (const char* seed : {"child-list-edited-while-a-child-loads", "child-list-moved-while-a-child-loads"})
    {
        SCOPED_TRACE(seed);
        std::string text;
        ASSERT_TRUE(ReadStringFromFile(&text, std::string(ILVAR_FUZZ_SEEDS_DIR) + "/fuzz_scene_load/" + seed));
        DataFolder data;
        ASSERT_TRUE(WriteBytesToFile(text.data(), text.size(), AppendPathName(data.Folder(), "mainData")));
        std::vector<UInt8> bytes(text.begin(), text.end());
        UInt8* block = bytes.data();
        SerializedFile file;
        ASSERT_TRUE(file.InitFromMemory(&block, bytes.size(), 0, 0));
        data.Open();

        LogRecorder log;
        std::vector<Transform*> loaded;
        for (const SerializedObjectEntry& entry : file.GetObjects())
        {
            if (Object::IsDerivedFrom(file.GetClassID(entry.localIdentifierInFile), ClassID(GameManager)))
                continue;
            if (Transform* transform = data.LoadAs<Transform>("mainData", entry.localIdentifierInFile))
                loaded.push_back(transform);
        }
        ASSERT_FALSE(loaded.empty());
        // What loaded is a sound hierarchy: each child listed is a live transform that names the lister.
        for (Transform* transform : loaded)
        {
            for (int i = 0; i < transform->GetChildCount(); ++i)
            {
                ASSERT_NE(transform->GetChild(i), nullptr);
                EXPECT_EQ(transform->GetChild(i)->GetParent(), transform);
            }
        }
        EXPECT_FALSE(log.Messages().empty());
    }
}
} // namespace
