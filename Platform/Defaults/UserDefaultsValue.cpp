/*
 * Builds and compares the values of the user-defaults store. Each factory starts from the empty
 * text of the default constructor and fills in only the fields of its own kind, so the rest stay
 * zero or empty. Numbers carry an integer and a real form, both worked out when the value is made,
 * which leaves the getters nothing to convert.
 */
#include "Platform/Defaults/UserDefaultsValue.h"

#include <cmath>
#include <cstring>

bool UserDefaultsValue::IsIntegerType(char type)
{
    // strchr also finds the terminating zero, so without the first test '\0' would pass as an
    // integer letter.
    return type != '\0' && std::strchr("cCsSiIlLqQ", type) != nullptr;
}

UserDefaultsValue::UserDefaultsValue() : m_Kind(kString), m_NumberType(0), m_Integer(0), m_Real(0.0) {}

UserDefaultsValue UserDefaultsValue::Integer(int64_t value) { return IntegerOfType(value, 'q'); }

UserDefaultsValue UserDefaultsValue::IntegerOfType(int64_t value, char type)
{
    UserDefaultsValue result;
    result.m_Kind = kNumber;
    result.m_NumberType = IsIntegerType(type) ? type : 'q';
    result.m_Integer = value;
    // With 'Q' the bits are read as unsigned: -1 gives about 1.8e19 here, while m_Integer stays
    // -1.
    result.m_Real = result.m_NumberType == 'Q' ? double(uint64_t(value)) : double(value);
    return result;
}

UserDefaultsValue UserDefaultsValue::Bool(bool value) { return IntegerOfType(value ? 1 : 0, 'c'); }

UserDefaultsValue UserDefaultsValue::Float(float value)
{
    UserDefaultsValue result = Double(value);
    // Float to double is exact, so only the letter differs from Double.
    result.m_NumberType = 'f';
    return result;
}

UserDefaultsValue UserDefaultsValue::Double(double value)
{
    UserDefaultsValue result;
    result.m_Kind = kNumber;
    result.m_NumberType = 'd';
    result.m_Real = value;
    // Held within range so that the conversion is defined for every value.
    if (std::isnan(value))
        result.m_Integer = 0;
    else if (value >= 9223372036854775807.0)
        result.m_Integer = INT64_MAX;
    else if (value <= -9223372036854775808.0)
        result.m_Integer = INT64_MIN;
    else
        result.m_Integer = int64_t(value);
    return result;
}

UserDefaultsValue UserDefaultsValue::String(const std::string& text)
{
    UserDefaultsValue result;
    result.m_Text = text;
    return result;
}

UserDefaultsValue UserDefaultsValue::StringArray(const std::vector<std::string>& texts)
{
    UserDefaultsValue result;
    result.m_Kind = kStringArray;
    result.m_Texts = texts;
    return result;
}

int64_t UserDefaultsValue::GetInteger() const { return m_Kind == kNumber ? m_Integer : 0; }

double UserDefaultsValue::GetDouble() const { return m_Kind == kNumber ? m_Real : 0.0; }

bool UserDefaultsValue::operator==(const UserDefaultsValue& other) const
{
    if (m_Kind != other.m_Kind || m_NumberType != other.m_NumberType || m_Text != other.m_Text || m_Texts != other.m_Texts)
        return false;
    if (m_Kind != kNumber)
        return true;
    if (IsIntegerType(m_NumberType))
        return m_Integer == other.m_Integer;
    // By bits, 0.0 and -0.0 differ.
    return std::memcmp(&m_Real, &other.m_Real, sizeof(m_Real)) == 0;
}
