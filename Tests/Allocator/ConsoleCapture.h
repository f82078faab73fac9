/*
 * Points the engine console at a growing memory stream for the object's lifetime; the destructor
 * detaches the console before the stream closes, since later prints would hit a closed stream.
 */
#pragma once
// Captures everything the engine console prints while alive.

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

private:
    // Declared before m_Stream so these initialisers run before open_memstream fills both in.
    char* m_Buffer = nullptr;
    size_t m_Size = 0;
    FILE* m_Stream;
};
