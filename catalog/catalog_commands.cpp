// Running listing commands on the statement's session.
#include <memory>

#include "catalog/catalog_results.h"
#include "driver/log.h"
#include "driver/text.h"
#include "statement/execute.h"
#include "statement/fetch.h"
#include "statement/result_set.h"

namespace plexor::catalog {
using namespace driver;
using namespace statement;

namespace {

void setStatementText(Statement& stmt, const std::string& command) {
    stmt.statementText = splitQualifiedNames(command);
    stmt.moreBlocks = 0;
}

// Runs the operation start starts and drains its whole answer into answer, as
// text cells; false when the operation or a fetch failed.
template <typename Start>
bool drainOperation(Statement& stmt, Start&& start, const std::string& fetchFailureLog, ResultSet& answer) {
    // The operation before (drained) is closed first: its close is held and
    // goes out with this one's request (one close is held at a time, and the
    // answer's own close is held in turn once it is drained).
    closeResultSet(stmt);
    if (start() != SQL_SUCCESS) return false;
    // Only an empty block ends the answer: servers may send fewer rows per
    // block than asked for long before the end.
    int fetched;
    do {
        fetched = fetchBlock(stmt, answer, true);
    } while (fetched > 0);
    // The answer is drained (or broken off); a catalog call that ends here
    // leaves a result that offers no more rows.
    stmt.moreBlocks = 0;
    if (fetched < 0) {
        logPrint(LOG_DEBUG, "%s", fetchFailureLog.c_str());
        return false;
    }
    return true;
}

bool runCatalogSequence(Statement& stmt, const std::string& command, const std::string& fetchFailureLog,
                        ResultSet& answer) {
    setStatementText(stmt, command);
    return drainOperation(stmt, [&] { return runCommand(stmt); }, fetchFailureLog, answer);
}

void appendAnswerRows(const ResultSet& answer, AnswerRows& rows) {
    for (const Row& row : answer.rows) {
        AnswerRow& cells = rows.emplace_back();
        cells.reserve(row.textCells.size());
        for (const auto& cell : row.textCells) cells.push_back(cell.value_or(std::string()));
    }
}

}  // namespace

// Kept on purpose: the log lines name the routine that wrote them in earlier
// releases (_RunCatalogCommand); users and support scripts grep existing logs
// for them.
bool runCatalogCommand(Statement& stmt, const std::string& command, ResultSet& answer) {
    logPrint(LOG_DEBUG, "_RunCatalogCommand : %s", command.c_str());
    return runCatalogSequence(stmt, command, "_RunCatalogCommand : fetchrecords return negative records",
                              answer);
}

bool runMetadataCall(Statement& stmt, const OperationRequest& request, AnswerRows& rows) {
    logPrint(LOG_DEBUG, "metadata call : %s", request.name.c_str());
    ResultSet answer;
    stmt.moreBlocks = 0;
    OperationRequest drained = request;
    drained.drainedAtOnce = true;
    const bool ran = drainOperation(
        stmt, [&] { return runOperation(stmt, drained); },
        request.name + " : fetchrecords return negative records", answer);
    appendAnswerRows(answer, rows);
    return ran;
}

CatalogCommandRunner statementCommandRunner(Statement& stmt) {
    return [&stmt](const std::string& command, const std::string& fetchFailureLog, AnswerRows& rows) {
        ResultSet answer;
        const bool ran = fetchFailureLog.empty() ? runCatalogCommand(stmt, command, answer)
                                                 : runCatalogSequence(stmt, command, fetchFailureLog, answer);
        appendAnswerRows(answer, rows);
        return ran;
    };
}

}  // namespace plexor::catalog
