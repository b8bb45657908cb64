#pragma once
// The rules both setup dialogs apply to their fields.
#include <string>

#include "platform/dialog.h"

namespace plexor::setup {

// Text without leading and trailing white space.
std::string trimmed(const std::string& text);

// A typed port as an unsigned number: anything else reads as 0.
std::string portNumber(const std::string& typed);

// An address the endpoint lookup resolves: "http://..." or "https://...".
bool isLookupAddress(const std::string& server);

// The port an address is served on unless the user says otherwise.
const char* defaultPortFor(const std::string& server);

// Handles the events both dialogs treat alike: leaving the server field sets
// the port for its address, the TLS switch enables the certificate controls,
// ".." chooses the certificate file. False for any other event.
bool applyFieldRule(platform::DialogView& view, int id, platform::ControlEvent event);

// Enables the certificate controls when TLS is checked, disables them otherwise.
void followTlsSwitch(platform::DialogView& view);

}  // namespace plexor::setup
