#pragma once
// Helpers shared by the file tests: console capture and a scratch folder.

#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace files_test
{
// Captures everything the console prints while alive.
class ConsoleCapture
{
public:
    ConsoleCapture() : m_Stream(open_memstream(&m_Buffer, &m_Size)) { SetConsoleOutputStreamForTests(m_Stream); }
    ~ConsoleCapture()
    {
        SetConsoleOutputStreamForTests(nullptr);
        fclose(m_Stream);
        free(m_Buffer);
    }
    std::string Text()
    {
        fflush(m_Stream);
        return std::string(m_Buffer, m_Size);
    }
    // Log entries are printed in the two-line form, each ending in "Line: N)\n\n".
    int EntryCount()
    {
        const std::string text = Text();
        int count = 0;
        for (size_t at = text.find("(Filename: "); at != std::string::npos; at = text.find("(Filename: ", at + 1))
            ++count;
        return count;
    }

private:
    char* m_Buffer = nullptr;
    size_t m_Size = 0;
    FILE* m_Stream;
};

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
