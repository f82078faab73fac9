// Loaded into a program with LD_PRELOAD: before its main runs, looks each name of the list file up
// in the process's global scope, as DllImport("__Internal") does, writes "<name> found" or
// "<name> missing" per name to the output file, and ends the process. Does nothing without the
// two environment variables.

#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

namespace
{
__attribute__((constructor)) void ProbeSymbols()
{
    const char* listPath = getenv("ILVAR_SYMBOL_PROBE_LIST");
    const char* outputPath = getenv("ILVAR_SYMBOL_PROBE_OUT");
    if (listPath == nullptr || outputPath == nullptr)
        return;
    FILE* list = fopen(listPath, "r");
    FILE* output = fopen(outputPath, "w");
    if (list == nullptr || output == nullptr)
        _exit(2);
    char name[256];
    while (fscanf(list, "%255s", name) == 1)
        fprintf(output, "%s %s\n", name, dlsym(RTLD_DEFAULT, name) != nullptr ? "found" : "missing");
    fclose(list);
    fclose(output);
    _exit(0);
}
} // namespace
