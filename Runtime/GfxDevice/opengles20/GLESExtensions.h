#pragma once
// The extension list of the current context.

// True when the GL_EXTENSIONS list holds the name as a whole word (starting the list or after a
// blank, followed by a blank or the end). False for a null or empty name or one with a blank.
// The list is fetched on the first query and then kept for the process.
bool QueryGLExtension(const char* name);

// True when `list` holds the name as a whole word, by the rules above.
bool FindGLExtension(const char* list, const char* name);

// Forgets the kept list, so the next query fetches it from the current context again (a new
// context; tests with a faked list).
void ResetGLExtensionCache();
