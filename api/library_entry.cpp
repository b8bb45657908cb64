// What runs when the Driver Manager loads and unloads the library.
#include "driver/log.h"
#include "platform/platform.h"
#include "setup/connection_dialog.h"

using namespace plexor::driver;

namespace {

__attribute__((constructor)) void onLibraryLoad() {
    try {
        plexor::platform::debugOutput("Process Attached\n");
        logStart();
        plexor::setup::registerDialogs();
    } catch (...) {
        // Loading must never fail because the log could not be opened.
    }
}

// A Driver Manager may unload and load the driver many times in one process.
__attribute__((destructor)) void onLibraryUnload() { logClose(); }

}  // namespace
