#pragma once
// The C library's character types of a Turkish system (tr_TR.UTF-8) for the life of the object, as
// the player takes LC_CTYPE from the environment: there toupper('i') stays 'i' and tolower('I')
// stays 'I'. Where the locale is not installed it is compiled into a folder of the object's own
// (localedef, a couple of seconds); without localedef or the locale sources, Active() is false and
// the test skips. Main thread; restores the LC_CTYPE that was in force.

#include <clocale>
#include <cstdlib>
#include <string>
#include <unistd.h>

class TurkishCharacterTypes
{
public:
    TurkishCharacterTypes()
    {
        const char* current = setlocale(LC_CTYPE, nullptr);
        m_Previous = current != nullptr ? current : "C";
        m_Active = setlocale(LC_CTYPE, kName) != nullptr || (Compile() && setlocale(LC_CTYPE, kName) != nullptr);
    }
    ~TurkishCharacterTypes()
    {
        setlocale(LC_CTYPE, m_Previous.c_str());
        if (m_Folder.empty())
            return;
        if (m_HadLocalePath)
            setenv("LOCPATH", m_PreviousLocalePath.c_str(), 1);
        else
            unsetenv("LOCPATH");
        (void)std::system(("rm -rf " + m_Folder).c_str());
    }
    TurkishCharacterTypes(const TurkishCharacterTypes&) = delete;
    TurkishCharacterTypes& operator=(const TurkishCharacterTypes&) = delete;

    bool Active() const { return m_Active; }

private:
    static constexpr const char* kName = "tr_TR.UTF-8";

    // Into a fresh folder that LOCPATH names; the C library keeps what it loaded once the folder is
    // gone.
    bool Compile()
    {
        char pattern[] = "/tmp/ilvar-locale-XXXXXX";
        if (mkdtemp(pattern) == nullptr)
            return false;
        m_Folder = pattern;
        const std::string command = "localedef -i tr_TR -f UTF-8 " + m_Folder + "/" + kName + " >/dev/null 2>&1";
        // localedef may end with status 1 on warnings about the sources, its output still whole.
        (void)std::system(command.c_str());
        const char* localePath = getenv("LOCPATH");
        m_HadLocalePath = localePath != nullptr;
        m_PreviousLocalePath = localePath != nullptr ? localePath : "";
        return access((m_Folder + "/" + kName + "/LC_CTYPE").c_str(), R_OK) == 0 && setenv("LOCPATH", m_Folder.c_str(), 1) == 0;
    }

    std::string m_Previous;
    std::string m_Folder;
    std::string m_PreviousLocalePath;
    bool m_HadLocalePath = false;
    bool m_Active = false;
};
