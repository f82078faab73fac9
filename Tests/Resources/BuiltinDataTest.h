#pragma once
// A headless OpenGL ES 2.0 device test over a Data folder the data builder writes (with the
// built-in resources file it adds) and a resource table filled over it. Main thread only.

#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/DataBuilder/DataFolderTestSupport.h"
#include "Tests/GfxDevice/GLTestSupport.h"

class BuiltinDataTest : public GLES20DrawTest
{
protected:
    static void SetUpTestSuite() { databuilder::StartObjectModel(nullptr); }
    void TearDown() override
    {
        if (!IsSkipped())
        {
            data.Close();
            Shader::CleanupShaderRuntime();
        }
        GLES20DrawTest::TearDown();
    }
    // Builds the description, opens the folder and fills the table over it.
    void Open(const char* description)
    {
        BuildInto(description, data.Folder());
        data.Open();
        table.InitializeResources();
    }
    template<class T>
    T* Builtin(const char* name)
    {
        return dynamic_cast<T*>(ResourceManager::GetBuiltinResource(table, T::GetClassIDStatic(), name));
    }

    DataFolder data;
    BuiltinResourceManager table;
};
