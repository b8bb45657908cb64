#include "platform/platform_seam.h"

#include <atomic>

namespace plexor::platform {

namespace {
// Alerts may be raised from any thread of the host application.
std::atomic<PlatformSeam*> installedSeam{nullptr};
}  // namespace

void setSeam(PlatformSeam* seam) { installedSeam.store(seam); }

PlatformSeam* activeSeam() { return installedSeam.load(); }

std::string messageLine(const char* caption, const char* text) {
    std::string line = caption;
    if (line.empty() || line.back() != ':') line += ':';
    line += ' ';
    line += text;
    for (char& c : line) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    line += '\n';
    return line;
}

}  // namespace plexor::platform
