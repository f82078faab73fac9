#include "Classes/TerminationWatch.h"

#include "Platform/Shell/ShellEvents.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PlayerPrefs.h"

#include <atomic>
#include <cstdlib>
#include <chrono>
#include <csignal>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace
{
enum TerminationPhase
{
    kRunning,
    kTerminating,
    kEnded,
};

struct PhaseDeadlines
{
    double abortAfter;
    double exitAfter;
};

// Seconds from the signal, then from the start of the termination.
const PhaseDeadlines kDeadlines[] = {{2.0, 8.0}, {10.0, 30.0}};

// The signal that asked for the termination (SIGTERM, SIGINT or SIGHUP), for the lines and the status.
int TerminationSignalNumber()
{
    const int signal = GetTerminationSignal();
    return signal > 0 ? signal : SIGTERM;
}
const char* TerminationSignalName()
{
    const int signal = TerminationSignalNumber();
    return signal == SIGINT ? "SIGINT" : signal == SIGHUP ? "SIGHUP" : "SIGTERM";
}
int TerminatedStatus()
{
    return 128 + TerminationSignalNumber();
}

std::atomic<int> gPhase{kRunning};
std::atomic<bool> gScriptAborted{false};
std::once_flag gStarted;
std::once_flag gExitHandlerRegistered;

// An abort that reaches the frame loop's own script calls (Update and the other per-frame calls go
// through the runtime's direct entries, out of which the abort is not caught) makes the runtime end
// the process from the main thread with exit(0), before the run loop has taken up the termination
// or finished it.
// The process then exits here, before the static destructors: the preferences written, status 128 + the
// signal's number (143 for SIGTERM).
void ExitAfterRuntimeEndedAbortedScript()
{
    if (!gScriptAborted.load(std::memory_order_acquire) || gPhase.load(std::memory_order_acquire) == kEnded)
        return;
    const bool written = PlayerPrefs::Sync();
    ConsolePrintf("%s: the scripting runtime ended the player when the script was stopped; %s (status %d)\n", TerminationSignalName(),
                  written ? "the preferences are written" : "the preferences could not be written", TerminatedStatus());
    _exit(TerminatedStatus());
}

// Waits while the phase stays as it is; true when it changed before the time was up.
bool PhaseChangesWithin(int phase, std::chrono::steady_clock::time_point until)
{
    while (std::chrono::steady_clock::now() < until)
    {
        if (gPhase.load(std::memory_order_acquire) != phase)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return gPhase.load(std::memory_order_acquire) != phase;
}

void WatchPhase(int phase)
{
    const PhaseDeadlines& deadlines = kDeadlines[phase];
    const char* waitingFor = phase == kRunning ? "taken up the termination" : "finished the termination";
    const auto start = std::chrono::steady_clock::now();
    if (PhaseChangesWithin(phase, start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(deadlines.abortAfter))))
        return;
    // Registered now, after every static the player has made so far (the preference store's
    // among them): the exit handlers run in the reverse order, so this one runs while they live.
    std::call_once(gExitHandlerRegistered, [] { atexit(&ExitAfterRuntimeEndedAbortedScript); });
    gScriptAborted.store(true, std::memory_order_release);
    const bool aborted = AbortMainThreadScript();
    ConsolePrintf("%s: the main thread has not %s after %.0f s; %s\n", TerminationSignalName(), waitingFor, deadlines.abortAfter,
                  aborted ? "stopping the script it runs (ThreadAbortException)" : "no script could be stopped");
    if (PhaseChangesWithin(phase, start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(deadlines.exitAfter))))
        return;
    const bool written = PlayerPrefs::Sync();
    ConsolePrintf("%s: the main thread has not %s after %.0f s; %s, the player exits without the rest of its clean-up "
                  "(status %d)\n",
                  TerminationSignalName(), waitingFor, deadlines.exitAfter,
                  written ? "the preferences are written" : "the preferences could not be written", TerminatedStatus());
    _exit(TerminatedStatus());
}

void Watch()
{
    WaitForTerminationSignal();
    for (int phase = gPhase.load(std::memory_order_acquire); phase != kEnded; phase = gPhase.load(std::memory_order_acquire))
        WatchPhase(phase);
}
} // namespace

void StartTerminationWatch()
{
    // Detached: it waits for a signal that may never come, and ends with the process.
    std::call_once(gStarted, [] { std::thread(&Watch).detach(); });
}

void NoteTerminationBegun()
{
    int running = kRunning;
    gPhase.compare_exchange_strong(running, kTerminating, std::memory_order_acq_rel);
}

void NoteTerminationEnded()
{
    gPhase.store(kEnded, std::memory_order_release);
}
