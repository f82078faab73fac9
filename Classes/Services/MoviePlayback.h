#pragma once
// Full-screen movies over the player: a movie starts on the next turn of the shell's loop with the
// player paused (state 2), opened and its frames decoded by Platform/Media on a thread of its own
// (the turns only take the frames due; a source that has not opened within 10 seconds, or that
// gives no frame for 10, fails; the player's quit interrupts it), and ends at its
// last frame, on a touch (cancel-on-touch mode, not in its first half second) or by StopMovie;
// the player then resumes (state 0). A source that cannot be opened logs an error and resumes at
// once. Main thread.

#include <cstdint>
#include <string>
#include <vector>

// The folders movie paths lie below: "/" paths below the bundle, other names below the data
// folder's "Raw".
void SetMovieFolders(const std::string& bundlePath, const std::string& dataFolder);
// The source a script's path plays: a "://" URL unchanged; else the file, or empty for a path
// with a ".." component.
std::string ResolveMoviePath(const std::string& path);

// False (nothing happens) while a movie plays, for an empty path and for a refused one.
bool PlayFullScreenMovie(const std::string& path, const uint8_t color[4], int controlMode, int scalingMode);
bool IsMoviePlaying();
// Starts a requested movie and moves a playing one to the frame of the time. Run once per turn.
void PumpMoviePlayback();
// A touch while a movie plays; true when the movie took it (it always does while playing).
bool HandleMovieTouch();
void StopMovie();

struct MovieFrameView
{
    int width = 0;
    int height = 0;
    // RGBA, top row first; empty before the first frame.
    const std::vector<uint8_t>* pixels = nullptr;
    // Background colour, bytes r, g, b, a; the platform scaling mode (0 none, 1 aspect fit,
    // 2 aspect fill, 3 fill); the platform control style.
    uint8_t color[4] = {0, 0, 0, 255};
    int scalingMode = 1;
    int controlStyle = 2;
};
// The playing movie's current frame; false when none plays.
bool GetMovieFrame(MovieFrameView& view);
// The size in points the movie shows at on a screen of that many points, by the platform scaling
// mode (0 its own size, 1 aspect fit, 2 aspect fill, 3 fill); false for empty sizes.
bool GetMoviePlacement(int movieWidth, int movieHeight, int scalingMode, float screenWidth, float screenHeight, float& width, float& height);
// Draws the current frame centred on the background colour and presents it; false when no
// movie frame is there to draw or no main display. Called by the frame while the player is paused.
bool PresentMovieFrame();
class AudioKitSystem;
// Where a movie's sound plays: the audio system the source answers (the audio manager's), on a
// channel of its own beside the audio sources (which the pause stops). Null, or a system not
// initialised: movies play silent.
void SetMovieSoundSystem(AudioKitSystem* (*source)());
// The playing movie's sound is on its channel.
bool IsMovieSoundPlaying();

// The clock movies run on, seconds (tests advance it; default: the monotonic clock).
void SetMovieClockForTests(double (*clock)());
// Each turn waits up to this many seconds for the movie's thread (its opening, then the frames
// due), so that a test clock can be stepped; 0 (the default): no turn waits.
void SetMovieWaitForTests(double seconds);
