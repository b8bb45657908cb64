// What runs when Windows loads and unloads the driver. Only what the loader
// lock allows runs at load: the dialogs are registered (a pointer stored), and
// the log opens on its first line, where the shell call that finds its folder
// is safe.
#include <windows.h>

#include "driver/log.h"
#include "setup/connection_dialog.h"

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) plexor::setup::registerDialogs();
    // At process exit (reserved not null) the system closes the file itself.
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) plexor::driver::logClose();
    return TRUE;
}
