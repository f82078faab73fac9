/*
 * Answers where font files lie, what the known ones contain and which families to fall back on,
 * without opening a font. ListSystemFontFiles gathers folders from three sources, records them for
 * GetSystemFontFolders and walks them; LookupSystemFontFile and GetSystemFallbackFamilies fill
 * their tables from constants on first use. These results share one heap object, reached through
 * Lists(), which DestroySystemFontLists frees and the next access creates again empty. The folder
 * settings are separate globals, so they outlive that object and take effect at the next
 * ListSystemFontFiles.
 */
#include "Runtime/Filters/Misc/GetFonts/SystemFontLookup.h"

#include "Runtime/Utilities/File.h"

#include <cstdlib>
#include <map>
#include <set>

namespace
{
struct FileRow
{
    // Matched whole and case-sensitively, so a prefix such as _H_ or a suffix such as @2x is part
    // of the key.
    const char* key;
    const char* family;
    const char* style;
    // Cannot be derived from the style text: GeezaProBold is Bold with 0, Zapfino is Regular with
    // 1 and PhoneKeyCaps is Regular with 2. A new row needs its flags stated on their own.
    int styleFlags;
};
// The system's font files by base name; every face listed is scalable.
const FileRow kSystemFontFiles[] = {
    {"AppleColorEmoji", "Apple Color Emoji", "Regular", 0},
    {"AppleGothic", "AppleGothic", "Regular", 0},
    {"Arial", "Arial", "Regular", 0},
    {"ArialBold", "Arial", "Bold", 2},
    {"ArialBoldItalic", "Arial", "Bold Italic", 3},
    {"ArialHB", "Arial Hebrew", "Regular", 0},
    {"ArialHBBold", "Arial Hebrew", "Bold", 2},
    {"ArialItalic", "Arial", "Italic", 1},
    {"ArialRoundedMTBold", "Arial Rounded MT Bold", "Regular", 0},
    {"BanglaSangamMN", "Bangla Sangam MN", "Regular", 0},
    {"CourierNew", "Courier New", "Regular", 0},
    {"CourierNewBold", "Courier New", "Bold", 2},
    {"CourierNewBoldItalic", "Courier New", "Bold Italic", 3},
    {"CourierNewItalic", "Courier New", "Italic", 1},
    {"DB_LCD_Temp-Black", "DB LCD Temp", "Black", 0},
    {"DevanagariSangamMN", "Devanagari Sangam MN", "Regular", 0},
    {"Fallback", ".PhoneFallback", "Regular", 0},
    {"GeezaPro", "Geeza Pro", "Regular", 0},
    {"GeezaProBold", "Geeza Pro", "Bold", 0},
    {"Georgia", "Georgia", "Regular", 0},
    {"GeorgiaBold", "Georgia", "Bold", 2},
    {"GeorgiaBoldItalic", "Georgia", "Bold Italic", 3},
    {"GeorgiaItalic", "Georgia", "Italic", 1},
    {"GujaratiSangamMN", "Gujarati Sangam MN", "Regular", 0},
    {"GurmukhiMN", "Gurmukhi MN", "Regular", 0},
    {"HKGPW3UI", ".HKGPW3UI", "Regular", 0},
    {"HiraginoKakuGothicProNW3", "Hiragino Kaku Gothic ProN", "W3", 0},
    {"HiraginoKakuGothicProNW6", "Hiragino Kaku Gothic ProN", "W6", 2},
    {"Kailasa", "Kailasa", "Bold", 0},
    {"KannadaSangamMN", "Kannada Sangam MN", "Regular", 0},
    {"LastResort", ".LastResort", "Regular", 0},
    {"LockClock", ".Lock Clock", "Light", 0},
    {"MalayalamSangamMN", "Malayalam Sangam MN", "Regular", 0},
    {"OriyaSangamMN", "Oriya Sangam MN", "Regular", 0},
    {"PhoneKeyCaps", ".PhoneKeyCaps", "Regular", 2},
    {"PhoneKeyCapsTwo", ".PhoneKeyCapsTwo", "Regular", 2},
    {"PhonepadTwo", ".PhonepadTwo", "Regular", 0},
    {"STHeiti-Light", "Heiti TC", "Light", 0},
    {"STHeiti-Medium", "Heiti TC", "Medium", 2},
    {"SinhalaSangamMN", "Sinhala Sangam MN", "Regular", 0},
    {"TamilSangamMN", "Tamil Sangam MN", "Regular", 0},
    {"TeluguSangamMN", "Telugu Sangam MN", "Regular", 0},
    {"Thonburi", "Thonburi", "Regular", 0},
    {"ThonburiBold", "Thonburi", "Bold", 2},
    {"TimesNewRoman", "Times New Roman", "Regular", 0},
    {"TimesNewRomanBold", "Times New Roman", "Bold", 2},
    {"TimesNewRomanBoldItalic", "Times New Roman", "Bold Italic", 3},
    {"TimesNewRomanItalic", "Times New Roman", "Italic", 1},
    {"TrebuchetMS", "Trebuchet MS", "Regular", 0},
    {"TrebuchetMSBold", "Trebuchet MS", "Bold", 2},
    {"TrebuchetMSBoldItalic", "Trebuchet MS", "Bold Italic", 3},
    {"TrebuchetMSItalic", "Trebuchet MS", "Italic", 1},
    {"Verdana", "Verdana", "Regular", 0},
    {"VerdanaBold", "Verdana", "Bold", 2},
    {"VerdanaBoldItalic", "Verdana", "Bold Italic", 3},
    {"VerdanaItalic", "Verdana", "Italic", 1},
    {"Zapfino", "Zapfino", "Regular", 1},
    {"_H_AmericanTypewriter", "American Typewriter", "Regular", 0},
    {"_H_Baskerville", "Baskerville", "Regular", 0},
    {"_H_ChalkboardSE", "Chalkboard SE", "Light", 0},
    {"_H_Cochin", "Cochin", "Regular", 0},
    {"_H_Courier", "Courier", "Regular", 0},
    {"_H_Futura", "Futura", "Medium", 0},
    {"_H_Helvetica", "Helvetica", "Regular", 0},
    {"_H_HelveticaNeue", "Helvetica Neue", "Regular", 0},
    {"_H_HelveticaNeueExtras", "Helvetica Neue", "Light", 0},
    {"_H_MarkerFeltThin", "Marker Felt", "Thin", 0},
    {"_H_MarkerFeltWide", "Marker Felt", "Wide", 2},
    {"_H_Noteworthy", "Noteworthy", "Light", 0},
    {"_H_Palatino", "Palatino", "Regular", 0},
    {"_H_SnellRoundhand", "Snell Roundhand", "Regular", 0},
    {"_H__PO_Bodoni-Ornaments", "Bodoni Ornaments", "Regular", 0},
    {"_H__PO_Bodoni72-Book-SmallCaps", "Bodoni 72 Smallcaps", "Book", 0},
    {"_H__PO_Bodoni72-OldStyle", "Bodoni 72 Oldstyle", "Book", 0},
    {"_H__PO_Bodoni72", "Bodoni 72", "Book", 0},
    {"_H__PO_BradleyHand-Bold", "Bradley Hand", "Bold", 0},
    {"_H__PO_Didot", "Didot", "Regular", 0},
    {"_H__PO_GillSans", "Gill Sans", "Regular", 0},
    {"_H__PO_HoeflerText", "Hoefler Text", "Regular", 0},
    {"_H__PO_Optima", "Optima", "Regular", 0},
    {"_H__PO_PartyLET", "Party LET", "Plain", 0},
    {"_H__PO_ZapfDingbats", "Zapf Dingbats", "Regular", 0},
    {"_PO_AcademyEngraved", "Academy Engraved LET", "Plain", 0},
    {"_PO_Chalkduster", "Chalkduster", "Regular", 0},
    {"_PO_Copperplate", "Copperplate", "Regular", 0},
    {"_PO_HiraginoMinchoProNW3", "Hiragino Mincho ProN", "W3", 0},
    {"_PO_HiraginoMinchoProNW6", "Hiragino Mincho ProN", "W6", 2},
    {"_PO_Papyrus", "Papyrus", "Regular", 0},
    {"AcademyEngraved", "Academy Engraved LET", "Plain", 0},
    {"Chalkduster", "Chalkduster", "Regular", 0},
    {"Copperplate", "Copperplate", "Regular", 0},
    {"EuphemiaCAS", "Euphemia UCAS", "Regular", 0},
    {"HiraginoMinchoProNW3", "Hiragino Mincho ProN", "W3", 0},
    {"HiraginoMinchoProNW6", "Hiragino Mincho ProN", "W6", 2},
    {"Papyrus", "Papyrus", "Regular", 0},
    {"STFangsongCore", ".STFangsongCore", "Regular", 0},
    {"STKaitiCore", ".STKaitiCore", "Regular", 0},
    {"STSongCore", ".STSongCore", "Regular", 0},
    {"_H_Bodoni-Ornaments", "Bodoni Ornaments", "Regular", 0},
    {"_H_Bodoni72-Book-SmallCaps", "Bodoni 72 Smallcaps", "Book", 0},
    {"_H_Bodoni72-OldStyle", "Bodoni 72 Oldstyle", "Book", 0},
    {"_H_Bodoni72", "Bodoni 72", "Book", 0},
    {"_H_BradleyHand-Bold", "Bradley Hand", "Bold", 0},
    {"_H_Didot", "Didot", "Regular", 0},
    {"_H_GillSans", "Gill Sans", "Regular", 0},
    {"_H_HoeflerText", "Hoefler Text", "Regular", 0},
    {"_H_Marion", "Marion", "Regular", 0},
    {"_H_Optima", "Optima", "Regular", 0},
    {"_H_PartyLET", "Party LET", "Plain", 0},
    {"_H_ZapfDingbats", "Zapf Dingbats", "Regular", 0},
    {"AppleColorEmoji@2x", "Apple Color Emoji", "Regular", 0},
    {"AppleSDGothicNeoBold", "Apple SD Gothic Neo", "Bold", 0},
    {"AppleSDGothicNeoMedium", "Apple SD Gothic Neo", "Medium", 0},
    {"Symbol", "Symbol", "Regular", 0},
    {"_H_Avenir", "Avenir", "Book", 0},
    {"_H_AvenirNext", "Avenir Next", "Bold", 2},
    {"_H_AvenirNextCondensed", "Avenir Next Condensed", "Bold", 2},
};

// The device's families, then the host's default family, which every desktop Linux installs.
const char* const kFallbackFamilies[] = {"Arial",     "Arial Unicode MS", "Microsoft Sans Serif", "Microsoft YaHei",
                                         "Gulim",     "MS Gothic",        "Hiragino Kaku Gothic ProN", "Heiti TC",
                                         "AppleGothic", ".LastResort",    "LastResort",          "DejaVu Sans"};

// Recorded as the first folder and read without its sub-folders.
const char kSystemFontCacheFolder[] = "/System/Library/Fonts/Cache";

// The host's font folders as fontconfig lists them by default: the system's, the local
// administrator's and the user's (the data-home folder, then the older dot folder).
std::vector<std::string> HostFontFolders()
{
    std::vector<std::string> folders = {"/usr/share/fonts", "/usr/local/share/fonts"};
    // A value that does not start with a slash, the empty one included, counts as unset. With HOME
    // /home/user and no XDG_DATA_HOME the result is the two system folders,
    // /home/user/.local/share/fonts and /home/user/.fonts.
    const char* dataHome = getenv("XDG_DATA_HOME");
    const char* home = getenv("HOME");
    if (dataHome != nullptr && dataHome[0] == '/')
        folders.push_back(std::string(dataHome) + "/fonts");
    else if (home != nullptr && home[0] == '/')
        folders.push_back(std::string(home) + "/.local/share/fonts");
    // The dot folder depends on HOME alone, so it is added even when XDG_DATA_HOME has replaced
    // the data folder.
    if (home != nullptr && home[0] == '/')
        folders.push_back(std::string(home) + "/.fonts");
    return folders;
}

// What DestroySystemFontLists drops at once. An empty table or family list means not filled yet,
// which works because both constant arrays have entries.
struct SystemFontLists
{
    // Stays empty until ListSystemFontFiles has run.
    std::vector<std::string> folders;
    std::map<std::string, SystemFontFileInfo> fileTable;
    std::vector<std::string> fallbackFamilies;
};
SystemFontLists* gLists = nullptr;
std::vector<std::string> gAdditionalFolders;
// Tells a replacement by an empty list, which means no host folders, from no replacement at all.
bool gHostFoldersSet = false;
std::vector<std::string> gHostFolders;

// Creates the object on demand, so the accessors work before CreateSystemFontLists and after
// DestroySystemFontLists. There is no lock.
SystemFontLists& Lists()
{
    if (gLists == nullptr)
        gLists = new SystemFontLists();
    return *gLists;
}

bool EndsWith(const std::string& text, const char* suffix)
{
    const std::string s(suffix);
    // The length test must come first: for a text shorter than the suffix the unsigned difference
    // would wrap and compare would throw out_of_range.
    return text.size() >= s.size() && text.compare(text.size() - s.size(), s.size(), s) == 0;
}
} // namespace

void CreateSystemFontLists()
{
    Lists();
}

// References handed out by GetSystemFontFolders and GetSystemFallbackFamilies dangle after this.
// The pointer is set to null so that a second call does nothing and the next access starts afresh.
void DestroySystemFontLists()
{
    delete gLists;
    gLists = nullptr;
}

// Only stores a copy of the setting; the recorded folders and a list already made stay as they are
// until ListSystemFontFiles runs again.
void SetAdditionalSystemFontFolders(const std::vector<std::string>& folders)
{
    gAdditionalFolders = folders;
}

void SetHostSystemFontFolders(const std::vector<std::string>* folders)
{
    gHostFoldersSet = folders != nullptr;
    gHostFolders = folders != nullptr ? *folders : std::vector<std::string>();
}

// Gives the folders as the last ListSystemFontFiles recorded them, which it does without checking
// that they exist.
const std::vector<std::string>& GetSystemFontFolders()
{
    return Lists().folders;
}

namespace
{
bool IsFontFileName(const std::string& path)
{
    return EndsWith(path, "ttf") || EndsWith(path, "ttc") || EndsWith(path, "otf") || EndsWith(path, "dfont");
}

// A folder's font files in ascending path order; with recurse, each sub-folder's files in its
// place in that order. Depth is bounded so that a folder linked into itself ends.
void AddFontFiles(const std::string& folder, bool recurse, int depth, std::vector<std::string>& paths)
{
    // The set sorts the paths, and that fixes the order of the result: a.ttf, then the files of
    // sub-folder b, then c.ttf.
    std::set<std::string> entries;
    // A folder whose contents cannot be listed adds nothing and does not stop the others.
    if (!GetFolderContentsAtPath(folder, entries))
        return;
    for (const std::string& path : entries)
    {
        // The start folder has depth 0 and the test lets depth 7 go down once more, so files up to
        // eight levels below the start are found.
        if (recurse && depth < 8 && IsDirectoryCreated(path))
            AddFontFiles(path, recurse, depth + 1, paths);
        // Only regular files: the font library would wait on a named pipe of a font's name.
        else if (IsFontFileName(path) && IsFileCreated(path))
            paths.push_back(path);
    }
}
} // namespace

void ListSystemFontFiles(std::vector<std::string>& paths)
{
    paths.clear();
    SystemFontLists& lists = Lists();
    // assign replaces the former list, so repeated calls do not pile up folders.
    lists.folders.assign(1, kSystemFontCacheFolder);
    // One copy serves both the recorded list and the walk, so the two agree.
    const std::vector<std::string> host = gHostFoldersSet ? gHostFolders : HostFontFolders();
    lists.folders.insert(lists.folders.end(), host.begin(), host.end());
    lists.folders.insert(lists.folders.end(), gAdditionalFolders.begin(), gAdditionalFolders.end());
    // The walk keeps the order of the recorded folders, and only the host's are entered
    // recursively. Paths are not compared with each other, so a setting that names a folder inside
    // a host folder lists its files twice.
    AddFontFiles(kSystemFontCacheFolder, false, 0, paths);
    for (const std::string& folder : host)
        AddFontFiles(folder, true, 0, paths);
    for (const std::string& folder : gAdditionalFolders)
        AddFontFiles(folder, false, 0, paths);
}

// When the name is not found, info is left untouched. ArialBoldItalic gives family Arial, style
// Bold Italic, style flags 3 (italic 1 plus bold 2) and face flags 1.
bool LookupSystemFontFile(const std::string& baseName, SystemFontFileInfo& info)
{
    std::map<std::string, SystemFontFileInfo>& table = Lists().fileTable;
    if (table.empty())
    {
        // Rows carry no face flags; the constant 1 sets the scalable bit for each of them.
        for (const FileRow& row : kSystemFontFiles)
            table[row.key] = SystemFontFileInfo{row.family, row.style, row.styleFlags, 1};
    }
    auto it = table.find(baseName);
    if (it == table.end())
        return false;
    info = it->second;
    return true;
}

// Counts the constant rows, so it needs neither the filled map nor the Lists() object.
int GetSystemFontFileTableSize()
{
    return int(sizeof(kSystemFontFiles) / sizeof(kSystemFontFiles[0]));
}

// Keeps the order of kFallbackFamilies. The reference stays valid until DestroySystemFontLists,
// and calls before that return the same vector.
const std::vector<std::string>& GetSystemFallbackFamilies()
{
    std::vector<std::string>& families = Lists().fallbackFamilies;
    if (families.empty())
        families.assign(std::begin(kFallbackFamilies), std::end(kFallbackFamilies));
    return families;
}
