// Calls the driver's entry points as a Driver Manager does, with the library
// loaded by path: the Windows build (LoadLibrary, under Wine, where no Driver
// Manager loads a Windows driver) and the Linux one (dlopen), so that
// tests/windows/wine_driver_test.py compares what both answer. Every text
// goes through the wide entry points (UTF-16 SQLWCHAR), as the Windows Driver
// Manager calls a Unicode driver; the environment is ODBC 3.
//   driver_harness LIBRARY STEP...
// Steps, run in order, each printing lines (UTF-8):
//   connect STRING       SQLDriverConnectW without a prompt: "connected"
//   query SQL            "columns NAME:TYPE...", then "row VALUE..." (each value read as SQL_C_WCHAR;
//                        \N for NULL; tab, line break and backslash escaped)
//   count SQL            "rows N": every row fetched and its first column read
//   params SQL VALUE...  the values bound (i:N as SQL_INTEGER, any other as SQL_WVARCHAR), then as query
//   tables               SQLTablesW for every table, as query
//   columns TABLE        SQLColumnsW of the table, as query
//   timeout SECONDS SQL  with SQL_ATTR_QUERY_TIMEOUT: the result of SQLExecDirectW ("ok" or the error)
//   open SQL             runs SQL and fetches its first row, leaving the result open: "opened"
//   cancelrest MS        fetches the rest of the open result while another thread calls SQLCancel
//                        after MS milliseconds: "ok" or the error
//   wait                 "waiting", then one line read from standard input
//   configdsn DRIVER K=V;K=V...   SQLConfigDataSourceW (ODBC_ADD_DSN, no window) through odbccp32
//   addroot FILE         the PEM certificate added to the user's ROOT store (Windows)
// A failed step prints "error SQLSTATE MESSAGE" (each diagnostic record) and
// the harness goes on with the next; a failed connect ends it.
#ifdef _WIN32
#include <windows.h>
#include <odbcinst.h>
#include <shellapi.h>
#include <wincrypt.h>
#else
#include <dlfcn.h>
#endif
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::u16string utf16(const std::string& text) {
    std::u16string out;
    for (size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const int extra = lead >= 0xf0 ? 3 : lead >= 0xe0 ? 2 : lead >= 0xc0 ? 1 : 0;
        char32_t point = extra == 0 ? lead : lead & (0x3f >> extra);
        for (int more = 1; more <= extra && at + size_t(more) < text.size(); ++more)
            point = point << 6 | (static_cast<unsigned char>(text[at + size_t(more)]) & 0x3f);
        at += size_t(extra) + 1;
        if (point >= 0x10000) {
            point -= 0x10000;
            out += char16_t(0xd800 + (point >> 10));
            out += char16_t(0xdc00 + (point & 0x3ff));
        } else {
            out += char16_t(point);
        }
    }
    return out;
}

std::string utf8(const char16_t* text, size_t length) {
    std::string out;
    for (size_t at = 0; at < length; ++at) {
        char32_t point = text[at];
        if (point >= 0xd800 && point < 0xdc00 && at + 1 < length) point = 0x10000 + ((point - 0xd800) << 10) + (text[++at] - 0xdc00);
        if (point < 0x80) {
            out += char(point);
        } else if (point < 0x800) {
            out += char(0xc0 | point >> 6);
            out += char(0x80 | (point & 0x3f));
        } else if (point < 0x10000) {
            out += char(0xe0 | point >> 12);
            out += char(0x80 | (point >> 6 & 0x3f));
            out += char(0x80 | (point & 0x3f));
        } else {
            out += char(0xf0 | point >> 18);
            out += char(0x80 | (point >> 12 & 0x3f));
            out += char(0x80 | (point >> 6 & 0x3f));
            out += char(0x80 | (point & 0x3f));
        }
    }
    return out;
}

SQLWCHAR* wide(std::u16string& text) { return reinterpret_cast<SQLWCHAR*>(text.data()); }

void print(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The driver's entry points, found by name in the loaded library.
struct Driver {
    void* library = nullptr;

    void* symbol(const char* name) const {
#ifdef _WIN32
        return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
#else
        return dlsym(library, name);
#endif
    }
    template <typename Function>
    Function* entry(const char* name) const {
        void* found = symbol(name);
        if (found == nullptr) {
            print(std::string("error IM001 no entry point ") + name);
            std::exit(2);
        }
        return reinterpret_cast<Function*>(found);
    }
};

bool loadDriver(Driver& driver, const std::string& path) {
#ifdef _WIN32
    std::u16string widePath = utf16(path);
    driver.library = LoadLibraryW(reinterpret_cast<LPCWSTR>(widePath.c_str()));
#else
    driver.library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
#endif
    return driver.library != nullptr;
}

class Session {
  public:
    explicit Session(const Driver& driver) : driver_(driver) {
        driver_.entry<SQLRETURN SQL_API(SQLSMALLINT, SQLHANDLE, SQLHANDLE*)>("SQLAllocHandle")(SQL_HANDLE_ENV,
                                                                                              SQL_NULL_HANDLE, &env_);
        driver_.entry<SQLRETURN SQL_API(SQLHENV, SQLINTEGER, SQLPOINTER, SQLINTEGER)>("SQLSetEnvAttr")(
            env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        allocate(SQL_HANDLE_DBC, env_, &dbc_);
    }

    bool connect(const std::string& text) {
        std::u16string in = utf16(text);
        SQLWCHAR out[4096];
        SQLSMALLINT outLength = 0;
        auto connectW = driver_.entry<SQLRETURN SQL_API(SQLHDBC, SQLHWND, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*,
                                                        SQLSMALLINT, SQLSMALLINT*, SQLUSMALLINT)>("SQLDriverConnectW");
        const SQLRETURN result = connectW(dbc_, nullptr, wide(in), SQLSMALLINT(in.size()), out,
                                          SQLSMALLINT(sizeof out / sizeof out[0]), &outLength, SQL_DRIVER_NOPROMPT);
        if (!SQL_SUCCEEDED(result)) return failed(SQL_HANDLE_DBC, dbc_);
        print("connected");
        return true;
    }

    void query(const std::string& sql) {
        if (SQLHSTMT stmt = execute(sql, {}, 0)) listResult(stmt);
    }

    void params(const std::string& sql, const std::vector<std::string>& values) {
        if (SQLHSTMT stmt = execute(sql, values, 0)) listResult(stmt);
    }

    void count(const std::string& sql) {
        SQLHSTMT stmt = execute(sql, {}, 0);
        if (stmt == nullptr) return;
        auto fetch = driver_.entry<SQLRETURN SQL_API(SQLHSTMT)>("SQLFetch");
        long rows = 0;
        SQLRETURN result;
        std::string value;
        while (SQL_SUCCEEDED(result = fetch(stmt))) {
            readValue(stmt, 1, value);
            ++rows;
        }
        if (result != SQL_NO_DATA) failed(SQL_HANDLE_STMT, stmt);
        print("rows " + std::to_string(rows));
        freeStatement(stmt);
    }

    void tables() {
        SQLHSTMT stmt = statement();
        auto tablesW = driver_.entry<SQLRETURN SQL_API(SQLHSTMT, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT,
                                                       SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT)>("SQLTablesW");
        finishCatalogCall(stmt, tablesW(stmt, nullptr, 0, nullptr, 0, nullptr, 0, nullptr, 0));
    }

    void columns(const std::string& table) {
        SQLHSTMT stmt = statement();
        std::u16string name = utf16(table);
        auto columnsW = driver_.entry<SQLRETURN SQL_API(SQLHSTMT, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT,
                                                        SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT)>("SQLColumnsW");
        finishCatalogCall(stmt, columnsW(stmt, nullptr, 0, nullptr, 0, wide(name), SQLSMALLINT(name.size()), nullptr, 0));
    }

    void timeout(int seconds, const std::string& sql) {
        if (SQLHSTMT stmt = execute(sql, {}, seconds)) {
            print("ok");
            freeStatement(stmt);
        }
    }

    void open(const std::string& sql) {
        open_ = execute(sql, {}, 0);
        if (open_ == nullptr) return;
        if (SQL_SUCCEEDED(driver_.entry<SQLRETURN SQL_API(SQLHSTMT)>("SQLFetch")(open_)))
            print("opened");
        else
            failed(SQL_HANDLE_STMT, open_);
    }

    void cancelRest(int milliseconds) {
        if (open_ == nullptr) return;
        auto cancelCall = driver_.entry<SQLRETURN SQL_API(SQLHSTMT)>("SQLCancel");
        auto fetch = driver_.entry<SQLRETURN SQL_API(SQLHSTMT)>("SQLFetch");
        std::thread canceller([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
            cancelCall(open_);
        });
        SQLRETURN result;
        while (SQL_SUCCEEDED(result = fetch(open_))) {
        }
        canceller.join();
        if (result == SQL_NO_DATA)
            print("ok");
        else
            failed(SQL_HANDLE_STMT, open_);
        freeStatement(open_);
        open_ = nullptr;
    }

  private:
    void allocate(SQLSMALLINT type, SQLHANDLE parent, SQLHANDLE* out) {
        driver_.entry<SQLRETURN SQL_API(SQLSMALLINT, SQLHANDLE, SQLHANDLE*)>("SQLAllocHandle")(type, parent, out);
    }

    SQLHSTMT statement() {
        SQLHSTMT stmt = nullptr;
        allocate(SQL_HANDLE_STMT, dbc_, &stmt);
        return stmt;
    }

    void freeStatement(SQLHSTMT stmt) {
        driver_.entry<SQLRETURN SQL_API(SQLSMALLINT, SQLHANDLE)>("SQLFreeHandle")(SQL_HANDLE_STMT, stmt);
    }

    bool run(SQLHSTMT stmt, const std::string& sql) {
        std::u16string text = utf16(sql);
        auto execDirectW = driver_.entry<SQLRETURN SQL_API(SQLHSTMT, SQLWCHAR*, SQLINTEGER)>("SQLExecDirectW");
        const SQLRETURN result = execDirectW(stmt, wide(text), SQLINTEGER(text.size()));
        return SQL_SUCCEEDED(result) || result == SQL_NO_DATA ? true : failed(SQL_HANDLE_STMT, stmt);
    }

    // The statement run with the values bound; null (and the error printed) when it failed.
    SQLHSTMT execute(const std::string& sql, const std::vector<std::string>& values, int timeoutSeconds) {
        SQLHSTMT stmt = statement();
        if (timeoutSeconds > 0) {
            driver_.entry<SQLRETURN SQL_API(SQLHSTMT, SQLINTEGER, SQLPOINTER, SQLINTEGER)>("SQLSetStmtAttrW")(
                stmt, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(timeoutSeconds)), 0);
        }
        std::vector<std::u16string> texts(values.size());
        std::vector<SQLINTEGER> numbers(values.size());
        std::vector<SQLLEN> lengths(values.size());
        auto bind = driver_.entry<SQLRETURN SQL_API(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLSMALLINT, SQLSMALLINT,
                                                    SQLULEN, SQLSMALLINT, SQLPOINTER, SQLLEN, SQLLEN*)>("SQLBindParameter");
        for (size_t at = 0; at < values.size(); ++at) {
            const auto number = SQLUSMALLINT(at + 1);
            if (values[at].rfind("i:", 0) == 0) {
                numbers[at] = SQLINTEGER(std::stol(values[at].substr(2)));
                bind(stmt, number, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &numbers[at], 0, nullptr);
            } else {
                texts[at] = utf16(values[at]);
                lengths[at] = SQLLEN(texts[at].size() * sizeof(char16_t));
                bind(stmt, number, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, texts[at].size() + 1, 0,
                     wide(texts[at]), lengths[at], &lengths[at]);
            }
        }
        if (run(stmt, sql)) return stmt;
        freeStatement(stmt);
        return nullptr;
    }

    void finishCatalogCall(SQLHSTMT stmt, SQLRETURN result) {
        if (SQL_SUCCEEDED(result))
            listResult(stmt);
        else
            failed(SQL_HANDLE_STMT, stmt);
    }

    // Reads column as SQL_C_WCHAR in pieces; false for NULL.
    bool readValue(SQLHSTMT stmt, SQLUSMALLINT column, std::string& value) {
        auto getData = driver_.entry<SQLRETURN SQL_API(SQLHSTMT, SQLUSMALLINT, SQLSMALLINT, SQLPOINTER, SQLLEN,
                                                       SQLLEN*)>("SQLGetData");
        value.clear();
        char16_t piece[256];
        for (;;) {
            SQLLEN indicator = 0;
            const SQLRETURN result = getData(stmt, column, SQL_C_WCHAR, piece, sizeof piece, &indicator);
            if (result == SQL_NO_DATA) return true;
            if (!SQL_SUCCEEDED(result)) {
                failed(SQL_HANDLE_STMT, stmt);
                return true;
            }
            if (indicator == SQL_NULL_DATA) return false;
            const size_t held = sizeof piece / sizeof piece[0] - 1;
            const size_t got = indicator == SQL_NO_TOTAL || size_t(indicator) / 2 > held ? held : size_t(indicator) / 2;
            value += utf8(piece, got);
            if (result == SQL_SUCCESS) return true;
        }
    }

    static std::string escaped(const std::string& value) {
        std::string out;
        for (char c : value) {
            if (c == '\t') out += "\\t";
            else if (c == '\n') out += "\\n";
            else if (c == '\r') out += "\\r";
            else if (c == '\\') out += "\\\\";
            else out += c;
        }
        return out;
    }

    void listResult(SQLHSTMT stmt) {
        SQLSMALLINT columnCount = 0;
        driver_.entry<SQLRETURN SQL_API(SQLHSTMT, SQLSMALLINT*)>("SQLNumResultCols")(stmt, &columnCount);
        auto describeW = driver_.entry<SQLRETURN SQL_API(SQLHSTMT, SQLUSMALLINT, SQLWCHAR*, SQLSMALLINT,
                                                         SQLSMALLINT*, SQLSMALLINT*, SQLULEN*, SQLSMALLINT*,
                                                         SQLSMALLINT*)>("SQLDescribeColW");
        std::string header = "columns";
        for (SQLUSMALLINT column = 1; column <= SQLUSMALLINT(columnCount); ++column) {
            char16_t name[256] = {};
            SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            describeW(stmt, column, reinterpret_cast<SQLWCHAR*>(name), 256, &nameLength, &type, &size, &digits, &nullable);
            header += "\t" + utf8(name, size_t(nameLength)) + ":" + std::to_string(type);
        }
        print(header);
        auto fetch = driver_.entry<SQLRETURN SQL_API(SQLHSTMT)>("SQLFetch");
        SQLRETURN result;
        while (SQL_SUCCEEDED(result = fetch(stmt))) {
            std::string line = "row";
            std::string value;
            for (SQLUSMALLINT column = 1; column <= SQLUSMALLINT(columnCount); ++column)
                line += "\t" + (readValue(stmt, column, value) ? escaped(value) : std::string("\\N"));
            print(line);
        }
        if (result != SQL_NO_DATA) failed(SQL_HANDLE_STMT, stmt);
        freeStatement(stmt);
    }

    // Prints the handle's diagnostic records; false.
    bool failed(SQLSMALLINT type, SQLHANDLE handle) {
        auto diagW = driver_.entry<SQLRETURN SQL_API(SQLSMALLINT, SQLHANDLE, SQLSMALLINT, SQLWCHAR*, SQLINTEGER*,
                                                     SQLWCHAR*, SQLSMALLINT, SQLSMALLINT*)>("SQLGetDiagRecW");
        for (SQLSMALLINT record = 1;; ++record) {
            char16_t state[6] = {};
            char16_t message[2048] = {};
            SQLINTEGER native = 0;
            SQLSMALLINT length = 0;
            if (!SQL_SUCCEEDED(diagW(type, handle, record, reinterpret_cast<SQLWCHAR*>(state), &native,
                                     reinterpret_cast<SQLWCHAR*>(message), 2048, &length)))
                break;
            print("error " + utf8(state, 5) + " " + escaped(utf8(message, size_t(length))));
        }
        return false;
    }

    const Driver& driver_;
    SQLHENV env_ = nullptr;
    SQLHDBC dbc_ = nullptr;
    SQLHSTMT open_ = nullptr;  // the result "open" left for "cancelrest"
};

#ifdef _WIN32
// SQLConfigDataSourceW as an ODBC administrator calls it without a window:
// odbccp32 loads the driver's setup library and calls its ConfigDSNW.
void configDsn(const std::string& driverName, const std::string& attributes) {
    std::u16string name = utf16(driverName);
    std::u16string list = utf16(attributes);
    for (char16_t& c : list)
        if (c == u';') c = u'\0';
    list += u'\0';
    list += u'\0';
    const BOOL done = SQLConfigDataSourceW(nullptr, ODBC_ADD_DSN, reinterpret_cast<LPCWSTR>(name.c_str()),
                                           reinterpret_cast<LPCWSTR>(list.c_str()));
    print(done ? "configured" : "error configdsn");
    for (WORD at = 1; !done && at <= 8; ++at) {
        DWORD code = 0;
        wchar_t text[512] = {};
        WORD length = 0;
        if (SQLInstallerErrorW(at, &code, text, 512, &length) != SQL_SUCCESS) break;
        print("installer " + utf8(reinterpret_cast<const char16_t*>(text), length));
    }
}

// Adds a PEM certificate to the user's ROOT store, as a user who trusts a
// private CA does (certutil -user -addstore Root).
void addRoot(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream pem;
    pem << in.rdbuf();
    const std::string text = pem.str();
    DWORD size = 0;
    CryptStringToBinaryA(text.c_str(), DWORD(text.size()), CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr);
    std::vector<BYTE> der(size);
    const bool decoded = size > 0 && CryptStringToBinaryA(text.c_str(), DWORD(text.size()), CRYPT_STRING_BASE64HEADER,
                                                          der.data(), &size, nullptr, nullptr);
    HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT");
    const bool added = decoded && store != nullptr &&
                       CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), size,
                                                        CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    if (store != nullptr) CertCloseStore(store, 0);
    print(added ? "added" : "error addroot " + std::to_string(GetLastError()));
}

std::vector<std::string> arguments(int, char**) {
    int count = 0;
    LPWSTR* given = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> out;
    for (int at = 0; at < count; ++at) out.push_back(utf8(reinterpret_cast<const char16_t*>(given[at]), wcslen(given[at])));
    LocalFree(given);
    return out;
}
#else
std::vector<std::string> arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }
#endif

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args = arguments(argc, argv);
    if (args.size() < 2) {
        print("usage: driver_harness LIBRARY STEP...");
        return 2;
    }
    Driver driver;
    if (!loadDriver(driver, args[1])) {
        print("error IM003 the library cannot be loaded");
        return 1;
    }
    Session session(driver);
    for (size_t at = 2; at < args.size();) {
        const std::string& step = args[at++];
        auto next = [&] { return at < args.size() ? args[at++] : std::string(); };
        if (step == "connect") {
            if (!session.connect(next())) return 1;
        } else if (step == "query") {
            session.query(next());
        } else if (step == "count") {
            session.count(next());
        } else if (step == "params") {
            const std::string sql = next();
            std::vector<std::string> values;
            while (at < args.size() && args[at] != "--") values.push_back(args[at++]);
            ++at;  // the "--" that ends the values
            session.params(sql, values);
        } else if (step == "tables") {
            session.tables();
        } else if (step == "columns") {
            session.columns(next());
        } else if (step == "timeout") {
            const int seconds = std::stoi(next());
            session.timeout(seconds, next());
        } else if (step == "open") {
            session.open(next());
        } else if (step == "cancelrest") {
            session.cancelRest(std::stoi(next()));
        } else if (step == "wait") {
            print("waiting");
            std::string line;
            std::getline(std::cin, line);
#ifdef _WIN32
        } else if (step == "configdsn") {
            const std::string name = next();
            configDsn(name, next());
        } else if (step == "addroot") {
            addRoot(next());
#endif
        } else {
            print("error unknown step " + step);
            return 2;
        }
    }
    return 0;
}
