#pragma once
// Opening a URL for scripts (the caller logs it): in a window, when the "openURL" section of
// the services settings has "launch": true, an http, https or mailto URL is handed to the desktop's
// opener ("xdg-open") as its one argument, without a shell. Main thread.

#include <string>

// Whether the text is a URL the opener may get: an http, https or mailto scheme, no control
// characters or spaces, and not starting with "-".
bool IsOpenableURL(const std::string& url);

// The opener program (tests); empty: "xdg-open" from the path. Launching on or off; unset: the
// settings' choice.
void SetURLOpenerProgram(const std::string& program);
void SetURLLaunchAllowed(int allowed);

// Launches the opener when windowed, allowed and openable. Answers whether the opener was
// started; reason tells why not.
bool OpenURLLocally(const std::string& url, bool windowed, std::string& reason);
