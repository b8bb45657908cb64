// libFuzzer target: statement text as an application hands it over, through
// what the driver does to it before it goes to the server: the lexer, escape
// translation, the qualified-name split and the parameter-marker scan, with
// the properties the rest of the driver counts on. The same bytes are also
// placed as a character parameter's value, which must stay one literal.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "statement/escapes.h"
#include "statement/execute.h"
#include "statement/param_literal.h"
#include "statement/params.h"
#include "statement/sql_lexer.h"

namespace {

using namespace plexor::statement;
using plexor::fuzz::check;

// The tokens cover the text without a gap or an overlap, none empty, and a
// marker is the one byte "?".
void checkTokens(std::string_view sql, const std::vector<SqlToken>& tokens) {
    size_t at = 0;
    for (const SqlToken& token : tokens) {
        check(token.begin == at && token.size > 0, "tokens follow one another without gaps");
        if (token.kind == SqlTokenKind::Marker) check(token.size == 1 && sql[at] == '?', "a marker is one ?");
        at = token.end();
    }
    check(at == sql.size(), "the tokens cover the whole text");
}

void checkMarkers(const std::string& text) {
    size_t previous = 0;
    bool first = true;
    for (size_t offset : markerOffsets(text)) {
        check(offset < text.size() && text[offset] == '?', "a marker offset points at a ?");
        check(first || offset > previous, "marker offsets ascend");
        previous = offset;
        first = false;
    }
}

// A character parameter placed as a literal is one closed literal token, so
// no byte of it can end the literal early or be read as a marker; a value the
// driver refuses (a NUL, invalid UTF-8) leaves the text as it was.
void checkLiteral(const std::string& value) {
    ParamValue param;
    param.cType = SQL_C_CHAR;
    param.data = value.data();
    param.length = static_cast<SQLLEN>(value.size());
    std::string placed = "SELECT ";
    SqlRefusal refusal;
    if (!appendParamLiteral(placed, param, refusal)) {
        check(placed == "SELECT ", "a refused value leaves the text as it was");
        return;
    }
    const std::vector<SqlToken> tokens = lexSql(placed);
    check(tokens.size() == 3 && tokens[2].kind == SqlTokenKind::Literal && tokens[2].closed &&
              tokens[2].end() == placed.size(),
          "a placed value is one closed literal");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    checkTokens(text, lexSql(text));
    checkMarkers(text);
    const std::string split = splitQualifiedNames(text);
    checkTokens(split, lexSql(split));
    std::string translated;
    SqlRefusal refusal;
    if (translateEscapes(text, translated, refusal)) {
        checkTokens(translated, lexSql(translated));
        checkMarkers(translated);
    } else {
        check(translated.empty(), "a refused translation leaves its output as it was");
        check(!refusal.message.empty(), "a refused translation says why");
    }
    checkLiteral(text);
    return 0;
}
