#pragma once
// What the driver needs from the host platform, behind one interface. Each
// platform has its own implementation; tests replace the visible parts
// through PlatformSeam.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace plexor::platform {

// Shows text to the user without blocking the host application where the
// platform has no modal box (on POSIX nothing is shown: the caller logs the
// text); returns the button pressed (1 = OK).
int messageBox(const char* caption, const char* text);

// The debugger output stream: invisible unless a seam is installed.
void debugOutput(const char* text);

// The user's profile folder (the home folder on POSIX); empty when unknown.
std::string userProfileFolder();

// The separator between folder names.
char pathSeparator();

// Text of the platform's narrow (ANSI) API as UTF-8: POSIX's is UTF-8
// already, Windows' is in the ANSI code page.
std::string ansiToUtf8(const char* text);

// The files of the driver's log, which holds statement texts: private to the
// user (POSIX: folder 0700, file 0600; Windows: the profile folder's own
// permissions, which are the user's).
// Creates folder path; true when it is there afterwards, existed telling
// whether it was there before.
bool makePrivateFolder(const std::string& path, bool& existed);
// Whether path names something that is not a folder.
bool isFile(const std::string& path);
// Opens path for appending, creating it; not inherited by child processes.
// -1 when it cannot be opened.
int openAppendFile(const std::string& path);
// Writes all of text with one call where the platform allows, so that lines
// of different threads do not interleave.
void appendToFile(int file, const char* text, size_t length);
void closeFile(int file);
// Makes descriptor file refer to what replacement does (not inherited by
// child processes), and closes replacement; false when it cannot.
bool replaceFile(int file, int replacement);
// The local time of when.
std::tm localTime(std::time_t when);

// The ODBC installer's profile ("ODBC.INI", "ODBCINST.INI") and error list,
// through the installer library the Driver Manager itself uses (libodbcinst
// on POSIX, odbccp32 on Windows), so both see the same configuration mode and
// files. Without the library nothing is found: 0 characters read (buffer
// emptied), false written, no error posted.
int readProfileString(const char* section, const char* key, const char* defaultValue, char* buffer, int size,
                      const char* file);
constexpr const char* kOdbcIni = "ODBC.INI";
constexpr const char* kOdbcInstIni = "ODBCINST.INI";
constexpr const char* kDataSourceList = "ODBC Data Sources";  // a section of ODBC.INI
// A null key removes the section, a null value the key.
bool writeProfileString(const char* section, const char* key, const char* value, const char* file);
// Removes data source name from ODBC.INI: its section and its entry in the
// data source list; true when both are gone.
bool removeProfileDataSource(const std::string& name);
// Leaves an error for the installer's caller (SQLInstallerError).
void postInstallerError(int code, const char* message);

// Holds SIGPIPE back on this thread while it lives: a write to a socket the
// peer has closed fails (EPIPE) instead of ending the application, and a
// SIGPIPE it raised is taken away rather than delivered. (Windows has none.)
class SigpipeHeld {
  public:
    SigpipeHeld();
    ~SigpipeHeld();
    SigpipeHeld(const SigpipeHeld&) = delete;
    SigpipeHeld& operator=(const SigpipeHeld&) = delete;

  private:
    bool wasBlocked_ = true;
    bool wasPending_ = true;
};

// Sockets as the platform has them: a descriptor on POSIX, a SOCKET on
// Windows (a UINT_PTR; named so here without windows.h).
#ifdef _WIN32
using Socket = uintptr_t;
constexpr Socket kNoSocket = ~Socket(0);  // INVALID_SOCKET
#else
using Socket = int;
constexpr Socket kNoSocket = -1;
#endif
// Makes the platform's sockets ready, once per process, before the first
// connect (Windows: WSAStartup; POSIX needs nothing).
void startSockets();
// A new socket, not inherited by child processes; kNoSocket when none.
Socket openSocket(int family, int type, int protocol);
// 0 when closed.
int closeSocket(Socket socket);
// Whether socket has bytes to read (or has been closed) within wait milliseconds.
bool socketReadable(Socket socket, int waitMilliseconds);
// Ends both directions of socket, so a call blocked on it on another thread
// returns at once; the socket itself stays to be closed by its owner.
void shutdownSocket(Socket socket);

// Whether text is an IPv4 or IPv6 address (not a host name).
bool isIpAddress(const char* text);
// The text of a 4-byte IPv4 or 16-byte IPv6 address; empty for another length.
std::string ipAddressText(const unsigned char* bytes, size_t length);

// The certificates (DER) the system trusts that OpenSSL does not find by
// itself: Windows' ROOT store; none on POSIX, where OpenSSL's default places
// are the system's.
std::vector<std::string> systemTrustedCertificates();

// Makes the memory of [data, data + bytes) present in one call before it is
// written: faulting pages in one at a time costs far more than zeroing them.
// Only a hint (where the system has no such call, pages fault in as written).
void prefaultPages(uint8_t* data, size_t bytes);

// Starts a thread running body that takes no signals: they stay with the
// application's own threads (Windows has none). Throws std::system_error
// as std::thread does.
std::thread threadWithoutSignals(std::function<void()> body);

// The id of the process running: a connection a child process inherited
// (fork) is told apart by it.
int64_t processId();

// The folder of the shared library whose code holds address; empty when
// unknown. (POSIX: its one user finds libsasl2's plug-ins beside libsasl2.)
std::string folderOfLibraryHolding(const void* address);

// Lets tests see what was "shown". Install with setSeam(&seam), remove with setSeam(nullptr).
struct PlatformSeam {
    virtual ~PlatformSeam() = default;
    virtual void messageBoxShown(const char* caption, const char* text) {}
    virtual void debugOutputWritten(const char* text) {}
};
void setSeam(PlatformSeam* seam);

}  // namespace plexor::platform
