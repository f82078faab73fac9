#pragma once
// The local notification service: the schedule of local notifications (kept in one JSON file,
// written atomically), the due ones handed out by the shell's pump, push registration that answers
// with a random token kept across runs, and push payloads read from JSON files dropped into an
// inbox folder ("notifications" section of the services settings: "inbox", default
// "<library folder>/NotificationInbox"). Any thread; one mutex guards the state.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct PropertyEntry;

// A value of a notification's user information: what the platform's property lists hold.
struct PropertyValue
{
    enum Kind
    {
        kNone,
        kDictionary,
        kArray,
        kString,
        kData,
        kDate,
        kNumber,
    };
    Kind kind = kNone;
    std::string text;
    std::vector<uint8_t> bytes;
    // Dates: seconds since 2001-01-01 00:00 UTC.
    double date = 0.0;
    // Numbers: the encoded type letter ('c' bool, 'i' 32-bit, 'q' 64-bit, 'f' float, 'd' double)
    // and the value in the matching member.
    char numberType = 'q';
    int64_t integer = 0;
    double real = 0.0;
    // Dictionaries: key and value pairs in insertion order.
    std::vector<PropertyEntry> entries;
    std::vector<PropertyValue> elements;

    static PropertyValue Dictionary();
    static PropertyValue Array();
    static PropertyValue String(const std::string& text);
    static PropertyValue Integer(char type, int64_t number);
    static PropertyValue Real(char type, double number);
    // Replaces an entry of the same key.
    void Set(const std::string& key, PropertyValue value);
    const PropertyValue* Find(const std::string& key) const;
    bool operator==(const PropertyValue& other) const;
};

struct PropertyEntry
{
    std::string first;
    PropertyValue second;
    bool operator==(const PropertyEntry& other) const { return first == other.first && second == other.second; }
};

// Nesting deeper than this is refused when reading payloads and converting user information.
constexpr int kMaxPropertyDepth = 32;
// Larger push payloads are refused unread (the platform's own limit is 4 KB).
constexpr size_t kMaxPushPayloadBytes = 64 * 1024;

struct LocalNotificationRecord
{
    bool hasFireDate = false;
    // Seconds since 2001-01-01 00:00 UTC.
    double fireDate = 0.0;
    std::string timeZone;
    // The calendar unit of the repeat (0: none; 2 era ... 16 day, 32 hour, 64 minute, 128 second,
    // 256 week, 512 weekday, 1024 weekday ordinal, as the platform numbers them).
    int repeatInterval = 0;
    // The calendar identifier of the repeat; empty: the current calendar.
    std::string repeatCalendar;
    bool hasAlertBody = false;
    std::string alertBody;
    std::string alertAction;
    bool hasAction = true;
    std::string alertLaunchImage;
    int badgeNumber = 0;
    std::string soundName;
    PropertyValue userInfo;
    bool operator==(const LocalNotificationRecord& other) const;
};

struct RemoteNotificationRecord
{
    std::string alertBody;
    bool hasAction = true;
    int badgeNumber = 0;
    std::string soundName;
    // The payload's other top-level entries; kNone when there are none.
    PropertyValue extraUserInfo;
};

// Reads a push payload (JSON text). False, with the reason, for text that is not a JSON object or
// nests deeper than kMaxPropertyDepth. Unread kinds (an "alert" neither text nor object, a
// "badge" that is not a number, a "sound" that is not text) are ignored.
bool MakeRemoteNotificationRecord(const std::string& json, RemoteNotificationRecord& record, std::string& error);
// JSON values as property values: objects, arrays, texts; true/false as 'c', integers as 'q',
// other numbers as 'd'; null leaves the entry out.
PropertyValue PropertyValueFromJson(const std::string& json, bool& ok);

// ---- The schedule ----

// Empty (the default): "<library folder>/Notifications.json".
void SetLocalNotificationStoreFile(const std::string& path);
std::string GetLocalNotificationStoreFile();
// Forgets the schedule, the token and the registration (tests); the store file is read again.
void ResetLocalNotifications();

void ScheduleLocalNotification(const LocalNotificationRecord& notification);
// Removes the scheduled notifications equal to this one.
void CancelLocalNotification(const LocalNotificationRecord& notification);
void CancelAllLocalNotifications();
std::vector<LocalNotificationRecord> GetScheduledLocalNotifications();
// The scheduled notifications whose fire date is not after now (seconds since 2001): one-off ones
// leave the schedule; repeating ones move on by their interval past now. Notifications without a
// fire date are due at once.
std::vector<LocalNotificationRecord> TakeDueLocalNotifications(double now);
// Seconds since 2001-01-01 00:00 UTC of the system clock.
double CurrentReferenceDate();

// ---- Push ----

// Registration answers with the kept token (32 random bytes, made on first registration and kept
// in the store file); types 0 unregister. The answer waits for TakePushRegistrationAnswer.
void RegisterForPushNotifications(int types);
void UnregisterForPushNotifications();
int GetEnabledPushNotificationTypes();
// True once after a registration: the token, or the error text when none could be made.
bool TakePushRegistrationAnswer(std::vector<uint8_t>& token, std::string& error);

// The inbox folder of push payload files; empty: from the settings, else "<library>/NotificationInbox".
void SetPushInboxFolder(const std::string& folder);
std::string GetPushInboxFolder();
// Reads and removes the inbox's "*.json" files in name order; each readable one becomes a record,
// an unreadable or larger than kMaxPushPayloadBytes one is removed with its reason in errors.
std::vector<RemoteNotificationRecord> TakeInboxPushNotifications(std::vector<std::string>& errors);

// ---- Received notifications and the registration result, as the application delegate hands
// them over; the scripting API reads and empties them ----

void OnLocalNotificationReceived(const LocalNotificationRecord& notification);
void OnRemoteNotificationReceived(const RemoteNotificationRecord& notification);
size_t GetReceivedLocalNotificationCount();
size_t GetReceivedRemoteNotificationCount();
// False when the index is out of range.
bool GetReceivedLocalNotification(size_t index, LocalNotificationRecord& notification);
bool GetReceivedRemoteNotification(size_t index, RemoteNotificationRecord& notification);
void ClearReceivedLocalNotifications();
void ClearReceivedRemoteNotifications();
// The registration result: a copy of the token, or the error's text ("unknown error" for none).
void StoreDeviceToken(const std::vector<uint8_t>& token);
void StoreRegistrationError(const std::string& error);
// Both cleared at every register and unregister request.
void ClearPushRegistrationResult();
bool GetStoredDeviceToken(std::vector<uint8_t>& token);
std::string GetStoredRegistrationError();
