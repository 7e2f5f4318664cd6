// JSON Lines, the report of --json: every line of standard output one JSON
// object.  Names are byte strings that need not be UTF-8.  A byte that is
// no part of a well-formed UTF-8 character is written as the lone
// surrogate U+DC00 + byte ("\udc80" to "\udcff"), as Python's
// "surrogateescape" decodes it: no well-formed UTF-8 text holds a
// surrogate, so every name reads back byte for byte.
#pragma once

#include <cstddef>
#include <string>

// Appends to out the JSON string (with its quotes) that stands for the
// length bytes at text, escaped as the header says; '"', '\' and the
// control characters take their JSON escapes, everything else of
// well-formed UTF-8 is copied as it is.
void AppendJsonString(std::string* out, const char* text, size_t length);

// One object being put together, "{"event":EVENT" first; each call adds a
// member after it.  Write sends it, with its line end, to standard output
// (or the calling worker's part of the report, WriteOut).
class JsonLine {
public:
    explicit JsonLine(const char* event);

    // A string member; a null value is written as null.
    JsonLine& Text(const char* key, const char* value);
    JsonLine& Text(const char* key, const std::string& value);
    JsonLine& Number(const char* key, long long value);
    JsonLine& Flag(const char* key, bool value);

    // The object as it stands, closed, with its line end.
    std::string Close() const;
    void Write() const;

private:
    void Key(const char* key);
    std::string text_;
};
