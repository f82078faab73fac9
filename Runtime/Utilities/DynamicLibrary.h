#pragma once
// A shared library opened by its run-time name, for the layers that open their library on first use
// instead of linking it (so that a process which never needs it never loads it). The handle is
// never closed: a library's threads, callbacks and global state may outlive any one user. Any
// thread; callers serialise their own first use (LibraryFunctionTable does).

#include <dlfcn.h>

#include <mutex>
#include <string>

class DynamicLibrary
{
public:
    // False, with the loader's reason in Error(), when the library cannot be opened.
    bool Open(const char* name)
    {
        m_Name = name;
        m_Handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (m_Handle == nullptr)
        {
            const char* reason = dlerror();
            m_Error = reason != nullptr ? reason : name;
        }
        return m_Handle != nullptr;
    }

    // Points `slot` at the library's function `symbol`; false, with "<library> lacks <symbol>" in
    // Error(), when the library has none. A failed look-up stays failed for later calls, so a table
    // can be filled with `found = found && Find(...)` and checked once.
    template <typename Function>
    bool Find(const char* symbol, Function& slot)
    {
        slot = m_Handle != nullptr ? reinterpret_cast<Function>(dlsym(m_Handle, symbol)) : nullptr;
        if (slot == nullptr && m_Error.empty())
            m_Error = m_Name + " lacks " + symbol;
        return slot != nullptr;
    }

    const std::string& Error() const { return m_Error; }

private:
    void* m_Handle = nullptr;
    std::string m_Name;
    std::string m_Error;
};

// A library's table of functions, filled once for the process on first use. `fill` opens the
// library and points the table's members at its functions (and runs whatever set-up the library
// needs once), answering whether all of it succeeded. Any thread.
template <class Table>
class LibraryFunctionTable
{
public:
    using Fill = bool (*)(DynamicLibrary& library, Table& table);

    // The table, or null when the library, one of its functions or its set-up failed.
    const Table* Get(Fill fill)
    {
        std::call_once(m_Once, [this, fill] {
            DynamicLibrary library;
            Table table;
            if (fill(library, table))
            {
                m_Table = table;
                m_Loaded = true;
            }
            else
                m_Error = library.Error();
        });
        return m_Loaded ? &m_Table : nullptr;
    }

    // Why Get answered null (empty while it has not, or when a set-up step failed).
    const char* Error() const { return m_Error.c_str(); }

private:
    std::once_flag m_Once;
    Table m_Table;
    bool m_Loaded = false;
    std::string m_Error;
};
