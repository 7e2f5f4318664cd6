/*
 * Checks the JSON Lines writer byte for byte against expected text. A table pairs raw byte strings
 * with their JSON form and runs each through AppendJsonString. A second test chains members onto
 * one JsonLine and compares what Close returns, so nothing is written to standard output.
 */
#include "run/json_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Json(const std::string& bytes)
{
    std::string out;
    AppendJsonString(&out, bytes.data(), bytes.size());
    return out;
}

struct Row {
    const char* bytes;
    size_t length;
    const char* json;
};

// Takes string literals only: sizeof counts the terminator, which the 1 removes, so "a\0b" gives 4
// - 1 = 3 where strlen would stop at 1.
#define ROW(bytes, json) {bytes, sizeof bytes - 1, json}

// Where a literal is split before "A", the split keeps the hex escape from taking the A as another
// digit.
const Row rows[] = {
    // Well-formed UTF-8 is copied; JSON's own escapes for '"', '\' and controls.
    ROW("A.TXT", "\"A.TXT\""),
    ROW("caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80", "\"caf\xc3\xa9 \xe6\x97\xa5 \xf0\x9f\x98\x80\""),
    ROW("a\"b\\c", "\"a\\\"b\\\\c\""),
    ROW("\n\t\x01\x1f\x7f", "\"\\u000a\\u0009\\u0001\\u001f\x7f\""),
    ROW("a\0b", "\"a\\u0000b\""),
    // A byte that starts no well-formed character is escaped alone, and
    // what follows it is read afresh.
    ROW("\xff\xfe", "\"\\udcff\\udcfe\""),
    ROW("CAF\xc9.TXT", "\"CAF\\udcc9.TXT\""),
    ROW("\xe2\x82" "A", "\"\\udce2\\udc82A\""),
    ROW("\xe2\x82", "\"\\udce2\\udc82\""),
    ROW("\x80\xc3\xa9", "\"\\udc80\xc3\xa9\""),
    // Overlong forms, surrogates and code points past U+10FFFF.
    ROW("\xc0\xaf", "\"\\udcc0\\udcaf\""),
    ROW("\xe0\x80\xaf", "\"\\udce0\\udc80\\udcaf\""),
    ROW("\xf0\x8f\xbf\xbf", "\"\\udcf0\\udc8f\\udcbf\\udcbf\""),
    ROW("\xed\xa0\x80", "\"\\udced\\udca0\\udc80\""),
    ROW("\xed\x9f\xbf", "\"\xed\x9f\xbf\""),
    ROW("\xf4\x90\x80\x80", "\"\\udcf4\\udc90\\udc80\\udc80\""),
    ROW("\xf4\x8f\xbf\xbf", "\"\xf4\x8f\xbf\xbf\""),
    ROW("\xf5\x80", "\"\\udcf5\\udc80\""),
};

TEST(AppendJsonString, EscapesWhatJsonAndUtf8Need)
{
    for (const Row& row : rows) {
        EXPECT_EQ(Json(std::string(row.bytes, row.length)), row.json) << "bytes: " << row.bytes;
    }
}

TEST(JsonLine, MembersInOrderNullForNoText)
{
    JsonLine json("summary");
    // nullptr selects the const char* overload, which writes null; the std::string overload takes
    // its length from the string.
    json.Text("journal", nullptr).Number("changed", -3).Flag("check", true).Text("old", std::string("a\xff", 2));
    EXPECT_EQ(json.Close(), "{\"event\":\"summary\",\"journal\":null,\"changed\":-3,\"check\":true,\"old\":\"a\\udcff\"}\n");
}

}  // namespace
