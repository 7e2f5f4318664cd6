// Reads a quoted name back: the inverse of QuoteText, kept obvious.  The
// unit tests and the fuzz target quote a name, read it back and compare,
// which shows that no two names are written alike.
#pragma once

#include <string>

namespace reference {

inline int HexDigit(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// "\\" is one backslash; "\t", "\n", "\r" and "\x" with two lower-case hex
// digits are their bytes; a backslash before anything else is itself.
inline std::string Unquote(const std::string& quoted)
{
    std::string name;
    size_t i = 0;
    while (i < quoted.size()) {
        char c = quoted[i];
        char next = i + 1 < quoted.size() ? quoted[i + 1] : '\0';
        if (c != '\\' || i + 1 == quoted.size()) {
            name += c;
            i++;
        } else if (next == '\\' || next == 't' || next == 'n' || next == 'r') {
            name += next == '\\' ? '\\' : next == 't' ? '\t' : next == 'n' ? '\n' : '\r';
            i += 2;
        } else if (next == 'x' && i + 3 < quoted.size() && HexDigit(quoted[i + 2]) >= 0 &&
                   HexDigit(quoted[i + 3]) >= 0) {
            name += static_cast<char>(HexDigit(quoted[i + 2]) * 16 + HexDigit(quoted[i + 3]));
            i += 4;
        } else {
            name += c;
            i++;
        }
    }
    return name;
}

}  // namespace reference
