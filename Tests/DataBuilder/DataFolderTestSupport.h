#pragma once
// A Data folder of a test's own, built by the data builder from a description, and read back
// through a persistent manager of the test's own. Everything the test read is destroyed with it.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PersistentManagerBackend.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tools/databuilder/DataBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

// A fresh folder under /tmp, removed by Remove.
inline std::string MakeTemporaryFolder()
{
    char folder[] = "/tmp/ilvar_data_XXXXXX";
    return mkdtemp(folder) != nullptr ? std::string(folder) : std::string();
}

// Builds the description into the folder; the builder's error fails the test.
inline void BuildInto(const std::string& description, const std::string& folder)
{
    std::vector<databuilder::BuiltFile> files;
    std::string error;
    ASSERT_TRUE(databuilder::BuildFiles(description, "", files, error)) << error;
    ASSERT_TRUE(databuilder::WriteFiles(files, folder, error)) << error;
}

class DataFolder
{
public:
    DataFolder() : m_Folder(MakeTemporaryFolder()) {}
    ~DataFolder()
    {
        Close();
        DeleteFileOrDirectory(m_Folder);
    }
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;

    const std::string& Folder() const { return m_Folder; }

    // Starts reading the folder: the base folder and a new persistent manager.
    void Open()
    {
        SetBaseFolder(m_Folder);
        m_Manager.reset(new PathNamePersistentManager(2));
    }
    // Destroys every object read (and any other live object), then the manager.
    void Close()
    {
        if (m_Manager == nullptr)
            return;
        // By instance ID: destroying one object can destroy others of the list (a terrain's own
        // textures and materials go with it).
        std::vector<SInt32> ids;
        Object::FindAllDerivedObjectIDs(ClassID(Object), &ids, false);
        for (SInt32 id : ids)
            DestroySingleObject(Object::IDToPointer(id));
        m_Manager.reset();
        ClearBaseFolder();
    }

    PersistentManager& Manager() { return *m_Manager; }
    SInt32 InstanceID(const std::string& path, SInt32 localID) { return m_Manager->GetInstanceID(path, localID); }
    Object* Load(const std::string& path, SInt32 localID) { return InstanceIDToObject(InstanceID(path, localID)); }
    template<class T>
    T* LoadAs(const std::string& path, SInt32 localID)
    {
        return dynamic_cast<T*>(Load(path, localID));
    }

private:
    std::string m_Folder;
    std::unique_ptr<PersistentManager> m_Manager;
};
