#pragma once
// The rules both setup dialogs apply to their fields.
#include <string>

#include "connection/connection_keys.h"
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

// Whether the sign-on an AUTHMECH value names cannot go without key.
bool needsKey(const std::string& mechanism, connection::ConnectionKey key);

// Shows a key's value in its control: a switch as the check, the server's
// hint as the placeholder of an empty field.
void showValue(platform::DialogView& view, connection::ConnectionKey key, const std::string& value);

// The value a key's control holds, as a data source writes it.
std::string shownValue(platform::DialogView& view, connection::ConnectionKey key);

// Whether the event changed a setting of the connection (the data source's
// name and the debug switch are none).
bool changesSetting(int id, platform::ControlEvent event);

// A setting changed since a successful Connect: OK waits for the next one.
void untestedByChange(platform::DialogView& view);

constexpr const char* kConnectFailedNote = "Connection failed.";

// The events both dialogs treat alike, and what they remember between them.
class FieldRules {
  public:
    // Once the fields are filled: enables the fields the switches and choices
    // ask for and puts the focus on the first empty required one.
    void start(platform::DialogView& view);
    // Leaving the server field for an address of another kind moves a port
    // left at the old kind's default to the new one's (a port the user typed
    // stays); the TLS switch, the mechanism and the transport enable their
    // fields; ".." chooses a file. False for any other event.
    bool apply(platform::DialogView& view, int id, platform::ControlEvent event);

  private:
    std::string server_;  // as it was when the user last left the field
};

// Enables the fields of the TLS switch, the mechanism and the transport.
void followSwitches(platform::DialogView& view);

}  // namespace plexor::setup
