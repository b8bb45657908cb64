// The installer's entry points: the ODBC administrator and installers call
// ConfigDSN (unixODBC's SQLConfigDataSource loads the library named by the
// driver's Setup key) to add, change or remove a data source.
#include <odbcinst.h>

#include <string>

#include "api/export.h"
#include "driver/log.h"
#include "driver/text.h"
#include "platform/platform.h"
#include "platform/protect.h"
#include "setup/config_dsn.h"

using namespace plexor::driver;

namespace {

// Calls use(entry, length) for each entry of an attribute list: texts each
// ended by a NUL, the list by an empty one.
template <typename Char, typename Use>
void forEachEntry(const Char* attributes, Use use) {
    for (const Char* entry = attributes; entry != nullptr && *entry != 0;) {
        const Char* end = entry;
        while (*end != 0) ++end;
        use(entry, static_cast<size_t>(end - entry));
        entry = end + 1;
    }
}

// An attribute list in UTF-8: each entry converted, the NULs between them
// and the empty entry at the end kept. The list gets its memory once, as
// much as any conversion can need (a unit of either form is at most three
// bytes of UTF-8): a list that grew would leave copies of the password in
// the memory it gave up.
template <typename Char, typename ToUtf8>
std::string utf8AttributeList(const Char* attributes, ToUtf8 entryToUtf8) {
    size_t units = 0;
    forEachEntry(attributes, [&](const Char*, size_t length) { units += length + 1; });
    std::string list;
    list.reserve(3 * units + 1);
    forEachEntry(attributes, [&](const Char* entry, size_t) {
        std::string converted = entryToUtf8(entry);
        list += converted;
        list += '\0';
        plexor::platform::wipeSecret(converted);
    });
    list += '\0';
    return list;
}

// Installer calls have no handle: their failures, an escaping exception
// among them, are installer errors (configDataSource guards the call).
BOOL configure(HWND window, WORD request, const char* driver, const char* attributes) {
    // Already open when the driver's load hook ran; a setup library loaded
    // on its own (Windows') opens it on first use.
    logStart();
    return plexor::setup::configDataSource(window != nullptr, request, driver, attributes) ? 1 : 0;
}

}  // namespace

// The ANSI form's text is in the platform's narrow encoding (Windows: the
// ANSI code page), the driver's is UTF-8.
PLEXOR_EXPORT BOOL INSTAPI ConfigDSN(HWND hwndParent, WORD fRequest, LPCSTR lpszDriver,
                                     LPCSTR lpszAttributes) {
    using plexor::platform::ansiToUtf8;
    std::string driver = lpszDriver != nullptr ? ansiToUtf8(lpszDriver) : std::string();
    std::string attributes = utf8AttributeList(lpszAttributes, ansiToUtf8);
    BOOL done = configure(hwndParent, fRequest, driver.c_str(), attributes.c_str());
    plexor::platform::wipeSecret(attributes);
    return done;
}

PLEXOR_EXPORT BOOL INSTAPI ConfigDSNW(HWND hwndParent, WORD fRequest, LPCWSTR lpszDriver,
                                      LPCWSTR lpszAttributes) {
    std::string driver = toUtf8(reinterpret_cast<const SQLWCHAR*>(lpszDriver));
    std::string attributes = utf8AttributeList(reinterpret_cast<const SQLWCHAR*>(lpszAttributes),
                                               [](const SQLWCHAR* entry) { return toUtf8(entry); });
    BOOL done = configure(hwndParent, fRequest, driver.c_str(), attributes.c_str());
    plexor::platform::wipeSecret(attributes);
    return done;
}
