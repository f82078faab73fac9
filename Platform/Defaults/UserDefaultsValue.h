#pragma once
// One value of the user-defaults store: a number with its encoded type, a text, or a list of
// texts. The store keeps no type tag of its own beyond this: readers decide by the kind and, for
// numbers, by the type letter.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class UserDefaultsValue
{
public:
    enum Kind : uint8_t
    {
        kNumber = 1,
        kString = 2,
        kStringArray = 3,
    };

    // Type letters of numbers: char, short, int, long, long long, signed or unsigned
    // ("cCsSiIlLqQ"; booleans are chars), float "f" and double "d".
    static bool IsIntegerType(char type);
    static bool IsFloatingType(char type) { return type == 'f' || type == 'd'; }

    // A 64-bit integer ("q"); an integer of another type letter (one of the integer letters;
    // any other letter is taken as "q"); a boolean ("c", 0 or 1).
    static UserDefaultsValue Integer(int64_t value);
    static UserDefaultsValue IntegerOfType(int64_t value, char type);
    static UserDefaultsValue Bool(bool value);
    static UserDefaultsValue Float(float value);
    static UserDefaultsValue Double(double value);
    static UserDefaultsValue String(const std::string& text);
    static UserDefaultsValue StringArray(const std::vector<std::string>& texts);

    // An empty text.
    UserDefaultsValue();

    Kind GetKind() const { return m_Kind; }
    bool IsNumber() const { return m_Kind == kNumber; }
    bool IsString() const { return m_Kind == kString; }
    bool IsStringArray() const { return m_Kind == kStringArray; }
    // The number's type letter; 0 for texts and lists.
    char GetNumberType() const { return m_NumberType; }
    // Integer numbers as stored (unsigned 64-bit ones as their bit pattern); floating ones truncated towards zero and held within the
    // 64-bit range (NaN gives 0); 0 for texts and lists.
    int64_t GetInteger() const;
    // Floating numbers as stored; integer ones converted; 0 for texts and lists.
    double GetDouble() const;
    // The text; empty for numbers and lists.
    const std::string& GetString() const { return m_Text; }
    const std::vector<std::string>& GetStringArray() const { return m_Texts; }

    // Same kind, type letter and value; floating values compare by their bits (NaN equals NaN).
    bool operator==(const UserDefaultsValue& other) const;
    bool operator!=(const UserDefaultsValue& other) const { return !(*this == other); }

private:
    Kind m_Kind;
    char m_NumberType;
    int64_t m_Integer;
    double m_Real;
    std::string m_Text;
    std::vector<std::string> m_Texts;
};

// Keys are any bytes (the empty key and zero bytes included).
typedef std::map<std::string, UserDefaultsValue> UserDefaultsDictionary;
