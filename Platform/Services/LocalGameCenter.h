#pragma once
// The local Game Center and general plugin back ends behind GameCenterEntryPoints.h: a local player
// that can be made available, authenticated and given an identifier; every call is recorded as
// "name(arguments)" in order, as are the general plugin's alerts, busy indicator and web pages
// and the analytics session's start. Authenticating answers "playerDidAuthenticate" (alias) to the
// object "GameCenterManager" through the service message sink at once and signs the local player
// in to the shared Game Center store (LocalGameKit.h), which the engine's social platform uses
// too; when the store's answer comes, the achievements load ("achievementsDidLoad") and the score
// reports that failed earlier (kept in "<library folder>/GameCenterFailedScores.json") go again.
// Players, scores, achievements, descriptions and photos come from that store, answered with the
// plugin's messages when the store's handlers run (any thread). The screens go to the shell's
// presenter (ServiceScreens.h), the player paused while they are up. One mutex guards the state.

#include <string>
#include <vector>

// Holds the player paused while the leaderboard and achievements screens are up (the player's is
// SetApplicationPaused); null: nothing is paused.
void SetGameCenterPauseHook(void (*hook)(bool paused));

void SetLocalGameCenterAvailable(bool available);
// The player signs in when authentication is asked for (true, the default) or refuses.
void SetLocalGameCenterPlayer(const std::string& playerId, bool signsIn);
// Signed out, available, player "local-player" who signs in, no calls recorded.
void ResetLocalGameCenter();
// The enabled push-notification types the general plugin answers with (0, none, by default).
void SetLocalNotificationTypes(int types);
int GetLocalNotificationTypes();
// Adds a call to the log (the general plugin's back end records its calls here too), only while a
// test records (SetServiceCallRecording).
void RecordGameCenterCall(const std::string& call);
std::vector<std::string> TakeGameCenterCallLog();
