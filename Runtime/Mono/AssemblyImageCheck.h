#pragma once
// A structural check of a managed assembly's bytes before the scripting runtime sees them. The
// runtime reads the file's metadata as it finds it and stops the process at its own assertion on
// an index that points past a table or heap, so every such place is checked here first: the PE and
// CLI headers, the metadata streams, every row of every table (heap and table indexes in range,
// member lists in order), the signatures the tables name, and the method bodies with the tokens of
// their instructions. Passing it does not make a file correct, only safe to hand to the runtime.
// Any thread; no state.

#include <cstddef>
#include <cstdint>
#include <string>

// True when the bytes hold a managed assembly the runtime can read without leaving its checked
// paths; otherwise false, with what is wrong in `problem` ("the metadata table TypeDef's row 3
// names a field past the table", "it is empty"...).
bool CheckAssemblyImage(const uint8_t* bytes, size_t size, std::string* problem);
