#include "OwnLibraryPin.h"

#include <dlfcn.h>
#include <link.h>

bool keepOwnLibraryLoaded()
{
    Dl_info info {};
    link_map* library = nullptr;

    if (dladdr1 (reinterpret_cast<void*> (&keepOwnLibraryLoaded), &info, reinterpret_cast<void**> (&library),
                 RTLD_DL_LINKMAP) == 0
        || library == nullptr)
        return false;

    // The program itself has an empty name, and is never unloaded anyway.
    if (library->l_name == nullptr || library->l_name[0] == 0)
        return false;

    // Looked up under the name it was loaded with, so no second copy can be loaded: the library
    // is marked to stay. The handle is never closed.
    return dlopen (library->l_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
}
