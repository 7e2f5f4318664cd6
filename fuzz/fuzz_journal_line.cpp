// Fuzz target for the journal's line parser.  The input is one line (line
// feeds become spaces).  Checked: a parsed record's fields lie inside the
// line and end in a zero byte, and a record written back from its fields
// by the escape parses to the same fields again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "journal/journal_format.h"

namespace {

std::string Escape(const char* text, size_t size)
{
    std::string out(EscapedSize(size), '\0');
    out.resize(EscapeField(reinterpret_cast<const unsigned char*>(text), size, out.data()));
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<char> line(data, data + size);
    for (char& c : line)
        if (c == '\n') c = ' ';
    line.push_back('\0');
    JournalLine parsed;
    if (ParseJournalLine(line.data(), size, &parsed) != 0) return 0;
    if (parsed.fieldCount < 0 || parsed.fieldCount > 4) abort();
    std::vector<std::string> fields;
    for (int i = 0; i < parsed.fieldCount; i++) {
        if (parsed.field[i] < line.data() || parsed.field[i] + parsed.length[i] >= line.data() + line.size())
            abort();
        if (parsed.field[i][parsed.length[i]] != '\0') abort();
        fields.emplace_back(parsed.field[i], parsed.length[i]);
    }
    if (parsed.kind != JOURNAL_MOVE && parsed.kind != JOURNAL_MOVE2 && parsed.kind != JOURNAL_EA)
        return 0;
    static const char* const names[] = {"", "", "mv", "mv2", "ea"};
    std::string again = std::string(names[parsed.kind]) + " " + std::to_string(parsed.seq) +
                        (parsed.isDirectory ? " d" : " f");
    for (const std::string& field : fields) again += " " + Escape(field.data(), field.size());
    JournalLine reparsed;
    if (ParseJournalLine(again.data(), again.size(), &reparsed) != 0) abort();
    if (reparsed.kind != parsed.kind || reparsed.seq != parsed.seq ||
        reparsed.fieldCount != parsed.fieldCount)
        abort();
    for (int i = 0; i < reparsed.fieldCount; i++) {
        if (std::string(reparsed.field[i], reparsed.length[i]) != fields[static_cast<size_t>(i)]) abort();
    }
    return 0;
}
