#pragma once
// A stand-in for the server's listing commands: answers from a script, and
// a record of every command in the order it was run.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "catalog/catalog_results.h"

using plexor::catalog::AnswerRows;
using plexor::catalog::CatalogCommandRunner;

struct ScriptedServer {
    std::map<std::string, AnswerRows> answers;  // a command not listed answers no rows
    std::set<std::string> failing;
    std::vector<std::string> commands;

    CatalogCommandRunner runner() {
        return [this](const std::string& command, const std::string&, AnswerRows& rows) {
            commands.push_back(command);
            if (failing.count(command) != 0) return false;
            auto answer = answers.find(command);
            if (answer != answers.end())
                rows.insert(rows.end(), answer->second.begin(), answer->second.end());
            return true;
        };
    }
};
