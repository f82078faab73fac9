#pragma once
// What the player process sets up before anything else runs, so that the limits a user or the
// machine puts on it end in refusals and one clear line, not in a signal.

#include <cstdint>

// Ignores SIGXFSZ: a write past the file size limit (ulimit -f) fails with EFBIG, as on a full
// disk, and a save that does not fit keeps the file it would have replaced. Makes an uncaught C++
// exception (an allocation or a thread refused under a tight address space limit) end the
// process with status 1 after the line "ilvar-player: out of memory (...); stopping" (another
// exception: "stopped by an uncaught exception"), on the terminal and in the log. Opens standard
// descriptors that whoever started the player closed (./ilvar-player >&- 2>&-) on /dev/null: the
// first files the player opened took their numbers, and what goes to the terminal (the player's
// lines, the libraries' own messages) was written into them (the log file had the terminal's
// lines twice).
void InstallProcessGuards();

// The graphics driver maps its shader cache's index into memory and dies of a page that finds no
// room on the disk. With less than this much free where the cache is kept, the driver is told to
// go without it (one warning); a cache the user switched off or on explicitly stays as set. Call
// before the driver loads and before other threads exist (it sets the environment). True when
// it switched the cache off.
const int64_t kDriverCacheRoomBytes = int64_t(16) << 20;
bool KeepDriverCacheOffFullDisk(int64_t neededBytes = kDriverCacheRoomBytes);

// The files the player may have open at once (ulimit -n): its Data files, its saves, the graphics
// driver's and the scripting runtime's own. Under this many the Data folder's files would not open
// and the game would start broken: a soft limit below it is raised to it when the hard limit
// allows; otherwise the player says so in one line and does not start (false).
const int kNeededFileDescriptors = 32;
bool EnsureFileDescriptors(int needed = kNeededFileDescriptors);
