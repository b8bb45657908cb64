#pragma once
// The test seam and the helpers shared by every platform's implementation.
#include <string>

#include "platform/platform.h"

namespace plexor::platform {

// The installed seam, or null when the real platform output is wanted.
PlatformSeam* activeSeam();

// Shows a message box over the open dialog, or hands it to the test seam;
// false when neither is there and the platform must show it itself.
bool boxShownElsewhere(const char* caption, const char* text);

// A box nobody can see as one line, "CAPTION: TEXT" and a line end (its own
// line breaks made spaces), for the stream it goes to instead.
std::string messageLine(const char* caption, const char* text);

}  // namespace plexor::platform
