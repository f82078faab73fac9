#pragma once
// Helpers the network manager's source files share. Main thread only.
#include <cstdint>
#include <ctime>
#include <set>
#include <string>

#include "Runtime/Utilities/LogAssert.h"

namespace networkinternal
{
inline constexpr const char* kRPCReceiveViewIDBatch = "__RPCReceiveViewIDBatch";
inline constexpr const char* kRPCRequestViewIDBatch = "__RPCRequestViewIDBatch";

// One log entry of the network manager's own (its levels are checked by the caller).
inline void LogLine(const std::string& text, bool error) { LogMessage(text, 0, __FILE__, __LINE__, error ? kError : kLog); }

inline int64_t WallClockSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

// The proof of the game password a relayed client gives the server for its challenge: HMAC-SHA-256
// of the password over the 16-byte nonce, 32 bytes.
void ProxyPasswordMAC(const std::string& password, const uint8_t* nonce, uint8_t* out);

// Script RPC names seen so far (the scripting host reports each once per script class).
inline std::set<std::string>& ScriptRPCNames()
{
    static std::set<std::string> names;
    return names;
}
} // namespace networkinternal
