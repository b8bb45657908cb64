// The Windows platform layer under Wine, played by tests/windows/wine_test.py.
//   dialog_probe protect   protects and opens a password with the data-protection API
//   dialog_probe dialog    shows dialog 102 from the resources; a recording procedure answers the
//                          events (leaving the server sets the port, Connect enables OK and shows a
//                          message box over the dialog) and OK prints what the fields hold
//   dialog_probe add-with-window|add-quiet|add-quiet-ansi|change-quiet|change-with-window|remove-quiet
//                KEY=value...   SQLConfigDataSource through odbccp32 (see kConfigModes: the request, a
//                          window or none, the ANSI call, which reaches ConfigDSN with the attributes in the
//                          ANSI code page, or the wide one, which reaches ConfigDSNW); prints the result
//                          and the installer errors
//   dialog_probe read SECTION KEY   a value of ODBC.INI as the library reads it, in UTF-8
//   dialog_probe open VALUE    the password a stored value holds
//   dialog_probe box           opens the log and raises the box an unset user raises; prints the button
//   dialog_probe hidden MODE...  runs MODE in a new window station nobody sees (as a service's is), on a
//                          desktop of its own, listening on the debugger stream as a debug viewer does;
//                          prints what the stream carried
#include <odbcinst.h>
// The library is built for UNICODE; the probe calls the ANSI forms by name.
#undef SQLConfigDataSource
#undef SQLInstallerError

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "driver/log.h"
#include "platform/dialog.h"
#include "platform/platform.h"
#include "platform/protect.h"
#include "setup/controls.h"

namespace {

namespace control = plexor::setup::control;
using plexor::platform::ControlEvent;
using plexor::platform::DialogResult;
using plexor::platform::DialogView;

class RecordingProcedure : public plexor::platform::DialogProcedure {
  public:
    void initialise(DialogView& view) override { view.setText(control::kDataSourceName, "initial"); }
    void command(DialogView& view, int id, ControlEvent event) override {
        events_ += (event == ControlEvent::Clicked ? "clicked " : "left ") + std::to_string(id) + ";";
        if (id == control::kServer && event == ControlEvent::FocusLost) view.setText(control::kPort, "10000");
        if (event != ControlEvent::Clicked) return;
        if (id == control::kTls) view.enable(control::kCertificateFile, view.isChecked(control::kTls));
        if (id == control::kConnect) {
            view.enable(control::kOk, true);
            plexor::platform::messageBox("Korvane Plexor", "Connected.");
        }
        if (id == control::kOk) {
            for (int field : {control::kDataSourceName, control::kServer, control::kPort, control::kUser,
                              control::kPassword})
                std::printf("%d=%s\n", field, view.text(field).c_str());
            std::printf("tls=%d\n", view.isChecked(control::kTls) ? 1 : 0);
            view.close(DialogResult::Ok);
        }
        if (id == control::kCancel) view.close(DialogResult::Cancel);
    }
    const std::string& events() const { return events_; }

  private:
    std::string events_;
};

int showDialog() {
    RecordingProcedure procedure;
    DialogResult result = plexor::platform::runDialog(plexor::setup::dataSourceDialogLayout(), procedure);
    std::printf("events=%s\nresult=%s\n", procedure.events().c_str(),
                result == DialogResult::Ok       ? "ok"
                : result == DialogResult::Cancel ? "cancel"
                                                 : "cannot show");
    return result == DialogResult::Ok ? 0 : 1;
}

int protect() {
    std::string stored = plexor::platform::protectSecret("pa;ss");
    std::string opened;
    bool unprotected = plexor::platform::unprotectSecret(stored, opened);
    std::string plain;
    plexor::platform::unprotectSecret("written by hand", plain);
    std::printf("prefixed=%d\nopened=%s\nplain=%s\nprofile=%d\n",
                stored.rfind(plexor::platform::kProtectedPrefix, 0) == 0 ? 1 : 0,
                unprotected ? opened.c_str() : "", plain.c_str(),
                plexor::platform::userProfileFolder().empty() ? 0 : 1);
    return unprotected && opened == "pa;ss" ? 0 : 1;
}

void printInstallerErrors() {
    for (WORD record = 1; record <= 8; ++record) {
        DWORD code = 0;
        char message[512] = {};
        WORD length = 0;
        if (SQLInstallerError(record, &code, message, sizeof message, &length) != SQL_SUCCESS) break;
        std::printf("error%d=%lu %s\n", int(record), static_cast<unsigned long>(code), message);
    }
}

// The attribute list odbccp32 takes: each entry ends in NUL, the list in an empty entry.
std::string attributeList(int count, char** entries) {
    std::string list;
    for (int at = 0; at < count; ++at) list.append(entries[at]).push_back('\0');
    list.push_back('\0');
    return list;
}

constexpr const char* kDriver = "Korvane Plexor";

// argv is in the ANSI code page: the ANSI call passes it as it stands.
int configDataSource(WORD request, bool ansi, HWND window, int count, char** entries) {
    std::string list = attributeList(count, entries);
    BOOL done = FALSE;
    if (ansi) {
        done = SQLConfigDataSource(window, request, kDriver, list.c_str());
    } else {
        std::wstring wide(list.begin(), list.end());  // the tests' attributes are ASCII
        std::wstring driver(kDriver, kDriver + std::char_traits<char>::length(kDriver));
        done = SQLConfigDataSourceW(window, request, driver.c_str(), wide.c_str());
    }
    std::printf("result=%d\n", done ? 1 : 0);
    if (!done) printInstallerErrors();
    return done ? 0 : 1;
}

int readValue(const char* section, const char* key) {
    char value[1024] = {};
    plexor::platform::readProfileString(section, key, "", value, sizeof value, plexor::platform::kOdbcIni);
    std::printf("value=%s\n", value);
    return 0;
}

int openPassword(const char* stored) {
    std::string opened;
    bool unprotected = plexor::platform::unprotectSecret(stored, opened);
    std::printf("opened=%s\n", unprotected ? opened.c_str() : "");
    return unprotected ? 0 : 1;
}

int raiseBox() {
    plexor::driver::logStart();
    std::printf("button=%d\n", plexor::driver::showMessageBox("UserName is not set"));
    return 0;
}

// The debugger stream as a debug viewer reads it when no debugger is attached:
// OutputDebugString waits for DBWIN_BUFFER_READY, writes the process id and the
// text into DBWIN_BUFFER and sets DBWIN_DATA_READY.
class DebugStreamListener {
  public:
    DebugStreamListener()
        : bufferReady_(CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_BUFFER_READY")),
          dataReady_(CreateEventW(nullptr, FALSE, FALSE, L"DBWIN_DATA_READY")),
          mapping_(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kBufferSize,
                                      L"DBWIN_BUFFER")),
          buffer_(static_cast<const char*>(MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, kBufferSize))),
          reader_([this] { read(); }) {}
    // Everything the stream carried, its line breaks made spaces.
    std::string stop() {
        stopping_ = true;
        reader_.join();
        std::replace(heard_.begin(), heard_.end(), '\n', ' ');
        std::replace(heard_.begin(), heard_.end(), '\r', ' ');
        return heard_;
    }
    ~DebugStreamListener() {
        if (buffer_ != nullptr) UnmapViewOfFile(buffer_);
        for (HANDLE handle : {mapping_, dataReady_, bufferReady_})
            if (handle != nullptr) CloseHandle(handle);
    }

  private:
    static constexpr DWORD kBufferSize = 4096;
    void read() {
        if (buffer_ == nullptr) return;
        SetEvent(bufferReady_);
        // A writer has set DBWIN_DATA_READY before its call returns: the last text is read before stopping.
        while (true) {
            if (WaitForSingleObject(dataReady_, 50) == WAIT_OBJECT_0) {
                heard_.append(buffer_ + sizeof(DWORD),
                              strnlen(buffer_ + sizeof(DWORD), kBufferSize - sizeof(DWORD)));
                SetEvent(bufferReady_);
            } else if (stopping_) {
                return;
            }
        }
    }
    HANDLE bufferReady_, dataReady_, mapping_;
    const char* buffer_;
    std::string heard_;
    std::atomic<bool> stopping_{false};
    std::thread reader_;
};

// A window station of the process's own is not interactive: nothing on it reaches a person.
bool moveToHiddenStation() {
    HWINSTA station = CreateWindowStationW(L"plexor_hidden", 0, WINSTA_ALL_ACCESS, nullptr);
    if (station == nullptr || !SetProcessWindowStation(station)) return false;
    HDESK desktop = CreateDesktopW(L"Default", nullptr, nullptr, 0, GENERIC_ALL, nullptr);
    return desktop != nullptr && SetThreadDesktop(desktop);
}

int runMode(int argc, char** argv);

int runHidden(int argc, char** argv) {
    DebugStreamListener listener;
    if (!moveToHiddenStation()) {
        std::printf("moved=0\n");
        return 2;
    }
    int status = runMode(argc, argv);
    std::printf("debugger=%s\n", listener.stop().c_str());
    return status;
}

struct ConfigMode {
    const char* name;
    WORD request;
    bool ansi;
    bool window;
};
constexpr ConfigMode kConfigModes[] = {
    {"add-with-window", ODBC_ADD_DSN, true, true},   {"add-quiet-ansi", ODBC_ADD_DSN, true, false},
    {"add-quiet", ODBC_ADD_DSN, false, false},       {"change-quiet", ODBC_CONFIG_DSN, false, false},
    {"remove-quiet", ODBC_REMOVE_DSN, false, false}, {"change-with-window", ODBC_CONFIG_DSN, true, true},
};

// argv[1] is the mode, its arguments follow.
int runMode(int argc, char** argv) {
    std::string mode = argc > 1 ? argv[1] : "";
    int status = mode == "dialog"             ? showDialog()
                 : mode == "protect"          ? protect()
                 : mode == "box"              ? raiseBox()
                 : mode == "hidden"           ? runHidden(argc - 1, argv + 1)
                 : mode == "read" && argc > 3 ? readValue(argv[2], argv[3])
                 : mode == "open" && argc > 2 ? openPassword(argv[2])
                                              : 2;
    for (const ConfigMode& config : kConfigModes) {
        if (mode == config.name) {
            status = configDataSource(config.request, config.ansi,
                                      config.window ? GetDesktopWindow() : nullptr, argc - 2, argv + 2);
        }
    }
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    int status = runMode(argc, argv);
    std::fflush(stdout);
    return status;
}
