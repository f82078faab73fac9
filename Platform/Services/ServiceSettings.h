#pragma once
// The one settings file of the local service back ends: a JSON object with one section per
// service ("gameCenter", "notifications", "ads", "location", "media", "openURL", "analytics",
// "store", ...). Read when a service first asks; a missing or unreadable file reads as no
// settings. Any thread.

#include <nlohmann/json.hpp>

#include <string>

// Empty (the default): "<library folder>/Services.json".
void SetServiceSettingsFile(const std::string& path);
std::string GetServiceSettingsFile();

// The application's own settings (the player's "<data folder>/Services.json"): a section the
// settings file does not have is read from it. Empty (the default): none.
void SetServiceSettingsDefaultsFile(const std::string& path);

// The section as JSON text, from the settings file, else from the defaults file; empty when
// neither has it as an object.
std::string ReadServiceSettingsSection(const std::string& name);
// The section as a JSON object; empty when the file or the section is missing or not an object (a
// damaged file or a section of another type warns once). Read its fields with ServiceFields and
// GetServiceSettingsFile() as the file.
nlohmann::json ReadServiceSettingsObject(const std::string& name);

// Replaces the file whole with the text, flushed to the disk (ReplaceFileAtomically); the path's
// folders are made when missing. False with the failing step and its reason in error (when given);
// a file there that this user may not read (IsServiceFileForbidden) is never replaced.
bool WriteServiceFileAtomically(const std::string& path, const std::string& contents, std::string* error = nullptr);
