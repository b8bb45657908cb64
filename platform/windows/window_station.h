#pragma once
// Whether a window this process shows can reach a person. A service, or any
// process whose window station is not interactive, draws its windows where
// nobody sees them: a modal box or dialog there would wait forever.
#include <windows.h>

namespace plexor::platform {

inline bool windowsReachTheUser() {
    HWINSTA station = GetProcessWindowStation();
    USEROBJECTFLAGS flags = {};
    if (station == nullptr || !GetUserObjectInformationW(station, UOI_FLAGS, &flags, sizeof flags, nullptr))
        return false;
    return (flags.dwFlags & WSF_VISIBLE) != 0 && GetThreadDesktop(GetCurrentThreadId()) != nullptr;
}

}  // namespace plexor::platform
