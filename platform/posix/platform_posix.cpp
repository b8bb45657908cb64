// POSIX stand-ins: no modal boxes and no debugger stream exist. A box is a
// line in the driver's log (written by the caller), never a line on the host
// application's standard error, which belongs to the application (a web
// server's response, a script's output), unless PLEXOR_BOXES_ON_STDERR asks
// for a copy there. The host is never blocked; the debugger stream is silent
// unless a test listens.
#include <pthread.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/platform_seam.h"

namespace plexor::platform {

namespace {

constexpr int kButtonOK = 1;

bool boxesOnStandardError() {
    const char* setting = std::getenv("PLEXOR_BOXES_ON_STDERR");
    return setting != nullptr && *setting != '\0' && std::strcmp(setting, "0") != 0;
}

std::string passwordDatabaseHome() {
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::string buffer(size > 0 ? static_cast<size_t>(size) : 16384, '\0');
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
        found->pw_dir == nullptr) {
        return {};
    }
    return found->pw_dir;
}

}  // namespace

int messageBox(const char* caption, const char* text) {
    caption = caption != nullptr ? caption : "";
    text = text != nullptr ? text : "";
    if (boxShownElsewhere(caption, text)) return kButtonOK;
    if (!boxesOnStandardError()) return kButtonOK;
    std::string line = messageLine(caption, text);  // written at once: lines of different threads stay whole
    ssize_t ignored = write(STDERR_FILENO, line.data(), line.size());
    (void)ignored;
    return kButtonOK;
}

void debugOutput(const char* text) {
    if (PlatformSeam* seam = activeSeam()) seam->debugOutputWritten(text != nullptr ? text : "");
}

std::string userProfileFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') return home;
    return passwordDatabaseHome();
}

char pathSeparator() { return '/'; }

std::string ansiToUtf8(const char* text) { return text; }

namespace {

sigset_t onlySigpipe() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    return set;
}

bool sigpipePending() {
    sigset_t pending;
    return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

}  // namespace

SigpipeHeld::SigpipeHeld() {
    const sigset_t pipe = onlySigpipe();
    sigset_t previous;
    if (pthread_sigmask(SIG_BLOCK, &pipe, &previous) != 0) return;
    wasBlocked_ = sigismember(&previous, SIGPIPE) == 1;
    wasPending_ = sigpipePending();
}

SigpipeHeld::~SigpipeHeld() {
    const sigset_t pipe = onlySigpipe();
    // A SIGPIPE raised meanwhile is this thread's own write's: taken away
    // before the mask opens again, so the application never sees it.
    if (!wasPending_ && sigpipePending()) {
        const timespec noWait{0, 0};
        sigtimedwait(&pipe, nullptr, &noWait);
    }
    if (!wasBlocked_) pthread_sigmask(SIG_UNBLOCK, &pipe, nullptr);
}

}  // namespace plexor::platform
