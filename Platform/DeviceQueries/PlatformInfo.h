#pragma once
// The device questions of the scripts' system information and application paths and of the
// hardware statistics report, formatted from the device queries. Main thread.

#include <string>

// The system's name and version joined by one blank ("Linux 6.1.0-18-amd64").
std::string GetOperatingSystem();
// The processor architecture of the machine ("x86_64"), "UNKNOWN" when the system names none.
std::string GetProcessorType();
// The system language value (GetSystemLanguage).
int GetSystemLanguageIndex();
std::string GetDocumentsFolder();
std::string GetCachesFolder();
// Only a phone model ("iPhone..." as the hardware model) has a vibration motor.
bool SupportsVibration();
