// Windows: message boxes are real modal boxes where a person can see them;
// in a process that cannot show a window (a service) a box is a line on the
// debugger stream, beside the log line its caller writes, and the call goes
// on at once. The debugger stream is OutputDebugString, the profile folder
// is the user's profile.
// windows.h first: the other Windows headers need its types.
#include <windows.h>

#include <shlobj.h>

#include <string>

#include "platform/platform_seam.h"
#include "platform/windows/wide_text.h"
#include "platform/windows/window_station.h"

namespace plexor::platform {

int messageBox(const char* caption, const char* text) {
    caption = caption != nullptr ? caption : "";
    text = text != nullptr ? text : "";
    if (boxShownElsewhere(caption, text)) return IDOK;
    if (!windowsReachTheUser()) {
        debugOutput(messageLine(caption, text).c_str());
        return IDOK;
    }
    return MessageBoxW(nullptr, widen(text).c_str(), widen(caption).c_str(),
                       MB_OK | MB_ICONINFORMATION | MB_TASKMODAL);
}

void debugOutput(const char* text) {
    text = text != nullptr ? text : "";
    if (PlatformSeam* seam = activeSeam()) {
        seam->debugOutputWritten(text);
        return;
    }
    OutputDebugStringW(widen(text).c_str());
}

std::string userProfileFolder() {
    wchar_t folder[MAX_PATH] = {};
    if (SHGetFolderPathW(nullptr, CSIDL_PROFILE, nullptr, SHGFP_TYPE_CURRENT, folder) != S_OK) return {};
    return narrow(folder);
}

char pathSeparator() { return '\\'; }

std::string ansiToUtf8(const char* text) {
    int length = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (length <= 1) return {};
    std::wstring wide(size_t(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), length);
    wide.resize(size_t(length) - 1);
    std::string utf8 = narrow(wide);
    SecureZeroMemory(wide.data(), wide.size() * sizeof(wchar_t));  // the text may hold a password
    return utf8;
}

// Windows raises no SIGPIPE: a write to a closed socket fails by itself.
SigpipeHeld::SigpipeHeld() = default;
SigpipeHeld::~SigpipeHeld() = default;

}  // namespace plexor::platform
