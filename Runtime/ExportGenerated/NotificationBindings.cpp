/*
 * Registers the calls through which managed code reads, edits, schedules, cancels and receives
 * notifications. A managed LocalNotification or RemoteNotification owns a heap-allocated native
 * record through a pointer in its first field; property calls work on that record, and service
 * calls pass it to the notification functions or fill a new one from them. User info crosses by
 * recursion: FromManaged turns managed values into a PropertyValue tree, and ToManaged builds new
 * managed collections from such a tree. Records are listed as live when made; Destroy detaches the
 * record at once but leaves the freeing to the main thread.
 */
#include "Runtime/ExportGenerated/NotificationBindings.h"

#include "Platform/Services/LocalNotifications.h"
#include "Runtime/Mono/MainThreadReleases.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingCallsByName.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"

#include <cmath>
#include <cstring>

namespace
{
namespace NotificationBindings
{
// Both messages are static text handed back as plain pointers, so a returned error needs no
// freeing, and null is left to mean success.
const char* const kInvalidType = "Invalid key/value type.";
const char* const kTooDeep = "The user info nests too deeply or holds itself.";
// Ticks of 2001-01-01 00:00, the reference date.
const int64_t kReferenceDateTicks = 631139040000000000LL;

// ---- Native records in the managed objects' first field ----

template <typename Record>
Record** Field(ScriptingObjectPtr self)
{
    // The pointer sits directly behind the object header, so it must stay the first field of the
    // managed class. The address is returned, not the value, which lets callers both read and
    // replace it. Nothing checks that Record fits the object's class; the caller must choose the
    // right one.
    return reinterpret_cast<Record**>(reinterpret_cast<char*>(self) + kManagedObjectHeaderSize);
}

// Gives null both for a null object and for one whose record Destroy has already detached, so
// property calls need a single test. The pointer is borrowed: the managed object keeps the
// ownership.
template <typename Record>
Record* Native(ScriptingObjectPtr self)
{
    return self != nullptr ? *Field<Record>(self) : nullptr;
}

// The release queue passes an untyped pointer; the cast back to the real type is needed so that
// delete runs the record's destructor and frees its strings and user info.
void FreeLocal(void* record)
{
    // Taken off the live list while the pointer is still valid, so the list does not hold the
    // address of freed memory.
    UnlistLiveManagedRecord(record);
    delete static_cast<LocalNotificationRecord*>(record);
}

// The twin of FreeLocal. The two stay separate because each must delete its own record type, and
// DestroyRecord takes the matching one as a template argument.
void FreeRemote(void* record)
{
    UnlistLiveManagedRecord(record);
    delete static_cast<RemoteNotificationRecord*>(record);
}

// Finalizers run on the collector's thread: the record is freed on the main thread.
template <typename Record, MainThreadReleaseFunction* Release>
void DestroyRecord(ScriptingObjectPtr self)
{
    // A null object has no field to read, so there is nothing to release.
    if (self == nullptr)
        return;
    // The field is emptied before the record is queued. A second Destroy on the same object, such
    // as a finalizer after an explicit call, then finds null and queues nothing, so the record is
    // not freed twice.
    Record* record = *Field<Record>(self);
    *Field<Record>(self) = nullptr;
    if (record != nullptr)
        QueueMainThreadRelease(Release, record);
}

ScriptingObjectPtr NewLocalNotificationObject(const LocalNotificationRecord& record)
{
    // Made without its constructor: the handle is filled here.
    ScriptingObjectPtr object = CreateManagedObject(GetMonoManager().GetEngineClass("LocalNotification"));
    // The object gets its own copy, so later edits through its properties do not reach the record
    // it was made from, and the caller's record may go out of scope.
    LocalNotificationRecord* made = new LocalNotificationRecord(record);
    // Pairs with the unlisting in FreeLocal; each place here that stores a new record in an object
    // lists it first.
    ListLiveManagedRecord(made);
    *Field<LocalNotificationRecord>(object) = made;
    return object;
}

// ---- Property values to managed values ----

ScriptingClassPtr Corlib(const char* nameSpace, const char* name)
{
    // Called anew at each use, so no class pointer is kept in this code between calls.
    return GetCorlibClass(nameSpace, name);
}

// Makes an empty Hashtable or ArrayList, named by className within System.Collections.
ScriptingObjectPtr NewCollection(const char* className)
{
    ScriptingObjectPtr object = CreateManagedObject(Corlib("System.Collections", className));
    ScriptingObjectPtr exception = nullptr;
    // Creating the object does not run its constructor, and these collections set up their inner
    // storage there, so it must run before the first Add.
    RunDefaultConstructor(object, &exception);
    return object;
}

// One helper serves both collection kinds: with a key it calls the two-argument Add of a
// Hashtable, and with a null key the one-argument Add of an ArrayList.
void AddTo(ScriptingObjectPtr collection, ScriptingObjectPtr key, ScriptingObjectPtr value)
{
    if (key != nullptr)
    {
        // References go into the argument array as they are, unlike the index in FromManaged,
        // which is a value type and is passed by its address.
        void* arguments[] = {key, value};
        InvokeMethodByName(collection, "Add", arguments, 2);
    }
    else
    {
        void* arguments[] = {value};
        InvokeMethodByName(collection, "Add", arguments, 1);
    }
}

// Null for values that have no managed form (numbers of other encodings).
ScriptingObjectPtr ToManaged(const PropertyValue& value)
{
    // Recurses through dictionaries and arrays, making new managed objects at each level. The
    // result is therefore a snapshot: changing it in managed code leaves the native value as it
    // was.
    switch (value.kind)
    {
    case PropertyValue::kDictionary:
    {
        ScriptingObjectPtr table = NewCollection("Hashtable");
        for (const auto& [key, entry] : value.entries)
        {
            // An entry without a managed form is dropped, key included, instead of being stored as
            // null; the rest of the table is still converted.
            ScriptingObjectPtr converted = ToManaged(entry);
            if (converted != nullptr)
                AddTo(table, reinterpret_cast<ScriptingObjectPtr>(CreateManagedStringFromStdString(key)), converted);
        }
        return table;
    }
    case PropertyValue::kArray:
    {
        ScriptingObjectPtr list = NewCollection("ArrayList");
        for (const PropertyValue& element : value.elements)
        {
            // Skipped elements leave no gap, so later ones move down: if the second of three
            // cannot be converted, the third lands at index 1.
            if (ScriptingObjectPtr converted = ToManaged(element))
                AddTo(list, nullptr, converted);
        }
        return list;
    }
    case PropertyValue::kString:
        return reinterpret_cast<ScriptingObjectPtr>(CreateManagedStringFromStdString(value.text));
    case PropertyValue::kData:
    {
        // Raw bytes become a list of boxed Byte values. FromManaged recognises such a list by its
        // first element and turns it back into data; an empty one carries no such sign and comes
        // back as an empty array.
        ScriptingObjectPtr list = NewCollection("ArrayList");
        for (uint8_t byte : value.bytes)
            AddTo(list, nullptr, BoxScriptingValue(Corlib("System", "Byte"), &byte));
        return list;
    }
    case PropertyValue::kDate:
    {
        // Seconds since the reference date become ticks of 100 ns: 1.5 gives 15000000, and the sum
        // is 631139040015000000. The addition is done in int64_t because a double of that size can
        // only step by 128 ticks.
        const int64_t ticks = int64_t(value.date * 10000000.0) + kReferenceDateTicks;
        return BoxScriptingValue(Corlib("System", "DateTime"), &ticks);
    }
    case PropertyValue::kNumber:
        // The letter records which managed type the number had, and FromManaged writes the same
        // five letters, so a number returns to managed code with the type it came with.
        switch (value.numberType)
        {
        case 'c':
        {
            // Brought down to exactly 0 or 1 in a single byte, the size of a managed Boolean; the
            // stored integer is wider and may hold another nonzero value.
            const uint8_t flag = value.integer != 0 ? 1 : 0;
            return BoxScriptingValue(Corlib("System", "Boolean"), &flag);
        }
        case 'd':
            return BoxScriptingValue(Corlib("System", "Double"), &value.real);
        case 'f':
        {
            // Reals are kept as double, but a Single is four bytes, so the value must be narrowed
            // first; boxing the double's own memory would read the wrong bits. A float that was
            // widened on the way in comes back exactly.
            const float single = float(value.real);
            return BoxScriptingValue(Corlib("System", "Single"), &single);
        }
        case 'i':
        {
            // Narrowed for the same reason: an Int32 is boxed from four bytes, while the stored
            // integer is wide enough for the 'q' case.
            const int32_t number = int32_t(value.integer);
            return BoxScriptingValue(Corlib("System", "Int32"), &number);
        }
        case 'q':
            return BoxScriptingValue(Corlib("System", "Int64"), &value.integer);
        default:
            return nullptr;
        }
    default:
        return nullptr;
    }
}

// ---- Managed values to property values ----

bool Unboxed(ScriptingObjectPtr boxed, bool fallback)
{
    // Reads the first byte of a boxed Boolean; the fallback is returned when there is no data to
    // read.
    const void* data = UnboxScriptingValue(boxed);
    return data != nullptr ? *static_cast<const uint8_t*>(data) != 0 : fallback;
}

// Null on success, else the message to raise. Null values convert to kNone (left out).
const char* FromManaged(ScriptingObjectPtr object, int depth, PropertyValue& out)
{
    // Reset first, so a null object leaves kNone even if the caller's value held something. After
    // an error the value may be partly filled and must be thrown away.
    out = PropertyValue();
    if (object == nullptr)
        return nullptr;
    // The outermost object has depth 0, so values at depth kMaxPropertyDepth still pass and the
    // next level is refused. This also stops a collection that contains itself, which would
    // otherwise recurse without end. Nulls have already returned above and pass at any depth.
    if (depth > kMaxPropertyDepth)
        return kTooDeep;
    ScriptingClassPtr klass = GetManagedObjectClass(object);
    // Compares the exact class, with no regard to base types. A boxed enum therefore does not
    // count as its underlying Int32, and it ends at kInvalidType like the number types that have
    // no branch here.
    auto is = [&](const char* name) { return klass == Corlib("System", name); };
    if (is("String"))
    {
        out = PropertyValue::String(ManagedStringToString(reinterpret_cast<ScriptingStringPtr>(object)));
        return nullptr;
    }
    if (is("Int32"))
    {
        out = PropertyValue::Integer('i', *static_cast<const int32_t*>(UnboxScriptingValue(object)));
        return nullptr;
    }
    // 64-bit numbers cross whole.
    if (is("Int64"))
    {
        out = PropertyValue::Integer('q', *static_cast<const int64_t*>(UnboxScriptingValue(object)));
        return nullptr;
    }
    if (is("Single"))
    {
        // Widening to double loses nothing; the 'f' tells ToManaged to give back a Single.
        out = PropertyValue::Real('f', *static_cast<const float*>(UnboxScriptingValue(object)));
        return nullptr;
    }
    if (is("Double"))
    {
        out = PropertyValue::Real('d', *static_cast<const double*>(UnboxScriptingValue(object)));
        return nullptr;
    }
    if (is("Boolean"))
    {
        out = PropertyValue::Integer('c', Unboxed(object, false) ? 1 : 0);
        return nullptr;
    }
    if (is("DateTime"))
    {
        ScriptingObjectPtr universal = nullptr;
        ScriptingObjectPtr ticks = nullptr;
        // The reference date is compared in UTC, so a local time is shifted before its ticks are
        // read. Either call failing or giving nothing refuses the value.
        if (!InvokeMethodByName(object, "ToUniversalTime", nullptr, 0, &universal) || universal == nullptr ||
            !InvokeMethodByName(universal, "get_Ticks", nullptr, 0, &ticks) || ticks == nullptr)
            return kInvalidType;
        out.kind = PropertyValue::kDate;
        // Subtracted as whole ticks and only then made a double: the raw count, above 6 * 10^17,
        // is past the 2^53 up to which doubles hold every integer, while the difference is much
        // smaller for dates near 2001. 631139040015000000 gives 1.5.
        out.date = double(*static_cast<const int64_t*>(UnboxScriptingValue(ticks)) - kReferenceDateTicks) / 10000000.0;
        return nullptr;
    }
    ScriptingClassPtr dictionaryInterface = Corlib("System.Collections", "IDictionary");
    // Tested before IList, so an object that has both interfaces is converted as a dictionary.
    if (ScriptingObjectIsA(object, dictionaryInterface))
    {
        ScriptingObjectPtr enumerator = nullptr;
        if (!InvokeInterfaceMethod(object, dictionaryInterface, "GetEnumerator", nullptr, 0, &enumerator) || enumerator == nullptr)
            return kInvalidType;
        // Methods are looked up on the interface that declares them: MoveNext belongs to
        // IEnumerator, while the key and value getters belong to IDictionaryEnumerator. The same
        // enumerator object serves both.
        ScriptingClassPtr enumeratorInterface = Corlib("System.Collections", "IEnumerator");
        ScriptingClassPtr entryInterface = Corlib("System.Collections", "IDictionaryEnumerator");
        out = PropertyValue::Dictionary();
        for (;;)
        {
            ScriptingObjectPtr more = nullptr;
            if (!InvokeInterfaceMethod(enumerator, enumeratorInterface, "MoveNext", nullptr, 0, &more) || !Unboxed(more, false))
                break;
            ScriptingObjectPtr key = nullptr;
            ScriptingObjectPtr value = nullptr;
            InvokeInterfaceMethod(enumerator, entryInterface, "get_Key", nullptr, 0, &key);
            InvokeInterfaceMethod(enumerator, entryInterface, "get_Value", nullptr, 0, &value);
            // Property dictionaries are keyed by text, so a single key of another type refuses the
            // whole dictionary and not just its entry.
            if (key == nullptr || GetManagedObjectClass(key) != Corlib("System", "String"))
                return kInvalidType;
            PropertyValue converted;
            // An error deep inside is passed up unchanged through each level, so the caller sees
            // the innermost message.
            if (const char* error = FromManaged(value, depth + 1, converted))
                return error;
            // Null values have become kNone and are left out with their keys: {"a": null, "b": 1}
            // keeps only "b".
            if (converted.kind != PropertyValue::kNone)
                out.Set(ManagedStringToString(reinterpret_cast<ScriptingStringPtr>(key)), std::move(converted));
        }
        return nullptr;
    }
    ScriptingClassPtr listInterface = Corlib("System.Collections", "IList");
    // Takes in managed arrays as well as ArrayList and other lists, since arrays also implement
    // IList.
    if (ScriptingObjectIsA(object, listInterface))
    {
        ScriptingObjectPtr countObject = nullptr;
        // get_Count is declared by ICollection, the base of IList, so it has to be looked up
        // there.
        if (!InvokeInterfaceMethod(object, Corlib("System.Collections", "ICollection"), "get_Count", nullptr, 0, &countObject) ||
            countObject == nullptr)
            return kInvalidType;
        // The length is read once, before the loop, so the list must keep its size while it is
        // being converted.
        const int count = *static_cast<const int32_t*>(UnboxScriptingValue(countObject));
        ScriptingClassPtr byteClass = Corlib("System", "Byte");
        out = PropertyValue::Array();
        for (int i = 0; i < count; ++i)
        {
            // A value-type argument is passed by address; the copy keeps the loop counter itself
            // out of the call's reach.
            int index = i;
            void* arguments[] = {&index};
            ScriptingObjectPtr element = nullptr;
            InvokeInterfaceMethod(object, listInterface, "get_Item", arguments, 1, &element);
            const bool isByte = element != nullptr && GetManagedObjectClass(element) == byteClass;
            // The first element decides for the whole list: a Byte there makes it raw data. Two
            // boxed bytes 1 and 2 become bytes {1, 2}, not an array of two numbers.
            if (i == 0 && isByte)
                out.kind = PropertyValue::kData;
            if (out.kind == PropertyValue::kData)
            {
                // Data cannot hold anything but bytes, so a mixed list is refused. The other order
                // fails too: a Byte after a first element of another type goes to FromManaged,
                // which has no branch for it.
                if (!isByte)
                    return kInvalidType;
                out.bytes.push_back(*static_cast<const uint8_t*>(UnboxScriptingValue(element)));
                continue;
            }
            PropertyValue converted;
            if (const char* error = FromManaged(element, depth + 1, converted))
                return error;
            // Null elements are left out and the rest close up: {"a", null, "b"} becomes two
            // elements.
            if (converted.kind != PropertyValue::kNone)
                out.elements.push_back(std::move(converted));
        }
        return nullptr;
    }
    // Reached by types with no branch above, which refuses the whole user info rather than
    // dropping the one value.
    return kInvalidType;
}

// ---- LocalNotification ----

const char* const kCalendars[] = {"gregorian", "buddhist", "chinese", "hebrew", "islamic", "islamic-civil",
                                  "japanese",  "roc",      "persian", "indian", "iso8601"};
// Must equal the length of kCalendars, since both accessors use it as their bound. The position in
// the table is the number managed code sees, so reordering the names would change the meaning of
// those numbers.
const int kCalendarCount = 11;

// Gives an object built by its managed constructor an empty record. Objects made natively skip
// that constructor and get theirs in NewLocalNotificationObject.
void LocalNotification_CUSTOM_InitWrapper(ScriptingObjectPtr self)
{
    if (self == nullptr)
        ThrowNullReferenceForMissingObject();
    LocalNotificationRecord* made = new LocalNotificationRecord();
    ListLiveManagedRecord(made);
    *Field<LocalNotificationRecord>(self) = made;
}

LocalNotificationRecord* Local(ScriptingObjectPtr self)
{
    return Native<LocalNotificationRecord>(self);
}

// Used where managed code should see an unset text as null; the record itself does not tell unset
// from empty.
ScriptingStringPtr TextOrNull(const std::string& text)
{
    return text.empty() ? nullptr : CreateManagedStringFromStdString(text);
}

double LocalNotification_CUSTOM_GetFireDate(ScriptingObjectPtr self)
{
    const LocalNotificationRecord* n = Local(self);
    // 0.0 is returned both when no date is set and when the record is gone.
    return n != nullptr && n->hasFireDate ? n->fireDate : 0.0;
}

void LocalNotification_CUSTOM_SetFireDate(ScriptingObjectPtr self, double seconds)
{
    if (LocalNotificationRecord* n = Local(self))
    {
        // The flag is separate from the value, so 0.0 is a real date once it has been set. No call
        // here clears the flag again.
        n->hasFireDate = true;
        n->fireDate = seconds;
    }
}

// Makes the getter and setter pair of a text property. An empty text reads back as null, so a
// property set to "" does not return "". Without a record the getter gives null and the setter
// does nothing.
#define ILVAR_LOCAL_TEXT(Prop, member)                                                                                         \
    ScriptingStringPtr LocalNotification_Get_Custom_Prop##Prop(ScriptingObjectPtr self)                                        \
    {                                                                                                                          \
        const LocalNotificationRecord* n = Local(self);                                                                        \
        return n != nullptr ? TextOrNull(n->member) : nullptr;                                                                 \
    }                                                                                                                          \
    void LocalNotification_Set_Custom_Prop##Prop(ScriptingObjectPtr self, ScriptingStringPtr value)                            \
    {                                                                                                                          \
        if (LocalNotificationRecord* n = Local(self))                                                                          \
            n->member = ManagedStringToString(value);                                                                          \
    }
// The same for an integer property, with 0 for a missing record. The value is stored as given,
// with no range check.
#define ILVAR_LOCAL_INT(Prop, member)                                                                                          \
    int LocalNotification_Get_Custom_Prop##Prop(ScriptingObjectPtr self)                                                       \
    {                                                                                                                          \
        const LocalNotificationRecord* n = Local(self);                                                                        \
        return n != nullptr ? n->member : 0;                                                                                   \
    }                                                                                                                          \
    void LocalNotification_Set_Custom_Prop##Prop(ScriptingObjectPtr self, int value)                                           \
    {                                                                                                                          \
        if (LocalNotificationRecord* n = Local(self))                                                                          \
            n->member = value;                                                                                                 \
    }

// The generated names must match the ones listed in kNotificationBindings below. The macros are
// undefined straight afterwards, so further properties of this kind belong in this block.
ILVAR_LOCAL_TEXT(TimeZone, timeZone)
ILVAR_LOCAL_INT(RepeatInterval, repeatInterval)
ILVAR_LOCAL_TEXT(AlertAction, alertAction)
ILVAR_LOCAL_TEXT(AlertLaunchImage, alertLaunchImage)
ILVAR_LOCAL_INT(ApplicationIconBadgeNumber, badgeNumber)
ILVAR_LOCAL_TEXT(SoundName, soundName)
#undef ILVAR_LOCAL_TEXT
#undef ILVAR_LOCAL_INT

ScriptingStringPtr LocalNotification_Get_Custom_PropAlertBody(ScriptingObjectPtr self)
{
    const LocalNotificationRecord* n = Local(self);
    // Unlike the macro-made texts, the body keeps null and empty apart through hasAlertBody: set
    // to "" it reads back as "", set to null it reads back as null.
    return n != nullptr && n->hasAlertBody ? CreateManagedStringFromStdString(n->alertBody) : nullptr;
}

void LocalNotification_Set_Custom_PropAlertBody(ScriptingObjectPtr self, ScriptingStringPtr value)
{
    if (LocalNotificationRecord* n = Local(self))
    {
        n->hasAlertBody = value != nullptr;
        n->alertBody = ManagedStringToString(value);
    }
}

int LocalNotification_Get_Custom_PropRepeatCalendar(ScriptingObjectPtr self)
{
    const LocalNotificationRecord* n = Local(self);
    if (n == nullptr)
        return 0;
    // A record with no calendar set reads as "gregorian", number 0.
    const std::string identifier = n->repeatCalendar.empty() ? kCalendars[0] : n->repeatCalendar;
    for (int i = 0; i < kCalendarCount; ++i)
    {
        if (identifier == kCalendars[i])
            return i;
    }
    // An identifier missing from the table also reads as 0, so the result is a valid index into
    // kCalendars whatever the record holds.
    return 0;
}

void LocalNotification_Set_Custom_PropRepeatCalendar(ScriptingObjectPtr self, int number)
{
    LocalNotificationRecord* n = Local(self);
    // Numbers outside 0 to 10 are ignored and the former calendar stays. Setting 3 stores
    // "hebrew", which the getter turns back into 3.
    if (n != nullptr && number >= 0 && number < kCalendarCount)
        n->repeatCalendar = kCalendars[number];
}

ManagedBoolResult LocalNotification_Get_Custom_PropHasAction(ScriptingObjectPtr self)
{
    const LocalNotificationRecord* n = Local(self);
    return ToManagedBool(n != nullptr && n->hasAction);
}

void LocalNotification_Set_Custom_PropHasAction(ScriptingObjectPtr self, ManagedBoolArgument value)
{
    if (LocalNotificationRecord* n = Local(self))
        n->hasAction = IsManagedTrue(value);
}

ScriptingStringPtr LocalNotification_Get_Custom_PropDefaultSoundName()
{
    // A fixed text that managed code can assign to soundName; the setter stores it like any other
    // text.
    return CreateManagedString("UILocalNotificationDefaultSoundName");
}

ScriptingObjectPtr LocalNotification_Get_Custom_PropUserInfo(ScriptingObjectPtr self)
{
    const LocalNotificationRecord* n = Local(self);
    if (n == nullptr)
        return nullptr;
    // The caller gets a new table on each read, so adding to it has no effect on the notification
    // until it is assigned back. A record without user info gives an empty table, not null.
    return n->userInfo.kind == PropertyValue::kDictionary ? ToManaged(n->userInfo) : NewCollection("Hashtable");
}

// Converted whole before it replaces the old one: a refused dictionary changes nothing.
const char* SetUserInfo(ScriptingObjectPtr self, ScriptingObjectPtr dictionary)
{
    LocalNotificationRecord* n = Local(self);
    if (n == nullptr)
        return nullptr;
    // FromManaged would also accept a bare string or list, so the outermost value is checked here.
    // Null passes and converts to kNone, which clears the user info.
    if (dictionary != nullptr && !ScriptingObjectIsA(dictionary, Corlib("System.Collections", "IDictionary")))
        return kInvalidType;
    PropertyValue converted;
    if (const char* error = FromManaged(dictionary, 0, converted))
        return error;
    n->userInfo = std::move(converted);
    return nullptr;
}

void LocalNotification_Set_Custom_PropUserInfo(ScriptingObjectPtr self, ScriptingObjectPtr dictionary)
{
    // The message is raised here, after SetUserInfo has returned and its half-converted value has
    // been destroyed. It goes through "%s" so that its text is not read as a format.
    if (const char* error = SetUserInfo(self, dictionary))
        ThrowEngineException("%s", error);
}

// ---- RemoteNotification ----

RemoteNotificationRecord* Remote(ScriptingObjectPtr self)
{
    return Native<RemoteNotificationRecord>(self);
}

ScriptingStringPtr RemoteNotification_Get_Custom_PropAlertBody(ScriptingObjectPtr self)
{
    const RemoteNotificationRecord* n = Remote(self);
    // Remote texts come back as "" when empty or when the record is gone, where the local ones
    // give null.
    return CreateManagedStringFromStdString(n != nullptr ? n->alertBody : std::string());
}

ManagedBoolResult RemoteNotification_Get_Custom_PropHasAction(ScriptingObjectPtr self)
{
    const RemoteNotificationRecord* n = Remote(self);
    return ToManagedBool(n != nullptr && n->hasAction);
}

int RemoteNotification_Get_Custom_PropApplicationIconBadgeNumber(ScriptingObjectPtr self)
{
    const RemoteNotificationRecord* n = Remote(self);
    return n != nullptr ? n->badgeNumber : 0;
}

ScriptingStringPtr RemoteNotification_Get_Custom_PropSoundName(ScriptingObjectPtr self)
{
    const RemoteNotificationRecord* n = Remote(self);
    return CreateManagedStringFromStdString(n != nullptr ? n->soundName : std::string());
}

ScriptingObjectPtr RemoteNotification_Get_Custom_PropUserInfo(ScriptingObjectPtr self)
{
    const RemoteNotificationRecord* n = Remote(self);
    // A missing record also gives an empty table here, while the local getter returns null in that
    // case.
    if (n == nullptr || n->extraUserInfo.kind != PropertyValue::kDictionary)
        return NewCollection("Hashtable");
    return ToManaged(n->extraUserInfo);
}

// ---- NotificationServices ----

int NotificationServices_Get_Custom_PropLocalNotificationCount()
{
    // The count is narrowed to the int that managed code uses for its indexes.
    return int(GetReceivedLocalNotificationCount());
}

// Returns false instead of throwing, so the local record is already destroyed when the caller
// raises the error. The object is set only on success.
bool CopyReceivedLocal(int index, ScriptingObjectPtr& object)
{
    LocalNotificationRecord record;
    // The sign is tested before the cast, because -1 as size_t would be a huge index. The upper
    // bound is left to the lookup, which returns false when it has no such notification.
    if (index < 0 || !GetReceivedLocalNotification(size_t(index), record))
        return false;
    object = NewLocalNotificationObject(record);
    return true;
}

ScriptingObjectPtr NotificationServices_CUSTOM_GetLocalNotification(int index)
{
    ScriptingObjectPtr object = nullptr;
    if (!CopyReceivedLocal(index, object))
        ThrowEngineException("Index out of bounds.");
    return object;
}

// Works like CopyReceivedLocal, but fills the new object itself, since this is the one place here
// that makes RemoteNotification objects.
bool CopyReceivedRemote(int index, ScriptingObjectPtr& object)
{
    RemoteNotificationRecord record;
    if (index < 0 || !GetReceivedRemoteNotification(size_t(index), record))
        return false;
    object = CreateManagedObject(GetMonoManager().GetEngineClass("RemoteNotification"));
    RemoteNotificationRecord* made = new RemoteNotificationRecord(record);
    ListLiveManagedRecord(made);
    *Field<RemoteNotificationRecord>(object) = made;
    return true;
}

ScriptingObjectPtr NotificationServices_CUSTOM_GetRemoteNotification(int index)
{
    ScriptingObjectPtr object = nullptr;
    if (!CopyReceivedRemote(index, object))
        ThrowEngineException("Index out of bounds.");
    return object;
}

int NotificationServices_Get_Custom_PropRemoteNotificationCount()
{
    return int(GetReceivedRemoteNotificationCount());
}

// Separates two cases: a null argument raises a null reference error, while an object whose record
// has been destroyed gives null, and the calling function then does nothing.
LocalNotificationRecord* NotificationArgument(ScriptingObjectPtr notification)
{
    if (notification == nullptr)
        ThrowNullReference("(null)");
    return Local(notification);
}

void NotificationServices_CUSTOM_ScheduleLocalNotification(ScriptingObjectPtr notification)
{
    // The record is handed over as it stands at this moment, so properties should be set before
    // the call.
    if (const LocalNotificationRecord* n = NotificationArgument(notification))
        ScheduleLocalNotification(*n);
}

// Shown now: handed to the application as if it had fired.
void NotificationServices_CUSTOM_PresentLocalNotificationNow(ScriptingObjectPtr notification)
{
    if (const LocalNotificationRecord* n = NotificationArgument(notification))
        OnLocalNotificationReceived(*n);
}

void NotificationServices_CUSTOM_CancelLocalNotification(ScriptingObjectPtr notification)
{
    if (const LocalNotificationRecord* n = NotificationArgument(notification))
        CancelLocalNotification(*n);
}

void NotificationServices_CUSTOM_CancelAllLocalNotifications()
{
    CancelAllLocalNotifications();
}

ScriptingArrayPtr NotificationServices_Get_Custom_PropScheduledLocalNotifications()
{
    const std::vector<LocalNotificationRecord> scheduled = GetScheduledLocalNotifications();
    // Sized from the same local list that the loop walks, so indexes and length agree. Each
    // element owns a copy of its record; editing one does not change what is scheduled.
    ScriptingArrayPtr array = CreateManagedArray(GetMonoManager().GetEngineClass("LocalNotification"), scheduled.size());
    for (size_t i = 0; i < scheduled.size(); ++i)
        SetScriptingArrayObject(array, i, NewLocalNotificationObject(scheduled[i]));
    return array;
}

void NotificationServices_CUSTOM_ClearLocalNotifications()
{
    ClearReceivedLocalNotifications();
}

void NotificationServices_CUSTOM_ClearRemoteNotifications()
{
    ClearReceivedRemoteNotifications();
}

void NotificationServices_CUSTOM_RegisterForRemoteNotificationTypes(int types)
{
    // The former result is cleared before the request starts, so an old token or error is not
    // taken for the answer to this one. In the other order, a result arriving during the request
    // could be wiped.
    ClearPushRegistrationResult();
    RegisterForPushNotifications(types);
}

void NotificationServices_CUSTOM_UnregisterForRemoteNotifications()
{
    // Cleared here too, so the token and error getters do not go on reporting the registration
    // being ended.
    ClearPushRegistrationResult();
    UnregisterForPushNotifications();
}

int NotificationServices_Get_Custom_PropEnabledRemoteNotificationTypes()
{
    return GetEnabledPushNotificationTypes();
}

ScriptingArrayPtr NotificationServices_Get_Custom_PropDeviceToken()
{
    std::vector<uint8_t> token;
    // Null means that no token is stored, which managed code can tell apart from an array.
    if (!GetStoredDeviceToken(token))
        return nullptr;
    return CreateManagedByteArray(token.data(), token.size());
}

ScriptingStringPtr NotificationServices_Get_Custom_PropRegistrationError()
{
    // Null when no error text is stored.
    return TextOrNull(GetStoredRegistrationError());
}

// Joins adjacent string literals into the full managed name, so cls and name must be literals:
// "LocalNotification" and "InitWrapper" give "IlvarEngine.LocalNotification::InitWrapper".
#define ENTRY(cls, name, function) {"IlvarEngine." cls "::" name, InternalCallEntry<&function>()}
// Each name must match the managed declaration exactly, and the function's signature must fit it.
// The two Destroy entries are written out because they use the any-thread form: finalizers call
// them from the collector's thread, and DestroyRecord touches just the object's field and the
// release queue there.
const InternalCall kNotificationBindings[] = {
    ENTRY("LocalNotification", "InitWrapper", LocalNotification_CUSTOM_InitWrapper),
    ENTRY("LocalNotification", "GetFireDate", LocalNotification_CUSTOM_GetFireDate),
    ENTRY("LocalNotification", "SetFireDate", LocalNotification_CUSTOM_SetFireDate),
    ENTRY("LocalNotification", "get_timeZone", LocalNotification_Get_Custom_PropTimeZone),
    ENTRY("LocalNotification", "set_timeZone", LocalNotification_Set_Custom_PropTimeZone),
    ENTRY("LocalNotification", "get_repeatInterval", LocalNotification_Get_Custom_PropRepeatInterval),
    ENTRY("LocalNotification", "set_repeatInterval", LocalNotification_Set_Custom_PropRepeatInterval),
    ENTRY("LocalNotification", "get_repeatCalendar", LocalNotification_Get_Custom_PropRepeatCalendar),
    ENTRY("LocalNotification", "set_repeatCalendar", LocalNotification_Set_Custom_PropRepeatCalendar),
    ENTRY("LocalNotification", "get_alertBody", LocalNotification_Get_Custom_PropAlertBody),
    ENTRY("LocalNotification", "set_alertBody", LocalNotification_Set_Custom_PropAlertBody),
    ENTRY("LocalNotification", "get_alertAction", LocalNotification_Get_Custom_PropAlertAction),
    ENTRY("LocalNotification", "set_alertAction", LocalNotification_Set_Custom_PropAlertAction),
    ENTRY("LocalNotification", "get_hasAction", LocalNotification_Get_Custom_PropHasAction),
    ENTRY("LocalNotification", "set_hasAction", LocalNotification_Set_Custom_PropHasAction),
    ENTRY("LocalNotification", "get_alertLaunchImage", LocalNotification_Get_Custom_PropAlertLaunchImage),
    ENTRY("LocalNotification", "set_alertLaunchImage", LocalNotification_Set_Custom_PropAlertLaunchImage),
    ENTRY("LocalNotification", "get_applicationIconBadgeNumber", LocalNotification_Get_Custom_PropApplicationIconBadgeNumber),
    ENTRY("LocalNotification", "set_applicationIconBadgeNumber", LocalNotification_Set_Custom_PropApplicationIconBadgeNumber),
    ENTRY("LocalNotification", "get_soundName", LocalNotification_Get_Custom_PropSoundName),
    ENTRY("LocalNotification", "set_soundName", LocalNotification_Set_Custom_PropSoundName),
    ENTRY("LocalNotification", "get_defaultSoundName", LocalNotification_Get_Custom_PropDefaultSoundName),
    ENTRY("LocalNotification", "get_userInfo", LocalNotification_Get_Custom_PropUserInfo),
    ENTRY("LocalNotification", "set_userInfo", LocalNotification_Set_Custom_PropUserInfo),
    {"IlvarEngine.LocalNotification::Destroy", AnyThreadInternalCallEntry<&DestroyRecord<LocalNotificationRecord, &FreeLocal>>()},

    ENTRY("RemoteNotification", "get_alertBody", RemoteNotification_Get_Custom_PropAlertBody),
    ENTRY("RemoteNotification", "get_hasAction", RemoteNotification_Get_Custom_PropHasAction),
    ENTRY("RemoteNotification", "get_applicationIconBadgeNumber", RemoteNotification_Get_Custom_PropApplicationIconBadgeNumber),
    ENTRY("RemoteNotification", "get_soundName", RemoteNotification_Get_Custom_PropSoundName),
    ENTRY("RemoteNotification", "get_userInfo", RemoteNotification_Get_Custom_PropUserInfo),
    {"IlvarEngine.RemoteNotification::Destroy", AnyThreadInternalCallEntry<&DestroyRecord<RemoteNotificationRecord, &FreeRemote>>()},

    ENTRY("NotificationServices", "get_localNotificationCount", NotificationServices_Get_Custom_PropLocalNotificationCount),
    ENTRY("NotificationServices", "GetLocalNotification", NotificationServices_CUSTOM_GetLocalNotification),
    ENTRY("NotificationServices", "ScheduleLocalNotification", NotificationServices_CUSTOM_ScheduleLocalNotification),
    ENTRY("NotificationServices", "PresentLocalNotificationNow", NotificationServices_CUSTOM_PresentLocalNotificationNow),
    ENTRY("NotificationServices", "CancelLocalNotification", NotificationServices_CUSTOM_CancelLocalNotification),
    ENTRY("NotificationServices", "CancelAllLocalNotifications", NotificationServices_CUSTOM_CancelAllLocalNotifications),
    ENTRY("NotificationServices", "get_scheduledLocalNotifications", NotificationServices_Get_Custom_PropScheduledLocalNotifications),
    ENTRY("NotificationServices", "get_remoteNotificationCount", NotificationServices_Get_Custom_PropRemoteNotificationCount),
    ENTRY("NotificationServices", "GetRemoteNotification", NotificationServices_CUSTOM_GetRemoteNotification),
    ENTRY("NotificationServices", "ClearLocalNotifications", NotificationServices_CUSTOM_ClearLocalNotifications),
    ENTRY("NotificationServices", "ClearRemoteNotifications", NotificationServices_CUSTOM_ClearRemoteNotifications),
    ENTRY("NotificationServices", "RegisterForRemoteNotificationTypes", NotificationServices_CUSTOM_RegisterForRemoteNotificationTypes),
    ENTRY("NotificationServices", "UnregisterForRemoteNotifications", NotificationServices_CUSTOM_UnregisterForRemoteNotifications),
    ENTRY("NotificationServices", "get_enabledRemoteNotificationTypes", NotificationServices_Get_Custom_PropEnabledRemoteNotificationTypes),
    ENTRY("NotificationServices", "get_deviceToken", NotificationServices_Get_Custom_PropDeviceToken),
    ENTRY("NotificationServices", "get_registrationError", NotificationServices_Get_Custom_PropRegistrationError),
};
#undef ENTRY
} // namespace NotificationBindings
} // namespace

// The one function here visible to other code, as the rest sits in an unnamed namespace. The array
// has static storage, so a table that refers to it stays valid while the program runs.
InternalCallTable GetNotificationBindings()
{
    return InternalCallTable(NotificationBindings::kNotificationBindings);
}
