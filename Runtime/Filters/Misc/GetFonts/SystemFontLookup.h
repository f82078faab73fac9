#pragma once
// What dynamic fonts need of the operating system's fonts: the folders that hold font files, the
// font files in them, a built-in table describing the known system font files by base name (so
// that start-up need not open them), and the fixed list of fallback families. The first folder is
// always "/System/Library/Fonts/Cache"; this host's own font folders follow (/usr/share/fonts,
// /usr/local/share/fonts and the user's, walked recursively), then the folders of a setting. Main
// thread only.

#include <string>
#include <vector>

struct SystemFontFileInfo
{
    std::string family;
    std::string style;
    int styleFlags = 0; // bit 0 italic, bit 1 bold
    int faceFlags = 0;  // bit 0 scalable
};

void CreateSystemFontLists();
void DestroySystemFontLists();

// Further folders searched after the device's and the host's, in order (empty by default). The
// face map is built from the folders on its first look-up after start-up (RebuildSystemFaceMap
// builds it again).
void SetAdditionalSystemFontFolders(const std::vector<std::string>& folders);
// Replaces the host's folders (null: fontconfig's default list again), for a known set of faces.
void SetHostSystemFontFolders(const std::vector<std::string>* folders);
const std::vector<std::string>& GetSystemFontFolders();

// The font files of the folders, each folder's files in ascending path order (the host's folders
// with their sub-folders); a path counts when it ends in "ttf", "ttc", "otf" or "dfont"
// (case-sensitive, no dot needed).
void ListSystemFontFiles(std::vector<std::string>& paths);
// The table's row of the base name (no folder, no extension).
bool LookupSystemFontFile(const std::string& baseName, SystemFontFileInfo& info);
int GetSystemFontFileTableSize();
const std::vector<std::string>& GetSystemFallbackFamilies();
