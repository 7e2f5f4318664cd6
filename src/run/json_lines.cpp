// JSON Lines writer.  A string is walked as UTF-8 (RFC 3629: no overlong
// form, no surrogate, nothing past U+10FFFF); each byte that does not start
// a well-formed character is escaped alone, so that what follows it is read
// afresh, as a strict decoder with surrogateescape does.
#include "run/json_lines.h"

#include <cstdio>
#include <cstring>

#include "run/output.h"

namespace {

// The length of the well-formed UTF-8 character at s (of at most left
// bytes), or 0 when the byte at s starts none.
size_t WellFormedLength(const unsigned char* s, size_t left)
{
    unsigned char c = s[0];
    if (c < 0x80) return 1;
    size_t length;
    unsigned char low = 0x80, high = 0xBF;   // the bounds of the second byte
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        if (c == 0xE0) low = 0xA0;    // overlong below U+0800
        if (c == 0xED) high = 0x9F;   // the surrogates U+D800 to U+DFFF
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        if (c == 0xF0) low = 0x90;    // overlong below U+10000
        if (c == 0xF4) high = 0x8F;   // past U+10FFFF
    } else {
        return 0;
    }
    if (left < length || s[1] < low || s[1] > high) return 0;
    for (size_t i = 2; i < length; i++) {
        if (s[i] < 0x80 || s[i] > 0xBF) return 0;
    }
    return length;
}

}  // namespace

void AppendJsonString(std::string* out, const char* text, size_t length)
{
    static const char hex[] = "0123456789abcdef";
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    out->push_back('"');
    for (size_t i = 0; i < length;) {
        unsigned char c = s[i];
        size_t n = WellFormedLength(s + i, length - i);
        if (n == 0) {
            out->append("\\udc");
            out->push_back(hex[c >> 4]);
            out->push_back(hex[c & 15]);
            i++;
        } else if (c == '"' || c == '\\') {
            out->push_back('\\');
            out->push_back(static_cast<char>(c));
            i++;
        } else if (c < 0x20) {
            out->append("\\u00");
            out->push_back(hex[c >> 4]);
            out->push_back(hex[c & 15]);
            i++;
        } else {
            out->append(text + i, n);
            i += n;
        }
    }
    out->push_back('"');
}

JsonLine::JsonLine(const char* event)
{
    text_ = "{\"event\":";
    AppendJsonString(&text_, event, strlen(event));
}

void JsonLine::Key(const char* key)
{
    text_.push_back(',');
    AppendJsonString(&text_, key, strlen(key));
    text_.push_back(':');
}

JsonLine& JsonLine::Text(const char* key, const char* value)
{
    Key(key);
    if (value)
        AppendJsonString(&text_, value, strlen(value));
    else
        text_.append("null");
    return *this;
}

JsonLine& JsonLine::Text(const char* key, const std::string& value)
{
    Key(key);
    AppendJsonString(&text_, value.data(), value.size());
    return *this;
}

JsonLine& JsonLine::Number(const char* key, long long value)
{
    Key(key);
    char digits[32];
    int length = snprintf(digits, sizeof digits, "%lld", value);
    text_.append(digits, static_cast<size_t>(length));
    return *this;
}

JsonLine& JsonLine::Flag(const char* key, bool value)
{
    Key(key);
    text_.append(value ? "true" : "false");
    return *this;
}

std::string JsonLine::Close() const { return text_ + "}\n"; }

void JsonLine::Write() const
{
    std::string line = Close();
    WriteOut(line.data(), line.size());
}
