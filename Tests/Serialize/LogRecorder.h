/*
 * Sends console output into a memory stream and collects log messages through a callback, which
 * finds the recorder through a static pointer. Pointer, callback and stream are set globally, so
 * recorders must not overlap: a second one takes over the messages, and its destructor clears the
 * pointer.
 */
#pragma once
// Records every log entry's message (and keeps the console quiet) while alive.

#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

class LogRecorder
{
public:
    LogRecorder() : m_Stream(open_memstream(&m_Buffer, &m_Size))
    {
        Current() = this;
        SetConsoleOutputStreamForTests(m_Stream);
        SetLogCallback(&Record, true);
    }
    ~LogRecorder()
    {
        SetLogCallback(nullptr, false);
        SetConsoleOutputStreamForTests(nullptr);
        // Closing flushes into the buffer and may move it, so the buffer is freed only afterwards.
        fclose(m_Stream);
        free(m_Buffer);
        Current() = nullptr;
    }
    LogRecorder(const LogRecorder&) = delete;
    LogRecorder& operator=(const LogRecorder&) = delete;

    const std::vector<std::string>& Messages() const { return m_Messages; }
    int Count(const std::string& message) const { return int(std::count(m_Messages.begin(), m_Messages.end(), message)); }
    void Clear() { m_Messages.clear(); }

private:
    static LogRecorder*& Current()
    {
        static LogRecorder* current = nullptr;
        return current;
    }
    static void Record(const std::string& message, const std::string&, int)
    {
        if (Current() != nullptr)
            Current()->m_Messages.push_back(message);
    }

    // Must stay declared before m_Stream, or these initialisers would wipe what open_memstream
    // stored.
    char* m_Buffer = nullptr;
    size_t m_Size = 0;
    FILE* m_Stream;
    std::vector<std::string> m_Messages;
};
