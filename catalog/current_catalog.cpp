#include "catalog/current_catalog.h"

#include <sqlext.h>

#include "catalog/identifier_quoting.h"
#include "driver/attributes.h"
#include "driver/log.h"
#include "driver/text.h"
#include "statement/execute.h"

namespace plexor::catalog {
using namespace driver;

namespace {

std::string attributeText(SQLPOINTER value, SQLINTEGER length, bool wide) {
    if (value == nullptr) return {};
    if (wide) {
        return toUtf8(static_cast<const SQLWCHAR*>(value),
                      length < 0 ? -1 : ptrdiff_t(length / SQLINTEGER(sizeof(SQLWCHAR))));
    }
    const char* text = static_cast<const char*>(value);
    return length < 0 ? std::string(text) : std::string(text, size_t(length));
}

// Runs USE on the server through a statement of the connection's own; its
// refusal becomes the connection's.
SQLRETURN useDatabase(Connection& conn, const std::string& database) {
    SQLHSTMT handle = nullptr;
    if (allocStatement(conn, conn.settings.dwName != nullptr ? conn.settings.dwName : "", &handle) != SQL_SUCCESS)
        return SQL_ERROR;
    Statement& stmt = *static_cast<Statement*>(handle);
    // Quoted: the name comes from the application and must stay one name.
    const SQLRETURN result = statement::runText(stmt, "USE " + quoteIdentifier(database));
    for (const DiagRecord& record : stmt.diag.records) conn.diag.records.push_back(record);
    freeStatement(stmt);
    return result;
}

}  // namespace

SQLRETURN setConnectionAttribute(Connection& conn, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length,
                                 bool wide) {
    if (attribute != SQL_ATTR_CURRENT_CATALOG) return setConnectAttr(conn, attribute, value, length);
    const std::string database = attributeText(value, length, wide);
    if (database.empty()) {
        postDiag(conn.diag, SqlState::InvalidAttributeValue, -1, "SQL_ATTR_CURRENT_CATALOG takes a database name");
        return SQL_ERROR;
    }
    // Before the connect it is the database the session starts in.
    if (hasLiveSession(conn) && useDatabase(conn, database) == SQL_ERROR) return SQL_ERROR;
    logPrint(LOG_DEBUG, "SQLSetConnectAttr : the current catalog is %s", database.c_str());
    setTrimmedText(&conn.settings.schema, database.c_str());
    return SQL_SUCCESS;
}

}  // namespace plexor::catalog
