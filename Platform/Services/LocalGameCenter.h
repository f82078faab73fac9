#pragma once
// The local Game Center and general plugin back ends behind GameCenterEntryPoints.h: a local player
// that can be made available, authenticated and given an identifier; every call is recorded as
// "name(arguments)" in order, as are the general plugin's alerts. Authenticating posts
// "playerAuthenticated" to the object "GameCenterManager" through the service message sink.
// Main thread.

#include <string>
#include <vector>

void SetLocalGameCenterAvailable(bool available);
// The player signs in when authentication is asked for (true, the default) or refuses.
void SetLocalGameCenterPlayer(const std::string& playerId, bool signsIn);
// Signed out, available, player "local-player" who signs in, no calls recorded.
void ResetLocalGameCenter();
std::vector<std::string> TakeGameCenterCallLog();
