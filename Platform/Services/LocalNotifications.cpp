/*
 * Keeps a persistent schedule of local notifications, manages a push token and turns JSON payload
 * files into records. Schedule and push-registration calls share one state, which NotificationData
 * fills from the store on first use; changes to the schedule or the token then rewrite that store.
 * A caller polls TakeDueLocalNotifications with the current reference date, and collects the
 * result of RegisterForPushNotifications with TakePushRegistrationAnswer. Payloads pass from the
 * inbox folder through MakeRemoteNotificationRecord. A second state with its own mutex holds
 * received notifications and the registration result until they are cleared.
 */
#include "Platform/Services/LocalNotifications.h"

#include "Platform/Folders/HostFolders.h"
#include "Platform/Services/ServiceFiles.h"
#include "Platform/Services/ServiceSettings.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <dirent.h>
#include <mutex>
#include <sstream>

namespace
{
using Json = nlohmann::json;

// 2001-01-01 00:00 UTC in seconds since 1970.
const double kReferenceDateUnix = 978307200.0;

// Shared state behind the schedule and registration functions. Only scheduled and token are
// written to the store; the other members last no longer than the process.
struct NotificationState
{
    // Set on the first load attempt, whether or not the store could be read. While it is false,
    // scheduled and token must be empty, because loading appends to them.
    bool loaded = false;
    std::string storeFile;
    std::string inboxFolder;
    std::vector<LocalNotificationRecord> scheduled;
    std::vector<uint8_t> token;
    int enabledTypes = 0;
    // True from a registration until its answer is taken or push is unregistered. An empty
    // answerError then means that the token is the answer.
    bool answerWaiting = false;
    std::string answerError;
};

// Guards gNotificationState. NotificationData and the helpers whose names end in Locked do not
// lock it themselves, so their callers must already hold it.
std::recursive_mutex gNotificationMutex;
NotificationState gNotificationState;

// Converts recursively and has no depth limit of its own, so callers must run IsServiceJsonTooDeep
// on the text first. Null comes back as kNone, which the object and array branches drop: [1, null,
// 2] becomes an array of two elements. Object entries arrive in key order, not text order, because
// nlohmann::json sorts its keys.
PropertyValue FromJson(const Json& value)
{
    PropertyValue result;
    switch (value.type())
    {
    case Json::value_t::object:
        result = PropertyValue::Dictionary();
        for (auto entry = value.begin(); entry != value.end(); ++entry)
        {
            PropertyValue converted = FromJson(entry.value());
            if (converted.kind != PropertyValue::kNone)
                result.Set(entry.key(), std::move(converted));
        }
        break;
    case Json::value_t::array:
        result = PropertyValue::Array();
        for (const Json& element : value)
        {
            PropertyValue converted = FromJson(element);
            if (converted.kind != PropertyValue::kNone)
                result.elements.push_back(std::move(converted));
        }
        break;
    case Json::value_t::string:
        result = PropertyValue::String(value.get<std::string>());
        break;
    case Json::value_t::boolean:
        result = PropertyValue::Integer('c', value.get<bool>() ? 1 : 0);
        break;
    case Json::value_t::number_integer:
        result = PropertyValue::Integer('q', value.get<int64_t>());
        break;
    case Json::value_t::number_unsigned:
        result = PropertyValue::Integer('q', int64_t(value.get<uint64_t>()));
        break;
    case Json::value_t::number_float:
        result = PropertyValue::Real('d', value.get<double>());
        break;
    default:
        break;
    }
    return result;
}

// The store keeps every kind exactly: each value as {"k": kind letter, "v": value}.
Json Tagged(const PropertyValue& value)
{
    // Plain JSON would lose the difference between data and an array, a date and a number, or a
    // 'c' and a 'q' integer. Number kinds use their own type letter as the tag, while the other
    // kinds use the capitals D, A, S, B and T.
    switch (value.kind)
    {
    case PropertyValue::kDictionary:
    {
        // Entries are stored as an array of [key, value] pairs, since a JSON object would sort the
        // keys and lose the insertion order that operator== compares.
        Json entries = Json::array();
        for (const auto& [key, entry] : value.entries)
            entries.push_back(Json::array({key, Tagged(entry)}));
        return {{"k", "D"}, {"v", entries}};
    }
    case PropertyValue::kArray:
    {
        Json elements = Json::array();
        for (const PropertyValue& element : value.elements)
            elements.push_back(Tagged(element));
        return {{"k", "A"}, {"v", elements}};
    }
    case PropertyValue::kString:
        return {{"k", "S"}, {"v", value.text}};
    case PropertyValue::kData:
        return {{"k", "B"}, {"v", value.bytes}};
    case PropertyValue::kDate:
        return {{"k", "T"}, {"v", value.date}};
    case PropertyValue::kNumber:
        if (value.numberType == 'f' || value.numberType == 'd')
            return {{"k", std::string(1, value.numberType)}, {"v", value.real}};
        return {{"k", std::string(1, value.numberType)}, {"v", value.integer}};
    // A kNone value becomes JSON null, which Untagged turns back into kNone because null is not an
    // object.
    default:
        return nullptr;
    }
}

// Reverses Tagged. Depth starts at 0 for the outermost value, so levels 0 to 32 are read and a
// value at level 33 comes back as kNone. A wrong shape, or a tag that does not fit its value, also
// gives kNone instead of an exception.
PropertyValue Untagged(const Json& json, int depth)
{
    PropertyValue value;
    if (!json.is_object() || depth > kMaxPropertyDepth || !json.contains("k") || !json["k"].is_string() || !json.contains("v"))
        return value;
    const std::string kind = json["k"].get<std::string>();
    const Json& v = json["v"];
    if (kind == "D" && v.is_array())
    {
        value = PropertyValue::Dictionary();
        for (const Json& entry : v)
        {
            if (entry.is_array() && entry.size() == 2 && entry[0].is_string())
                value.Set(entry[0].get<std::string>(), Untagged(entry[1], depth + 1));
        }
    }
    else if (kind == "A" && v.is_array())
    {
        value = PropertyValue::Array();
        for (const Json& element : v)
            value.elements.push_back(Untagged(element, depth + 1));
    }
    else if (kind == "S" && v.is_string())
        value = PropertyValue::String(v.get<std::string>());
    else if (kind == "B" && v.is_array())
    {
        value.kind = PropertyValue::kData;
        // An element that is not an unsigned number becomes 0 instead of being skipped, so the
        // byte count and the positions of the other bytes stay the same.
        for (const Json& byte : v)
            value.bytes.push_back(byte.is_number_unsigned() ? uint8_t(byte.get<unsigned>()) : 0);
    }
    else if (kind == "T" && v.is_number())
    {
        value.kind = PropertyValue::kDate;
        value.date = v.get<double>();
    }
    else if ((kind == "f" || kind == "d") && v.is_number())
        value = PropertyValue::Real(kind[0], v.get<double>());
    else if (kind.size() == 1 && v.is_number_integer())
        value = PropertyValue::Integer(kind[0], v.get<int64_t>());
    return value;
}

// Must stay in step with NotificationFromJson, which reads the same keys. A field added to only
// one of them would be lost when the store is next loaded.
Json NotificationJson(const LocalNotificationRecord& n)
{
    Json json = {{"timeZone", n.timeZone},   {"repeatInterval", n.repeatInterval}, {"repeatCalendar", n.repeatCalendar},
                 {"alertAction", n.alertAction}, {"hasAction", n.hasAction},      {"alertLaunchImage", n.alertLaunchImage},
                 {"badge", n.badgeNumber},   {"sound", n.soundName},               {"userInfo", Tagged(n.userInfo)}};
    // The presence of the key stands for the flag, so a notification without a fire date stays
    // distinct from one dated 0.0. The alert body works the same way, with an empty body distinct
    // from none.
    if (n.hasFireDate)
        json["fireDate"] = n.fireDate;
    if (n.hasAlertBody)
        json["alertBody"] = n.alertBody;
    return json;
}

// Rebuilds a record from one store entry, with defaults for absent keys. Here hasAction falls back
// to true, as in a new record.
LocalNotificationRecord NotificationFromJson(const ServiceFields& fields)
{
    LocalNotificationRecord n;
    if (fields.Has("fireDate"))
    {
        n.fireDate = fields.Number("fireDate", 0.0);
        n.hasFireDate = true;
    }
    if (fields.Has("alertBody"))
    {
        n.alertBody = fields.Text("alertBody");
        n.hasAlertBody = true;
    }
    n.timeZone = fields.Text("timeZone");
    n.repeatInterval = fields.Int("repeatInterval", 0);
    n.repeatCalendar = fields.Text("repeatCalendar");
    n.alertAction = fields.Text("alertAction");
    n.hasAction = fields.Bool("hasAction", true);
    n.alertLaunchImage = fields.Text("alertLaunchImage");
    n.badgeNumber = fields.Int("badge", 0);
    n.soundName = fields.Text("sound");
    if (fields.Has("userInfo"))
        n.userInfo = Untagged(fields.Object("userInfo"), 0);
    return n;
}

// An explicitly set path wins over the library folder. The result is empty when neither is
// available, and WriteNotificationsLocked then skips writing, leaving the schedule in memory only.
std::string NotificationStoreFileLocked()
{
    if (!gNotificationState.storeFile.empty())
        return gNotificationState.storeFile;
    const std::string library = GetUserLibraryFolder();
    return library.empty() ? std::string() : library + "/Notifications.json";
}

// Gateway to the loaded state: functions that read or change the schedule or the token go through
// it first. Entries that are not objects are skipped, so one bad entry does not discard the rest.
NotificationState& NotificationData()
{
    if (gNotificationState.loaded)
        return gNotificationState;
    // Set before reading, so a missing or unreadable store is not read again on each call.
    gNotificationState.loaded = true;
    const std::string path = NotificationStoreFileLocked();
    const Json store = ReadServiceJsonFile(path);
    // Done at load time, before a later write can replace the file at this path.
    if (!store.is_object())
        KeepDamagedServiceStore(path);
    const ServiceFields fields(store, path);
    const Json& scheduled = fields.Array("scheduled");
    for (size_t i = 0; i < scheduled.size(); ++i)
    {
        const ServiceFields entry = fields.Element(scheduled[i], "scheduled", i);
        if (entry.IsObject())
            gNotificationState.scheduled.push_back(NotificationFromJson(entry));
    }
    for (const Json& byte : fields.Array("token"))
    {
        // The range is checked on the full 64-bit value before narrowing; otherwise 256 would turn
        // into byte 0.
        if (byte.is_number_unsigned() && byte.get<uint64_t>() <= 255)
            gNotificationState.token.push_back(uint8_t(byte.get<uint64_t>()));
    }
    return gNotificationState;
}

// Replaces the whole store with what is in memory. The state must therefore have been loaded
// first, or the notifications and token already in the file would be overwritten.
void WriteNotificationsLocked()
{
    const std::string path = NotificationStoreFileLocked();
    if (path.empty())
        return;
    Json scheduled = Json::array();
    for (const LocalNotificationRecord& n : gNotificationState.scheduled)
        scheduled.push_back(NotificationJson(n));
    const Json store = {{"scheduled", scheduled}, {"token", gNotificationState.token}};
    WriteServiceFileAtomically(path, ServiceJsonText(store, 1));
}

// Seconds of one repeat interval (calendar units as numbered by the platform); 0: not repeating.
double IntervalSeconds(int unit)
{
    switch (unit)
    {
    case 4: return 365.0 * 86400.0;   // year
    case 8: return 30.0 * 86400.0;    // month
    case 16: return 86400.0;          // day
    case 32: return 3600.0;           // hour
    case 64: return 60.0;             // minute
    case 128: return 1.0;             // second
    case 256: return 7.0 * 86400.0;   // week
    case 512: return 86400.0;         // weekday
    default: return 0.0;
    }
}
} // namespace

PropertyValue PropertyValue::Dictionary()
{
    PropertyValue v;
    v.kind = kDictionary;
    return v;
}

PropertyValue PropertyValue::Array()
{
    PropertyValue v;
    v.kind = kArray;
    return v;
}

PropertyValue PropertyValue::String(const std::string& text)
{
    PropertyValue v;
    v.kind = kString;
    v.text = text;
    return v;
}

// Fills only the integer member and leaves real at 0.0. Since operator== compares both members,
// equal numbers built here compare equal.
PropertyValue PropertyValue::Integer(char type, int64_t number)
{
    PropertyValue v;
    v.kind = kNumber;
    v.numberType = type;
    v.integer = number;
    return v;
}

PropertyValue PropertyValue::Real(char type, double number)
{
    PropertyValue v;
    v.kind = kNumber;
    v.numberType = type;
    v.real = number;
    return v;
}

// Searches linearly and replaces in place, so a key that is set again keeps its original position
// among the entries.
void PropertyValue::Set(const std::string& key, PropertyValue value)
{
    for (auto& entry : entries)
    {
        if (entry.first == key)
        {
            entry.second = std::move(value);
            return;
        }
    }
    entries.push_back(PropertyEntry{key, std::move(value)});
}

// The pointer refers into entries, so it is valid only until they change; a Set that appends may
// move them. The result is null for a missing key, and also for a value that is not a dictionary,
// since its entries are empty.
const PropertyValue* PropertyValue::Find(const std::string& key) const
{
    for (const auto& entry : entries)
    {
        if (entry.first == key)
            return &entry.second;
    }
    return nullptr;
}

// Compares all members whatever the kind, which works because members a kind does not use keep
// their defaults. Type letter and order count: a 'c' 1 differs from a 'q' 1, and dictionaries with
// the same pairs in another order are unequal.
bool PropertyValue::operator==(const PropertyValue& o) const
{
    return kind == o.kind && text == o.text && bytes == o.bytes && date == o.date && numberType == o.numberType && integer == o.integer &&
           real == o.real && entries == o.entries && elements == o.elements;
}

// Decides what CancelLocalNotification removes. A new field must be added here too, or records
// that differ only in that field would count as the same.
bool LocalNotificationRecord::operator==(const LocalNotificationRecord& o) const
{
    return hasFireDate == o.hasFireDate && fireDate == o.fireDate && timeZone == o.timeZone && repeatInterval == o.repeatInterval &&
           repeatCalendar == o.repeatCalendar && hasAlertBody == o.hasAlertBody && alertBody == o.alertBody && alertAction == o.alertAction &&
           hasAction == o.hasAction && alertLaunchImage == o.alertLaunchImage && badgeNumber == o.badgeNumber && soundName == o.soundName &&
           userInfo == o.userInfo;
}

// On failure ok is false and the result is kNone. The text "null" also gives kNone but with ok
// true, so callers must look at ok to tell them apart.
PropertyValue PropertyValueFromJson(const std::string& json, bool& ok)
{
    ok = false;
    if (IsServiceJsonTooDeep(json, kMaxPropertyDepth))
        return PropertyValue();
    // With exceptions turned off, parse reports bad text as a discarded value, which is tested
    // next.
    const Json parsed = Json::parse(json, nullptr, false);
    if (parsed.is_discarded())
        return PropertyValue();
    ok = true;
    return FromJson(parsed);
}

// The record is reset first, so after a failure it holds defaults and nothing from an earlier
// payload. The error text is written only on failure and is otherwise left as the caller passed
// it.
bool MakeRemoteNotificationRecord(const std::string& json, RemoteNotificationRecord& record, std::string& error)
{
    record = RemoteNotificationRecord();
    if (IsServiceJsonTooDeep(json, kMaxPropertyDepth))
    {
        error = "the payload nests deeper than " + std::to_string(kMaxPropertyDepth) + " levels";
        return false;
    }
    const Json payload = Json::parse(json, nullptr, false);
    // Covers text that does not parse as well, since a discarded value is not an object.
    if (!payload.is_object())
    {
        error = "the payload is not a JSON object";
        return false;
    }
    for (auto entry = payload.begin(); entry != payload.end(); ++entry)
    {
        if (entry.key() != "aps")
        {
            PropertyValue value = FromJson(entry.value());
            if (value.kind == PropertyValue::kNone)
                continue;
            // The dictionary is created on the first usable entry, so a payload with only "aps" or
            // null entries leaves extraUserInfo at kNone.
            if (record.extraUserInfo.kind == PropertyValue::kNone)
                record.extraUserInfo = PropertyValue::Dictionary();
            record.extraUserInfo.Set(entry.key(), std::move(value));
            continue;
        }
        const Json& aps = entry.value();
        if (!aps.is_object())
            continue;
        if (aps.contains("alert"))
        {
            const Json& alert = aps["alert"];
            // A plain text alert is the body itself. In the object form the body and "show-view"
            // are read independently, so either may be absent and keeps its default.
            if (alert.is_string())
                record.alertBody = alert.get<std::string>();
            else if (alert.is_object())
            {
                if (alert.contains("body") && alert["body"].is_string())
                    record.alertBody = alert["body"].get<std::string>();
                if (alert.contains("show-view"))
                {
                    const Json& show = alert["show-view"];
                    if (show.is_boolean())
                        record.hasAction = show.get<bool>();
                    else if (show.is_number())
                        record.hasAction = show.get<double>() != 0.0;
                }
            }
        }
        // Clamped while still a double, because converting an out-of-range double to int is
        // undefined. A badge of 3000000000 becomes 2147483647, and 2.7 is cut to 2.
        if (aps.contains("badge") && aps["badge"].is_number())
            record.badgeNumber = int(std::max(-2147483648.0, std::min(2147483647.0, aps["badge"].get<double>())));
        if (aps.contains("sound") && aps["sound"].is_string())
            record.soundName = aps["sound"].get<std::string>();
    }
    return true;
}

// Drops the schedule and token of the previous store from memory, and the next access loads from
// the new path. Enabled types and a waiting answer are kept.
void SetLocalNotificationStoreFile(const std::string& path)
{
    std::lock_guard<std::recursive_mutex> lock(gNotificationMutex);
    gNotificationState.storeFile = path;
    gNotificationState.loaded = false;
    gNotificationState.scheduled.clear();
    gNotificationState.token.clear();
}

std::string GetLocalNotificationStoreFile()
{
    std::lock_guard<std::recursive_mutex> lock(gNotificationMutex);
    return NotificationStoreFileLocked();
}

// Starts over as a new process would, but carries the two configured paths across so that the next
// load uses the same store. Nothing on disk is touched.
void ResetLocalNotifications()
{
    std::lock_guard<std::recursive_mutex> lock(gNotificationMutex);
    const std::string storeFile = gNotificationState.storeFile;
    const std::string inbox = gNotificationState.inboxFolder;
    gNotificationState = NotificationState();
    gNotificationState.storeFile = storeFile;
    gNotificationState.inboxFolder = inbox;
}

void ScheduleLocalNotification(const LocalNotificationRecord& notification)
{
    std::lock_guard<std::recursive_mutex> lock(gNotificationMutex);
    NotificationData().scheduled.push_back(notification);
    WriteNotificationsLocked();
}

// Removes all equal copies, so a notification scheduled twice disappears entirely. The fire date
// takes part in the match, as it currently stands in the schedule.
void CancelLocalNotification(const LocalNotificationRecord& notification)
{
    std::lock_guard<std::recursive_mutex> lock(gNotificationMutex);
    auto& scheduled = NotificationData().scheduled;
    scheduled.erase(std::remove(scheduled.begin(), scheduled.end(), notification), scheduled.end());
    WriteNotificationsLocked();
}

void CancelAllLocalNotifications()
{
    std::lock_guard<std::recursive_mutex> lock(gNotificationMutex);
    NotificationData().scheduled.clear();
    WriteNotificationsLocked();
}

std::vector<LocalNotificationRecord> GetScheduledLocalNotifications()
{
    std::lock_guard<std::recursive_mutex> lock(gNotificationMutex);
    return NotificationData().scheduled;
}

// Splits the schedule into due and kept notifications under one lock, so two callers cannot both
// take the same occurrence. Results come in schedule order, not sorted by fire date.
std::vector<LocalNotificationRecord> TakeDueLocalNotifications(double now)
{
    std::lock_guard<std::recursive_mutex> lock(gNotificationMutex);
    std::vector<LocalNotificationRecord> due;
    std::vector<LocalNotificationRecord> kept;
    for (LocalNotificationRecord& n : NotificationData().scheduled)
    {
        if (n.hasFireDate && n.fireDate > now)
        {
            kept.push_back(n);
            continue;
        }
        // Copied before the date moves on, so the caller sees the fire date that has just come
        // due.
        due.push_back(n);
        const double interval = IntervalSeconds(n.repeatInterval);
        // Without a fire date there is nothing to add the interval to, so such a notification
        // leaves the schedule even if it has a repeat unit.
        if (interval > 0.0 && n.hasFireDate)
        {
            // Jumps past all missed occurrences in one step, so a long pause yields one
            // notification and not a burst. With fire date 100, interval 60 and now 250, floor(150
            // / 60) + 1 is 3 and the next date is 280. The + 1 keeps the date after now even on an
            // exact hit: at now 220 the result is also 280.
            n.fireDate += interval * (std::floor((now - n.fireDate) / interval) + 1.0);
            kept.push_back(n);
        }
    }
    // When nothing is due the schedule is unchanged, so polling often does not rewrite the store.
    if (!due.empty())
    {
        gNotificationState.scheduled.swap(kept);
        WriteNotificationsLocked();
    }
    return due;
}

// Gives the time base that fireDate uses: a system clock at 978307260 seconds since 1970 yields
// 60.
double CurrentReferenceDate()
{
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count() - kReferenceDateUnix;
}

void RegisterForPushNotifications(int types)
{
    std::lock_guard<std::recursive_mutex> lock(gNotificationMutex);
    // Loading comes first, so that a token kept in the store is found before the test below
    // decides to make a new one.
    NotificationState& state = NotificationData();
    state.enabledTypes = types;
    state.answerWaiting = true;
    state.answerError.clear();
    if (state.token.empty())
    {
        std::vector<uint8_t> token(32);
        FILE* random = std::fopen("/dev/urandom", "rb");
        const bool read = random != nullptr && std::fread(token.data(), 1, token.size(), random) == token.size();
        if (random != nullptr)
            std::fclose(random);
        // A short read counts as failure, so a partly filled token is never kept. The token stays
        // empty, the waiting answer carries the error, and the next registration tries again.
        if (!read)
        {
            state.answerError = "no random source for the device token";
            return;
        }
        state.token = token;
        WriteNotificationsLocked();
    }
}

// Drops an answer that has not been taken yet. The token stays in memory and in the store, so a
// later registration answers with the same one.
void UnregisterForPushNotifications()
{
    std::lock_guard<std::recursive_mutex> lock(gNotificationMutex);
    NotificationData().enabledTypes = 0;
    gNotificationState.answerWaiting = false;
}

int GetEnabledPushNotificationTypes()
{
    std::lock_guard<std::recursive_mutex> lock(gNotificationMutex);
    return NotificationData().enabledTypes;
}

bool TakePushRegistrationAnswer(std::vector<uint8_t>& token, std::string& error)
{
    std::lock_guard<std::recursive_mutex> lock(gNotificationMutex);
    NotificationState& state = NotificationData();
    if (!state.answerWaiting)
        return false;
    state.answerWaiting = false;
    error = state.answerError;
    // On an error the caller's token is emptied, so a value from an earlier call cannot pass for
    // the new answer.
    token = error.empty() ? state.token : std::vector<uint8_t>();
    return true;
}

void SetPushInboxFolder(const std::string& folder)
{
    std::lock_guard<std::recursive_mutex> lock(gNotificationMutex);
    gNotificationState.inboxFolder = folder;
}

// Looks first at the folder set by SetPushInboxFolder, then at the settings, then at the library
// folder. The settings are read on each call that gets that far, and an empty result means there
// is no inbox.
std::string GetPushInboxFolder()
{
    std::lock_guard<std::recursive_mutex> lock(gNotificationMutex);
    if (!gNotificationState.inboxFolder.empty())
        return gNotificationState.inboxFolder;
    const Json settings = ReadServiceSettingsObject("notifications");
    const std::string inbox = ServiceFields(settings, GetServiceSettingsFile(), "notifications").Text("inbox");
    if (!inbox.empty())
        return inbox;
    const std::string library = GetUserLibraryFolder();
    return library.empty() ? std::string() : library + "/NotificationInbox";
}

// A missing or unopenable folder gives an empty result and adds no error. Reasons are appended to
// errors, so entries already there remain.
std::vector<RemoteNotificationRecord> TakeInboxPushNotifications(std::vector<std::string>& errors)
{
    std::vector<RemoteNotificationRecord> records;
    const std::string folder = GetPushInboxFolder();
    DIR* directory = folder.empty() ? nullptr : opendir(folder.c_str());
    if (directory == nullptr)
        return records;
    std::vector<std::string> names;
    while (dirent* entry = readdir(directory))
    {
        const std::string name = entry->d_name;
        // The length test requires something before the extension. Files starting with a dot, and
        // those with another extension, stay in the folder.
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0 && name[0] != '.')
            names.push_back(name);
    }
    closedir(directory);
    // readdir promises no order, so the names are sorted to make delivery predictable. The order
    // is by character: "10.json" comes before "9.json".
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
    {
        const std::string path = folder + "/" + name;
        std::string text, reason;
        const ServiceFileRead read = ReadServiceFileBytes(path, text, kMaxPushPayloadBytes, reason);
        // Removed once read and before parsing, whatever the outcome, so a bad payload is not
        // reported again on the next poll.
        std::remove(path.c_str());
        RemoteNotificationRecord record;
        std::string error;
        // The size case is recognised by the start of the reason text, so this must match the
        // wording that ReadServiceFileBytes uses.
        if (read != kServiceFileRead)
            errors.push_back(name + ": " + (reason.find("larger than") == 0 ? "the payload is larger than " + std::to_string(kMaxPushPayloadBytes) + " bytes"
                                                                            : std::string("the payload cannot be read")));
        else if (MakeRemoteNotificationRecord(text, record, error))
            records.push_back(std::move(record));
        else
            errors.push_back(name + ": " + error);
    }
    return records;
}

namespace
{
// Guards only the received lists and the registration result below. No function here holds it
// together with gNotificationMutex, so the two have no locking order to keep.
std::mutex gReceivedMutex;
std::vector<LocalNotificationRecord> gReceivedLocal;
std::vector<RemoteNotificationRecord> gReceivedRemote;
bool gHasDeviceToken = false;
std::vector<uint8_t> gDeviceToken;
std::string gRegistrationError;
} // namespace

void OnLocalNotificationReceived(const LocalNotificationRecord& notification)
{
    std::lock_guard<std::mutex> lock(gReceivedMutex);
    gReceivedLocal.push_back(notification);
}

void OnRemoteNotificationReceived(const RemoteNotificationRecord& notification)
{
    std::lock_guard<std::mutex> lock(gReceivedMutex);
    gReceivedRemote.push_back(notification);
}

size_t GetReceivedLocalNotificationCount()
{
    std::lock_guard<std::mutex> lock(gReceivedMutex);
    return gReceivedLocal.size();
}

size_t GetReceivedRemoteNotificationCount()
{
    std::lock_guard<std::mutex> lock(gReceivedMutex);
    return gReceivedRemote.size();
}

// Copies the record out, so the caller's copy survives a later clear. Count and access lock
// separately, so a loop over the count must still check the result in case another thread cleared
// the list.
bool GetReceivedLocalNotification(size_t index, LocalNotificationRecord& notification)
{
    std::lock_guard<std::mutex> lock(gReceivedMutex);
    if (index >= gReceivedLocal.size())
        return false;
    notification = gReceivedLocal[index];
    return true;
}

bool GetReceivedRemoteNotification(size_t index, RemoteNotificationRecord& notification)
{
    std::lock_guard<std::mutex> lock(gReceivedMutex);
    if (index >= gReceivedRemote.size())
        return false;
    notification = gReceivedRemote[index];
    return true;
}

void ClearReceivedLocalNotifications()
{
    std::lock_guard<std::mutex> lock(gReceivedMutex);
    gReceivedLocal.clear();
}

void ClearReceivedRemoteNotifications()
{
    std::lock_guard<std::mutex> lock(gReceivedMutex);
    gReceivedRemote.clear();
}

void StoreDeviceToken(const std::vector<uint8_t>& token)
{
    std::lock_guard<std::mutex> lock(gReceivedMutex);
    gHasDeviceToken = true;
    gDeviceToken = token;
}

void StoreRegistrationError(const std::string& error)
{
    std::lock_guard<std::mutex> lock(gReceivedMutex);
    // An empty stored text means that there is no error, so an error without text needs a
    // placeholder to be noticed.
    gRegistrationError = error.empty() ? "unknown error" : error;
}

// Resets token and error together. Storing one does not clear the other, so without this call a
// result from an earlier registration could remain beside the new one.
void ClearPushRegistrationResult()
{
    std::lock_guard<std::mutex> lock(gReceivedMutex);
    gHasDeviceToken = false;
    gDeviceToken.clear();
    gRegistrationError.clear();
}

// The flag, not the token's length, tells whether a token was stored. When it is false the
// caller's vector is emptied.
bool GetStoredDeviceToken(std::vector<uint8_t>& token)
{
    std::lock_guard<std::mutex> lock(gReceivedMutex);
    token = gDeviceToken;
    return gHasDeviceToken;
}

std::string GetStoredRegistrationError()
{
    std::lock_guard<std::mutex> lock(gReceivedMutex);
    return gRegistrationError;
}
