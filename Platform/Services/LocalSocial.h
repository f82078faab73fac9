#pragma once
// The social plugin's local back end (SocialEntryPoints.h).
//
// Facebook: a local account from the "facebook" settings section ("FacebookAppID", "user": an
// object with at least "id" and "name", "friends": a list of such objects). Signing in, web dialogs,
// the composer and the share sheet are modal screens of the general plugin (the player paused while
// one is up, resumed before the answer); the composer needs the "user" entry (the device's account). The open session's token and permissions are kept in a
// user-only (0600) file of the library folder. Graph requests "me", "me/friends" and "me/feed" are
// answered from the local account and its feed; posts, sent dialogs, composer posts and shares are
// written into the outbox as JSON files.
//
// Twitter: the consumer key and secret stay in memory; the signed-in user's access-token answer is
// kept in a user-only file. Requests go, OAuth 1.0a-signed, to the "twitter" section's "apiAddress"
// (loopback by default) over the URL-loading layer, so their answers arrive as the host pumps it;
// posts are written into the outbox as well. Nothing secret is logged.
//
// Main thread, except the message sink.

#include <string>

// "http://127.0.0.1:8767/twitter/" unless the settings name another address (ending in "/").
std::string GetTwitterApiAddress();

// Tests: the Facebook side's login behaviour, URL-scheme suffix and launch address go back to their
// start; the Twitter side forgets the consumer key and secret and cancels its pending request. The
// stored logins are files: a new library folder has none.
void ResetLocalFacebookForTests();
void ResetLocalTwitterForTests();

// The address the application was opened with (the shell's launch address).
void SetFacebookLaunchUrl(const std::string& url);

// Replaces the file whole with the text as a user-only (0600) file, flushed to the disk.
bool WritePrivateServiceFile(const std::string& path, const std::string& contents);
