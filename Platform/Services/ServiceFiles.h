#pragma once
// Reading the files the local service back ends keep in the user's folder (settings, stores,
// saved records). A user, another program or a damaged disk may have changed any of them, so
// nothing read from them is trusted: a file nested too deep or not JSON reads as no file, a field
// of the wrong type reads as its default, and either prints one warning naming the file (and the
// field); the rest of the file is kept. Any thread.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

// Deeper files are refused before they are parsed (the parser recurses once per level). The
// deepest file the back ends write is the notifications store: 3 levels, and 3 more for each of
// the 32 levels a notification's user info may nest.
const int kMaxServiceFileDepth = 128;
// Larger files are refused unread.
const size_t kMaxServiceFileBytes = size_t(64) << 20;

// True when the text's arrays and objects nest deeper than maximumDepth (strings skipped).
bool IsServiceJsonTooDeep(const std::string& text, int maximumDepth = kMaxServiceFileDepth);

// The JSON value of text, or a discarded value (is_discarded()) when it is malformed or nested
// too deep, with one warning naming fileName. Texts that are not UTF-8 have the bad bytes replaced
// (so that the value can be written out again).
nlohmann::json ParseServiceJson(const std::string& text, const std::string& fileName);

// A script's or a peer's JSON text: discarded when malformed or nested deeper than maximumDepth,
// quietly (the caller reports it in its own words).
nlohmann::json ParseBoundedJson(const std::string& text, int maximumDepth = kMaxServiceFileDepth);

enum ServiceFileRead
{
    kServiceFileRead,
    kServiceFileMissing, // no file (or no path)
    kServiceFileRefused, // not a regular file, unreadable or larger than the bound: reason says which
};
// The file's bytes, quietly: a named pipe, a folder or a device in the file's place is refused
// without waiting on it, and nothing is allocated past maximumBytes.
ServiceFileRead ReadServiceFileBytes(const std::string& path, std::string& bytes, size_t maximumBytes, std::string& reason);
// The file's bytes; false when it is missing (quietly), or not a regular file, unreadable or
// larger than kMaxServiceFileBytes (warned).
bool ReadServiceFileText(const std::string& path, std::string& text);
// The file's JSON value; discarded when missing (quietly) or damaged (warned).
nlohmann::json ReadServiceJsonFile(const std::string& path);
// True when a file is at path that this user may not open for reading (its owner or mode, or a
// folder on its way): what it holds is unknown, not damaged, and must not be written over.
bool IsServiceFileForbidden(const std::string& path);
// A store's file that is there but holds nothing the store can use (not JSON, nested too deep, too
// large, or the wrong kind of value at its top): the store's next change would write over it and
// lose whatever a person could still recover from it. The file is moved aside to "<path>.damaged"
// (replacing an older one), with one warning naming both. Nothing happens when no regular file is
// there, or one this user may not read (IsServiceFileForbidden). Answers whether it was moved.
bool KeepDamagedServiceStore(const std::string& path);

// The value as the files keep it (indent as json::dump's); bytes that are not UTF-8 (from a
// script's text) written as U+FFFD instead of failing.
std::string ServiceJsonText(const nlohmann::json& value, int indent = -1);

// One line on the error stream; the same text for the same file only once per run.
void WarnServiceFile(const std::string& file, const std::string& text);

// The checked fields of one JSON object of a file. A missing or null field is its default
// quietly; a field of another type is its default with one warning naming the file and the field
// (its path from the file's top, as "scores.b[0].value"). A reader made of a value that is not an
// object has no fields. Holds a reference to the value: it must outlive the reader.
class ServiceFields
{
public:
    ServiceFields(const nlohmann::json& object, std::string file, std::string where = std::string());

    bool Has(const char* key) const;
    std::string Text(const char* key, const std::string& fallback = std::string()) const;
    bool Bool(const char* key, bool fallback) const;
    // Integral numbers (also 3.0) in the type's range.
    int Int(const char* key, int fallback) const;
    int64_t Int64(const char* key, int64_t fallback) const;
    double Number(const char* key, double fallback) const;
    // The member when it is an object or an array; an empty one otherwise.
    const nlohmann::json& Object(const char* key) const;
    const nlohmann::json& Array(const char* key) const;
    // The reader of a member object, or of an element of a member array (named key[index]).
    ServiceFields Fields(const char* key) const;
    ServiceFields Element(const nlohmann::json& element, const char* key, size_t index) const;

    bool IsObject() const { return m_Object.is_object(); }
    const std::string& File() const { return m_File; }
    // Warns that the named field (a key of this object) is unusable, in the reader's words.
    void Refuse(const char* key, const char* wanted) const;

private:
    const nlohmann::json* Find(const char* key) const;

    const nlohmann::json& m_Object;
    std::string m_File;
    std::string m_Where;
};

// Holds a file's lock (flock on "<file>.lock") while alive: processes that read, merge and write
// the file take it around that. Without the lock file's folder nothing is locked.
class ServiceFileLock
{
public:
    ServiceFileLock(const std::string& path, bool exclusive);
    ~ServiceFileLock();
    ServiceFileLock(const ServiceFileLock&) = delete;
    ServiceFileLock& operator=(const ServiceFileLock&) = delete;

private:
    int m_Fd = -1;
};
