// Fetch benchmark: reads a result through the Driver Manager in one way and
// prints one line of figures: rows and columns read, the client's CPU time
// per value, wall time, the server's CPU time (when it is our test server),
// time to the first row, the process's peak memory, and a checksum of the
// values as text (equal checksums: equal text from two drivers).
//
//   fetch_bench [ROWS] [SHAPE] [MODE]
//   reads the test server's synthetic result: SHAPE mix (default), wide
//   (120 columns) or textW (an int and W-byte strings); ROWS default 1000000.
//
//   fetch_bench --connect CONNECTION-STRING --query SQL [--width W] [--rows N]
//               [--server-pid PID] [MODE]
//   reads the same way from any data source the Driver Manager knows (to set
//   another driver beside ours on the same result); W is the widest value in
//   bytes (default 32), PID the server process whose CPU time is counted.
//   bind-typed expects the columns of a synthetic shape, in its order.
//
//   MODE getdata | getdata-typed | bind-char | bind-typed | static (default
//   bind-char); getdata-typed reads with SQLGetData into each column's own C
//   type, static reads a static cursor as bound text to its end, scrolls to
//   its first and last rowsets and prints the memory it holds per row. Run
//   one mode per process, so that the peak memory is that mode's.
#include <sql.h>
#include <sqlext.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "test_server.h"

namespace {

constexpr SQLULEN kArrayRows = 1000;
constexpr SQLLEN kNarrowWidth = 33;  // every value of the mix and wide shapes fits

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double wallSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// User plus system time of another process; 0 when it cannot be read.
double processCpuSeconds(pid_t pid) {
    if (pid <= 0) return 0;
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i == 14 || i == 15) ticks += std::stod(field);
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long peakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The process's resident memory now.
long rssKb() {
    std::ifstream file("/proc/self/statm");
    long pages = 0, resident = 0;
    file >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void check(SQLRETURN rc, SQLSMALLINT type, SQLHANDLE handle, const char* what) {
    if (SQL_SUCCEEDED(rc)) return;
    SQLCHAR state[6] = {}, message[512] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof message, &length);
    std::fprintf(stderr, "%s failed: %s %s\n", what, state, message);
    std::exit(1);
}

// FNV-1a over each value's text, a NULL counting as its own mark.
struct Checksum {
    uint64_t hash = 1469598103934665603ULL;
    void add(const char* text, SQLLEN indicator) {
        if (indicator == SQL_NULL_DATA) {
            mix(0xff);
        } else {
            for (SQLLEN i = 0; i < indicator; ++i) mix(static_cast<unsigned char>(text[i]));
        }
        mix(0);
    }
    void mix(unsigned char byte) { hash = (hash ^ byte) * 1099511628211ULL; }
};

struct Session {
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;

    explicit Session(const std::string& connection) {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
        SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        std::string text = connection;
        check(SQLDriverConnect(dbc, nullptr, reinterpret_cast<SQLCHAR*>(text.data()), SQL_NTS, nullptr, 0,
                               nullptr, SQL_DRIVER_NOPROMPT),
              SQL_HANDLE_DBC, dbc, "SQLDriverConnect");
    }
    ~Session() {
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }
};

struct Source {
    std::string connection;
    std::string query;
    SQLLEN width = kNarrowWidth;  // text buffer per value, terminator included
    bool textShape = false;       // bind-typed: an int, then text
    long long rows = -1;          // expected rows; < 0: whatever comes
    pid_t server = -1;
};

struct Reading {
    long long rows = 0;
    double firstRow = -1;  // wall time when the first rows were in
    Checksum checksum;
};

SQLSMALLINT typedTarget(const Source& source, int column) {
    static const SQLSMALLINT kMix[] = {SQL_C_SLONG, SQL_C_SBIGINT,        SQL_C_DOUBLE,
                                       SQL_C_CHAR,  SQL_C_TYPE_TIMESTAMP, SQL_C_SLONG};
    if (source.textShape) return column == 0 ? SQL_C_SLONG : SQL_C_CHAR;
    return kMix[column % 6];
}

// SQLFetch, then SQLGetData for every value: as text, or as each column's own
// C type (typed; the checksum then covers the text columns only).
void readWithGetData(SQLHSTMT stmt, const Source& source, int columns, bool typed, Reading& reading,
                     double start) {
    std::vector<char> buffer(static_cast<size_t>(source.width));
    std::vector<SQLSMALLINT> targets(columns);
    for (int c = 0; c < columns; ++c) targets[c] = typed ? typedTarget(source, c) : SQL_C_CHAR;
    SQLLEN indicator = 0;
    while (SQLFetch(stmt) == SQL_SUCCESS) {
        if (reading.rows == 0) reading.firstRow = wallSeconds() - start;
        for (SQLUSMALLINT c = 1; c <= columns; ++c) {
            const SQLSMALLINT target = targets[c - 1];
            check(SQLGetData(stmt, c, target, buffer.data(), source.width, &indicator), SQL_HANDLE_STMT,
                  stmt, "SQLGetData");
            if (target == SQL_C_CHAR) reading.checksum.add(buffer.data(), indicator);
        }
        ++reading.rows;
    }
}

// Column-wise arrays of kArrayRows rows, as text or as each column's own C type.
void readWithBoundArrays(SQLHSTMT stmt, const Source& source, int columns, bool typed, Reading& reading,
                         double start) {
    const SQLLEN width = source.width;
    std::vector<std::vector<char>> buffers(columns, std::vector<char>(kArrayRows * width));
    std::vector<std::vector<SQLLEN>> indicators(columns, std::vector<SQLLEN>(kArrayRows));
    std::vector<SQLSMALLINT> targets(columns);
    SQLULEN fetched = 0;
    SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kArrayRows), 0);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    for (int c = 0; c < columns; ++c) {
        targets[c] = typed ? typedTarget(source, c) : SQL_C_CHAR;
        check(SQLBindCol(stmt, static_cast<SQLUSMALLINT>(c + 1), targets[c], buffers[c].data(), width,
                         indicators[c].data()),
              SQL_HANDLE_STMT, stmt, "SQLBindCol");
    }
    SQLRETURN rc;
    while ((rc = SQLFetch(stmt)) == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
        if (reading.rows == 0) reading.firstRow = wallSeconds() - start;
        reading.rows += static_cast<long long>(fetched);
        if (typed) continue;
        for (SQLULEN k = 0; k < fetched; ++k)
            for (int c = 0; c < columns; ++c) reading.checksum.add(&buffers[c][k * width], indicators[c][k]);
    }
}

// A static cursor read to its end as bound text (it keeps every row), then
// scrolled back to its first rowset and on to its last: what it holds per row
// is the growth of resident memory over the read, per row.
void readStatic(SQLHSTMT stmt, const Source& source, int columns, Reading& reading, double start,
                long rssBefore) {
    readWithBoundArrays(stmt, source, columns, false, reading, start);
    const long held = rssKb() - rssBefore;
    // The arrays the read was bound to are gone: the moves deliver nothing.
    SQLFreeStmt(stmt, SQL_UNBIND);
    SQLSetStmtAttr(stmt, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
    for (const SQLSMALLINT move : {SQL_FETCH_FIRST, SQL_FETCH_LAST})
        check(SQLFetchScroll(stmt, move, 0), SQL_HANDLE_STMT, stmt, "SQLFetchScroll");
    std::printf("static     rows %lld  held %ld KiB  %.1f bytes/row\n", reading.rows, held,
                reading.rows > 0 ? held * 1024.0 / static_cast<double>(reading.rows) : 0.0);
}

void measure(const Source& source, const std::string& mode) {
    Session session(source.connection);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, session.dbc, &stmt);
    const long rssBefore = rssKb();
    if (mode == "static")
        check(SQLSetStmtAttr(stmt, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(SQL_CURSOR_STATIC), 0),
              SQL_HANDLE_STMT, stmt, "SQLSetStmtAttr");
    const double cpuStart = cpuSeconds();
    const double serverStart = processCpuSeconds(source.server);
    const double start = wallSeconds();
    check(SQLExecDirect(stmt, reinterpret_cast<SQLCHAR*>(const_cast<char*>(source.query.c_str())), SQL_NTS),
          SQL_HANDLE_STMT, stmt, "SQLExecDirect");
    SQLSMALLINT columns = 0;
    check(SQLNumResultCols(stmt, &columns), SQL_HANDLE_STMT, stmt, "SQLNumResultCols");
    Reading reading;
    if (mode == "getdata" || mode == "getdata-typed")
        readWithGetData(stmt, source, columns, mode == "getdata-typed", reading, start);
    else if (mode == "static") readStatic(stmt, source, columns, reading, start, rssBefore);
    else readWithBoundArrays(stmt, source, columns, mode == "bind-typed", reading, start);
    const double wall = wallSeconds() - start;
    const double cpu = cpuSeconds() - cpuStart;
    const double server = processCpuSeconds(source.server) - serverStart;
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    const double values = static_cast<double>(reading.rows) * columns;
    std::printf(
        "%-10s rows %lld  columns %d  client CPU %.3f s  %.1f ns/value  wall %.3f s  server CPU %.3f s  "
        "first row %.1f ms  peak RSS %ld KiB  checksum %016llx\n",
        mode.c_str(), reading.rows, columns, cpu, values > 0 ? cpu * 1e9 / values : 0.0, wall, server,
        reading.firstRow * 1e3, peakRssKb(),
        mode == "bind-typed" || mode == "getdata-typed" ? 0ULL : static_cast<unsigned long long>(reading.checksum.hash));
    if (source.rows >= 0 && reading.rows != source.rows) {
        std::fprintf(stderr, "expected %lld rows, read %lld\n", source.rows, reading.rows);
        std::exit(1);
    }
}

bool knownMode(const std::string& mode) {
    return mode == "getdata" || mode == "getdata-typed" || mode == "bind-char" || mode == "bind-typed" ||
           mode == "static";
}

// fetch_bench --connect TEXT --query SQL [--width W] [--rows N] [MODE]
int measureOtherSource(int argc, char** argv) {
    Source source;
    std::string mode = "bind-char";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--connect" && i + 1 < argc) source.connection = argv[++i];
        else if (arg == "--query" && i + 1 < argc) source.query = argv[++i];
        else if (arg == "--width" && i + 1 < argc) source.width = std::atol(argv[++i]) + 1;
        else if (arg == "--rows" && i + 1 < argc) source.rows = std::atoll(argv[++i]);
        else if (arg == "--server-pid" && i + 1 < argc) source.server = std::atoi(argv[++i]);
        else mode = arg;
    }
    if (source.connection.empty() || source.query.empty() || !knownMode(mode)) {
        std::fprintf(stderr,
                     "usage: fetch_bench --connect CONNECTION-STRING --query SQL [--width W] [--rows N] "
                     "[--server-pid PID] [getdata|getdata-typed|bind-char|bind-typed|static]\n");
        return 2;
    }
    source.textShape = source.width > kNarrowWidth;
    measure(source, mode);
    return 0;
}

// The driver's name in the build's odbcinst.ini: its first section.
std::string driverName() {
    std::ifstream file(PLEXOR_ODBCINST_INI);
    for (std::string line; std::getline(file, line);)
        if (line.size() > 2 && line.front() == '[' && line.back() == ']')
            return line.substr(1, line.size() - 2);
    return "Plexor";
}

// A private unixODBC configuration registering the built driver.
void configureDriverManager(const std::string& folder) {
    std::filesystem::copy_file(PLEXOR_ODBCINST_INI, folder + "/odbcinst.ini");
    std::ofstream(folder + "/odbc.ini") << "";
    setenv("ODBCSYSINI", folder.c_str(), 1);
    setenv("ODBCINI", (folder + "/odbc.ini").c_str(), 1);
    setenv("HOME", folder.c_str(), 1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--connect") return measureOtherSource(argc, argv);
    const long long rows = argc > 1 ? std::atoll(argv[1]) : 1000000;
    const std::string shape = argc > 2 ? argv[2] : "mix";
    const std::string mode = argc > 3 ? argv[3] : "bind-char";
    const bool text = shape.rfind("text", 0) == 0;
    if (rows < 0 || !knownMode(mode) || (shape != "mix" && shape != "wide" && !text)) {
        std::fprintf(stderr, "usage: fetch_bench [ROWS] [mix|wide|textW] "
                             "[getdata|getdata-typed|bind-char|bind-typed|static]\n");
        return 2;
    }
    const std::string folder = plexor::test::makeTempFolder("plexor-bench-");
    configureDriverManager(folder);
    plexor::test::TestServerOptions options;
    options.extraArgs = {"--long-poll-ms", "0"};
    plexor::test::TestServer server(options);
    Source source;
    source.connection = "DRIVER={" + driverName() +
                        "};SERVER=127.0.0.1;PORT=" + std::to_string(server.port()) + ";UID=bench;PWD=bench";
    source.query = "select * from plexor_synthetic(" + std::to_string(rows) +
                   (shape == "mix" ? std::string() : ", '" + shape + "'") + ")";
    source.rows = rows;
    source.server = server.pid();
    source.textShape = text;
    if (text) source.width = std::atol(shape.c_str() + 4) + 1;
    measure(source, mode);
    std::filesystem::remove_all(folder);
    return 0;
}
