#pragma once

/** Keeps the shared library that holds this code (the plug-in's module) loaded until the process
    ends, even if its host unloads it later. Needed once a function of the library has been handed
    to code that may keep calling it after the library would be gone, as Xlib's error handler chain
    does. In a program's own code (the standalone program, tests) there is nothing to do.
    Returns true when the library is kept loaded from now on. Any thread; once is enough.
*/
bool keepOwnLibraryLoaded();
