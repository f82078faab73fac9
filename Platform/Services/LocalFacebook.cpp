/*
 * Plays the Facebook and sharing plugins against local files. The entry points turn script texts
 * into JSON, most of the session calls first checking for an application identifier. The session
 * file decides whether somebody is signed in and is read again when asked, the feed file holds
 * posts, and sent items land in the outbox. Where the user must decide, a LocalScreen is presented
 * and its answered callback stores the result and then messages the scripts. Login behaviour, URL
 * suffix and launch address are held in memory under one mutex.
 */
#include "Platform/Defaults/UserDefaults.h"
#include "Platform/Folders/FileReplacement.h"
#include "Platform/Folders/HostFolders.h"
#include "Platform/Services/LocalGeneralPlugin.h"
#include "Platform/Services/LocalSocial.h"
#include "Platform/Services/ServiceMessages.h"
#include "Platform/Services/ServiceSettings.h"
#include "Platform/Services/SocialEntryPoints.h"
#include "Platform/Services/ServiceFiles.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <unistd.h>

namespace
{
const char kFacebookManager[] = "FacebookManager";
const char kSharingManager[] = "SharingManager";
const char kLocalActivity[] = "ilvar.activity.SaveToOutbox";
const int kDefaultLoginBehavior = 3;

using Json = nlohmann::json;

struct FacebookState
{
    std::mutex mutex;
    int loginBehavior = kDefaultLoginBehavior;
    std::string urlSchemeSuffix;
    std::string launchUrl;
};

const char kUrlSchemeKey[] = "kFacebookUrlSchemeKey";

// Created at the first use, with the URL-scheme suffix the last login remembered.
FacebookState& FacebookData()
{
    static FacebookState state;
    // A second function static makes the restore run once, after the state is constructed. Threads
    // arriving meanwhile wait for its initialisation, so the suffix is written here without taking
    // the mutex.
    static const bool restored = [] {
        UserDefaultsValue suffix;
        if (UserDefaults::Standard().ObjectForKey(kUrlSchemeKey, suffix) && suffix.IsString())
            state.urlSchemeSuffix = suffix.GetString();
        return true;
    }();
    (void)restored;
    return state;
}

Json FacebookSettings()
{
    return ReadServiceSettingsObject("facebook");
}

// The application identifier; without one the plugin does nothing, as the service's library would
// crash the application.
bool HasApplication()
{
    const Json settings = FacebookSettings();
    if (!ServiceFields(settings, GetServiceSettingsFile(), "facebook").Text("FacebookAppID").empty())
        return true;
    fprintf(stderr, "ERROR: You have not setup your Facebook app ID in the Info.plist file. Not having it in the Info.plist will cause your "
                    "application to crash.\n");
    return false;
}

// Guarantees that "id" and "name" exist, because the feed and the login screen rely on them.
// Without a configured user the result is the fixed identifier with the name "Player". A
// configured id is kept as it is, even when it is a number.
Json LocalUser()
{
    const Json settings = FacebookSettings();
    const ServiceFields fields(settings, GetServiceSettingsFile(), "facebook");
    Json user = fields.Object("user");
    if (!user.contains("id"))
        user["id"] = "100000000000001";
    user["name"] = fields.Fields("user").Text("name", "Player");
    return user;
}

std::string SessionFile()
{
    return GetUserLibraryFolder() + "/FacebookSession.json";
}

std::string FeedFile()
{
    return GetUserLibraryFolder() + "/FacebookFeed.json";
}

Json ReadJsonFile(const std::string& path)
{
    const Json read = ReadServiceJsonFile(path);
    // A failed read becomes null, so the callers' type checks cover missing, broken and unexpected
    // contents alike.
    return read.is_discarded() ? Json() : read;
}

// The open session: {"accessToken", "permissions"}; null when none is open.
Json OpenSession()
{
    // A session counts as open only with a text token, and "permissions" is made an array if it is
    // not. Callers can therefore take the token as text and loop over the permissions without
    // checks of their own; other members of the file are kept.
    Json session = ReadJsonFile(SessionFile());
    if (!session.is_object() || !session.contains("accessToken") || !session["accessToken"].is_string())
        return Json();
    if (!session.contains("permissions") || !session["permissions"].is_array())
        session["permissions"] = Json::array();
    return session;
}

bool StoreSession(const Json& session)
{
    // Goes through the private writer because the file holds the access token.
    return WritePrivateServiceFile(SessionFile(), ServiceJsonText(session));
}

// Splits at commas without trimming or dropping empty parts: "a,,b" gives "a", "" and "b". Empty
// text gives no parts at all rather than a single empty one.
std::vector<std::string> SplitPermissions(const std::string& text)
{
    std::vector<std::string> permissions;
    if (text.empty())
        return permissions;
    size_t start = 0;
    while (true)
    {
        const size_t comma = text.find(',', start);
        permissions.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return permissions;
}

void PostFacebook(const char* method, const std::string& text)
{
    PostServiceMessage(kFacebookManager, method, text.c_str());
}

// Returns the path written, or empty text on failure, which callers use as their success test. The
// random part of the name keeps items of the same kind from replacing one another.
std::string WriteFacebookOutbox(const std::string& kind, const Json& contents)
{
    const std::string path = GetGeneralPluginOutbox() + "/" + RandomServiceHex(16) + "." + kind + ".json";
    return WriteServiceFileAtomically(path, ServiceJsonText(contents, 2)) ? path : std::string();
}

void OpenNewSession(const std::vector<std::string>& permissions)
{
    Json session = {{"accessToken", RandomServiceHex(24)}, {"permissions", permissions}};
    // Stored before it is announced, so a script that asks for the token on hearing sessionOpened
    // finds the session in the file.
    if (!StoreSession(session))
    {
        PostFacebook("loginFailed", "The session could not be stored");
        return;
    }
    PostFacebook("sessionOpened", session["accessToken"].get<std::string>());
}

void Login(const std::vector<std::string>& permissions, const std::string& suffix)
{
    if (!HasApplication())
        return;
    {
        // The lock covers just this assignment and is released before the defaults, the session
        // file and the messages are touched.
        FacebookState& state = FacebookData();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.urlSchemeSuffix = suffix;
    }
    // Kept in the defaults as well, from where FacebookData restores it in the next run.
    UserDefaults::Standard().SetStringForKey(kUrlSchemeKey, suffix);
    const Json session = OpenSession();
    // An open session is announced again with its present token. No screen appears, and the
    // permissions asked for now are not added to it.
    if (!session.is_null())
    {
        PostFacebook("sessionOpened", session["accessToken"].get<std::string>());
        return;
    }
    const Json user = LocalUser();
    // Joins the permissions for the screen, as in "Continue as Player (email, user_location)";
    // with none asked, the brackets are left out.
    std::string asked;
    for (const std::string& permission : permissions)
        asked += (asked.empty() ? "" : ", ") + permission;
    LocalScreen screen;
    screen.kind = "facebookLogin";
    screen.title = "Log in to Facebook";
    screen.message = "Continue as " + user.value("name", std::string()) + (asked.empty() ? std::string() : " (" + asked + ")");
    screen.buttons = {"Cancel", "Log In"};
    // The permissions are captured by value because the answer can come after this function has
    // returned. Index 1 is "Log In"; another index counts as a cancel.
    screen.answered = [permissions](size_t button, const std::vector<std::string>&) {
        if (button == 1)
            OpenNewSession(permissions);
        else
            PostFacebook("loginFailed", "The user cancelled the login");
    };
    PresentLocalScreen(std::move(screen));
}

// Widens the permissions of the open session at once, without asking the user, and reports the
// outcome by message. Without an application identifier it returns with no message.
void Reauthorize(const std::string& permissions, const char* kind)
{
    if (!HasApplication())
        return;
    Json session = OpenSession();
    if (session.is_null())
    {
        PostFacebook("reauthorizationFailed", "No session is open");
        return;
    }
    // Adds what is not yet held: a session with ["email"] asked for "email,user_likes" becomes
    // ["email","user_likes"]. Additions are seen by the following rounds, so a permission repeated
    // in the request is added once. Empty parts from the split are skipped.
    for (const std::string& permission : SplitPermissions(permissions))
    {
        bool held = false;
        for (const Json& entry : session["permissions"])
            held = held || (entry.is_string() && entry.get<std::string>() == permission);
        if (!held && !permission.empty())
            session["permissions"].push_back(permission);
    }
    session["lastReauthorization"] = kind;
    if (StoreSession(session))
        PostFacebook("reauthorizationSucceeded", "");
    else
        PostFacebook("reauthorizationFailed", "The session could not be stored");
}

Json ReadFeed()
{
    Json feed = ReadJsonFile(FeedFile());
    // A missing or unusable feed file reads as an empty feed, so the first post needs no file to
    // exist.
    return feed.is_array() ? feed : Json::array();
}

// A request answered from the local account; false with the error when the path is not served.
bool AnswerGraphRequest(const std::string& path, const std::string& method, const Json& parameters, Json& answer, std::string& error)
{
    std::string trimmed = path;
    while (!trimmed.empty() && trimmed.front() == '/')
        trimmed.erase(trimmed.begin());
    const Json user = LocalUser();
    // A numeric id has to be dumped, since taking a number as text would throw: 42 becomes "42".
    const std::string userId = user["id"].is_string() ? user["id"].get<std::string>() : user["id"].dump();
    const bool me = trimmed.rfind("me", 0) == 0 || trimmed.rfind(userId, 0) == 0;
    // The edge is the rest of the path from its first slash: "/me/friends" is trimmed to
    // "me/friends" and gives "/friends", while "me" alone gives an empty edge, which means the
    // user itself.
    const std::string edge = me ? trimmed.substr(trimmed.find('/') == std::string::npos ? trimmed.size() : trimmed.find('/')) : std::string();
    if (me && edge.empty() && method == "GET")
    {
        answer = user;
        return true;
    }
    if (me && edge == "/friends" && method == "GET")
    {
        const Json settings = FacebookSettings();
        answer = {{"data", settings.contains("friends") && settings["friends"].is_array() ? settings["friends"] : Json::array()}};
        return true;
    }
    if (me && edge == "/feed" && method == "GET")
    {
        answer = {{"data", ReadFeed()}};
        return true;
    }
    if (me && edge == "/feed" && method == "POST")
    {
        Json post = parameters;
        // The identifier joins the user's id and a random part with "_". It is set after the
        // parameters were copied, so an "id" sent by the script is replaced.
        const std::string id = userId + "_" + RandomServiceHex(8);
        post["id"] = id;
        post["from"] = {{"id", user["id"]}, {"name", user["name"]}};
        // Keeps a token passed among the parameters out of the feed and outbox files.
        post.erase("access_token");
        Json feed = ReadFeed();
        // The newest post goes first, which is the order GET returns.
        feed.insert(feed.begin(), post);
        // The outbox is written first, and the || stops there on failure, so a post that did not
        // reach the outbox does not appear in the feed.
        if (WriteFacebookOutbox("post", post).empty() || !WriteServiceFileAtomically(FeedFile(), ServiceJsonText(feed)))
        {
            error = "The post could not be stored";
            return false;
        }
        answer = {{"id", id}};
        return true;
    }
    error = "(#803) Unsupported path: " + method + " " + trimmed;
    return false;
}

std::string Upper(std::string text)
{
    for (char& c : text)
        c = char(toupper(static_cast<unsigned char>(c)));
    return text;
}
} // namespace

void SetFacebookLaunchUrl(const std::string& url)
{
    FacebookState& state = FacebookData();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.launchUrl = url;
}

// Resets the in-memory state alone. The session file, the feed file and the suffix in the defaults
// stay, so a test that needs them gone must remove them itself.
void ResetLocalFacebookForTests()
{
    FacebookState& state = FacebookData();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.loginBehavior = kDefaultLoginBehavior;
    state.urlSchemeSuffix.clear();
    state.launchUrl.clear();
}

// Replaces the file in one step, with mode 0600 so that only the owner can read or write it.
// Missing folders are created.
bool WritePrivateServiceFile(const std::string& path, const std::string& contents)
{
    FileReplacementOptions options;
    options.mode = 0600;
    options.flush = true;
    options.makeFolders = true;
    return ReplaceFileAtomically(path, contents.data(), contents.size(), options);
}

void _facebookInit()
{
    // The application's URL types (the settings' "URLTypes" list) bring sign-in answers back to it.
    const Json settings = FacebookSettings();
    // Missing URL types are reported but do not stop the start-up; a missing application
    // identifier does.
    if (!settings.contains("URLTypes") || !settings["URLTypes"].is_array() || settings["URLTypes"].empty())
        fprintf(stderr, "ERROR: You have not setup a URL scheme. Authentication via Safari or the Facebook.app will not work\n");
    if (!HasApplication())
        return;
    // A session left by an earlier run is announced here, so scripts learn at start-up that the
    // user is still signed in.
    const Json session = OpenSession();
    if (!session.is_null())
        PostFacebook("sessionOpened", session["accessToken"].get<std::string>());
}

char* _facebookGetAppLaunchUrl()
{
    FacebookState& state = FacebookData();
    std::lock_guard<std::mutex> lock(state.mutex);
    return CopyServiceText(state.launchUrl);
}

void _facebookSetSessionLoginBehavior(int behavior)
{
    FacebookState& state = FacebookData();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.loginBehavior = behavior;
}

void _facebookEnableFrictionlessRequests()
{
    fprintf(stderr, "frictionless requests are not supported\n");
}

void _facebookRenewCredentialsForAllFacebookAccounts()
{
    // The local account's credentials never expire.
    fprintf(stderr, "renewed the Facebook account %s\n", LocalUser()["name"].dump().c_str());
}

bool _facebookIsLoggedIn()
{
    return HasApplication() && !OpenSession().is_null();
}

char* _facebookGetFacebookAccessToken()
{
    // Null, not empty text, tells the caller that no session is open.
    const Json session = OpenSession();
    return session.is_null() ? nullptr : CopyServiceText(session["accessToken"].get<std::string>());
}

char* _facebookGetSessionPermissions()
{
    const Json session = OpenSession();
    // The permissions go out as JSON array text, for example ["email"], and as [] when the session
    // has none.
    return session.is_null() ? nullptr : CopyServiceText(session["permissions"].dump());
}

void _facebookLoginUsingDeprecatedAuthorizationFlowWithRequestedPermissions(const char* permissions, const char* urlSchemeSuffix)
{
    std::vector<std::string> asked = SplitPermissions(ServiceText(permissions));
    // This flow needs at least one basic permission. If none of the three is asked for, "email" is
    // added: "user_likes" becomes "user_likes" and "email", and an empty request becomes "email"
    // alone.
    bool basic = false;
    for (const std::string& permission : asked)
        basic = basic || permission == "email" || permission == "user_birthday" || permission == "user_location";
    if (!basic)
        asked.push_back("email");
    Login(asked, ServiceText(urlSchemeSuffix));
}

void _facebookLoginWithRequestedPermissions(const char* permissions, const char* urlSchemeSuffix)
{
    Login(SplitPermissions(ServiceText(permissions)), ServiceText(urlSchemeSuffix));
}

void _facebookReauthorizeWithReadPermissions(const char* permissions)
{
    Reauthorize(ServiceText(permissions), "read");
}

void _facebookReauthorizeWithPublishPermissions(const char* permissions, int)
{
    Reauthorize(ServiceText(permissions), "publish");
}

void _facebookLogout()
{
    // The session is the file, so removing it signs the user out and drops the granted
    // permissions. The result is ignored because logging out twice is no error, and no message is
    // posted.
    std::remove(SessionFile().c_str());
}

void _facebookShowDialog(const char* dialogType, const char* optionsJson)
{
    if (!HasApplication())
        return;
    const std::string dialog = ServiceText(dialogType);
    // Empty, broken or non-object options all become an empty object, so the dialog is still
    // shown, just without a text.
    Json options = ParseBoundedJson(ServiceText(optionsJson).empty() ? "{}" : ServiceText(optionsJson));
    if (!options.is_object())
        options = Json::object();
    if (OpenSession().is_null())
    {
        PostFacebook("dialogFailedWithError", "No session is open");
        return;
    }
    LocalScreen screen;
    screen.kind = "facebookDialog";
    screen.title = dialog;
    // The text shown is "message", with "description" as its fallback.
    screen.message = ServiceFields(options, "the dialog's options").Text("message", ServiceFields(options, "the dialog's options").Text("description"));
    screen.buttons = {"Cancel", "Send"};
    screen.answered = [dialog, options](size_t button, const std::vector<std::string>&) {
        if (button != 1)
        {
            PostFacebook("dialogFailedWithError", "The user cancelled the dialog");
            return;
        }
        Json sent = {{"dialog", dialog}, {"options", options}};
        const std::string id = RandomServiceHex(8);
        // Completion is reported only after the item is stored. Cancelling and a failed write both
        // use dialogFailedWithError and differ in their text.
        if (WriteFacebookOutbox("dialog", sent).empty())
        {
            PostFacebook("dialogFailedWithError", "The dialog could not be stored");
            return;
        }
        const char* key = dialog == "apprequests" ? "request" : "post_id";
        PostFacebook("dialogCompletedWithUrl", std::string("fbconnect://success?") + key + "=" + id);
    };
    PresentLocalScreen(std::move(screen));
}

// No legacy method is served, so a well-formed call ends in restRequestFailed with or without a
// session. Without an application identifier, or with parameters that are not a JSON object, it
// returns without a message.
void _facebookRestRequest(const char* restMethod, const char*, const char* parametersJson)
{
    if (!HasApplication())
        return;
    const Json parameters = ParseBoundedJson(ServiceText(parametersJson));
    if (!parameters.is_object())
        return;
    if (OpenSession().is_null())
    {
        PostFacebook("restRequestFailed", "No session is open");
        return;
    }
    PostFacebook("restRequestFailed", "The legacy REST method " + ServiceText(restMethod) + " is not available");
}

void _facebookGraphRequest(const char* graphPath, const char* httpMethod, const char* parametersJson)
{
    if (!HasApplication())
        return;
    const Json parameters = ParseBoundedJson(ServiceText(parametersJson));
    // Parameters must be a JSON object, if only "{}"; otherwise the call ends here and the script
    // gets neither of the two answers.
    if (!parameters.is_object())
        return;
    if (OpenSession().is_null())
    {
        PostFacebook("graphRequestFailed", "No session is open");
        return;
    }
    Json answer;
    std::string error;
    // The method is upper-cased because the paths are matched against "GET" and "POST" exactly; an
    // empty one means GET.
    if (!AnswerGraphRequest(ServiceText(graphPath), Upper(ServiceText(httpMethod).empty() ? "GET" : ServiceText(httpMethod)), parameters, answer, error))
    {
        PostFacebook("graphRequestFailed", error);
        return;
    }
    PostFacebook("graphRequestCompleted", answer.is_object() || answer.is_array() ? answer.dump() : std::string());
}

bool _facebookIsFacebookComposerSupported()
{
    return true;
}

bool _facebookCanUserUseFacebookComposer()
{
    // The device's account is the settings' local user.
    const Json settings = FacebookSettings();
    return settings.contains("user") && settings["user"].is_object();
}

void _facebookShowFacebookComposer(const char* message, const char* imagePath, const char* link)
{
    // The composer depends on the configured account, not on an open session or an application
    // identifier. Without the account it returns with no completion message.
    if (!_facebookCanUserUseFacebookComposer())
        return;
    Json post = {{"message", ServiceText(message)}};
    struct stat info;
    // The emptiness test must come first, as it keeps a null path away from stat. An image that
    // does not exist is left out and the post goes on without it.
    if (!ServiceText(imagePath).empty() && ::stat(imagePath, &info) == 0)
        post["image"] = ServiceText(imagePath);
    if (!ServiceText(link).empty())
        post["link"] = ServiceText(link);
    LocalScreen screen;
    screen.kind = "facebookComposer";
    screen.title = "Facebook";
    screen.message = ServiceText(message);
    screen.buttons = {"Cancel", "Post"};
    screen.answered = [post](size_t button, const std::vector<std::string>&) {
        // "1" means posted and stored; a cancel and a failed write both arrive as "0".
        const bool sent = button == 1 && !WriteFacebookOutbox("composer", post).empty();
        PostFacebook("facebookComposerCompleted", sent ? "1" : "0");
    };
    PresentLocalScreen(std::move(screen));
}

// Sorts the items into images, files, links and texts, then offers to save them to the outbox.
// Items that do not decode end the call with a log line and no message, whereas a broken exclusion
// list is treated as empty.
void _sharingShareItems(const char* itemsJson, const char* excludedActivityTypesJson)
{
    const Json items = ParseBoundedJson(ServiceText(itemsJson));
    if (items.is_discarded())
    {
        fprintf(stderr, "The items to share do not decode: %s\n", LoggedServiceText(ServiceText(itemsJson)).c_str());
        return;
    }
    Json excluded = Json::array();
    if (excludedActivityTypesJson != nullptr)
    {
        excluded = ParseBoundedJson(excludedActivityTypesJson);
        if (excluded.is_discarded())
        {
            fprintf(stderr, "The excluded activity types do not decode: %s\n", LoggedServiceText(excludedActivityTypesJson).c_str());
            excluded = Json::array();
        }
    }
    Json shared = Json::array();
    // A single value is wrapped into an array, so "hello" is handled like ["hello"]. Items that
    // are not texts are shared as their JSON text.
    for (const Json& item : items.is_array() ? items : Json::array({items}))
    {
        const std::string text = item.is_string() ? item.get<std::string>() : item.dump();
        struct stat info;
        // Only a rooted path that exists counts as a file; a missing one falls through and is
        // shared as plain text. The extension test is case-sensitive, so "/a.png" is stored under
        // "image" and "/a.PNG" under "file".
        if (text.rfind("/", 0) == 0 && ::stat(text.c_str(), &info) == 0)
        {
            const std::string extension = std::filesystem::path(text).extension().string();
            const bool image = extension == ".png" || extension == ".jpg" || extension == ".jpeg";
            shared.push_back({{image ? "image" : "file", text}});
        }
        else if (text.rfind("http", 0) == 0)
            shared.push_back({{"url", text}});
        else
            shared.push_back({{"text", text}});
    }
    bool allowed = true;
    // One exclusion naming the local activity is enough to withdraw it. A lone value is accepted
    // in place of a list.
    for (const Json& type : excluded.is_array() ? excluded : Json::array({excluded}))
        allowed = allowed && !(type.is_string() && type.get<std::string>() == kLocalActivity);
    LocalScreen screen;
    screen.kind = "share";
    screen.title = "Share";
    screen.buttons = {"Cancel"};
    // When the activity is excluded, "Cancel" is the sole button, so index 1 is not on offer.
    if (allowed)
        screen.buttons.push_back("Save to Outbox");
    screen.answered = [shared](size_t button, const std::vector<std::string>&) {
        // The items are written before success is reported, and a failed write is reported to the
        // scripts as a cancel.
        if (button == 1 && !WriteFacebookOutbox("share", {{"activity", kLocalActivity}, {"items", shared}}).empty())
            PostServiceMessage(kSharingManager, "sharingFinishedWithActivityType", kLocalActivity);
        else
            PostServiceMessage(kSharingManager, "sharingCancelled", "");
    };
    PresentLocalScreen(std::move(screen));
}
