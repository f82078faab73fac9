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

// The glGetString both OpenGL ES devices' detection reads (the extension list here, the renderer
// information): the OpenGL ES 1.1 device's loader installs its own table's; null, the default,
// reads the OpenGL ES 2.0 table's (LoadGLES2Functions goes back to it).
typedef const unsigned char* (*GLStringQuery)(unsigned name);
void SetGLStringQuery(GLStringQuery query);
// The current context's string through that query; null when it has none.
const unsigned char* QueryGLString(unsigned name);
