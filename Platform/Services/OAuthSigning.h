#pragma once
// OAuth 1.0a request signing (HMAC-SHA1): the value of a request's Authorization header. The
// secrets are only used as the signing key; they never appear in the header. Any thread; a signer
// is used by one thread at a time.

#include <string>
#include <utility>
#include <vector>

typedef std::vector<std::pair<std::string, std::string>> OAuthParameterList;

struct OAuthCredentials
{
    std::string consumerKey;
    std::string consumerSecret;
    // Empty for the sign-in requests.
    std::string token;
    std::string tokenSecret;
};

// RFC 3986 percent-encoding: unreserved characters kept, every other byte as %XX (upper case).
std::string OAuthPercentEncode(const std::string& text);
// Decodes %XX and "+" (form encoding).
std::string OAuthFormDecode(const std::string& text);

// scheme://host[:port unless the scheme's default]/path, without query or fragment.
std::string OAuthNormalizedUrl(const std::string& url);

// The header for one request. `parameters` are the request's own, decoded (form body fields; the
// URL's query is read from the URL); `extra` are further protocol parameters without their "oauth_"
// prefix (the verifier). The nonce and timestamp are fresh unless fixed for tests.
std::string OAuthAuthorizationHeader(const OAuthCredentials& credentials, const std::string& method, const std::string& url,
                                     const OAuthParameterList& parameters, const OAuthParameterList& extra = {});

// Fixes the nonce and timestamp of every later header (tests); empty texts make them fresh again.
void SetOAuthNonceAndTimestampForTests(const std::string& nonce, const std::string& timestamp);
