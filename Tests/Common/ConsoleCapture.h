#pragma once
// Captures everything the console prints while alive, from any thread.

#include "Runtime/Utilities/LogAssert.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

class ConsoleCapture
{
public:
    ConsoleCapture() : m_Stream(open_memstream(&m_Buffer, &m_Size))
    {
        SetConsoleHook(&CountEntry);
        m_EntriesBefore = EntryCounter().load();
        SetConsoleOutputStreamForTests(m_Stream);
    }
    ~ConsoleCapture()
    {
        SetConsoleOutputStreamForTests(nullptr);
        SetConsoleHook(nullptr);
        fclose(m_Stream);
        free(m_Buffer);
    }
    std::string Text()
    {
        fflush(m_Stream);
        return std::string(m_Buffer, m_Size);
    }
    // Log entries (each one console print on a log channel, where plain prints use their own).
    int EntryCount() const { return EntryCounter().load() - m_EntriesBefore; }

private:
    static std::atomic<int>& EntryCounter()
    {
        static std::atomic<int> count{0};
        return count;
    }
    static void CountEntry(int channel, const char*, va_list)
    {
        if (channel != kConsolePlain)
            ++EntryCounter();
    }

    int m_EntriesBefore = 0;
    char* m_Buffer = nullptr;
    size_t m_Size = 0;
    FILE* m_Stream;
};

// The console text of one error logged through LogMessage with no file and line 0: the message
// alone, on one line of its own.
inline std::string ConsoleTextOfErrorWithoutFile(std::string message)
{
    while (!message.empty() && message.back() == '\n')
        message.pop_back();
    return message + "\n";
}
