// The server's listing commands. A command is a run of keywords (any case,
// any blanks between them) and, for most, one name: a dotted name whose parts
// are bare words or back-quoted identifiers with doubled inner back quotes.
// Names are only ever compared with the catalog or bound as SQLite
// parameters; command text never reaches SQLite as SQL.
#include "listing.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>
#include <vector>

#include "ascii_text.h"
#include "catalog.h"
#include "hive_types.h"

namespace testserver {

// Runs a query with bound text parameters; calls onRow for each row.
void querySqlite(sqlite3* db, const char* sql, const std::vector<std::string>& parameters,
                 const std::function<void(sqlite3_stmt*)>& onRow) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        throw ListingError(std::string("cannot read the schema: ") + sqlite3_errmsg(db));
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> owner(statement, sqlite3_finalize);
    for (size_t i = 0; i < parameters.size(); ++i)
        sqlite3_bind_text(statement, static_cast<int>(i + 1), parameters[i].c_str(), -1, SQLITE_TRANSIENT);
    int step;
    while ((step = sqlite3_step(statement)) == SQLITE_ROW) onRow(statement);
    if (step != SQLITE_DONE) throw ListingError(std::string("cannot read the schema: ") + sqlite3_errmsg(db));
}

std::string columnText(sqlite3_stmt* statement, int column) {
    const unsigned char* text = sqlite3_column_text(statement, column);
    return text ? reinterpret_cast<const char*>(text) : "";
}

namespace {

using Parts = std::vector<std::string>;

struct Request {
    const Catalog& catalog;
    sqlite3* db;
    Parts name;
};

using Answer = ResultTable (*)(const Request&);

ResultTable stringColumns(std::initializer_list<const char*> names) {
    ResultTable table;
    for (const char* name : names) table.columns.push_back({name});
    return table;
}

void addRow(ResultTable& table, std::vector<std::string> cells) {
    cells.resize(table.columns.size());
    table.rows.emplace_back(cells.begin(), cells.end());
}

std::string joined(Parts::const_iterator begin, Parts::const_iterator end) {
    std::string text;
    for (auto part = begin; part != end; ++part) text += (part == begin ? "" : ".") + *part;
    return text;
}

std::string joined(const Parts& parts) { return joined(parts.begin(), parts.end()); }

bool isBareNameByte(unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '$' || c == '-' || c >= 0x80;
}

// "a.`b``c`.d" gives a, b`c, d. Anything else outside back quotes is refused,
// so a name can never carry more command text with it.
Parts parseDottedName(const std::string& text) {
    Parts parts;
    if (text.empty()) return parts;
    size_t at = 0;
    for (;;) {
        std::string part;
        if (text[at] == '`') {
            for (++at;; ++at) {
                if (at >= text.size()) throw ListingError("unterminated quoted name: " + text);
                if (text[at] != '`') {
                    part += text[at];
                } else if (at + 1 < text.size() && text[at + 1] == '`') {
                    part += '`';
                    ++at;
                } else {
                    ++at;
                    break;
                }
            }
        } else {
            while (at < text.size() && isBareNameByte(static_cast<unsigned char>(text[at])))
                part += text[at++];
            if (part.empty()) throw ListingError("invalid name: " + text);
        }
        parts.push_back(part);
        if (at == text.size()) return parts;
        if (text[at] != '.' || ++at == text.size()) throw ListingError("invalid name: " + text);
    }
}

bool isWordByte(unsigned char c) { return std::isalnum(c) || c == '_'; }

// The text after the keywords, or nothing when the statement does not start
// with them.
std::optional<std::string> afterKeywords(const std::string& statement, const std::string& keywords) {
    size_t at = 0;
    size_t from = 0;
    while (from < keywords.size()) {
        size_t blank = keywords.find(' ', from);
        std::string word =
            keywords.substr(from, blank == std::string::npos ? std::string::npos : blank - from);
        from = blank == std::string::npos ? keywords.size() : blank + 1;
        while (at < statement.size() && std::isspace(static_cast<unsigned char>(statement[at]))) ++at;
        if (statement.size() - at < word.size()) return std::nullopt;
        for (size_t i = 0; i < word.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(statement[at + i])) != word[i]) return std::nullopt;
        at += word.size();
        if (at < statement.size() && isWordByte(static_cast<unsigned char>(statement[at])))
            return std::nullopt;
    }
    return trimmed(statement.substr(at));
}

template <typename Item>
const Item& findNamed(const std::vector<Item>& items, const std::string& name, const char* what) {
    for (const Item& item : items)
        if (item.name == name) {
            if (item.failure) throw ListingError(*item.failure);
            return item;
        }
    throw ListingError(std::string(what) + " not found: " + name);
}

template <typename Item>
ResultTable namesOf(const std::vector<Item>& items, const char* column) {
    ResultTable table = stringColumns({column});
    for (const Item& item : items) addRow(table, {item.name});
    return table;
}

// Tables of one container, one row per table; cells chosen by the command.
ResultTable tablesOf(const Container& container, std::initializer_list<const char*> columns,
                     const std::function<std::vector<std::string>(const CatalogTable&)>& cells) {
    ResultTable table = stringColumns(columns);
    for (const CatalogTable& item : container.tables) addRow(table, cells(item));
    return table;
}

const Container& namedContainer(const std::vector<Container>& containers, const Request& request,
                                const char* what) {
    return findNamed(containers, joined(request.name), what);
}

bool isDefaultDatabase(const std::string& name) {
    const std::string lower = lowerCase(name);
    return lower == "default" || lower == "main";
}

// SQLite's own tables and views, by name, as they are now: those created
// while the server runs among them.
void forEachSqliteTable(sqlite3* db, const std::function<void(const std::string&, bool view)>& visit) {
    if (!db) return;
    querySqlite(db,
                "SELECT name, type FROM sqlite_schema WHERE type IN ('table', 'view')"
                " AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' ORDER BY name",
                {}, [&](sqlite3_stmt* row) { visit(columnText(row, 0), columnText(row, 1) == "view"); });
}

// The data source of the server's own database: SQLite's tables, listed
// after the catalog file's data sources (and after the tables of one the
// file names "default").
const char* const kDefaultDataSource = "default";

bool declaresDefaultDataSource(const Catalog& catalog) {
    return std::any_of(catalog.datasources.begin(), catalog.datasources.end(),
                       [](const Container& source) { return source.name == kDefaultDataSource; });
}

ResultTable showDatasources(const Request& request) {
    ResultTable table = stringColumns({"name", "type"});
    for (const Container& source : request.catalog.datasources) addRow(table, {source.name, source.type});
    if (request.db && !declaresDefaultDataSource(request.catalog))
        addRow(table, {kDefaultDataSource, "sqlite"});
    return table;
}

ResultTable typedTablesOf(const Container& container) {
    return tablesOf(container, {"tableName", "tableType", "remarks"}, [](const CatalogTable& t) {
        return std::vector<std::string>{t.name, t.type, t.remarks};
    });
}

ResultTable showDatasourceTables(const Request& request) {
    const std::string name = joined(request.name);
    if (!request.db || name != kDefaultDataSource)
        return typedTablesOf(namedContainer(request.catalog.datasources, request, "data source"));
    ResultTable table =
        declaresDefaultDataSource(request.catalog)
            ? typedTablesOf(namedContainer(request.catalog.datasources, request, "data source"))
            : stringColumns({"tableName", "tableType", "remarks"});
    forEachSqliteTable(request.db, [&](const std::string& sqliteName, bool view) {
        addRow(table, {sqliteName, view ? "VIEW" : "TABLE", ""});
    });
    return table;
}

ResultTable showOstrelDatabases(const Request& request) {
    return namesOf(request.catalog.ostrelDatabases, "databaseName");
}

ResultTable showOstrelTables(const Request& request) {
    return typedTablesOf(namedContainer(request.catalog.ostrelDatabases, request, "database"));
}

ResultTable showDatamarts(const Request& request) {
    return namesOf(request.catalog.datamarts, "datamartName");
}

ResultTable showDatamartTables(const Request& request) {
    return tablesOf(namedContainer(request.catalog.datamarts, request, "data mart"), {"tableName", "remarks"},
                    [](const CatalogTable& t) {
                        return std::vector<std::string>{t.name, t.remarks};
                    });
}

ResultTable showViews(const Request& request) {
    ResultTable table = stringColumns({"viewName", "remarks"});
    for (const CatalogTable& view : request.catalog.views) addRow(table, {view.name, view.remarks});
    return table;
}

ResultTable tableNamesOf(const Container& container) {
    return tablesOf(container, {"tableName"},
                    [](const CatalogTable& t) { return std::vector<std::string>{t.name}; });
}

ResultTable listPipelineContainers(const Request& request) {
    return namesOf(request.catalog.pipelineContainers, "containerName");
}

ResultTable listPipelineRelations(const Request& request) {
    return tableNamesOf(namedContainer(request.catalog.pipelineContainers, request, "pipeline container"));
}

ResultTable showStreamingDatasources(const Request& request) {
    return namesOf(request.catalog.streamingDatasources, "datasourceName");
}

ResultTable showStreamingTables(const Request& request) {
    return tableNamesOf(
        namedContainer(request.catalog.streamingDatasources, request, "streaming data source"));
}

ResultTable metastoreDatabases(const std::vector<ContainerGroup>& metastores, const Request& request) {
    return namesOf(findNamed(metastores, joined(request.name), "metastore").containers, "databaseName");
}

// METASTORE.DATABASE: the database is everything after the metastore.
const Container& metastoreDatabase(const std::vector<ContainerGroup>& metastores, const Request& request) {
    if (request.name.size() < 2)
        throw ListingError("expected METASTORE.DATABASE, got: " + joined(request.name));
    const ContainerGroup& metastore = findNamed(metastores, request.name[0], "metastore");
    return findNamed(metastore.containers, joined(request.name.begin() + 1, request.name.end()), "database");
}

ResultTable listHiveMetastores(const Request& request) {
    return namesOf(request.catalog.hiveMetastores, "metastoreName");
}

ResultTable listHiveDatabases(const Request& request) {
    return metastoreDatabases(request.catalog.hiveMetastores, request);
}

ResultTable listHiveTables(const Request& request) {
    return tableNamesOf(metastoreDatabase(request.catalog.hiveMetastores, request));
}

ResultTable listGlueMetastores(const Request& request) {
    return namesOf(request.catalog.glueMetastores, "metastoreName");
}

ResultTable listGlueDatabases(const Request& request) {
    return metastoreDatabases(request.catalog.glueMetastores, request);
}

ResultTable listGlueTables(const Request& request) {
    const Container& database = metastoreDatabase(request.catalog.glueMetastores, request);
    return tablesOf(database, {"tableName", "databaseName", "tableType", "description"},
                    [&](const CatalogTable& t) {
                        return std::vector<std::string>{t.name, database.name, t.type, t.remarks};
                    });
}

ResultTable showUnityCatalogs(const Request& request) {
    return namesOf(request.catalog.unityCatalogs, "catalogName");
}

ResultTable showUnityNamespaces(const Request& request) {
    return namesOf(findNamed(request.catalog.unityCatalogs, joined(request.name), "catalog").containers,
                   "namespace");
}

const NamespaceNode& namespaceAt(const Request& request) {
    const std::vector<NamespaceNode>* level = &request.catalog.namespaces;
    const NamespaceNode* node = nullptr;
    for (const std::string& part : request.name) {
        node = nullptr;
        for (const NamespaceNode& candidate : *level)
            if (candidate.name == part) node = &candidate;
        if (!node) throw ListingError("namespace not found: " + joined(request.name));
        level = &node->children;
    }
    if (!node) throw ListingError("expected a namespace name");
    if (node->failure) throw ListingError(*node->failure);
    return *node;
}

ResultTable showNamespacesOrTables(const Request& request) {
    ResultTable table = stringColumns({"name", "kind"});
    if (request.name.empty()) {
        for (const NamespaceNode& root : request.catalog.namespaces) addRow(table, {root.name, root.kind});
        return table;
    }
    const NamespaceNode& node = namespaceAt(request);
    for (const NamespaceNode& child : node.children) addRow(table, {child.name, child.kind});
    for (const CatalogTable& item : node.tables) addRow(table, {item.name, "table"});
    return table;
}

// A Unity Catalog namespace answers qualified names (catalog.namespace.table),
// a namespace of the tree bare table names.
ResultTable showTablesIn(const Request& request) {
    const Parts& name = request.name;
    if (name.size() >= 2) {
        for (const ContainerGroup& catalog : request.catalog.unityCatalogs) {
            if (catalog.name != name[0]) continue;
            if (catalog.failure) throw ListingError(*catalog.failure);
            const Container& ns =
                findNamed(catalog.containers, joined(name.begin() + 1, name.end()), "namespace");
            return tablesOf(ns, {"tableName"}, [&](const CatalogTable& t) {
                return std::vector<std::string>{catalog.name + "." + ns.name + "." + t.name};
            });
        }
    }
    const NamespaceNode& node = namespaceAt(request);
    ResultTable table = stringColumns({"tableName"});
    for (const CatalogTable& item : node.tables) addRow(table, {item.name});
    return table;
}

ResultTable showTables(const Request& request) {
    ResultTable table = stringColumns({"qualifiedName", "tableName", "schema", "remarks"});
    for (const auto& row : request.catalog.showTables) addRow(table, row);
    forEachSqliteTable(request.db, [&](const std::string& name, bool view) {
        addRow(table, {"default." + name, name, view ? "Schema Store View" : "default", ""});
    });
    return table;
}

using VisitTable = std::function<void(const Parts&, const CatalogTable&)>;

void visitTables(Parts path, const std::vector<CatalogTable>& tables, const VisitTable& visit) {
    for (const CatalogTable& table : tables) {
        path.push_back(table.name);
        visit(path, table);
        path.pop_back();
    }
}

// Every table of the catalog under each name "desc" may reach it by.
void forEachDescribable(const Catalog& catalog, const VisitTable& visit) {
    for (const auto* kind : {&catalog.datasources, &catalog.ostrelDatabases, &catalog.datamarts,
                             &catalog.pipelineContainers, &catalog.streamingDatasources})
        for (const Container& container : *kind) visitTables({container.name}, container.tables, visit);
    visitTables({"default"}, catalog.views, visit);
    for (const auto* metastores : {&catalog.hiveMetastores, &catalog.glueMetastores})
        for (const ContainerGroup& metastore : *metastores)
            for (const Container& database : metastore.containers) {
                visitTables({database.name}, database.tables, visit);
                visitTables({metastore.name, database.name}, database.tables, visit);
            }
    for (const ContainerGroup& unity : catalog.unityCatalogs)
        for (const Container& ns : unity.containers) visitTables({unity.name, ns.name}, ns.tables, visit);
    std::function<void(const Parts&, const NamespaceNode&)> walk = [&](const Parts& prefix,
                                                                       const NamespaceNode& node) {
        Parts path = prefix;
        path.push_back(node.name);
        visitTables(path, node.tables, visit);
        for (const NamespaceNode& child : node.children) walk(path, child);
    };
    for (const NamespaceNode& root : catalog.namespaces) walk({}, root);
}

ResultTable describeColumns() { return stringColumns({"col_name", "data_type", "comment"}); }

bool describeSqliteTable(sqlite3* db, const std::string& name, ResultTable& table) {
    if (!db) return false;
    querySqlite(db, "SELECT name, type FROM pragma_table_info(?1, 'main') ORDER BY cid", {name},
                [&](sqlite3_stmt* row) {
                    addRow(table, {columnText(row, 0), hiveTypeName(columnText(row, 1)), ""});
                });
    return !table.rows.empty();
}

ResultTable describeTable(const Request& request) {
    Parts name = request.name;
    if (name.empty()) throw ListingError("desc needs a table name");
    if (name.size() == 1) name.insert(name.begin(), "default");
    ResultTable table = describeColumns();
    if (name.size() == 2 && isDefaultDatabase(name[0]) && describeSqliteTable(request.db, name[1], table))
        return table;
    const CatalogTable* found = nullptr;
    forEachDescribable(request.catalog, [&](const Parts& path, const CatalogTable& candidate) {
        if (!found && !candidate.columns.empty() && path == name) found = &candidate;
    });
    if (!found) throw ListingError("Table or view not found: " + joined(request.name));
    for (const CatalogColumn& column : found->columns)
        addRow(table, {column.name, column.type, column.comment});
    return table;
}

enum class Takes { Nothing, Name };

struct Command {
    const char* keywords;
    Takes takes;
    Answer answer;
};

// A statement that begins with a command's keywords is that command, so the
// longer commands come before the shorter ones they begin with.
// USE changes nothing on SQLite: the record shows it was asked, and it
// answers as HiveServer2 does, with no rows.
ResultTable useDatabase(const Request&) { return ResultTable(); }

const Command kCommands[] = {
    {"show datasources", Takes::Nothing, showDatasources},
    {"show datasource tables", Takes::Name, showDatasourceTables},
    {"show ostrel databases", Takes::Nothing, showOstrelDatabases},
    {"show ostrel tables", Takes::Name, showOstrelTables},
    {"show datamarts", Takes::Nothing, showDatamarts},
    {"show datamart tables", Takes::Name, showDatamartTables},
    {"show views", Takes::Nothing, showViews},
    {"list pipeline container", Takes::Nothing, listPipelineContainers},
    {"list pipeline relation", Takes::Name, listPipelineRelations},
    {"show streaming datasource", Takes::Nothing, showStreamingDatasources},
    {"show streaming aggregation tables", Takes::Name, showStreamingTables},
    {"list hive metastores", Takes::Nothing, listHiveMetastores},
    {"list hive metastore databases local", Takes::Name, listHiveDatabases},
    {"list hive metastore tables local", Takes::Name, listHiveTables},
    {"list aws glue metastores", Takes::Nothing, listGlueMetastores},
    {"list aws glue metastore databases local", Takes::Name, listGlueDatabases},
    {"list aws glue metastore tables local", Takes::Name, listGlueTables},
    {"show unity catalog", Takes::Nothing, showUnityCatalogs},
    {"show uc namespaces in", Takes::Name, showUnityNamespaces},
    {"show namespaces or tables in", Takes::Name, showNamespacesOrTables},
    {"show namespaces or tables", Takes::Nothing, showNamespacesOrTables},
    {"show tables in", Takes::Name, showTablesIn},
    {"show tables", Takes::Nothing, showTables},
    {"desc", Takes::Name, describeTable},
    {"use", Takes::Name, useDatabase},
};

}  // namespace

bool answerListingCommand(const std::string& statement, const Catalog& catalog, sqlite3* db, Dialect dialect,
                          ResultTable& table) {
    for (const Command& command : kCommands) {
        if (dialect == Dialect::HiveServer2 && command.answer != useDatabase) continue;
        std::optional<std::string> rest = afterKeywords(statement, command.keywords);
        if (!rest) continue;
        if (command.takes == Takes::Nothing && !rest->empty())
            throw ListingError(std::string("unexpected text after ") + command.keywords + ": " + *rest);
        auto failing = catalog.failing.find(command.keywords);
        if (failing != catalog.failing.end()) throw ListingError(failing->second);
        table = command.answer(Request{catalog, db, parseDottedName(*rest)});
        return true;
    }
    return false;
}

}  // namespace testserver
