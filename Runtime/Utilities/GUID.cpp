/*
 * Fills 16 bytes from the kernel's random source, stamps the UUID version and variant bits, and
 * renders identifiers as hex text; the byte overload of GUIDToString copies into a GUID and shares
 * the word-based one.
 */
#include "Runtime/Utilities/GUID.h"

#include <cerrno>
#include <cstring>
#include <sys/random.h>

void CreateGUID(unsigned char bytes[16])
{
    size_t filled = 0;
    while (filled < 16)
    {
        // A call may return fewer bytes than asked or be interrupted by a signal, so the loop
        // resumes at filled.
        const ssize_t got = getrandom(bytes + filled, 16 - filled, 0);
        if (got > 0)
            filled += size_t(got);
        else if (got < 0 && errno != EINTR)
            break;
    }
    // Without the kernel's generator (never expected) the identifier is still well formed.
    if (filled < 16)
        memset(bytes + filled, 0, 16 - filled);
    bytes[6] = (unsigned char)((bytes[6] & 0x0F) | 0x40); // version 4
    bytes[8] = (unsigned char)((bytes[8] & 0x3F) | 0x80); // RFC 4122 variant
}

std::string GUIDToString(const GUID& guid)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string text(32, '0');
    for (int word = 0; word < 4; ++word)
    {
        // Lowest nibble first: the word 0x12345678 is written as "87654321".
        for (int digit = 0; digit < 8; ++digit)
            text[size_t(word * 8 + digit)] = kDigits[(guid.data[word] >> (4 * digit)) & 0xF];
    }
    return text;
}

std::string GUIDToString(const unsigned char bytes[16])
{
    GUID guid;
    memcpy(guid.data, bytes, sizeof(guid.data));
    return GUIDToString(guid);
}
