#pragma once
// Threads. Only the main-thread query is here so far; the full thread class follows.

class Thread
{
public:
    // True on the thread that set-up recorded as the main thread (the first caller of
    // SetMainThread, or the process's first thread to ask when none was recorded).
    static bool CurrentThreadIsMainThread();
    // Records the calling thread as the main thread.
    static void SetMainThread();
};
