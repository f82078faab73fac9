#pragma once
// Shared by the settings tests: the object model started once with the settings classes, the
// serialized form of an object in memory, type-tree child names, and player preferences kept in a
// scratch folder for the length of a test.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tests/Files/FilesTestSupport.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace settingstest
{
void StartSettingsObjectModel();

template<class T>
T* Create()
{
    return static_cast<T*>(Object::CreateByClassID(T::GetClassIDStatic()));
}

std::vector<UInt8> WriteToMemory(Object& object);
void ReadFromMemory(Object& object, const std::vector<UInt8>& bytes);
SInt32 ReadSInt32At(const std::vector<UInt8>& bytes, size_t offset);

// The field names of the object's type tree (the root's children), in transfer order.
std::vector<std::string> FieldNames(Object& object);
std::vector<std::string> ChildNames(const TypeTree& node);

// Starts the object model; each test gets an empty preference store of its own.
class SettingsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { StartSettingsObjectModel(); }
    void SetUp() override;
    void TearDown() override;

private:
    files_test::ScratchFolder m_Folder;
};
} // namespace settingstest
