#pragma once
// Letter case and surrounding blanks of statement, command and header text.
// Only ASCII letters change case: the bytes of UTF-8 names pass unchanged.
#include <cctype>
#include <string>

namespace testserver {

inline std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

inline std::string upperCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

inline std::string trimmed(const std::string& text, const char* blanks = " \t\r\n\f\v") {
    size_t begin = text.find_first_not_of(blanks);
    if (begin == std::string::npos) return "";
    return text.substr(begin, text.find_last_not_of(blanks) - begin + 1);
}

}  // namespace testserver
