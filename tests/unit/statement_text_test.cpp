// The rewriting of statement text before it goes to the server, and the text
// the exports hand over.
#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "driver/text.h"
#include "statement/execute.h"
#include "unit_support.h"

using plexor::driver::toWide;
using plexor::driver::WideString;
using plexor::statement::splitQualifiedNames;

namespace {

TEST(StatementTextTest, QualifiedNamesInOneQuotePairAreSplit) {
    struct Case {
        const char* in;
        const char* out;
    };
    const std::vector<Case> cases = {
        {"select * from `src.db`.`t`", "select * from `src`.`db`.`t`"},
        {"select * from `a.b.c`.`t`", "select * from `a`.`b`.`c`.`t`"},
        {"select * from `a.b`", "select * from `a.b`"},  // the last part stays whole
        {"select * from `a`.`b.c`", "select * from `a`.`b.c`"},
        {"select * from `x``y.z`.t", "select * from `x``y`.`z`.t"},  // doubled back-quotes stay doubled
        {"select 'a.`b.c`.d'", "select 'a.`b.c`.d'"},                // literals are never rewritten
        {"select 'it''s `a.b`.c'", "select 'it''s `a.b`.c'"},
        {"select \"`a.b`.c\" from t", "select \"`a.b`.c\" from t"},
        {"select 'open `a.b`.c", "select 'open `a.b`.c"},
        {"select `open.a.b", "select `open.a.b"},
        // Nothing in a literal or comment is rewritten, and neither ends early.
        {R"(select 'don\'t `x.y`.z', `a.b`.c)", R"(select 'don\'t `x.y`.z', `a`.`b`.c)"},
        {"select 1 -- it's `a.b`.c\n, `a.b`.c", "select 1 -- it's `a.b`.c\n, `a`.`b`.c"},
        {"select /* `a.b`.c */ `a.b`.c", "select /* `a.b`.c */ `a`.`b`.c"},
        {"select `a.b` . c", "select `a.b` . c"},
        {"select '\xC3\xBC' from `d\xC3\xBC.s`.t", "select '\xC3\xBC' from `d\xC3\xBC`.`s`.t"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(splitQualifiedNames(c.in), c.out) << c.in;
}

// Both exports hand the body UTF-8 text of the length given; the statement
// keeps it as it goes to the server.
class PreparedText : public StatementTest {
  protected:
    std::string keptText() const { return static_cast<plexor::driver::Statement*>(stmt_)->statementText; }
};

TEST_F(PreparedText, ExportsKeepUtf8OfTheGivenLength) {
    auto* narrow = reinterpret_cast<SQLCHAR*>(const_cast<char*>("select 1; garbage"));
    ASSERT_EQ(SQLPrepare(stmt_, narrow, 8), SQL_SUCCESS);
    EXPECT_EQ(keptText(), "select 1");

    WideString wide = toWide("select '\xF0\x9F\x98\x80' from `a.b`.t; x");
    ASSERT_EQ(SQLPrepareW(stmt_, wide.data(), static_cast<SQLINTEGER>(wide.size() - 3)), SQL_SUCCESS);
    EXPECT_EQ(keptText(), "select '\xF0\x9F\x98\x80' from `a`.`b`.t");
}

TEST_F(PreparedText, NullTextsAndBadLengthsAreRefused) {
    auto* text = reinterpret_cast<SQLCHAR*>(const_cast<char*>("select 1"));
    WideString wide = toWide("select 1");
    EXPECT_EQ(SQLPrepare(stmt_, nullptr, SQL_NTS), SQL_ERROR);
    EXPECT_EQ(SQLPrepare(stmt_, text, 0), SQL_ERROR);
    EXPECT_EQ(SQLPrepareW(stmt_, wide.data(), -5), SQL_ERROR);
    EXPECT_EQ(SQLExecDirectW(stmt_, nullptr, SQL_NTS), SQL_ERROR);
    EXPECT_EQ(static_cast<plexor::driver::Statement*>(stmt_)->prepared, 0);
}

// The narrow and wide forms share one body, yet each names itself, never the
// other form, in its refusal (record and box) and its log lines. The
// statement is not connected, so a text it accepts still fails to run.
SQLCHAR* narrowText(const char* text) { return reinterpret_cast<SQLCHAR*>(const_cast<char*>(text)); }

template <SQLRETURN (*Export)(SQLHSTMT, SQLWCHAR*, SQLINTEGER)>
SQLRETURN callWide(SQLHSTMT stmt, const char* text) {
    WideString wide = toWide(text != nullptr ? text : "");
    return Export(stmt, text != nullptr ? wide.data() : nullptr, SQL_NTS);
}

TEST_F(PreparedText, EachFormNamesItselfInItsRefusalAndLogLines) {
    struct Form {
        const char* name;
        SQLRETURN (*call)(SQLHSTMT, const char* text);  // a null text is a null pointer
        bool runs;
    };
    const Form forms[] = {
        {"SQLPrepare", [](SQLHSTMT s, const char* t) { return SQLPrepare(s, narrowText(t), SQL_NTS); },
         false},
        {"SQLPrepareW", callWide<SQLPrepareW>, false},
        {"SQLExecDirect", [](SQLHSTMT s, const char* t) { return SQLExecDirect(s, narrowText(t), SQL_NTS); },
         true},
        {"SQLExecDirectW", callWide<SQLExecDirectW>, true},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        const std::string name = form.name;
        const size_t before = logMessages("[DEBUG]").size();
        platform_.clear();

        EXPECT_EQ(form.call(stmt_, nullptr), SQL_ERROR);
        EXPECT_EQ(records(stmt().diag), std::vector<std::string>{"HY009 " + name + " - bad params"});
        EXPECT_EQ(platform_.boxTexts(), std::vector<std::string>{name + " - bad params"});
        EXPECT_EQ(form.call(stmt_, "select 1"), form.runs ? SQL_ERROR : SQL_SUCCESS);

        std::vector<std::string> lines = logMessages("[DEBUG]");
        lines.erase(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(before));
        auto logged = [&](const std::string& line) {
            return std::find(lines.begin(), lines.end(), line) != lines.end();
        };
        EXPECT_TRUE(logged(name + " - query : select 1"));
        if (form.runs) EXPECT_TRUE(logged(name + " exited on with -1"));
        for (const Form& other : forms) {
            if (other.name == form.name) continue;
            const std::string otherName = std::string(other.name) + " ";
            for (const std::string& line : lines) EXPECT_NE(line.rfind(otherName, 0), 0u) << line;
        }
    }
}

}  // namespace
