#include "Platform/Folders/HostFolders.h"
#include "Platform/Services/LocalGeneralPlugin.h"
#include "Platform/Services/LocalSocial.h"
#include "Platform/Services/OAuthSigning.h"
#include "Platform/Services/ServiceMessages.h"
#include "Platform/Services/ServiceSettings.h"
#include "Platform/Services/SocialEntryPoints.h"
#include "Platform/URLLoading/URLConnection.h"
#include "Platform/Services/ServiceFiles.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>

namespace
{
const char kTwitterManager[] = "TwitterManager";
const char kNotLoggedIn[] = "User is not logged in";
const char kNotInitialized[] = "Twitter is not initialized: call Init with the application's consumer key first";
const char kDefaultApiAddress[] = "http://127.0.0.1:8767/twitter/";
// The longest answer the service's requests read: a server sending more (or without end) fails the
// request instead of filling the memory.
const size_t kMaximumAnswerBytes = 16 * 1024 * 1024;
const char kAnswerTooLong[] = "the service's answer is longer than the 16 MB that are read";

using Json = nlohmann::json;

// What an answer is for: it picks the messages.
enum class RequestKind
{
    Login,
    PostTwitter,
    HomeTimeline,
    General,
};

struct Answer
{
    bool failed = false;
    std::string error;
    int status = 0;
    std::string body;
};

struct TwitterState
{
    std::mutex mutex;
    // In memory only, for the life of the process.
    std::string consumerKey;
    std::string consumerSecret;
    std::vector<std::shared_ptr<URLConnection>> pending;
};

TwitterState& TwitterData()
{
    static TwitterState state;
    return state;
}

void PostTwitter(const char* method, const std::string& text)
{
    PostServiceMessage(kTwitterManager, method, text.c_str());
}

std::string LoginFile()
{
    return GetUserLibraryFolder() + "/TwitterLogin";
}

// The stored access-token answer; false when nobody is signed in.
bool ReadStoredLogin(std::string& login)
{
    std::string reason;
    return ReadServiceFileBytes(LoginFile(), login, kMaxServiceFileBytes, reason) == kServiceFileRead;
}

// Form-encoded pairs: split at "&", each part at "="; only parts of exactly two pieces count.
std::vector<std::pair<std::string, std::string>> FormPairs(const std::string& text)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    std::stringstream parts(text);
    std::string part;
    while (std::getline(parts, part, '&'))
    {
        const size_t equals = part.find('=');
        if (equals == std::string::npos || part.find('=', equals + 1) != std::string::npos)
            continue;
        pairs.emplace_back(part.substr(0, equals), part.substr(equals + 1));
    }
    return pairs;
}

bool FindPair(const std::string& text, const std::string& name, std::string& value)
{
    for (const auto& pair : FormPairs(text))
    {
        if (pair.first == name)
        {
            value = OAuthFormDecode(pair.second);
            return true;
        }
    }
    return false;
}

OAuthCredentials Credentials(bool withLogin)
{
    OAuthCredentials credentials;
    {
        TwitterState& state = TwitterData();
        std::lock_guard<std::mutex> lock(state.mutex);
        credentials.consumerKey = state.consumerKey;
        credentials.consumerSecret = state.consumerSecret;
    }
    std::string login;
    if (withLogin && ReadStoredLogin(login))
    {
        FindPair(login, "oauth_token", credentials.token);
        FindPair(login, "oauth_token_secret", credentials.tokenSecret);
    }
    return credentials;
}

std::string FormBody(const OAuthParameterList& parameters)
{
    std::string body;
    for (const auto& entry : parameters)
        body += (body.empty() ? "" : "&") + OAuthPercentEncode(entry.first) + "=" + OAuthPercentEncode(entry.second);
    return body;
}

// The message of a refusal: the service's own ("errors": [{"message"}] or "error"), else the
// status and the start of the body.
std::string ServerMessage(int status, const std::string& body)
{
    const Json decoded = ParseBoundedJson(body);
    if (decoded.is_object())
    {
        const auto errors = decoded.find("errors");
        if (errors != decoded.end() && errors->is_array() && !errors->empty() && (*errors)[0].is_object())
        {
            const auto message = (*errors)[0].find("message");
            if (message != (*errors)[0].end() && message->is_string())
                return message->get<std::string>();
        }
        const auto error = decoded.find("error");
        if (error != decoded.end() && error->is_string())
            return error->get<std::string>();
    }
    const size_t kShown = 512;
    return "HTTP " + std::to_string(status) + (body.empty() ? std::string() : ": " + body.substr(0, kShown));
}

class AnswerCollector : public URLConnectionDelegate
{
public:
    explicit AnswerCollector(std::function<void(const Answer&)> done) : m_Done(std::move(done)) {}

    void DidReceiveResponse(URLConnection&, const URLResponse& response) override { m_Answer.status = response.statusCode; }
    void DidReceiveData(URLConnection& connection, const uint8_t* bytes, size_t length) override
    {
        if (length > kMaximumAnswerBytes - m_Answer.body.size())
        {
            fprintf(stderr, "Twitter: %s\n", kAnswerTooLong);
            m_Answer.failed = true;
            m_Answer.error = kAnswerTooLong;
            m_Answer.body.clear();
            // The layer holds this collector until the event returns.
            connection.Cancel();
            Finish(connection);
            return;
        }
        m_Answer.body.append(reinterpret_cast<const char*>(bytes), length);
    }
    void DidFinishLoading(URLConnection& connection) override
    {
        // The service refused: the answer is its message, not a success.
        if (m_Answer.status < 200 || m_Answer.status > 299)
        {
            m_Answer.failed = true;
            m_Answer.error = ServerMessage(m_Answer.status, m_Answer.body);
        }
        Finish(connection);
    }
    void DidFailWithError(URLConnection& connection, const std::string& description) override
    {
        m_Answer.failed = true;
        m_Answer.error = description;
        Finish(connection);
    }

private:
    void Finish(URLConnection& connection)
    {
        {
            TwitterState& state = TwitterData();
            std::lock_guard<std::mutex> lock(state.mutex);
            auto& pending = state.pending;
            pending.erase(std::remove_if(pending.begin(), pending.end(), [&](const std::shared_ptr<URLConnection>& c) { return c.get() == &connection; }),
                          pending.end());
        }
        m_Done(m_Answer);
    }

    std::function<void(const Answer&)> m_Done;
    Answer m_Answer;
};

void Send(URLRequest request, std::function<void(const Answer&)> done)
{
    {
        // Nothing unsigned goes out: without the application's key the service refuses anyway.
        TwitterState& state = TwitterData();
        std::unique_lock<std::mutex> lock(state.mutex);
        if (state.consumerKey.empty())
        {
            lock.unlock();
            Answer refused;
            refused.failed = true;
            refused.error = kNotInitialized;
            done(refused);
            return;
        }
    }
    std::shared_ptr<URLConnection> connection = URLConnection::Start(request, std::make_shared<AnswerCollector>(std::move(done)));
    if (connection == nullptr)
        return;
    TwitterState& state = TwitterData();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.pending.push_back(connection);
}

// A signed form POST (or GET with the parameters in the query).
void SendSigned(const std::string& method, const std::string& url, const OAuthParameterList& parameters, bool withLogin,
                std::function<void(const Answer&)> done, const OAuthParameterList& extra = {})
{
    URLRequest request;
    request.post = method == "POST";
    request.url = url;
    if (request.post)
    {
        request.body = FormBody(parameters);
        request.headers.emplace_back("Content-Type", "application/x-www-form-urlencoded");
    }
    else if (!parameters.empty())
        request.url += (url.find('?') == std::string::npos ? "?" : "&") + FormBody(parameters);
    request.headers.emplace_back("Authorization", OAuthAuthorizationHeader(Credentials(withLogin), method, request.url, request.post ? parameters : OAuthParameterList(), extra));
    Send(std::move(request), std::move(done));
}

// The access-token answer of a sign-in: stored when it names the user.
void HandleLoginAnswer(const Answer& answer)
{
    if (answer.failed)
    {
        PostTwitter("twitterLoginDidFail", answer.error);
        return;
    }
    std::string screenName;
    if (!FindPair(answer.body, "screen_name", screenName))
    {
        PostTwitter("twitterLoginDidFail", answer.body);
        return;
    }
    if (!WritePrivateServiceFile(LoginFile(), answer.body))
    {
        PostTwitter("twitterLoginDidFail", "The login could not be stored");
        return;
    }
    PostTwitter("twitterLoginSucceeded", "");
}

void HandlePostAnswer(const Answer& answer)
{
    if (answer.failed)
    {
        PostTwitter("twitterPostDidFail", answer.error);
        return;
    }
    if (answer.body.find("\"error\"") == std::string::npos && answer.body.find("\"errors\"") == std::string::npos)
    {
        PostTwitter("twitterPostSucceeded", "");
        return;
    }
    // An answer of success that holds an error: the service's message, or the whole answer.
    const std::string message = ServerMessage(answer.status, answer.body);
    PostTwitter("twitterPostDidFail", message.rfind("HTTP ", 0) == 0 ? answer.body : message);
}

// True when what is sent to the address is read by nobody on the way: an https address, or one of
// this machine (a loopback address or "localhost").
bool ReachedPrivately(const std::string& address)
{
    std::string lower = address;
    for (char& c : lower)
        c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    if (lower.rfind("https://", 0) == 0)
        return true;
    if (lower.rfind("http://", 0) != 0)
        return false;
    const size_t begin = 7;
    const size_t end = std::min(lower.find_first_of("/?#", begin), lower.size());
    std::string host = lower.substr(begin, end - begin);
    const size_t at = host.rfind('@');
    if (at != std::string::npos)
        host.erase(0, at + 1);
    if (host.rfind("[::1]", 0) == 0)
        return host.size() == 5 || host[5] == ':';
    host = host.substr(0, host.find(':'));
    if (host == "localhost")
        return true;
    // 127.0.0.0/8, written as four decimal parts.
    unsigned parts[4];
    char tail = 0;
    return std::sscanf(host.c_str(), "%u.%u.%u.%u%c", &parts[0], &parts[1], &parts[2], &parts[3], &tail) == 4 && parts[0] == 127 &&
           parts[1] < 256 && parts[2] < 256 && parts[3] < 256;
}

void SignIn(const std::string& username, const std::string& password)
{
    // The password would cross the network as it is over plain http to another machine.
    const std::string address = GetTwitterApiAddress();
    if (!ReachedPrivately(address))
    {
        PostTwitter("twitterLoginDidFail", "The sign-in's password is sent only over https or to this machine, not to " + address);
        return;
    }
    const OAuthParameterList parameters = {{"x_auth_mode", "client_auth"}, {"x_auth_password", password}, {"x_auth_username", username}};
    SendSigned("POST", GetTwitterApiAddress() + "oauth/access_token", parameters, false, &HandleLoginAnswer);
}

bool SignedIn()
{
    std::string login;
    return ReadStoredLogin(login);
}

void WriteTwitterOutbox(const char* kind, const Json& contents)
{
    WriteServiceFileAtomically(GetGeneralPluginOutbox() + "/" + RandomServiceHex(16) + "." + kind + ".json", ServiceJsonText(contents, 2));
}

std::string ScreenName()
{
    std::string login;
    std::string name;
    if (ReadStoredLogin(login))
        FindPair(login, "screen_name", name);
    return name;
}
} // namespace

std::string GetTwitterApiAddress()
{
    const Json section = ReadServiceSettingsObject("twitter");
    std::string address = ServiceFields(section, GetServiceSettingsFile(), "twitter").Text("apiAddress");
    if (address.empty())
        address = kDefaultApiAddress;
    if (address.back() != '/')
        address += '/';
    return address;
}

void ResetLocalTwitterForTests()
{
    std::vector<std::shared_ptr<URLConnection>> pending;
    {
        TwitterState& state = TwitterData();
        std::lock_guard<std::mutex> lock(state.mutex);
        state.consumerKey.clear();
        state.consumerSecret.clear();
        pending.swap(state.pending);
    }
    for (const std::shared_ptr<URLConnection>& connection : pending)
        connection->Cancel();
}

void _twitterInit(const char* consumerKey, const char* consumerSecret)
{
    TwitterState& state = TwitterData();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.consumerKey = ServiceText(consumerKey);
    state.consumerSecret = ServiceText(consumerSecret);
}

bool _twitterIsLoggedIn()
{
    return SignedIn();
}

char* _twitterLoggedInUsername()
{
    std::string login;
    if (!ReadStoredLogin(login))
        return CopyServiceText("");
    std::string name;
    return FindPair(login, "screen_name", name) ? CopyServiceText(name) : nullptr;
}

void _twitterLogin(const char* username, const char* password)
{
    SignIn(ServiceText(username), ServiceText(password));
}

void _twitterShowOauthLoginDialog()
{
    // The service's sign-in page is a local screen: the user's name and password go to the access
    // token exchange, as a sign-in with them does.
    LocalScreen screen;
    screen.kind = "twitterLogin";
    screen.title = "Login to Twitter";
    screen.message = "User name and password";
    screen.buttons = {"Cancel", "Sign In"};
    screen.answered = [](size_t button, const std::vector<std::string>& fields) {
        if (button != 1)
        {
            PostTwitter("twitterLoginDidFail", "cancelled");
            return;
        }
        SignIn(fields.size() > 0 ? fields[0] : std::string(), fields.size() > 1 ? fields[1] : std::string());
    };
    PresentLocalScreen(std::move(screen));
}

void _twitterLogout()
{
    std::remove(LoginFile().c_str());
}

void _twitterPostStatusUpdate(const char* status)
{
    if (!SignedIn())
    {
        PostTwitter("twitterPostDidFail", kNotLoggedIn);
        return;
    }
    WriteTwitterOutbox("tweet", {{"user", ScreenName()}, {"status", ServiceText(status)}});
    SendSigned("POST", GetTwitterApiAddress() + "1.1/statuses/update.json", {{"status", ServiceText(status)}}, true, &HandlePostAnswer);
}

void _twitterPostStatusUpdateWithImage(const char* status, const char* imagePath)
{
    std::string image, reason;
    const ServiceFileRead read = ReadServiceFileBytes(ServiceText(imagePath), image, kMaxServiceFileBytes, reason);
    if (read != kServiceFileRead)
    {
        if (read == kServiceFileMissing)
            fprintf(stderr, "The image to post does not exist: %s\n", LoggedServiceText(ServiceText(imagePath)).c_str());
        else
            fprintf(stderr, "The image to post is refused (%s): %s\n", reason.c_str(), LoggedServiceText(ServiceText(imagePath)).c_str());
        return;
    }
    if (!SignedIn())
    {
        PostTwitter("twitterPostDidFail", kNotLoggedIn);
        return;
    }
    WriteTwitterOutbox("tweet", {{"user", ScreenName()}, {"status", ServiceText(status)}, {"image", ServiceText(imagePath)}});
    const std::string boundary = "ilvar-" + RandomServiceHex(8);
    URLRequest request;
    request.post = true;
    request.url = GetTwitterApiAddress() + "1.1/statuses/update_with_media.json";
    request.body = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"media[]\"; filename=\"screenshot.png\"\r\nContent-Type: image/png\r\n\r\n" + image +
                   "\r\n--" + boundary + "\r\nContent-Disposition: form-data; name=\"status\"\r\n\r\n" + ServiceText(status) + "\r\n--" + boundary + "--\r\n";
    request.headers.emplace_back("Content-Type", "multipart/form-data; boundary=" + boundary);
    // Multipart fields are not signed.
    request.headers.emplace_back("Authorization", OAuthAuthorizationHeader(Credentials(true), "POST", request.url, {}));
    Send(std::move(request), &HandlePostAnswer);
}

void _twitterGetHomeTimeline()
{
    if (!SignedIn())
    {
        PostTwitter("twitterPostDidFail", kNotLoggedIn);
        return;
    }
    SendSigned("GET", GetTwitterApiAddress() + "1.1/statuses/home_timeline.json", {}, true, [](const Answer& answer) {
        if (answer.failed)
            PostTwitter("twitterHomeTimelineDidFail", answer.error);
        else
            PostTwitter("twitterHomeTimelineDidFinish", answer.body);
    });
}

void _twitterPerformRequest(const char* httpMethod, const char* path, const char* parametersJson)
{
    if (!SignedIn())
    {
        PostTwitter("twitterPostDidFail", kNotLoggedIn);
        return;
    }
    std::string method = ServiceText(httpMethod);
    std::transform(method.begin(), method.end(), method.begin(), [](unsigned char c) { return char(toupper(c)); });
    if (method != "GET" && method != "POST")
    {
        PostTwitter("twitterRequestDidFail", "The HTTP method " + method + " is not supported");
        return;
    }
    OAuthParameterList parameters;
    if (!ServiceText(parametersJson).empty())
    {
        const Json decoded = IsServiceJsonTooDeep(ServiceText(parametersJson)) ? Json() : ParseBoundedJson(ServiceText(parametersJson));
        if (decoded.is_object())
        {
            for (auto it = decoded.begin(); it != decoded.end(); ++it)
                parameters.emplace_back(it.key(), it.value().is_string() ? it.value().get<std::string>() : it.value().dump());
        }
    }
    std::string relative = ServiceText(path);
    while (!relative.empty() && relative.front() == '/')
        relative.erase(relative.begin());
    SendSigned(method, GetTwitterApiAddress() + relative, parameters, true, [](const Answer& answer) {
        if (answer.failed)
            PostTwitter("twitterRequestDidFail", answer.error);
        else
            PostTwitter("twitterRequestDidFinish", answer.body);
    });
}

bool _twitterIsTweetSheetSupported()
{
    return true;
}

bool _twitterCanUserTweet()
{
    // The sheet sends with the signed-in local account.
    return SignedIn();
}

void _twitterShowTweetComposer(const char* message, const char* imagePath, const char* link)
{
    if (!_twitterIsTweetSheetSupported())
        return;
    Json tweet = {{"user", ScreenName()}, {"status", ServiceText(message)}};
    struct stat info;
    if (!ServiceText(imagePath).empty() && ::stat(imagePath, &info) == 0)
        tweet["image"] = ServiceText(imagePath);
    if (!ServiceText(link).empty())
        tweet["link"] = ServiceText(link);
    LocalScreen screen;
    screen.kind = "tweetSheet";
    screen.title = "Twitter";
    screen.message = ServiceText(message);
    screen.buttons = {"Cancel", "Send"};
    screen.answered = [tweet](size_t button, const std::vector<std::string>&) {
        if (button == 1)
            WriteTwitterOutbox("tweet", tweet);
        PostTwitter("tweetSheetCompleted", button == 1 ? "1" : "0");
    };
    PresentLocalScreen(std::move(screen));
}
