#pragma once
// Helpers shared by the file tests: console capture and a scratch folder.

#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Common/ConsoleCapture.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace files_test
{
using ::ConsoleCapture;

// A fresh folder under the system's temporary folder, deleted with everything in it.
class ScratchFolder
{
public:
    ScratchFolder()
    {
        const char* base = getenv("TMPDIR");
        std::string pattern = std::string(base && base[0] ? base : "/tmp") + "/ilvar-files-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr)
            m_Path = pattern;
    }
    ~ScratchFolder()
    {
        if (!m_Path.empty())
            DeleteFileOrDirectory(m_Path);
    }
    const std::string& Path() const { return m_Path; }
    std::string operator/(const std::string& name) const { return m_Path + "/" + name; }

private:
    std::string m_Path;
};

inline bool WriteText(const std::string& path, const std::string& text) { return WriteBytesToFile(text.data(), text.size(), path); }
} // namespace files_test
