/*
 * Turns SDL events, scripted input and termination signals into what the shell reads between
 * frames. PumpShellEvents hands over the posted queue first, then polls SDL and passes each event
 * through Translate. The SDL mouse, SDL fingers and PostShellPointer share one touch tracker,
 * which decides whether a report becomes a touch event. Termination takes another path: the signal
 * handler sets an atomic flag for polling and posts a semaphore for a waiting thread. The queue,
 * the tracker and the text input flag have no lock and belong to the main thread.
 */
#include "Platform/Shell/ShellEvents.h"

#include "Platform/Shell/ShellPlatform.h"
#include "Platform/Shell/ShellPlatformInternal.h"
#include "Platform/Shell/ShellSDL.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <deque>
#include <mutex>
#include <semaphore.h>

namespace
{
std::deque<ShellEvent> gPosted;
ShellTouchTracker gTracker;
bool gTextInput = false;
// Set by the signal handler, read by any thread (a movie's reader asks it): a lock-free atomic is
// safe in both.
std::atomic<int> gTerminationRequested{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler may only touch lock-free atomics");
// Posted by the signal handler (sem_post is async-signal-safe) for the thread that waits for it.
sem_t gTerminationSignals;
std::once_flag gTerminationSignalsMade;

// The mouse is finger 0; SDL's fingers get pointer numbers above it.
const int64_t kMousePointer = 0;

int64_t FingerPointer(SDL_FingerID finger)
{
    // Finger 0 becomes pointer 1, which keeps pointer 0 free for the mouse.
    return static_cast<int64_t>(finger) + 1;
}

void TerminationSignal(int signal)
{
    // Set before the post, so a thread woken by the semaphore already finds the request. The value
    // must not be 0, which means no request.
    gTerminationRequested = signal > 0 ? signal : SIGTERM;
    sem_post(&gTerminationSignals);
    EndShellMessageBoxOnTermination();
}

double EventSeconds(Uint32 milliseconds)
{
    return static_cast<double>(milliseconds) * 0.001;
}

void PushTouches(std::vector<ShellEvent>& out, ShellTouchEvent& touches)
{
    ShellEvent event;
    event.type = kShellEventTouches;
    event.touches = std::move(touches);
    out.push_back(std::move(event));
}

enum PointerAction
{
    kPointerDown,
    kPointerMove,
    kPointerUp,
};

// (x, y) in window points. A pointer going down on a band is no touch; one already down follows
// the pointer along the picture's edge.
void TrackPointer(std::vector<ShellEvent>& out, PointerAction action, int64_t pointer, float windowX, float windowY, Uint32 milliseconds)
{
    float x = 0.0f, y = 0.0f;
    // The mapping's false result rejects only a press. Dropping a release here as well would leave
    // the pointer down in the tracker.
    if (!MapShellWindowPoint(windowX, windowY, x, y) && action == kPointerDown)
        return;
    ShellTouchEvent touches;
    double time = EventSeconds(milliseconds);
    bool changed = action == kPointerDown ? gTracker.Down(pointer, x, y, time, touches)
                   : action == kPointerUp ? gTracker.Up(pointer, x, y, time, touches)
                                          : gTracker.Move(pointer, x, y, time, touches);
    if (changed)
        PushTouches(out, touches);
}

// One SDL event can yield several ShellEvents or none. Touches go straight to `out`; other kinds
// fill `event`, which is appended at the end if its type was set.
void Translate(const SDL_Event& sdl, std::vector<ShellEvent>& out)
{
    ShellEvent event;
    ShellTouchEvent touches;
    int windowWidth = 0, windowHeight = 0;
    // Only finger events need the window size to scale their positions: x 0.25 in a window 800
    // points wide is 200.
    if (sdl.type == SDL_FINGERDOWN || sdl.type == SDL_FINGERMOTION || sdl.type == SDL_FINGERUP)
        GetShellWindowSize(windowWidth, windowHeight);
    switch (sdl.type)
    {
    case SDL_QUIT:
        event.type = kShellEventClose;
        break;
    case SDL_APP_LOWMEMORY:
        event.type = kShellEventLowMemory;
        break;
    case SDL_WINDOWEVENT:
        switch (sdl.window.event)
        {
        case SDL_WINDOWEVENT_FOCUS_LOST:
            event.type = kShellEventFocusLost;
            // The cancelled touches are appended here and the focus event after the switch, so the
            // reader sees the touches end first.
            if (gTracker.CancelAll(EventSeconds(sdl.window.timestamp), touches))
                PushTouches(out, touches);
            break;
        case SDL_WINDOWEVENT_FOCUS_GAINED: event.type = kShellEventFocusGained; break;
        case SDL_WINDOWEVENT_MINIMIZED: event.type = kShellEventMinimized; break;
        case SDL_WINDOWEVENT_RESTORED: event.type = kShellEventRestored; break;
        case SDL_WINDOWEVENT_CLOSE: event.type = kShellEventClose; break;
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED: event.type = kShellEventExposed; break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            UpdateShellWindowScreenSize();
            event.type = kShellEventResized;
            event.width = sdl.window.data1;
            event.height = sdl.window.data2;
            break;
        default: break;
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (sdl.type == SDL_MOUSEBUTTONDOWN)
            FocusShellWindowOnPress();
        // SDL can also report a touch as a mouse event marked SDL_TOUCH_MOUSEID; taking it would
        // count one finger twice.
        if (sdl.button.which != SDL_TOUCH_MOUSEID && sdl.button.button == SDL_BUTTON_LEFT)
            TrackPointer(out, sdl.type == SDL_MOUSEBUTTONDOWN ? kPointerDown : kPointerUp, kMousePointer, static_cast<float>(sdl.button.x),
                         static_cast<float>(sdl.button.y), sdl.button.timestamp);
        break;
    case SDL_MOUSEMOTION:
        if (sdl.motion.which != SDL_TOUCH_MOUSEID)
            TrackPointer(out, kPointerMove, kMousePointer, static_cast<float>(sdl.motion.x), static_cast<float>(sdl.motion.y),
                         sdl.motion.timestamp);
        break;
    // SDL gives finger positions normalised to the window.
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP:
        TrackPointer(out, sdl.type == SDL_FINGERDOWN ? kPointerDown : sdl.type == SDL_FINGERUP ? kPointerUp : kPointerMove,
                     FingerPointer(sdl.tfinger.fingerId), sdl.tfinger.x * static_cast<float>(windowWidth),
                     sdl.tfinger.y * static_cast<float>(windowHeight), sdl.tfinger.timestamp);
        break;
    case SDL_TEXTINPUT:
        if (gTextInput)
        {
            event.type = kShellEventText;
            event.text = sdl.text.text;
        }
        break;
    case SDL_KEYDOWN:
        switch (sdl.key.keysym.sym)
        {
        case SDLK_RETURN:
        case SDLK_KP_ENTER: event.key = kShellKeyReturn; break;
        case SDLK_ESCAPE: event.key = kShellKeyEscape; break;
        case SDLK_BACKSPACE: event.key = kShellKeyBackspace; break;
        case SDLK_F11: event.key = kShellKeyF11; break;
        default: break;
        }
        // keyDown is true by default, so a press need not set it. Return and Backspace pass their
        // repeats on.
        event.alt = (sdl.key.keysym.mod & KMOD_ALT) != 0;
        // A held Escape or F11 repeats nothing.
        if (sdl.key.repeat != 0 && (event.key == kShellKeyEscape || event.key == kShellKeyF11))
            event.key = kShellKeyNone;
        if (event.key != kShellKeyNone)
            event.type = kShellEventKey;
        break;
    case SDL_KEYUP:
        if (sdl.key.keysym.sym == SDLK_ESCAPE)
        {
            event.type = kShellEventKey;
            event.key = kShellKeyEscape;
            event.keyDown = false;
        }
        break;
    default:
        break;
    }
    if (event.type != kShellEventNone)
        out.push_back(std::move(event));
}
} // namespace

void TranslateShellEvent(const SDL_Event& sdl, std::vector<ShellEvent>& out)
{
    Translate(sdl, out);
}

void PostShellEvent(const ShellEvent& event)
{
    gPosted.push_back(event);
}

// The position skips MapShellWindowPoint, being in the view's points already. The tracker changes
// at once, while the touch event waits in gPosted for the next pump.
bool PostShellPointer(int action, float x, float y, double timestamp)
{
    ShellEvent event;
    event.type = kShellEventTouches;
    bool changed = false;
    switch (action)
    {
    case kShellPointerDown: changed = gTracker.Down(kMousePointer, x, y, timestamp, event.touches); break;
    case kShellPointerMove: changed = gTracker.Move(kMousePointer, x, y, timestamp, event.touches); break;
    case kShellPointerUp: changed = gTracker.Up(kMousePointer, x, y, timestamp, event.touches); break;
    default: break;
    }
    if (changed)
        gPosted.push_back(std::move(event));
    return changed;
}

void PumpShellEvents(std::vector<ShellEvent>& out)
{
    while (!gPosted.empty())
    {
        out.push_back(std::move(gPosted.front()));
        gPosted.pop_front();
    }
    // Without a window there is no assurance that the SDL library was loaded, so its table is not
    // touched.
    if (!IsShellWindowed())
        return;
    // A window was made through the library, so it is open.
    const ShellSDLFunctions& functions = *ShellSDL();
    SDL_Event sdl;
    while (functions.PollEvent(&sdl) != 0)
        Translate(sdl, out);
}

// Only the queue is emptied: a pointer that PostShellPointer pressed stays down in the tracker.
void ClearPostedShellEvents()
{
    gPosted.clear();
}

void StartShellTextInput()
{
    gTextInput = true;
    if (IsShellWindowed())
        ShellSDL()->StartTextInput();
}

void StopShellTextInput()
{
    gTextInput = false;
    if (IsShellWindowed())
        ShellSDL()->StopTextInput();
}

bool IsShellTextInputOn()
{
    return gTextInput;
}

void InstallTerminationSignalHandler()
{
    // The semaphore must exist before a handler that posts to it is installed.
    // WaitForTerminationSignal shares the once flag, since a second sem_init would lose posts
    // already counted.
    std::call_once(gTerminationSignalsMade, [] { sem_init(&gTerminationSignals, 0, 0); });
    struct sigaction action = {};
    action.sa_handler = TerminationSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    // Ctrl+C and the terminal's hang-up end the player the same orderly way, unless whoever
    // started it chose to ignore them (nohup, a shell's background job).
    for (int signal : {SIGINT, SIGHUP})
    {
        struct sigaction current = {};
        // Only a signal still at its default action is taken over, so one that is ignored or has
        // another handler keeps its setting. SA_SIGINFO is tested first because sa_handler is
        // meaningful only without that flag.
        if (sigaction(signal, nullptr, &current) == 0 && (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL)
            sigaction(signal, &action, nullptr);
    }
}

bool IsTerminationRequested()
{
    return gTerminationRequested != 0;
}

void WaitForTerminationSignal()
{
    std::call_once(gTerminationSignalsMade, [] { sem_init(&gTerminationSignals, 0, 0); });
    // An interrupted sem_wait is tried again. Posts are counted, so a signal that came before this
    // call lets it return at once, and two signals allow two returns.
    while (sem_wait(&gTerminationSignals) != 0 && errno == EINTR)
    {
    }
}

int GetTerminationSignal()
{
    return gTerminationRequested;
}

void ClearTerminationRequest()
{
    // Leaves the semaphore alone: a post that nobody has waited for still lets the next
    // WaitForTerminationSignal return.
    gTerminationRequested = 0;
}
