/*
 * Turns files that may be missing, damaged or oversized into JSON values, and JSON objects into
 * typed fields with defaults. A read runs from ReadServiceJsonFile through the bounded byte read
 * to ParseServiceJson, which checks nesting, mends bad UTF-8 and then parses; a ServiceFields
 * reader is laid over the result. Complaints about a file meet in WarnServiceFile, whose
 * mutex-guarded set of reported lines is the state that threads share. A lock class and a
 * move-aside step protect stores that several processes use.
 */
#include "Platform/Services/ServiceFiles.h"

#include "Platform/Services/ServiceMessages.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdio>
#include <limits>
#include <mutex>
#include <set>

namespace
{
using Json = nlohmann::json;

std::mutex gWarnedMutex;
std::set<std::string> gWarned;
// A file damaged in many places warns about its first fields only.
const size_t kMaxWarnings = 256;

const Json& EmptyObject()
{
    // Static, because Object() hands this out by reference and ServiceFields keeps that reference
    // after the call.
    static const Json empty = Json::object();
    return empty;
}

const Json& EmptyArray()
{
    static const Json empty = Json::array();
    return empty;
}

const char* TypeName(const Json& value)
{
    switch (value.type())
    {
    case Json::value_t::object:
        return "an object";
    case Json::value_t::array:
        return "an array";
    case Json::value_t::string:
        return "a text";
    case Json::value_t::boolean:
        return "a boolean";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
    case Json::value_t::number_float:
        return "a number";
    default:
        return "null";
    }
}

// The length of the UTF-8 sequence at text[i]; 0 when it is not one (bad lead byte, missing or bad
// continuation, overlong form, surrogate, past U+10FFFF).
size_t Utf8SequenceLength(const std::string& text, size_t i)
{
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80)
        return 1;
    size_t extra = 0;
    uint32_t lowest = 0;
    if ((c & 0xE0) == 0xC0)
        extra = 1, lowest = 0x80;
    else if ((c & 0xF0) == 0xE0)
        extra = 2, lowest = 0x800;
    else if ((c & 0xF8) == 0xF0)
        extra = 3, lowest = 0x10000;
    else
        return 0;
    // The last continuation byte sits at i + extra, so a sequence cut off by the end of the text
    // is refused before it is read.
    if (i + extra >= text.size())
        return 0;
    // Keeps the lead byte's payload: five bits for extra 1, four for 2, three for 3. E2 82 AC
    // starts as 2, becomes 0x82, then 0x20AC.
    uint32_t code = c & (0x3F >> extra);
    for (size_t k = 1; k <= extra; ++k)
    {
        const unsigned char next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (next & 0x3F);
    }
    // C0 80 decodes to 0, below the 0x80 a two-byte form must reach, so it is refused as overlong.
    if (code < lowest || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return extra + 1;
}

// False when the text is UTF-8 already; else true with each bad byte replaced by U+FFFD.
bool ReplaceBadUtf8(std::string& text)
{
    size_t i = 0;
    // Stops at the first bad byte; text that is good throughout reaches the end and is not copied.
    for (size_t length; i < text.size() && (length = Utf8SequenceLength(text, i)) > 0;)
        i += length;
    if (i == text.size())
        return false;
    std::string mended = text.substr(0, i);
    while (i < text.size())
    {
        const size_t length = Utf8SequenceLength(text, i);
        if (length == 0)
        {
            mended += "\xEF\xBF\xBD";
            // Moves on by one byte, not by the length the lead byte promised: E2 82 41 gives two
            // U+FFFD and then keeps the "A".
            ++i;
            continue;
        }
        mended.append(text, i, length);
        i += length;
    }
    text.swap(mended);
    return true;
}
} // namespace

// Counts brackets without matching their kinds, which is left to the parser. With a maximum of 1,
// "[[1]]" is refused at its second bracket, when depth becomes 2.
bool IsServiceJsonTooDeep(const std::string& text, int maximumDepth)
{
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i)
    {
        const char c = text[i];
        if (inString)
        {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '{' || c == '[')
        {
            if (++depth > maximumDepth)
                return true;
        }
        else if (c == '}' || c == ']')
            --depth;
    }
    return false;
}

void WarnServiceFile(const std::string& file, const std::string& text)
{
    {
        std::lock_guard<std::mutex> lock(gWarnedMutex);
        // The size is tested before the insert, so the set stops at 256 entries. The key is the
        // full text: two long warnings that differ past the printed part both count. The lock ends
        // before the printing.
        if (gWarned.size() >= kMaxWarnings || !gWarned.insert(file + '\n' + text).second)
            return;
    }
    // A field's name comes from the file: its length too.
    fprintf(stderr, "Services: %s: %s\n", LoggedServiceText(file).c_str(), LoggedServiceText(text).c_str());
}

Json ParseServiceJson(const std::string& text, const std::string& fileName)
{
    // Checked on the unmended text. That is enough, since the bytes replaced below are 0x80 or
    // higher and so are neither quotes, backslashes nor brackets.
    if (IsServiceJsonTooDeep(text))
    {
        WarnServiceFile(fileName, "nested deeper than " + std::to_string(kMaxServiceFileDepth) + " levels; the file is ignored");
        return Json(Json::value_t::discarded);
    }
    // The parser refuses bytes that are not UTF-8 in a text: replaced, the rest of the file is kept.
    std::string mended = text;
    if (ReplaceBadUtf8(mended))
        WarnServiceFile(fileName, "not UTF-8; the bad bytes are read as U+FFFD");
    // With exceptions turned off, malformed text comes back as a discarded value instead of
    // throwing.
    Json parsed = Json::parse(mended, nullptr, false);
    if (parsed.is_discarded())
        WarnServiceFile(fileName, "not JSON; the file is ignored");
    return parsed;
}

// Does no UTF-8 mending, unlike ParseServiceJson: a string with bad bytes makes the whole text
// malformed.
Json ParseBoundedJson(const std::string& text, int maximumDepth)
{
    if (IsServiceJsonTooDeep(text, maximumDepth))
        return Json(Json::value_t::discarded);
    return Json::parse(text, nullptr, false);
}

std::string ServiceJsonText(const Json& value, int indent)
{
    return value.dump(indent, ' ', false, Json::error_handler_t::replace);
}

ServiceFileRead ReadServiceFileBytes(const std::string& path, std::string& bytes, size_t maximumBytes, std::string& reason)
{
    bytes.clear();
    reason.clear();
    // Not waiting on a named pipe in the file's place.
    const int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
    {
        // The empty path is tested first because open was not called for it and errno is then left
        // over from something else. ENOTDIR means a file stands where the path needs a folder.
        if (path.empty() || errno == ENOENT || errno == ENOTDIR)
            return kServiceFileMissing;
        reason = std::string("cannot be read (") + std::strerror(errno) + ")";
        return kServiceFileRefused;
    }
    struct stat info;
    // Asks about the open descriptor, not the path, so the file checked is the file read even if
    // the name is given to another meanwhile.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        ::close(fd);
        reason = "not a regular file";
        return kServiceFileRefused;
    }
    // What is really there, at most one byte past the bound (the length the file system gives is
    // only checked first): a file growing meanwhile is judged by what was read.
    std::string read;
    char chunk[16 * 1024];
    bool failed = false;
    // A file of exactly maximumBytes goes round once more: that read finds either the end, and the
    // file is accepted, or more bytes, and it is refused.
    while (uint64_t(info.st_size) <= maximumBytes && read.size() <= maximumBytes)
    {
        const ssize_t count = ::read(fd, chunk, sizeof(chunk));
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            failed = true;
        if (count <= 0)
            break;
        read.append(chunk, size_t(count));
    }
    // Saved now because close may change errno before the reason is built.
    const int error = errno;
    ::close(fd);
    if (uint64_t(info.st_size) > maximumBytes || read.size() > maximumBytes)
    {
        reason = "larger than " + std::to_string(maximumBytes) + " bytes";
        return kServiceFileRefused;
    }
    if (failed)
    {
        reason = std::string("cannot be read (") + std::strerror(error) + ")";
        return kServiceFileRefused;
    }
    // The caller's bytes are filled on success alone; the other returns leave them empty.
    bytes = std::move(read);
    return kServiceFileRead;
}

bool ReadServiceFileText(const std::string& path, std::string& text)
{
    std::string reason;
    const ServiceFileRead result = ReadServiceFileBytes(path, text, kMaxServiceFileBytes, reason);
    if (result == kServiceFileRefused)
        WarnServiceFile(path, reason + "; the file is ignored");
    return result == kServiceFileRead;
}

// Finds out by opening, so the owner, the mode and the folders on the way all count. Failures
// other than EACCES and EPERM, such as a missing file, answer false.
bool IsServiceFileForbidden(const std::string& path)
{
    const int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0)
    {
        ::close(fd);
        return false;
    }
    return !path.empty() && (errno == EACCES || errno == EPERM);
}

// A missing file and a damaged one give the same discarded value; a caller that must tell them
// apart has to look at the path, as KeepDamagedServiceStore does.
Json ReadServiceJsonFile(const std::string& path)
{
    std::string text;
    if (!ReadServiceFileText(path, text))
        return Json(Json::value_t::discarded);
    return ParseServiceJson(text, path);
}

// Does not look at the contents: the caller has already judged them unusable.
bool KeepDamagedServiceStore(const std::string& path)
{
    struct stat status;
    // lstat does not follow a symbolic link, so a link in the store's place is not a regular file
    // here and stays.
    if (path.empty() || lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    // Another user's file is not known to be damaged: it stays where the next start reads it
    // once the rights are mended, and no write replaces it (WriteServiceFileAtomically).
    if (IsServiceFileForbidden(path))
        return false;
    const std::string aside = path + ".damaged";
    if (rename(path.c_str(), aside.c_str()) != 0)
    {
        WarnServiceFile(path, std::string("damaged, and it cannot be kept aside (") + std::strerror(errno) + "); the next change replaces it");
        return false;
    }
    WarnServiceFile(path, "damaged; it is kept as " + aside + " and the next change starts a new one");
    return true;
}

ServiceFields::ServiceFields(const Json& object, std::string file, std::string where)
    : m_Object(object), m_File(std::move(file)), m_Where(std::move(where))
{
}

// The other accessors rest on this: null here means missing or JSON null, which they answer with
// the fallback and no warning. The pointer leads into m_Object.
const Json* ServiceFields::Find(const char* key) const
{
    if (!m_Object.is_object())
        return nullptr;
    const auto found = m_Object.find(key);
    return found == m_Object.end() || found->is_null() ? nullptr : &*found;
}

// Looks the value up again to name its type. A text under "value" in a reader at "scores" is
// reported as "scores.value" is a text.
void ServiceFields::Refuse(const char* key, const char* wanted) const
{
    const Json* value = Find(key);
    const std::string name = m_Where.empty() ? std::string(key) : m_Where + "." + key;
    WarnServiceFile(m_File, "the field \"" + name + "\" is " + (value != nullptr ? TypeName(*value) : "missing") + ", not " + wanted +
                                "; its default is used");
}

bool ServiceFields::Has(const char* key) const
{
    return Find(key) != nullptr;
}

std::string ServiceFields::Text(const char* key, const std::string& fallback) const
{
    const Json* value = Find(key);
    if (value == nullptr)
        return fallback;
    if (value->is_string())
        return value->get<std::string>();
    Refuse(key, "a text");
    return fallback;
}

bool ServiceFields::Bool(const char* key, bool fallback) const
{
    const Json* value = Find(key);
    if (value == nullptr)
        return fallback;
    if (value->is_boolean())
        return value->get<bool>();
    Refuse(key, "a boolean");
    return fallback;
}

int64_t ServiceFields::Int64(const char* key, int64_t fallback) const
{
    const Json* value = Find(key);
    if (value == nullptr)
        return fallback;
    // The library counts unsigned numbers as integers too, hence the second test. Parsed numbers
    // without a minus sign are stored unsigned: -5 returns here, 5 in the next branch.
    if (value->is_number_integer() && !value->is_number_unsigned())
        return value->get<int64_t>();
    // Compared as unsigned before the cast; 2^63 and above fall through to the refusal instead of
    // turning negative.
    if (value->is_number_unsigned() && value->get<uint64_t>() <= uint64_t(std::numeric_limits<int64_t>::max()))
        return int64_t(value->get<uint64_t>());
    if (value->is_number_float())
    {
        const double number = value->get<double>();
        // 2^63 is the first double past the range.
        if (std::floor(number) == number && number >= -9223372036854775808.0 && number < 9223372036854775808.0)
            return int64_t(number);
    }
    Refuse(key, "a whole number in range");
    return fallback;
}

int ServiceFields::Int(const char* key, int fallback) const
{
    if (!Has(key))
        return fallback;
    // When Int64 refuses the field it returns the fallback, which fits an int, so there is no
    // second warning. 3000000000 passes Int64 and is refused below.
    const int64_t wide = Int64(key, int64_t(fallback));
    if (wide >= std::numeric_limits<int>::min() && wide <= std::numeric_limits<int>::max())
        return int(wide);
    Refuse(key, "a whole number in range");
    return fallback;
}

double ServiceFields::Number(const char* key, double fallback) const
{
    const Json* value = Find(key);
    if (value == nullptr)
        return fallback;
    if (value->is_number())
    {
        const double number = value->get<double>();
        if (std::isfinite(number))
            return number;
    }
    Refuse(key, "a number");
    return fallback;
}

// The reference leads into the reader's own value or to the shared empty object, so it needs the
// JSON value alive, not this reader.
const Json& ServiceFields::Object(const char* key) const
{
    const Json* value = Find(key);
    if (value == nullptr)
        return EmptyObject();
    if (value->is_object())
        return *value;
    Refuse(key, "an object");
    return EmptyObject();
}

const Json& ServiceFields::Array(const char* key) const
{
    const Json* value = Find(key);
    if (value == nullptr)
        return EmptyArray();
    if (value->is_array())
        return *value;
    Refuse(key, "an array");
    return EmptyArray();
}

// A missing or wrong member gives a reader over the empty object, so nested lookups need no checks
// between them.
ServiceFields ServiceFields::Fields(const char* key) const
{
    return ServiceFields(Object(key), m_File, m_Where.empty() ? std::string(key) : m_Where + "." + key);
}

// The index serves the name alone; the caller passes the element itself, which must outlive the
// reader. Element 0 of "b" inside "scores" is named "scores.b[0]".
ServiceFields ServiceFields::Element(const Json& element, const char* key, size_t index) const
{
    const std::string name = (m_Where.empty() ? std::string(key) : m_Where + "." + key) + "[" + std::to_string(index) + "]";
    if (!element.is_object() && !element.is_null())
        WarnServiceFile(m_File, "the field \"" + name + "\" is " + TypeName(element) + ", not an object; it is skipped");
    return ServiceFields(element, m_File, name);
}

// Locks a separate file because the store itself may be renamed away, taking a lock on it along.
// Each object opens its own descriptor, so a thread taking an exclusive lock on one path twice
// waits for itself.
ServiceFileLock::ServiceFileLock(const std::string& path, bool exclusive)
{
    m_Fd = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (m_Fd < 0)
        return;
    // Waits until the lock is granted; a signal ends flock early with EINTR, so it is asked again.
    while (flock(m_Fd, exclusive ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR)
    {
    }
}

ServiceFileLock::~ServiceFileLock()
{
    // Closing gives up the lock. The ".lock" file stays, so that later processes meet on the same
    // one.
    if (m_Fd >= 0)
        ::close(m_Fd);
}
