// What runs when Windows unloads the setup library. odbccp32 loads and frees
// it around every SQLConfigDataSource, so the log it opened on first use is
// closed each time; nothing runs at load, where the loader lock forbids the
// shell calls that find the log's folder.
#include <windows.h>

#include "driver/log.h"

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    // At process exit (reserved not null) the system closes the file itself.
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) plexor::driver::logClose();
    return TRUE;
}
