/*
 * Turns a request into one canonical text, signs it with HMAC-SHA1 and lists the protocol
 * parameters with the signature as a header value. OAuthAuthorizationHeader drives this: it
 * decodes the URL's query, joins it to the caller's parameters, encodes and sorts the whole, and
 * puts the method and the normalized URL in front. The receiver has to rebuild the same text byte
 * for byte, so encoding, sorting and joining must keep their order. The fixed nonce and timestamp
 * are the only state kept between calls.
 */
#include "Platform/Services/OAuthSigning.h"

#include "Platform/Crypto/CryptoLibrary.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <random>

namespace
{
// Guards both texts below, so that a header never mixes the nonce of one setter call with the
// timestamp of another.
std::mutex gFixedMutex;
std::string gFixedNonce;
std::string gFixedTimestamp;

// ASCII letters and digits only, whatever the user's locale counts as one.
bool IsUnreserved(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '~';
}

// The locale's case mapping may leave "I" as it is (Turkish): scheme and host are lowered in ASCII.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Answers -1 for anything but a hex digit; OAuthFormDecode tests for that before it combines two
// digits.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string NewNonce()
{
    // Eight characters: a lower-case letter or a digit each.
    std::random_device device;
    std::string nonce;
    for (int i = 0; i < 8; ++i)
    {
        const unsigned value = device();
        // One draw picks both the kind and the character: 6 gives a letter (6 % 3 is 0) and 6 / 3
        // = 2 makes it "c"; 7 gives the digit "2".
        nonce += value % 3 == 0 ? char('a' + (value / 3) % 26) : char('0' + (value / 3) % 10);
    }
    return nonce;
}

std::string NewTimestamp()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    // The cast truncates, so the added half second rounds to the nearest second: 10.6 becomes 11.1
    // and then 11.
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now + std::chrono::milliseconds(500)).count());
}

std::string Base64(const unsigned char* bytes, size_t length)
{
    // Four characters for every three bytes begun: a 20-byte SHA-1 digest needs 4 * 7 = 28. The
    // closing NUL that EVP_EncodeBlock also writes lands on the string's own terminator.
    std::string text(4 * ((length + 2) / 3), '\0');
    const int written = crypto::EVP_EncodeBlock(reinterpret_cast<unsigned char*>(&text[0]), bytes, int(length));
    text.resize(written > 0 ? size_t(written) : 0);
    return text;
}

void AddQueryParameters(const std::string& url, OAuthParameterList& into)
{
    const size_t question = url.find('?');
    if (question == std::string::npos)
        return;
    std::string query = url.substr(question + 1);
    query = query.substr(0, query.find('#'));
    size_t start = 0;
    // The last piece sets start to size + 1, which ends the loop. An empty query or a trailing "&"
    // gives an empty piece, which is skipped.
    while (start <= query.size())
    {
        size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        const std::string piece = query.substr(start, end - start);
        if (!piece.empty())
        {
            // Only the first "=" splits: "a=b=c" is "a" with "b=c", and a bare "flag" gets an
            // empty value. Both halves are decoded because the signer encodes them again its own
            // way.
            const size_t equals = piece.find('=');
            into.emplace_back(OAuthFormDecode(piece.substr(0, equals)), equals == std::string::npos ? std::string() : OAuthFormDecode(piece.substr(equals + 1)));
        }
        start = end + 1;
    }
}
} // namespace

std::string OAuthPercentEncode(const std::string& text)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : text)
    {
        if (IsUnreserved(c))
        {
            encoded += char(c);
            continue;
        }
        encoded += '%';
        encoded += kDigits[c >> 4];
        encoded += kDigits[c & 15];
    }
    return encoded;
}

std::string OAuthFormDecode(const std::string& text)
{
    std::string decoded;
    for (size_t i = 0; i < text.size(); ++i)
    {
        // A "%" without two hex digits after it is kept as it stands: "%2" stays "%2", while "%2F"
        // becomes 2 * 16 + 15 = 47, a "/".
        if (text[i] == '+')
            decoded += ' ';
        else if (text[i] == '%' && i + 2 < text.size() && HexValue(text[i + 1]) >= 0 && HexValue(text[i + 2]) >= 0)
        {
            decoded += char(HexValue(text[i + 1]) * 16 + HexValue(text[i + 2]));
            i += 2;
        }
        else
            decoded += text[i];
    }
    return decoded;
}

std::string OAuthNormalizedUrl(const std::string& url)
{
    const size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string::npos)
        return url;
    std::string scheme = url.substr(0, schemeEnd);
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), AsciiLower);
    const size_t authorityStart = schemeEnd + 3;
    const size_t authorityEnd = url.find_first_of("/?#", authorityStart);
    std::string authority = url.substr(authorityStart, authorityEnd == std::string::npos ? std::string::npos : authorityEnd - authorityStart);
    authority = authority.substr(authority.find('@') == std::string::npos ? 0 : authority.find('@') + 1);
    std::string host = authority;
    std::string port;
    const size_t colon = authority.rfind(':');
    // A "]" after the last colon means the colon belongs to an IPv6 address: "[::1]" has no port,
    // "[::1]:8080" has 8080.
    if (colon != std::string::npos && authority.find(']', colon) == std::string::npos)
    {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    std::transform(host.begin(), host.end(), host.begin(), AsciiLower);
    std::string path = "/";
    if (authorityEnd != std::string::npos && url[authorityEnd] == '/')
        path = url.substr(authorityEnd, url.find_first_of("?#", authorityEnd) - authorityEnd);
    const bool defaultPort = port.empty() || (scheme == "http" && port == "80") || (scheme == "https" && port == "443");
    return scheme + "://" + host + (defaultPort ? std::string() : ":" + port) + path;
}

std::string OAuthAuthorizationHeader(const OAuthCredentials& credentials, const std::string& method, const std::string& url,
                                     const OAuthParameterList& parameters, const OAuthParameterList& extra)
{
    std::string nonce;
    std::string timestamp;
    {
        std::lock_guard<std::mutex> lock(gFixedMutex);
        nonce = gFixedNonce;
        timestamp = gFixedTimestamp;
    }
    if (nonce.empty())
        nonce = NewNonce();
    if (timestamp.empty())
        timestamp = NewTimestamp();

    // The protocol parameters by name without their prefix, in byte order; empty ones are not sent.
    std::map<std::string, std::string> protocol = {
        {"consumer_key", credentials.consumerKey}, {"nonce", nonce},          {"signature_method", "HMAC-SHA1"},
        {"timestamp", timestamp},                  {"token", credentials.token}, {"version", "1.0"},
    };
    // An extra entry replaces a protocol parameter of the same name, and an empty value drops it
    // from both the signed text and the header.
    for (const auto& entry : extra)
        protocol[entry.first] = entry.second;

    std::vector<std::pair<std::string, std::string>> encoded;
    OAuthParameterList request = parameters;
    AddQueryParameters(url, request);
    for (const auto& entry : request)
    {
        // Parameters named "oauth_..." are signed from the protocol map alone.
        if (entry.first.rfind("oauth_", 0) != 0)
            encoded.emplace_back(OAuthPercentEncode(entry.first), OAuthPercentEncode(entry.second));
    }
    for (const auto& entry : protocol)
    {
        if (!entry.second.empty())
            encoded.emplace_back(OAuthPercentEncode("oauth_" + entry.first), OAuthPercentEncode(entry.second));
    }
    // Sorted after encoding, by name and then by value; duplicates stay, so a=2 and a=1 are signed
    // as "a=1&a=2".
    std::sort(encoded.begin(), encoded.end());
    std::string parameterText;
    for (const auto& entry : encoded)
        parameterText += (parameterText.empty() ? "" : "&") + entry.first + "=" + entry.second;

    // Values are encoded a second time here: a space is "%20" in parameterText and "%2520" in the
    // base text. The method goes in exactly as given.
    const std::string base = method + "&" + OAuthPercentEncode(OAuthNormalizedUrl(url)) + "&" + OAuthPercentEncode(parameterText);
    // The "&" stays even when the token secret is empty.
    const std::string key = OAuthPercentEncode(credentials.consumerSecret) + "&" + OAuthPercentEncode(credentials.tokenSecret);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    crypto::HMAC(crypto::EVP_sha1(), key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(base.data()), base.size(), digest, &digestLength);
    // Added only after the base text is built, since the signature can't cover itself.
    protocol["signature"] = Base64(digest, digestLength);

    std::string header = "OAuth ";
    for (const auto& entry : protocol)
    {
        if (!entry.second.empty())
            header += "oauth_" + entry.first + "=\"" + OAuthPercentEncode(entry.second) + "\", ";
    }
    // Removes the separator after the last entry; values end in a quote, so none loses a
    // character.
    while (!header.empty() && (header.back() == ' ' || header.back() == ','))
        header.pop_back();
    return header;
}

void SetOAuthNonceAndTimestampForTests(const std::string& nonce, const std::string& timestamp)
{
    std::lock_guard<std::mutex> lock(gFixedMutex);
    gFixedNonce = nonce;
    gFixedTimestamp = timestamp;
}
