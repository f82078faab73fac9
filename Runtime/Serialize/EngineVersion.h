#pragma once
// The release string of this engine build. Serialized files record the release that wrote them; the
// reader accepts objects only from this release (or from files whose version text ends in the
// line "1"), the file writer stamps it, and the scripting API reports it as the engine version.

extern const char kIlvarReleaseString[];
