/*
 * Carries out the _sundrix calls locally: alerts, prompts, composers, web pages and the photo
 * picker become entries in one list of screens, kept oldest first. The player pauses when that
 * list stops being empty and resumes when it empties. A tap or the shell's alert closes the oldest
 * screen, and the answer goes to the screen's own callback or out as service messages; mail, SMS
 * and push registrations end as files in an outbox folder. One mutex guards the shared state and
 * is released before the pause hook, the shell or the message poster is called, since those may
 * call back in. Picked photos are converted on worker threads with a mutex of their own.
 */
#include "Platform/Services/LocalGeneralPlugin.h"

#include "Platform/Folders/HostFolders.h"
#include "Platform/Services/GeneralPluginEntryPoints.h"
#include "Platform/Services/LocalGameCenter.h"
#include "Platform/Services/LocalNotifications.h"
#include "Platform/Services/ServiceFiles.h"
#include "Platform/Services/ServiceMessages.h"
#include "Platform/Services/ServiceScreens.h"
#include "Platform/Services/ServiceSettings.h"

#include <nlohmann/json.hpp>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

namespace
{
// The receiver named in each message posted from here, so changing it redirects every answer.
const char kGeneralPluginManager[] = "SundrixManager";
// Joins the texts of a prompt's fields into one message: "a" and "b" travel as "a|||b".
const char kFieldSeparator[] = "|||";

// One message waiting to be posted. AnswerOldestScreen gathers these first and posts them in order
// at the end, when it holds no lock.
struct PendingAnswer
{
    std::string method;
    std::string text;
};

struct GeneralPluginState
{
    // Guards every field below. It is not recursive, so helpers that lock it themselves, such as
    // PresentAndPause, WriteOutboxFile and PromptColors, must be called without it.
    std::mutex mutex;
    GeneralPluginPauseHook* pauseHook = nullptr;
    // Empty means the "Outbox" folder in the user's library folder; OutboxFolder resolves it at
    // each use.
    std::string outbox;
    // Oldest first. Answers go to the front entry, and a list that is not empty stands for a
    // paused player.
    std::vector<LocalScreen> screens;
    bool activityShown = false;
    std::string activityLabel;
    std::string urbanAirshipKey;
    std::string urbanAirshipSecret;
    std::string urbanAirshipAlias;
    int badge = 0;
    float popoverX = 20.0f;
    float popoverY = 15.0f;
    // Set by the last photo prompt, and used both for the photo picked later and by
    // _sundrixResizeImageAtPath.
    float jpegQuality = 0.8f;
    float photoScale = 1.0f;
    // Calls to _sundrixAskForReview counted since the review screen last came due.
    int reviewLaunches = 0;
    std::string inlineWebViewUrl;
    bool inlineWebViewShown = false;
    // Position x and y, then width and height.
    int inlineWebViewFrame[4] = {0, 0, 0, 0};
    // Border, gradient top, gradient bottom: red, green, blue, alpha fractions each.
    std::vector<float> promptColors;
    // Supplied from outside. While it is null every conversion fails with a line on stderr.
    GeneralPluginJPEGEncoder* jpegEncoder = nullptr;
};

// The photo work runs off the main thread; the threads are joined at exit.
struct PhotoThreads
{
    // Guards the list only, not the work the threads do.
    std::mutex mutex;
    std::vector<std::thread> threads;
    // Destroying a std::thread that is still joinable ends the program, so each one is joined
    // first. Exit therefore waits for photo work still running.
    ~PhotoThreads()
    {
        for (std::thread& thread : threads)
        {
            if (thread.joinable())
                thread.join();
        }
    }
};

// AnswerOldestScreen makes the plugin state before it first comes here. Function statics are
// destroyed in reverse order of their construction, so on that path the threads are joined before
// the state they read is gone.
PhotoThreads& GetPhotoThreads()
{
    static PhotoThreads threads;
    return threads;
}

GeneralPluginState& GeneralPluginData()
{
    static GeneralPluginState state;
    return state;
}

// Anything but a JSON array, including text that does not parse, gives an empty list. Each entry
// gives exactly one text, so a button's index matches its position in the script's array.
std::vector<std::string> TextsFromJson(const char* json)
{
    std::vector<std::string> texts;
    const std::string text = ServiceText(json);
    const nlohmann::json parsed = ParseBoundedJson(text);
    if (!parsed.is_array())
        return texts;
    for (const nlohmann::json& entry : parsed)
        texts.push_back(entry.is_string() ? entry.get<std::string>() : ServiceJsonText(entry));
    return texts;
}

// The caller holds the state's mutex, because the folder may be changed from another thread.
std::string OutboxFolder(GeneralPluginState& state)
{
    return !state.outbox.empty() ? state.outbox : GetUserLibraryFolder() + "/Outbox";
}

// The first screen up pauses the player; it is resumed once the last one closes. Called with the
// state's mutex held; the hook is called after it is released (it may call back).
void Present(GeneralPluginState& state, LocalScreen screen, bool& pause)
{
    // Tested before the push, since afterwards the list is never empty. A second screen on top of
    // a first gives false, so the hook is not called twice.
    pause = state.screens.empty();
    state.screens.push_back(std::move(screen));
}

void PresentAndPause(LocalScreen screen)
{
    GeneralPluginState& state = GeneralPluginData();
    GeneralPluginPauseHook* hook = nullptr;
    bool pause = false;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        Present(state, std::move(screen), pause);
        // Copied under the lock so that it can be called after the lock is gone.
        hook = state.pauseHook;
    }
    if (pause && hook != nullptr)
        hook(true);
}

// A file named by a fresh random identifier in the outbox; empty when it could not be written.
std::string WriteOutboxFile(const std::string& extension, const std::string& contents)
{
    // Only the folder is looked up under the lock; the disk write below runs without it, so other
    // calls do not wait for the disk.
    std::string folder;
    {
        GeneralPluginState& state = GeneralPluginData();
        std::lock_guard<std::mutex> lock(state.mutex);
        folder = OutboxFolder(state);
    }
    const std::string path = folder + "/" + RandomServiceHex(16) + extension;
    return WriteServiceFileAtomically(path, contents) ? path : std::string();
}

// Builds the whole message as text, ready to be written as an .eml file. Without an attachment
// name it is a single text part; with one it is a multipart message holding the body and then the
// file in base64.
std::string MailDraft(const std::string& to, const std::string& subject, const std::string& body, bool isHtml, const std::string& attachmentName,
                      const std::string& mimeType, const std::vector<unsigned char>& attachment)
{
    std::ostringstream mail;
    mail << "To: " << to << "\r\nSubject: " << subject << "\r\nMIME-Version: 1.0\r\n";
    const char* bodyType = isHtml ? "text/html" : "text/plain";
    // The name decides, not the bytes: the plain composer passes an empty name to get this short
    // form.
    if (attachmentName.empty())
    {
        mail << "Content-Type: " << bodyType << "; charset=utf-8\r\n\r\n" << body << "\r\n";
        return mail.str();
    }
    // The boundary must not occur inside the body or the attachment, or a reader would split the
    // message there; random digits make that very unlikely.
    const std::string boundary = "ilvar-" + RandomServiceHex(8);
    // The empty line (two line ends in a row) closes each group of headers. Without it the content
    // would be read as more headers.
    mail << "Content-Type: multipart/mixed; boundary=\"" << boundary << "\"\r\n\r\n--" << boundary << "\r\nContent-Type: " << bodyType
         << "; charset=utf-8\r\n\r\n" << body << "\r\n--" << boundary << "\r\nContent-Type: " << mimeType << "; name=\"" << attachmentName
         << "\"\r\nContent-Disposition: attachment; filename=\"" << attachmentName << "\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    static const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    size_t column = 0;
    // Each three bytes become four characters of six bits. A short last group is filled with zero
    // bits and marked with '='. For example the two bytes 4D 61 make the triple 4D6100, whose
    // six-bit values 19, 22 and 4 give "TWE", followed by one '='.
    for (size_t i = 0; i < attachment.size(); i += 3)
    {
        const unsigned a = attachment[i];
        const unsigned b = i + 1 < attachment.size() ? attachment[i + 1] : 0;
        const unsigned c = i + 2 < attachment.size() ? attachment[i + 2] : 0;
        const unsigned triple = (a << 16) | (b << 8) | c;
        mail << kBase64[(triple >> 18) & 63] << kBase64[(triple >> 12) & 63] << (i + 1 < attachment.size() ? kBase64[(triple >> 6) & 63] : '=')
             << (i + 2 < attachment.size() ? kBase64[triple & 63] : '=');
        // 19 groups of four characters are 76, the longest line MIME allows for base64. One full
        // line holds 57 bytes of the attachment.
        if (++column == 19)
        {
            mail << "\r\n";
            column = 0;
        }
    }
    // The two dashes after the boundary mark the end of the last part; the line end before it
    // belongs to the boundary, not to the base64 text.
    mail << "\r\n--" << boundary << "--\r\n";
    return mail.str();
}

// Shared by mail and SMS. The draft is complete when the screen opens and is only written out if
// "Send" is tapped. The button order matters: AnswerOldestScreen takes index 1 as "Send".
void ShowComposer(const std::string& kind, const std::string& title, std::string draft)
{
    LocalScreen screen;
    screen.kind = kind;
    screen.title = title;
    screen.buttons = {"Cancel", "Send"};
    screen.draft = std::move(draft);
    PresentAndPause(std::move(screen));
}

// Any result other than a complete read, within the service file size limit passed here, answers
// false and leaves the caller's bytes untouched.
bool ReadWholeFile(const std::string& path, std::vector<unsigned char>& bytes)
{
    std::string read, reason;
    if (ReadServiceFileBytes(path, read, kMaxServiceFileBytes, reason) != kServiceFileRead)
        return false;
    bytes.assign(read.begin(), read.end());
    return true;
}

// The pixel size from a PNG's header or a JPEG's first frame header; false for anything else.
bool ReadImageSize(const std::string& path, unsigned& width, unsigned& height)
{
    // The file's contents decide the format, not its extension. Width and height are written only
    // when the answer is true.
    std::vector<unsigned char> bytes;
    if (!ReadWholeFile(path, bytes))
        return false;
    static const unsigned char kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    // 24 bytes reach just past the height: 8 of signature, 4 of chunk length, 4 of "IHDR", then 4
    // each for width and height. That puts them at offsets 16 and 20.
    if (bytes.size() >= 24 && memcmp(bytes.data(), kPng, 8) == 0 && memcmp(bytes.data() + 12, "IHDR", 4) == 0)
    {
        // PNG stores numbers with the highest byte first: 00 00 02 80 is 640.
        width = (unsigned(bytes[16]) << 24) | (unsigned(bytes[17]) << 16) | (unsigned(bytes[18]) << 8) | bytes[19];
        height = (unsigned(bytes[20]) << 24) | (unsigned(bytes[21]) << 16) | (unsigned(bytes[22]) << 8) | bytes[23];
        return true;
    }
    // A JPEG begins with the start-of-image marker FF D8, which has no length; the segments follow
    // from offset 2.
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return false;
    // Walks from segment to segment until a frame header turns up. A segment is FF, a marker byte,
    // a two-byte length and its data.
    size_t at = 2;
    while (at + 4 <= bytes.size())
    {
        if (bytes[at] != 0xFF)
            return false;
        const unsigned marker = bytes[at + 1];
        const size_t length = (size_t(bytes[at + 2]) << 8) | bytes[at + 3];
        // The length counts its own two bytes, so a smaller value means the data is damaged.
        if (length < 2)
            return false;
        // C0 to CF start a frame, except C4 (Huffman tables), C8 (reserved) and CC (arithmetic
        // coding settings), which hold no picture size.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame)
        {
            // Nine bytes are needed: two of marker, two of length, one of sample precision, two of
            // height and two of width.
            if (at + 9 > bytes.size())
                return false;
            // Height comes before width here, the reverse of PNG.
            height = (unsigned(bytes[at + 5]) << 8) | bytes[at + 6];
            width = (unsigned(bytes[at + 7]) << 8) | bytes[at + 8];
            return true;
        }
        // The length leaves out the two marker bytes, hence the extra 2. A segment at offset 2
        // with length 16 is followed by the next one at offset 20.
        at += 2 + length;
    }
    return false;
}

// Answers the identifier kept in the named library file, and makes and keeps a new one when the
// file is missing or its contents do not fit. It stays the same between runs as long as that file
// stays valid.
std::string KeptIdentifier(const char* fileName)
{
    const std::string path = GetUserLibraryFolder() + "/" + fileName;
    std::string text, reason, kept;
    // Reading one word with >> drops surrounding blanks and a trailing line end, so a file saved
    // by an editor still counts.
    if (ReadServiceFileBytes(path, text, 64, reason) == kServiceFileRead)
        std::istringstream(text) >> kept;
    // Exactly 32 lower-case hex digits, the form RandomServiceHex(16) makes. Anything else is
    // replaced, not repaired.
    if (kept.size() == 32 && kept.find_first_not_of("0123456789abcdef") == std::string::npos)
        return kept;
    const std::string made = RandomServiceHex(16);
    WriteServiceFileAtomically(path, made);
    return made;
}

// Answers a copy, so a screen keeps the colours that were set when it was opened.
std::vector<float> PromptColors()
{
    GeneralPluginState& state = GeneralPluginData();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.promptColors;
}

// _sundrixSaveImageToPhotoAlbum spells out the same folder itself, so the two must change together
// or saved pictures will not appear in the picker.
std::string AlbumFolder()
{
    return GetUserLibraryFolder() + "/PhotoAlbum";
}

// The album's photos (PNG and JPEG files), by name.
std::vector<std::string> AlbumPhotos()
{
    std::vector<std::string> names;
    std::error_code error;
    // With the error code given, a missing or unreadable album folder yields no entries instead of
    // an exception, and the picker offers only "Cancel".
    for (const auto& entry : std::filesystem::directory_iterator(AlbumFolder(), error))
    {
        std::string extension = entry.path().extension().string();
        // tolower needs a value in the range of unsigned char; a negative char from a non-ASCII
        // name would be undefined behaviour.
        std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        if (entry.is_regular_file(error) && (extension == ".png" || extension == ".jpg" || extension == ".jpeg"))
            names.push_back(entry.path().filename().string());
    }
    // The file system lists entries in no fixed order; sorting keeps the picker's buttons the same
    // from one call to the next.
    std::sort(names.begin(), names.end());
    return names;
}

// 32 random hex digits in upper case, cut into the usual groups of 8, 4, 4, 4 and 12. The version
// and variant digits are left random.
std::string NewUUID()
{
    std::string hex = RandomServiceHex(16);
    for (char& c : hex)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" + hex.substr(20, 12);
}

// Turns a fraction into 0 to 100: 0.8 gives 80.
int QualityPercent(float quality)
{
    // Written as a negated test so that NaN, which fails every comparison, also ends here and
    // never reaches lround.
    if (!(quality >= 0.0f))
        return 0;
    return quality >= 1.0f ? 100 : int(std::lround(quality * 100.0f));
}

// The image file scaled to width x height and encoded as JPEG; false without an encoder or image.
bool EncodeScaledJPEG(const std::vector<unsigned char>& bytes, int width, int height, float quality, std::vector<uint8_t>& jpeg)
{
    // The encoder is copied under the lock and run without it, so a long conversion does not block
    // other plugin calls.
    GeneralPluginJPEGEncoder* encoder = nullptr;
    {
        GeneralPluginState& state = GeneralPluginData();
        std::lock_guard<std::mutex> lock(state.mutex);
        encoder = state.jpegEncoder;
    }
    if (encoder == nullptr)
    {
        fprintf(stderr, "The general plugin has no JPEG encoder\n");
        return false;
    }
    return encoder(bytes, width, height, QualityPercent(quality), jpeg);
}

// Off the main thread: the picked photo, scaled unless the factor is exactly 1, as a UUID-named
// JPEG in the documents folder; then "imageSavedToDocuments" with its path.
void SavePickedPhoto(const std::string& photo, float scale, float quality)
{
    // Each failure below is logged and ends the work without a message, so the script hears only
    // of a photo that was really written.
    std::vector<unsigned char> bytes;
    unsigned width = 0;
    unsigned height = 0;
    if (!ReadWholeFile(photo, bytes) || !ReadImageSize(photo, width, height) || width == 0 || height == 0)
    {
        fprintf(stderr, "The photo %s could not be read\n", LoggedServiceText(photo).c_str());
        return;
    }
    int scaledWidth = int(width);
    int scaledHeight = int(height);
    if (scale != 1.0f)
    {
        // Refuses zero, negative, infinite and NaN factors before they reach the rounding.
        if (!(scale > 0.0f) || !std::isfinite(scale))
        {
            fprintf(stderr, "The photo scale %g is not a positive number\n", double(scale));
            return;
        }
        // Rounded to the nearest pixel but never below 1: at a factor of 0.25 a 640 x 1 picture
        // becomes 160 x 1, not 160 x 0.
        scaledWidth = std::max(1, int(std::lround(double(width) * scale)));
        scaledHeight = std::max(1, int(std::lround(double(height) * scale)));
    }
    std::vector<uint8_t> jpeg;
    if (!EncodeScaledJPEG(bytes, scaledWidth, scaledHeight, quality, jpeg))
    {
        fprintf(stderr, "The photo %s could not be converted\n", LoggedServiceText(photo).c_str());
        return;
    }
    const std::string path = GetDocumentsPath() + "/" + NewUUID() + ".jpg";
    if (!WriteServiceFileAtomically(path, std::string(jpeg.begin(), jpeg.end())))
    {
        fprintf(stderr, "The photo could not be written to %s\n", path.c_str());
        return;
    }
    // Posted from the worker thread, some time after the "dismissingViewController" answer was
    // prepared by the tap.
    PostServiceMessage(kGeneralPluginManager, "imageSavedToDocuments", path.c_str());
}

void RegisterTokenWithUrbanAirship(const std::string& token)
{
    GeneralPluginState& state = GeneralPluginData();
    std::string key, secret, alias;
    {
        // Copied together, so that a change of credentials on another thread cannot mix an old key
        // with a new secret.
        std::lock_guard<std::mutex> lock(state.mutex);
        key = state.urbanAirshipKey;
        secret = state.urbanAirshipSecret;
        alias = state.urbanAirshipAlias;
    }
    // Without both credentials, or with no notification type enabled, nothing is written and no
    // message is posted.
    if (key.empty() || secret.empty() || GetEnabledPushNotificationTypes() == 0)
        return;
    // The request as it would go to the service; the secret never leaves memory.
    nlohmann::json body = {{"tags", nlohmann::json::array()}};
    if (!alias.empty())
        body["alias"] = alias;
    nlohmann::json request = {{"method", "PUT"}, {"path", "/api/device_tokens/" + token + "/"}, {"user", key}, {"body", body}};
    // Success means that the request file was written to the outbox; nothing is sent from here.
    if (!WriteOutboxFile(".json", request.dump(2)).empty())
        PostServiceMessage(kGeneralPluginManager, "urbanAirshipRegistrationDidSucceed", "");
    else
        PostServiceMessage(kGeneralPluginManager, "urbanAirshipRegistrationDidFail", "The outbox could not be written");
}
} // namespace

// Closes the oldest screen with the button (or, for the shell's alert, the title it chose).
static bool AnswerOldestScreen(size_t button, const std::vector<std::string>& fieldTexts, const std::string* chosenTitle);

// A null hook turns pausing off, and each caller tests for it.
void SetGeneralPluginPauseHook(GeneralPluginPauseHook* hook)
{
    GeneralPluginState& state = GeneralPluginData();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.pauseHook = hook;
}

// An empty folder brings back the default one.
void SetGeneralPluginOutbox(const std::string& folder)
{
    GeneralPluginState& state = GeneralPluginData();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.outbox = folder;
}

std::string GetGeneralPluginOutbox()
{
    GeneralPluginState& state = GeneralPluginData();
    std::lock_guard<std::mutex> lock(state.mutex);
    return OutboxFolder(state);
}

void SetGeneralPluginJPEGEncoder(GeneralPluginJPEGEncoder* encoder)
{
    GeneralPluginState& state = GeneralPluginData();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.jpegEncoder = encoder;
}

// The address and frame are filled in even when the view is hidden; only the answer tells whether
// it is shown.
bool GetLocalInlineWebView(std::string& url, int frame[4])
{
    GeneralPluginState& state = GeneralPluginData();
    std::lock_guard<std::mutex> lock(state.mutex);
    url = state.inlineWebViewUrl;
    std::copy(state.inlineWebViewFrame, state.inlineWebViewFrame + 4, frame);
    return state.inlineWebViewShown;
}

// The list is swapped out under the lock and joined without it, so a new pick can still start a
// thread. Such a later pick is not waited for.
void WaitForLocalPhotoWork()
{
    PhotoThreads& work = GetPhotoThreads();
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(work.mutex);
        threads.swap(work.threads);
    }
    for (std::thread& thread : threads)
        thread.join();
}

// A copy, so callers can walk the list without the lock while screens open and close.
std::vector<LocalScreen> GetLocalScreens()
{
    GeneralPluginState& state = GeneralPluginData();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.screens;
}

bool GetLocalActivityView(std::string& label)
{
    GeneralPluginState& state = GeneralPluginData();
    std::lock_guard<std::mutex> lock(state.mutex);
    label = state.activityLabel;
    return state.activityShown;
}

// Sets the same starting values as GeneralPluginState, so the two must be kept in step. The pause
// hook, outbox folder and JPEG encoder stay as they are. Open screens vanish without an answer and
// without a call to the hook.
void ResetLocalGeneralPlugin()
{
    GeneralPluginState& state = GeneralPluginData();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.screens.clear();
    state.activityShown = false;
    state.activityLabel.clear();
    state.urbanAirshipKey.clear();
    state.urbanAirshipSecret.clear();
    state.urbanAirshipAlias.clear();
    state.badge = 0;
    state.popoverX = 20.0f;
    state.popoverY = 15.0f;
    state.jpegQuality = 0.8f;
    state.photoScale = 1.0f;
    state.reviewLaunches = 0;
    state.inlineWebViewUrl.clear();
    state.inlineWebViewShown = false;
    std::fill(state.inlineWebViewFrame, state.inlineWebViewFrame + 4, 0);
    state.promptColors.clear();
}

// Closes the front screen without posting a message or calling its callback; this is also how the
// shell's alert goes away unanswered. False when no screen is open.
bool DismissOldestLocalScreen()
{
    GeneralPluginState& state = GeneralPluginData();
    GeneralPluginPauseHook* hook = nullptr;
    bool resume = false;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (state.screens.empty())
            return false;
        state.screens.erase(state.screens.begin());
        // The player resumes only with the last screen; closing one of two leaves it paused.
        resume = state.screens.empty();
        hook = state.pauseHook;
    }
    if (resume && hook != nullptr)
        hook(false);
    return true;
}

// Chooses by position. False when no screen is open or the oldest one has no such button; the
// screen then stays.
bool TapLocalScreenButton(size_t button, const std::vector<std::string>& fieldTexts)
{
    return AnswerOldestScreen(button, fieldTexts, nullptr);
}

namespace
{
// The shell's alert answers by title; an alert shown without buttons offers "OK".
void AnswerAlertByTitle(const std::string& chosen)
{
    size_t button = 0;
    bool found = false;
    for (const LocalScreen& screen : GetLocalScreens())
    {
        if (screen.kind != "alert")
            continue;
        for (size_t i = 0; i < screen.buttons.size() && !found; ++i)
        {
            if (screen.buttons[i] == chosen)
            {
                button = i;
                found = true;
            }
        }
        // Only the oldest alert is searched, whatever titles later ones carry.
        break;
    }
    // A title found is passed as its index. One not found, such as a photo's name or the "OK" of
    // an alert without buttons, is passed as text, which skips the index check.
    AnswerOldestScreen(button, {}, found ? nullptr : &chosen);
}
} // namespace

// Takes the front screen off the list, resumes the player if it was the last, then answers by
// callback or by messages chosen from the screen's kind.
static bool AnswerOldestScreen(size_t button, const std::vector<std::string>& fieldTexts, const std::string* chosenTitle)
{
    GeneralPluginState& state = GeneralPluginData();
    LocalScreen screen;
    GeneralPluginPauseHook* hook = nullptr;
    bool resume = false;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        // An index must name an existing button, as it is used for the title below. A chosen title
        // needs no such check.
        if (state.screens.empty() || (chosenTitle == nullptr && button >= state.screens.front().buttons.size()))
            return false;
        screen = state.screens.front();
        state.screens.erase(state.screens.begin());
        resume = state.screens.empty();
        hook = state.pauseHook;
    }
    // Runs before the answer goes out. If the answer opens a new screen, that screen finds the
    // list empty and pauses the player again, so the calls stay in the right order.
    if (resume && hook != nullptr)
        hook(false);
    // A screen with its own callback is answered there alone; no message is posted for it.
    if (screen.answered)
    {
        size_t chosen = button;
        // Turns a title back into an index. With equal titles the last one wins, and with no match
        // the given index stays.
        for (size_t i = 0; chosenTitle != nullptr && i < screen.buttons.size(); ++i)
            chosen = screen.buttons[i] == *chosenTitle ? i : chosen;
        screen.answered(chosen, fieldTexts);
        return true;
    }
    const std::string title = chosenTitle != nullptr ? *chosenTitle : screen.buttons[button];
    std::vector<PendingAnswer> answers;
    if (screen.kind == "photo")
    {
        // The first button is "Cancel"; every other title is a file name in the album.
        if (title == screen.buttons.front())
        {
            answers.push_back({"imagePickerDidCancel", ""});
        }
        else
        {
            answers.push_back({"dismissingViewController", ""});
            float scale = 1.0f;
            float quality = 0.8f;
            {
                // Taken at the moment of the pick and handed to the thread by value, so a later
                // prompt does not change work already under way.
                std::lock_guard<std::mutex> lock(state.mutex);
                scale = state.photoScale;
                quality = state.jpegQuality;
            }
            const std::string photo = AlbumFolder() + "/" + title;
            PhotoThreads& work = GetPhotoThreads();
            std::lock_guard<std::mutex> lock(work.mutex);
            // The lambda copies its values because this function returns long before the thread
            // ends. A finished thread stays in the list until WaitForLocalPhotoWork or exit joins
            // it.
            work.threads.emplace_back([photo, scale, quality] { SavePickedPhoto(photo, scale, quality); });
        }
    }
    else if (screen.kind == "alert" || screen.kind == "review")
    {
        answers.push_back({"alertViewClickedButton", title});
    }
    else if (screen.kind == "prompt")
    {
        // A prompt sends two messages: the button's title, then its outcome. "OK" with the fields
        // "a" and "b" posts "OK" and then "a|||b"; the first button posts "alertPromptCancelled"
        // instead.
        answers.push_back({"alertViewClickedButton", title});
        if (button == 0)
        {
            answers.push_back({"alertPromptCancelled", ""});
        }
        else
        {
            std::string joined;
            for (size_t i = 0; i < fieldTexts.size(); ++i)
                joined += (i > 0 ? kFieldSeparator : "") + fieldTexts[i];
            answers.push_back({"alertPromptEnteredText", joined});
        }
    }
    else if (screen.kind == "mail" || screen.kind == "sms")
    {
        const char* method = screen.kind == "mail" ? "mailComposerFinishedWithResult" : "smsComposerFinishedWithResult";
        std::string result = "Cancelled";
        // Only "Send" writes the draft. "Sent" means the file is in the outbox, "Failed" that it
        // could not be written.
        if (button == 1)
            result = WriteOutboxFile(screen.kind == "mail" ? ".eml" : ".sms", screen.draft).empty() ? "Failed" : "Sent";
        answers.push_back({"dismissingViewController", ""});
        answers.push_back({method, result});
    }
    else
    {
        answers.push_back({"dismissingViewController", ""});
    }
    // Posted in the order gathered, so the script learns that the screen closed before it gets a
    // composer's result.
    for (const PendingAnswer& answer : answers)
        PostServiceMessage(kGeneralPluginManager, answer.method.c_str(), answer.text.c_str());
    return true;
}

void PresentLocalScreen(LocalScreen screen)
{
    // Copied first, because the move below empties the screen and the shell still needs these
    // texts.
    const std::string title = screen.title;
    const std::string message = screen.message;
    const std::vector<std::string> buttons = screen.buttons;
    PresentAndPause(std::move(screen));
    const ServiceScreenPresenter& presenter = GetServiceScreenPresenter();
    // The services' own screens decline with their first button ("Cancel").
    if (presenter.showAlert != nullptr && !buttons.empty())
        presenter.showAlert(title, message, buttons, 0, &AnswerAlertByTitle, &DismissOldestLocalScreen);
}

// Compares the start of the text, case included, and wants something after the scheme: "sms:123"
// passes, "sms:" alone does not.
bool _sundrixApplicationCanOpenUrl(const char* url)
{
    const std::string text = ServiceText(url);
    for (const char* scheme : {"http://", "https://", "mailto:", "sms:"})
    {
        if (text.rfind(scheme, 0) == 0 && text.size() > strlen(scheme))
            return true;
    }
    return false;
}

char* _sundrixGetCurrentLanguage()
{
    // The user's first preferred language: LANGUAGE's first entry, else LANG's, as two letters.
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LANG"})
    {
        // Needs two leading letters: "de_DE.UTF-8" gives "de", while "C" is too short and the next
        // variable is tried. If none fits, the answer is null.
        const char* value = getenv(variable);
        if (value != nullptr && strlen(value) >= 2 && isalpha(static_cast<unsigned char>(value[0])) && isalpha(static_cast<unsigned char>(value[1])) &&
            strncmp(value, "C.", 2) != 0)
            return CopyServiceText(std::string(value, 2));
    }
    return nullptr;
}

char* _sundrixGetLocalizedString(const char* key, const char* defaultValue)
{
    // The bundle's strings: the "strings" object of the "general" settings section.
    const nlohmann::json section = ReadServiceSettingsObject("general");
    const nlohmann::json& strings = ServiceFields(section, GetServiceSettingsFile(), "general").Object("strings");
    {
        // A missing key, or a value that is not a string, falls back to the caller's default.
        auto found = strings.find(ServiceText(key));
        if (found != strings.end() && found->is_string())
            return CopyServiceText(found->get<std::string>());
    }
    return CopyServiceText(ServiceText(defaultValue));
}

void _sundrixShowAlertWithTitleMessageAndButtons(const char* title, const char* message, const char* buttonTitlesJson)
{
    RecordGameCenterCall("ShowAlert(" + ServiceText(title) + ", " + ServiceText(message) + ", " + ServiceText(buttonTitlesJson) + ")");
    LocalScreen screen;
    screen.kind = "alert";
    screen.title = ServiceText(title);
    screen.message = ServiceText(message);
    screen.buttons = TextsFromJson(buttonTitlesJson);
    // Kept because the screen is moved away in the next line.
    std::vector<std::string> offered = screen.buttons;
    PresentAndPause(std::move(screen));
    const ServiceScreenPresenter& presenter = GetServiceScreenPresenter();
    // Without a shell presenter the alert waits in the list for TapLocalScreenButton or
    // DismissOldestLocalScreen.
    if (presenter.showAlert == nullptr)
        return;
    // "OK" is offered to the shell only; the kept screen still has no buttons, so its answer
    // arrives as a title.
    if (offered.empty())
        offered.push_back("OK");
    // A script's question lists its answers in order, the one that declines last (the game's
    // reset and challenge questions: yes, then no).
    presenter.showAlert(ServiceText(title), ServiceText(message), offered, offered.size() - 1, &AnswerAlertByTitle, &DismissOldestLocalScreen);
}

void _sundrixSetPromptColors(uint32_t border, uint32_t gradientTop, uint32_t gradientBottom)
{
    GeneralPluginState& state = GeneralPluginData();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Cleared first so that the list holds exactly twelve values, four for each colour.
    state.promptColors.clear();
    for (uint32_t color : {border, gradientTop, gradientBottom})
    {
        // The highest byte is red and the lowest alpha: 0xFF800040 gives 1.0, about 0.5, 0.0 and
        // about 0.25.
        for (int shift = 24; shift >= 0; shift -= 8)
            state.promptColors.push_back(float((color >> shift) & 0xFFu) / 255.0f);
    }
}

// The last two arguments are not used. "Cancel" must stay the first button, since index 0 is what
// AnswerOldestScreen reports as a cancelled prompt.
void _sundrixShowPromptWithOneField(const char* title, const char* message, const char*, bool)
{
    LocalScreen screen;
    screen.kind = "prompt";
    screen.title = ServiceText(title);
    screen.message = ServiceText(message);
    screen.buttons = {"Cancel", "OK"};
    screen.colors = PromptColors();
    PresentAndPause(std::move(screen));
}

// Opens the same screen as for one field. How many texts come back depends on what the tap
// supplies, joined by the separator.
void _sundrixShowPromptWithTwoFields(const char* title, const char* message, const char*, const char*, bool)
{
    _sundrixShowPromptWithOneField(title, message, nullptr, false);
}

// The address is kept as the screen's title. Closing it with "Done" posts only
// "dismissingViewController".
void _sundrixShowWebPage(const char* url, bool showControls)
{
    RecordGameCenterCall(std::string("ShowWebPage(") + ServiceText(url) + ", " + (showControls ? "true" : "false") + ")");
    LocalScreen screen;
    screen.kind = "webPage";
    screen.title = ServiceText(url);
    screen.buttons = {"Done"};
    PresentAndPause(std::move(screen));
    if (GetServiceScreenPresenter().showWebPage != nullptr)
        GetServiceScreenPresenter().showWebPage(ServiceText(url));
}

// Mail needs no account here, because "Send" writes a file.
bool _sundrixIsEmailAvailable()
{
    return true;
}

bool _sundrixIsSMSAvailable()
{
    return true;
}

void _sundrixShowMailComposer(const char* to, const char* subject, const char* body, bool isHtml)
{
    ShowComposer("mail", ServiceText(subject), MailDraft(ServiceText(to), ServiceText(subject), ServiceText(body), isHtml, std::string(), std::string(), {}));
}

void _sundrixShowMailComposerWithAttachment(const char* filePath, const char* mimeType, const char* attachmentName, const char* to, const char* subject,
                                            const char* body, bool isHtml)
{
    std::vector<unsigned char> bytes;
    // An attachment that cannot be read opens no composer, so the player is not paused and no
    // result follows.
    if (!ReadWholeFile(ServiceText(filePath), bytes))
    {
        fprintf(stderr, "The mail attachment %s does not exist\n", LoggedServiceText(ServiceText(filePath)).c_str());
        return;
    }
    ShowComposer("mail", ServiceText(subject), MailDraft(ServiceText(to), ServiceText(subject), ServiceText(body), isHtml, ServiceText(attachmentName), ServiceText(mimeType), bytes));
}

void _sundrixShowSMSComposer(const char* recipientsJson, const char* body)
{
    std::string draft;
    // One line for each recipient, an empty line, then the text: two recipients give "To: 1", "To:
    // 2", an empty line and the body.
    for (const std::string& recipient : TextsFromJson(recipientsJson))
        draft += "To: " + recipient + "\n";
    draft += "\n" + ServiceText(body) + "\n";
    ShowComposer("sms", std::string(), draft);
}

// Clears the label so that GetLocalActivityView does not report one left by an earlier call.
void _sundrixShowActivityView()
{
    GeneralPluginState& state = GeneralPluginData();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.activityShown = true;
    state.activityLabel.clear();
}

void _sundrixHideActivityView()
{
    RecordGameCenterCall("HideActivityView()");
    {
        GeneralPluginState& state = GeneralPluginData();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.activityShown = false;
        state.activityLabel.clear();
    }
    // Called after the block above has released the lock, as the shell may call back into the
    // plugin.
    if (GetServiceScreenPresenter().hideBusyIndicator != nullptr)
        GetServiceScreenPresenter().hideBusyIndicator();
}

void _sundrixShowBezelActivityViewWithLabel(const char* label)
{
    RecordGameCenterCall("ShowBezelActivityView(" + ServiceText(label) + ")");
    {
        GeneralPluginState& state = GeneralPluginData();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.activityShown = true;
        state.activityLabel = ServiceText(label);
    }
    if (GetServiceScreenPresenter().showBusyIndicator != nullptr)
        GetServiceScreenPresenter().showBusyIndicator(ServiceText(label));
}

void _sundrixShowBezelActivityViewWithImage(const char* label, const char*)
{
    GeneralPluginState& state = GeneralPluginData();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.activityShown = true;
    state.activityLabel = ServiceText(label);
}

void _sundrixAskForReview(int launchCount, float hoursBetweenPrompts, const char* title, const char* message, const char* appStoreId)
{
    std::ostringstream call;
    call << "AskForReview(" << launchCount << ", " << hoursBetweenPrompts << ", " << ServiceText(appStoreId) << ")";
    RecordGameCenterCall(call.str());
    GeneralPluginState& state = GeneralPluginData();
    bool due = false;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        // With a launch count of 3, two calls only count and the third shows the screen and starts
        // again from 0. A count of zero or less never asks and does not count the call.
        due = launchCount > 0 && ++state.reviewLaunches >= launchCount;
        if (due)
            state.reviewLaunches = 0;
    }
    // Outside the lock, because opening the screen takes the same mutex and would wait for itself.
    if (due)
        _sundrixAskForReviewImmediately(title, message, appStoreId);
}

// The chosen title comes back as "alertViewClickedButton", just as for an alert; acting on it is
// left to the script.
void _sundrixAskForReviewImmediately(const char* title, const char* message, const char*)
{
    LocalScreen screen;
    screen.kind = "review";
    screen.title = ServiceText(title);
    screen.message = ServiceText(message);
    screen.buttons = {"No, Thanks", "Rate It Now", "Remind Me Later"};
    PresentAndPause(std::move(screen));
}

void _sundrixSetPopoverPoint(float x, float y)
{
    GeneralPluginState& state = GeneralPluginData();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.popoverX = x;
    state.popoverY = y;
}

// No camera here: every prompt type opens the album, whose photos are the screen's buttons after
// "Cancel".
void _sundrixPromptForPhoto(float scaleFactor, int, float jpegQuality, bool)
{
    {
        // Kept for the moment a photo is chosen, when AnswerOldestScreen reads both values.
        GeneralPluginState& state = GeneralPluginData();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.jpegQuality = jpegQuality;
        state.photoScale = scaleFactor;
    }
    LocalScreen screen;
    screen.kind = "photo";
    screen.title = "Photos";
    screen.buttons = {"Cancel"};
    // The file names serve as button titles, and the chosen title is later joined to the album
    // folder to find the photo.
    for (const std::string& name : AlbumPhotos())
        screen.buttons.push_back(name);
    const std::vector<std::string> buttons = screen.buttons;
    PresentAndPause(std::move(screen));
    const ServiceScreenPresenter& presenter = GetServiceScreenPresenter();
    if (presenter.showAlert != nullptr)
        presenter.showAlert("Photos", "", buttons, 0, &AnswerAlertByTitle, &DismissOldestLocalScreen);
}

void _sundrixResizeImageAtPath(const char* path, float width, float height)
{
    const std::string file = ServiceText(path);
    std::vector<unsigned char> bytes;
    unsigned oldWidth = 0;
    unsigned oldHeight = 0;
    if (!ReadImageSize(file, oldWidth, oldHeight) || !ReadWholeFile(file, bytes))
    {
        fprintf(stderr, "No image to resize at %s\n", LoggedServiceText(file).c_str());
        return;
    }
    // Infinite and NaN sizes become 0, which the test below refuses; lround has no defined result
    // for them.
    const long newWidth = std::isfinite(width) ? std::lround(width) : 0;
    const long newHeight = std::isfinite(height) ? std::lround(height) : 0;
    // The limits apply after rounding: 0.4 becomes 0 and is refused, 8192.4 becomes 8192 and is
    // accepted.
    if (newWidth < 1 || newHeight < 1 || newWidth > 8192 || newHeight > 8192)
    {
        fprintf(stderr, "Cannot resize %s to %g x %g\n", LoggedServiceText(file).c_str(), double(width), double(height));
        return;
    }
    float quality = 0.8f;
    {
        GeneralPluginState& state = GeneralPluginData();
        std::lock_guard<std::mutex> lock(state.mutex);
        quality = state.jpegQuality;
    }
    std::vector<uint8_t> jpeg;
    // The file is replaced only once the encoding has succeeded, so a failed conversion leaves the
    // old picture. The new contents are JPEG data whatever the path's extension.
    if (!EncodeScaledJPEG(bytes, int(newWidth), int(newHeight), quality, jpeg) || !WriteServiceFileAtomically(file, std::string(jpeg.begin(), jpeg.end())))
        fprintf(stderr, "The image %s could not be resized\n", LoggedServiceText(file).c_str());
}

// Answers "width,height", such as "640,480", and "0,0" when the file is no readable PNG or JPEG.
char* _sundrixGetImageSize(const char* path)
{
    unsigned width = 0;
    unsigned height = 0;
    if (!ReadImageSize(ServiceText(path), width, height))
        width = height = 0;
    return CopyServiceText(std::to_string(width) + "," + std::to_string(height));
}

void _sundrixSaveImageToPhotoAlbum(const char* path)
{
    unsigned width = 0;
    unsigned height = 0;
    // A file that is not a readable PNG or JPEG ends the call with no message, neither success nor
    // failure.
    if (!ReadImageSize(ServiceText(path), width, height))
        return;
    std::vector<unsigned char> bytes;
    ReadWholeFile(ServiceText(path), bytes);
    // ReadImageSize accepted only PNG or JPEG, so a first byte of 0x89 is enough to tell them
    // apart. The extension matters because AlbumPhotos lists files by it.
    const std::string album = GetUserLibraryFolder() + "/PhotoAlbum/" + RandomServiceHex(16) + (bytes.size() > 0 && bytes[0] == 0x89 ? ".png" : ".jpg");
    if (WriteServiceFileAtomically(album, std::string(bytes.begin(), bytes.end())))
        PostServiceMessage(kGeneralPluginManager, "saveImageToPhotoAlbumSucceeded", "");
    else
        PostServiceMessage(kGeneralPluginManager, "saveImageToPhotoAlbumFailed", "The photo album could not be written");
}

// Only keeps the values. They take part in the next successful
// _sundrixRegisterForRemoteNotifications, so they must be set before it.
void _sundrixSetUrbanAirshipCredentials(const char* key, const char* secret, const char* alias)
{
    GeneralPluginState& state = GeneralPluginData();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.urbanAirshipKey = ServiceText(key);
    state.urbanAirshipSecret = ServiceText(secret);
    state.urbanAirshipAlias = ServiceText(alias);
}

void _sundrixRegisterForRemoteNotifications(int types)
{
    std::ostringstream call;
    call << "RegisterForRemoteNotifications(" << types << ")";
    RecordGameCenterCall(call.str());
    RegisterForPushNotifications(types);
    std::vector<uint8_t> token;
    std::string error;
    // No answer is ready, so nothing is posted by this call.
    if (!TakePushRegistrationAnswer(token, error))
        return;
    // An answer without a token is a refusal, and the error text goes to the script.
    if (token.empty())
    {
        PostServiceMessage(kGeneralPluginManager, "remoteRegistrationDidFail", error.c_str());
        return;
    }
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    // Two digits for each byte, the high half first, so 0x0A becomes "0a" and leading zeros are
    // kept.
    for (uint8_t byte : token)
    {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
    }
    PostServiceMessage(kGeneralPluginManager, "remoteRegistrationDidSucceed", hex.c_str());
    // Comes after the script has been told of the token, so the Urban Airship result follows it.
    RegisterTokenWithUrbanAirship(hex);
}

int _sundrixGetEnabledRemoteNotificationTypes()
{
    return GetLocalNotificationTypes();
}

int _sundrixGetBadgeCount()
{
    GeneralPluginState& state = GeneralPluginData();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.badge;
}

void _sundrixSetBadgeCount(int count)
{
    GeneralPluginState& state = GeneralPluginData();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.badge = count;
}

int _sundrixGetStatusBarOrientation()
{
    return 1;
}

// Kept in a different file from the global identifier, so each is made and kept on its own.
char* _sundrixUniqueDeviceIdentifier()
{
    return CopyServiceText(KeptIdentifier("DeviceIdentifier"));
}

char* _sundrixUniqueGlobalDeviceIdentifier()
{
    return CopyServiceText(KeptIdentifier("GlobalDeviceIdentifier"));
}

void _sundrixInlineWebViewShow(int x, int y, int width, int height)
{
    RecordGameCenterCall("InlineWebViewShow(" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(width) + ", " +
                         std::to_string(height) + ")");
    GeneralPluginState& state = GeneralPluginData();
    std::lock_guard<std::mutex> lock(state.mutex);
    // The address is left alone here, so it may be set before or after the view is shown.
    state.inlineWebViewShown = true;
    state.inlineWebViewFrame[0] = x;
    state.inlineWebViewFrame[1] = y;
    state.inlineWebViewFrame[2] = width;
    state.inlineWebViewFrame[3] = height;
}

void _sundrixInlineWebViewClose()
{
    GeneralPluginState& state = GeneralPluginData();
    std::lock_guard<std::mutex> lock(state.mutex);
    // Closing forgets the address but keeps the frame, so a view shown again needs its address set
    // anew.
    state.inlineWebViewShown = false;
    state.inlineWebViewUrl.clear();
}

// Changes the address only; a hidden view stays hidden.
void _sundrixInlineWebViewSetUrl(const char* url)
{
    GeneralPluginState& state = GeneralPluginData();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.inlineWebViewUrl = ServiceText(url);
}

// Moves or resizes the view without showing it, and the frame is kept even while it is hidden.
void _sundrixInlineWebViewSetFrame(int x, int y, int width, int height)
{
    GeneralPluginState& state = GeneralPluginData();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.inlineWebViewFrame[0] = x;
    state.inlineWebViewFrame[1] = y;
    state.inlineWebViewFrame[2] = width;
    state.inlineWebViewFrame[3] = height;
}
