#pragma once
// Shared by the scripting host tests: a recorder of the log entries made while it lives (message and
// mode word, from any thread), and the test executable's engine classes.

#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstdint>
#include <string>
#include <vector>

class LogRecorder
{
public:
    LogRecorder();
    ~LogRecorder();
    std::vector<std::string> Messages();
    std::vector<uint32_t> Modes();

private:
    static void Hook(const std::string& message, std::string&, std::string&, int, std::string&, int*, uint32_t mode, int);
};

// A "Camera" (class 20) and a "SkyboxStandIn" (class 45) deriving from it: Camera has a managed
// class, the stand-in does not. An abstract "Collider" (class 56) component and a "BoxCollider" (class 65)
// deriving from it, neither with a managed class.
void RegisterScriptingTestClasses();
