/* A wide application of the iODBC Driver Manager: SQLWCHAR is wchar_t, four
 * bytes of UCS-4, one unit a character. It connects with SQLDriverConnectW to
 * the driver string given as its argument (ASCII), runs its cases and prints
 * "ok NAME" or "FAIL NAME: why" for each; the exit status is the number of
 * failures. Text outside ASCII and outside the BMP goes both ways: in
 * statement text and parameters, out as data, column names, catalog rows,
 * information and diagnostics. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

static SQLHENV env;
static SQLHDBC dbc;
static int failures;

/* Wide text as UTF-8, for messages (the locale's conversion is not asked for:
 * the C locale knows no UTF-8). */
static const char *utf8(const SQLWCHAR *text, size_t length) {
    static char out[4096];
    size_t at = 0;
    for (size_t i = 0; i < length && at + 5 < sizeof out; ++i) {
        unsigned long c = (unsigned long)text[i];
        if (c < 0x80) {
            out[at++] = (char)c;
        } else if (c < 0x800) {
            out[at++] = (char)(0xC0 | (c >> 6));
            out[at++] = (char)(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out[at++] = (char)(0xE0 | (c >> 12));
            out[at++] = (char)(0x80 | ((c >> 6) & 0x3F));
            out[at++] = (char)(0x80 | (c & 0x3F));
        } else {
            out[at++] = (char)(0xF0 | (c >> 18));
            out[at++] = (char)(0x80 | ((c >> 12) & 0x3F));
            out[at++] = (char)(0x80 | ((c >> 6) & 0x3F));
            out[at++] = (char)(0x80 | (c & 0x3F));
        }
    }
    out[at] = '\0';
    return out;
}

/* A case's check: a failure is printed at once (main prints "ok" for a case
 * whose checks all held). */
static int report(const char *name, int ok, const char *why) {
    if (!ok) {
        printf("FAIL %s: %s\n", name, why);
        ++failures;
    }
    return ok;
}

/* The first diagnostic record of a handle, for a failure's message. */
static const char *diagnostic(SQLSMALLINT type, SQLHANDLE handle) {
    SQLWCHAR state[6] = {0};
    SQLWCHAR message[512] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    static char text[1200];
    if (!SQL_SUCCEEDED(SQLGetDiagRecW(type, handle, 1, state, &native, message, 512, &length)))
        return "no diagnostic record";
    snprintf(text, sizeof text, "%s ", utf8(state, 5));
    strncat(text, utf8(message, wcslen(message)), sizeof text - strlen(text) - 1);
    return text;
}

static int succeeded(const char *name, SQLRETURN rc, SQLHSTMT stmt) {
    return report(name, SQL_SUCCEEDED(rc), diagnostic(SQL_HANDLE_STMT, stmt));
}

/* Column 1 of the next row as SQL_C_WCHAR into value; the indicator in bytes. */
static SQLRETURN fetchWide(SQLHSTMT stmt, SQLWCHAR *value, SQLLEN bytes, SQLLEN *indicator) {
    SQLRETURN rc = SQLFetch(stmt);
    if (!SQL_SUCCEEDED(rc)) return rc;
    return SQLGetData(stmt, 1, SQL_C_WCHAR, value, bytes, indicator);
}

/* ---- texts both ways: a table of texts, each through every path ---- */

struct Text {
    const char *name;
    const SQLWCHAR *text; /* no quote or back quote */
};

static const struct Text kTexts[] = {
    {"ascii", L"hello"},
    {"latin_and_euro", L"h\u00e9llo \u20ac"},
    {"outside_the_bmp", L"a\U0001F600b"},
    {"mixed", L"\u65e5\u672c \U00010348 \u00fc"},
};

/* The text as a literal in wide statement text, fetched back as wide data:
 * the indicator counts 4 bytes a character. */
static void literalComesBack(SQLHSTMT stmt, const struct Text *c, const char *name) {
    SQLWCHAR sql[256];
    swprintf(sql, 256, L"SELECT '%ls' AS v", c->text);
    if (!succeeded(name, SQLExecDirectW(stmt, sql, SQL_NTS), stmt)) return;
    SQLWCHAR value[64] = {0};
    SQLLEN indicator = 0;
    if (!succeeded(name, fetchWide(stmt, value, sizeof value, &indicator), stmt)) return;
    char why[512];
    snprintf(why, sizeof why, "read '%s', indicator %ld", utf8(value, wcslen(value)), (long)indicator);
    report(name, wcscmp(value, c->text) == 0 && indicator == (SQLLEN)(wcslen(c->text) * sizeof(SQLWCHAR)), why);
}

/* The text bound as a SQL_C_WCHAR parameter (SQL_NTS), read back. */
static void parameterComesBack(SQLHSTMT stmt, const struct Text *c, const char *name) {
    SQLLEN length = SQL_NTS;
    SQLRETURN rc = SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 64, 0,
                                    (SQLPOINTER)c->text, 0, &length);
    if (!succeeded(name, rc, stmt)) return;
    if (!succeeded(name, SQLExecDirectW(stmt, L"SELECT ? AS v", SQL_NTS), stmt)) return;
    SQLWCHAR value[64] = {0};
    SQLLEN indicator = 0;
    if (!succeeded(name, fetchWide(stmt, value, sizeof value, &indicator), stmt)) return;
    report(name, wcscmp(value, c->text) == 0, utf8(value, wcslen(value)));
}

/* The text as a column name: SQLDescribeColW counts it in characters, and
 * SQLColAttributeW(SQL_DESC_NAME) in bytes. */
static void columnNameDescribed(SQLHSTMT stmt, const struct Text *c, const char *name) {
    SQLWCHAR sql[256];
    swprintf(sql, 256, L"SELECT 1 AS `%ls`", c->text);
    if (!succeeded(name, SQLExecDirectW(stmt, sql, SQL_NTS), stmt)) return;
    SQLWCHAR column[64] = {0};
    SQLSMALLINT length = 0, type = 0, digits = 0, nullable = 0;
    SQLULEN size = 0;
    SQLRETURN rc = SQLDescribeColW(stmt, 1, column, 64, &length, &type, &size, &digits, &nullable);
    if (!succeeded(name, rc, stmt)) return;
    SQLWCHAR attribute[64] = {0};
    SQLSMALLINT bytes = 0;
    rc = SQLColAttributeW(stmt, 1, SQL_DESC_NAME, attribute, sizeof attribute, &bytes, NULL);
    if (!succeeded(name, rc, stmt)) return;
    char why[512];
    snprintf(why, sizeof why, "described '%s' of %d characters, attribute of %d bytes",
             utf8(column, wcslen(column)), length, bytes);
    const SQLSMALLINT characters = (SQLSMALLINT)wcslen(c->text);
    report(name,
           wcscmp(column, c->text) == 0 && length == characters && wcscmp(attribute, c->text) == 0 &&
               bytes == characters * (SQLSMALLINT)sizeof(SQLWCHAR),
           why);
}

typedef void (*TextPath)(SQLHSTMT, const struct Text *, const char *);

static const struct {
    const char *name;
    TextPath run;
} kTextPaths[] = {
    {"literal", literalComesBack},
    {"parameter", parameterComesBack},
    {"column_name", columnNameDescribed},
};

/* ---- single cases ---- */

/* A value read in pieces of three characters: each piece but the last is cut
 * (01004) and reports the bytes still to come; the pieces make the value. */
static void wideDataInPieces(SQLHSTMT stmt, const char *name) {
    const SQLWCHAR *whole = L"\U0001F600\u00e9\u20acxyz\U00010348";
    SQLWCHAR sql[128];
    swprintf(sql, 128, L"SELECT '%ls' AS v", whole);
    if (!succeeded(name, SQLExecDirectW(stmt, sql, SQL_NTS), stmt)) return;
    if (!succeeded(name, SQLFetch(stmt), stmt)) return;
    SQLWCHAR joined[32] = {0};
    SQLLEN expected = (SQLLEN)(wcslen(whole) * sizeof(SQLWCHAR));
    for (;;) {
        SQLWCHAR piece[4];
        SQLLEN indicator = 0;
        SQLRETURN rc = SQLGetData(stmt, 1, SQL_C_WCHAR, piece, sizeof piece, &indicator);
        if (rc == SQL_NO_DATA) break;
        if (!succeeded(name, rc, stmt)) return;
        char why[128];
        snprintf(why, sizeof why, "indicator %ld where %ld bytes were still to come", (long)indicator,
                 (long)expected);
        if (!report(name, indicator == expected, why)) return;
        wcscat(joined, piece);
        expected -= (SQLLEN)(wcslen(piece) * sizeof(SQLWCHAR));
    }
    report(name, wcscmp(joined, whole) == 0, utf8(joined, wcslen(joined)));
}

/* A SQL_C_WCHAR parameter put at execution in two pieces, each SQL_NTS. */
static void wideDataPutAtExecution(SQLHSTMT stmt, const char *name) {
    SQLLEN atExecution = SQL_DATA_AT_EXEC;
    SQLRETURN rc = SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 64, 0, (SQLPOINTER)1, 0,
                                    &atExecution);
    if (!succeeded(name, rc, stmt)) return;
    rc = SQLExecDirectW(stmt, L"SELECT ? AS v", SQL_NTS);
    if (!report(name, rc == SQL_NEED_DATA, diagnostic(SQL_HANDLE_STMT, stmt))) return;
    SQLPOINTER token = NULL;
    if (!report(name, SQLParamData(stmt, &token) == SQL_NEED_DATA, "SQLParamData asks for no value")) return;
    SQLPutData(stmt, L"h\u00e9llo ", SQL_NTS);
    SQLPutData(stmt, L"\U0001F600", SQL_NTS);
    if (!succeeded(name, SQLParamData(stmt, &token), stmt)) return;
    SQLWCHAR value[64] = {0};
    SQLLEN indicator = 0;
    if (!succeeded(name, fetchWide(stmt, value, sizeof value, &indicator), stmt)) return;
    report(name, wcscmp(value, L"h\u00e9llo \U0001F600") == 0, utf8(value, wcslen(value)));
}

/* A wide parameter holding a unit that is no character in UCS-4 (a
 * surrogate, a value above U+10FFFF) is refused with 22018, not replaced. */
static void parametersThatAreNoCharacterRefused(SQLHSTMT stmt, const char *name) {
    static const SQLWCHAR kRefused[][3] = {{L'a', (SQLWCHAR)0xD800, 0}, {L'a', (SQLWCHAR)0x110000, 0}};
    for (size_t i = 0; i < sizeof kRefused / sizeof kRefused[0]; ++i) {
        SQLLEN length = SQL_NTS;
        SQLBindParameter(stmt, 1, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WVARCHAR, 8, 0, (SQLPOINTER)kRefused[i], 0,
                         &length);
        SQLRETURN rc = SQLExecDirectW(stmt, L"SELECT ? AS v", SQL_NTS);
        SQLWCHAR state[6] = {0};
        SQLINTEGER native = 0;
        SQLSMALLINT ignored = 0;
        SQLGetDiagRecW(SQL_HANDLE_STMT, stmt, 1, state, &native, NULL, 0, &ignored);
        char why[64];
        snprintf(why, sizeof why, "unit %#lx: %s", (unsigned long)kRefused[i][1], utf8(state, wcslen(state)));
        report(name, rc == SQL_ERROR && wcscmp(state, L"22018") == 0, why);
        SQLFreeStmt(stmt, SQL_CLOSE);
    }
}

/* SQLGetInfoW counts bytes: the driver's file name, cut to a small buffer
 * with SQL_SUCCESS_WITH_INFO and 01004, still reports the whole length. */
static void infoInBytes(SQLHSTMT stmt, const char *name) {
    (void)stmt; /* a connection's information */
    SQLWCHAR value[64] = {0};
    SQLSMALLINT bytes = 0;
    SQLRETURN rc = SQLGetInfoW(dbc, SQL_DRIVER_NAME, value, sizeof value, &bytes);
    const SQLWCHAR *file = L"libplexorodbc-iodbc.so";
    const SQLSMALLINT whole = (SQLSMALLINT)(wcslen(file) * sizeof(SQLWCHAR));
    if (!report(name, rc == SQL_SUCCESS && wcscmp(value, file) == 0 && bytes == whole,
                utf8(value, wcslen(value))))
        return;
    SQLWCHAR small[4] = {L'X', L'X', L'X', L'X'};
    rc = SQLGetInfoW(dbc, SQL_DRIVER_NAME, small, sizeof small, &bytes);
    SQLWCHAR state[6] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLGetDiagRecW(SQL_HANDLE_DBC, dbc, 1, state, &native, NULL, 0, &length);
    report(name, rc == SQL_SUCCESS_WITH_INFO && wcscmp(small, L"lib") == 0 && bytes == whole &&
                     wcscmp(state, L"01004") == 0,
           utf8(small, 3));
}

/* The completed connection string comes back wide. (iODBC 3.52 puts the
 * string's length in bytes over the driver's count of characters.) */
static void completedString(const SQLWCHAR *in, const char *name) {
    SQLHDBC other = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_DBC, env, &other);
    SQLWCHAR out[1024] = {0};
    SQLSMALLINT length = 0;
    SQLRETURN rc = SQLDriverConnectW(other, NULL, (SQLWCHAR *)in, SQL_NTS, out, 1024, &length,
                                     SQL_DRIVER_NOPROMPT);
    if (report(name, SQL_SUCCEEDED(rc), diagnostic(SQL_HANDLE_DBC, other))) {
        report(name, wcsstr(out, L"DRIVER={Korvane Plexor};") == out && wcsstr(out, L";PWD={") != NULL,
               utf8(out, wcslen(out)));
        SQLDisconnect(other);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, other);
}

/* A failed connect's error reads as wide text: the SQLSTATE and the reason,
 * counted in characters. (A connect's warnings do not reach the application:
 * iODBC 3.52 asks the driver for two SQLGetInfo answers after every connect,
 * and each call empties the connection's diagnostics.) */
static void connectErrorReadable(const SQLWCHAR *in, const char *name) {
    SQLHDBC other = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_DBC, env, &other);
    SQLWCHAR wrongPassword[1100];
    wcsncpy(wrongPassword, in, 1024);
    SQLWCHAR *password = wcsstr(wrongPassword, L";PWD=");
    if (password != NULL) wcscpy(password, L";PWD={not it}");
    SQLRETURN rc = SQLDriverConnectW(other, NULL, wrongPassword, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
    SQLWCHAR state[6] = {0};
    SQLWCHAR message[512] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    SQLGetDiagRecW(SQL_HANDLE_DBC, other, 1, state, &native, message, 512, &length);
    report(name,
           rc == SQL_ERROR && wcscmp(state, L"28000") == 0 && wcsstr(message, L"Error validating the login") != NULL &&
               length == (SQLSMALLINT)wcslen(message),
           diagnostic(SQL_HANDLE_DBC, other));
    if (SQL_SUCCEEDED(rc)) SQLDisconnect(other);
    SQLFreeHandle(SQL_HANDLE_DBC, other);
}

/* SQLTablesW and SQLColumnsW take wide names and answer wide rows. */
static void tablesByWideName(SQLHSTMT stmt, const char *name) {
    if (!succeeded(name, SQLTablesW(stmt, NULL, 0, NULL, 0, L"orders", SQL_NTS, NULL, 0), stmt)) return;
    SQLWCHAR table[64] = {0};
    SQLLEN indicator = 0;
    if (!succeeded(name, SQLFetch(stmt), stmt)) return;
    if (!succeeded(name, SQLGetData(stmt, 3, SQL_C_WCHAR, table, sizeof table, &indicator), stmt)) return;
    SQLLEN octets = 0;
    SQLRETURN rc = SQLColAttributeW(stmt, 3, SQL_DESC_OCTET_LENGTH, NULL, 0, NULL, &octets);
    if (!succeeded(name, rc, stmt)) return;
    char why[128];
    snprintf(why, sizeof why, "'%s', indicator %ld, octet length %ld", utf8(table, wcslen(table)), (long)indicator,
             (long)octets);
    /* TABLE_NAME is a wide column of 128 characters. */
    report(name,
           wcscmp(table, L"orders") == 0 && indicator == 6 * (SQLLEN)sizeof(SQLWCHAR) &&
               octets == 128 * (SQLLEN)sizeof(SQLWCHAR),
           why);
}

static void columnsByWideName(SQLHSTMT stmt, const char *name) {
    SQLRETURN rc = SQLColumnsW(stmt, NULL, 0, NULL, 0, L"orders", SQL_NTS, L"cust%", SQL_NTS);
    if (!succeeded(name, rc, stmt)) return;
    SQLWCHAR column[64] = {0};
    SQLLEN indicator = 0;
    if (!succeeded(name, SQLBindCol(stmt, 4, SQL_C_WCHAR, column, sizeof column, &indicator), stmt)) return;
    if (!succeeded(name, SQLFetch(stmt), stmt)) return;
    report(name, wcscmp(column, L"customer") == 0 && SQLFetch(stmt) == SQL_NO_DATA, utf8(column, wcslen(column)));
}

/* A server error reads as wide text: its SQLSTATE, and a message counted in
 * characters; a short buffer gets the message's start, and its whole length. */
static void errorTextReadable(SQLHSTMT stmt, const char *name) {
    SQLRETURN rc = SQLExecDirectW(stmt, L"SELECT * FROM no_such_table_\u00e9", SQL_NTS);
    if (!report(name, rc == SQL_ERROR, "the statement did not fail")) return;
    SQLWCHAR state[6] = {0};
    SQLWCHAR message[512] = {0};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    rc = SQLGetDiagRecW(SQL_HANDLE_STMT, stmt, 1, state, &native, message, 512, &length);
    char why[1200];
    snprintf(why, sizeof why, "%s ", utf8(state, 5));
    strncat(why, utf8(message, wcslen(message)), sizeof why - strlen(why) - 1);
    if (!report(name,
                rc == SQL_SUCCESS && wcslen(state) == 5 && length == (SQLSMALLINT)wcslen(message) &&
                    wcsstr(message, L"no_such_table_\u00e9") != NULL,
                why))
        return;
    SQLWCHAR start[8] = {0};
    SQLSMALLINT whole = 0;
    rc = SQLGetDiagRecW(SQL_HANDLE_STMT, stmt, 1, state, &native, start, 8, &whole);
    report(name, rc == SQL_SUCCESS_WITH_INFO && wcsncmp(start, message, 7) == 0 && wcslen(start) == 7 &&
                     whole == length,
           utf8(start, wcslen(start)));
}

static const struct {
    const char *name;
    void (*run)(SQLHSTMT, const char *);
} kCases[] = {
    {"wide_data_in_pieces", wideDataInPieces}, {"wide_data_put_at_execution", wideDataPutAtExecution},
    {"parameters_that_are_no_character_refused", parametersThatAreNoCharacterRefused},
    {"info_in_bytes", infoInBytes},
    {"tables_by_wide_name", tablesByWideName}, {"columns_by_wide_name", columnsByWideName},
    {"error_text_readable", errorTextReadable},
};

static void passed(const char *name, int failuresBefore) {
    if (failures == failuresBefore) printf("ok %s\n", name);
}

static SQLHSTMT newStatement(void) {
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    return stmt;
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s DRIVER-STRING\n", argv[0]);
        return 100;
    }
    SQLWCHAR in[1024];
    size_t n = strlen(argv[1]);
    if (n >= 1024) return 100;
    for (size_t i = 0; i <= n; ++i) in[i] = (unsigned char)argv[1][i]; /* ASCII */

    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    SQLRETURN rc = SQLDriverConnectW(dbc, NULL, in, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
    if (!report("connect", SQL_SUCCEEDED(rc), diagnostic(SQL_HANDLE_DBC, dbc))) return 1;
    passed("connect", 0);

    completedString(in, "completed_string");
    passed("completed_string", 0);
    const int beforeError = failures;
    connectErrorReadable(in, "connect_error_readable");
    passed("connect_error_readable", beforeError);
    for (size_t t = 0; t < sizeof kTexts / sizeof kTexts[0]; ++t) {
        for (size_t p = 0; p < sizeof kTextPaths / sizeof kTextPaths[0]; ++p) {
            char name[128];
            snprintf(name, sizeof name, "%s_%s", kTextPaths[p].name, kTexts[t].name);
            const int before = failures;
            SQLHSTMT stmt = newStatement();
            kTextPaths[p].run(stmt, &kTexts[t], name);
            SQLFreeHandle(SQL_HANDLE_STMT, stmt);
            passed(name, before);
        }
    }
    for (size_t i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
        const int before = failures;
        SQLHSTMT stmt = newStatement();
        kCases[i].run(stmt, kCases[i].name);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        passed(kCases[i].name, before);
    }

    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    return failures;
}
