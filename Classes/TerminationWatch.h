#pragma once
// The watch over a SIGTERM: the run loop turns the signal into the orderly termination (the scripts'
// OnApplicationQuit, the preferences written, the engine's clean-up, exit status 0) between two
// frames, which never comes while a script holds the main thread (an endless loop, a long wait).
// A thread of its own waits for the signal; when the run loop has not taken it up 2 s later it
// stops the script the main thread runs (a ThreadAbortException in the script), and when the
// player still has not got on 8 s after the signal it writes the preferences itself and ends the
// process with status 143 (128 + SIGTERM). Once the termination is under way it allows 10 s,
// then 30 s, for the same two steps. A script stopped inside one of the frame's own calls (Update and
// the like) makes the scripting runtime end the process at once; the watch then writes the
// preferences on the way out and the status is 143 too. Each step prints one line saying what it did.

// Starts the watch (once per process; later calls do nothing). Main thread.
void StartTerminationWatch();
// The run loop's progress: the termination has begun (applicationWillTerminate), or is over (the
// run loop has returned; the watch does nothing more). Main thread.
void NoteTerminationBegun();
void NoteTerminationEnded();
