#pragma once
// Captures everything the console prints while alive, from any thread.

#include "Runtime/Utilities/LogAssert.h"

#include <cstdio>
#include <cstdlib>
#include <string>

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
    // Log entries print in the two-line form, each holding one "(Filename: ".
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

// The console text of one error logged through LogMessage with no file and line 0.
inline std::string ConsoleTextOfErrorWithoutFile(const std::string& message)
{
    return message + "\n \n(Filename:  Line: 0)\n\n";
}
