// DEPS: ilvar_platform_services
// Push notification payloads (JSON text from the inbox folder or the launch options) into their
// records: any bytes are either refused with a reason or give a record, and deep nesting is
// refused before it is walked.

#include "Platform/Services/LocalNotifications.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    RemoteNotificationRecord record;
    std::string error;
    if (!MakeRemoteNotificationRecord(text, record, error) && error.empty())
        __builtin_trap();
    bool ok = false;
    const PropertyValue value = PropertyValueFromJson(text, ok);
    if (!ok && value.kind != PropertyValue::kNone)
        __builtin_trap();
    return 0;
}
