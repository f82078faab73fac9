#pragma once
// A persistent manager over a fresh data folder of its own, and the writing of small files of test
// assets into it. Include from one source file per test executable (with SerializedTestAsset.h).

#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializedFileWriter.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tests/Serialize/SerializedTestAsset.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

class PersistentManagerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { RegisterSerializedTestClasses(); }

    void SetUp() override
    {
        char folder[] = "/tmp/ilvar_persistent_XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        m_Folder = folder;
        SetBaseFolder(m_Folder);
        m_Manager.reset(new PathNamePersistentManager(2));
        SerializedTestAsset::Completions().clear();
    }

    void TearDown() override
    {
        SerializedTestAsset::ReadHook() = nullptr;
        m_Manager.reset();
        std::vector<Object*> assets;
        Object::FindAllDerivedObjects(ClassID(SerializedTestAsset), &assets, false);
        for (Object* asset : assets)
            DestroySingleObject(asset);
        ClearBaseFolder();
        DeleteFileOrDirectory(m_Folder);
    }

    // Assets named "<file>:<local ID>" with value local ID * 10 under local IDs; their references
    // are set by the caller's hook before writing.
    struct FileContent
    {
        std::vector<SInt32> localIDs;
        std::vector<std::string> externals;
        // (local ID of the asset, (file ID, path ID) its reference is written as)
        std::vector<std::pair<SInt32, std::pair<SInt32, SInt32>>> references;
    };

    std::vector<UInt8> WriteBytes(const std::string& name, const FileContent& content, const std::string& engineVersion = "")
    {
        SerializedFileWriter writer;
        if (!engineVersion.empty())
            writer.SetEngineVersion(engineVersion);
        for (const std::string& external : content.externals)
            writer.AddExternalReference(external);
        std::vector<SerializedTestAsset*> assets;
        for (SInt32 localID : content.localIDs)
        {
            assets.push_back(NewTestAsset(name + ":" + std::to_string(localID), localID * 10, {float(localID)}));
            writer.AddObject(localID, *assets.back());
        }
        SInt32 stand = -1000001;
        for (const auto& reference : content.references)
        {
            for (size_t i = 0; i < assets.size(); ++i)
            {
                if (content.localIDs[i] != reference.first)
                    continue;
                // An ID that stands for the referenced object while writing.
                assets[i]->m_Reference = PPtr<Object>::FromInstanceID(stand);
                writer.MapExternalObject(stand, reference.second.first, reference.second.second);
                stand -= 2;
            }
        }
        std::vector<UInt8> bytes;
        EXPECT_TRUE(writer.WriteToMemory(bytes));
        for (SerializedTestAsset* asset : assets)
            DestroySingleObject(asset);
        return bytes;
    }

    void WriteFile(const std::string& name, const FileContent& content, const std::string& engineVersion = "")
    {
        const std::vector<UInt8> bytes = WriteBytes(name, content, engineVersion);
        ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), AppendPathName(m_Folder, name)));
    }

    SerializedTestAsset* Load(const std::string& path, SInt32 localID)
    {
        return dynamic_cast<SerializedTestAsset*>(InstanceIDToObject(m_Manager->GetInstanceID(path, localID)));
    }

    std::string m_Folder;
    std::unique_ptr<PersistentManager> m_Manager;
};
