// The plan as a text file for the user's editor, and the edited text read
// back.  The file holds one line per rename, "OLD -> NEW", below a line
// "in FOLDER" that names their folder; names and folders are escaped as
// the journal escapes them, so that every name is one word of one line.
// Reading back is strict: a line that does not name a planned rename, or
// names one twice, or gives a new name that is more than the old one in
// another letter case, refuses the whole plan.
#include "front/confirm.h"

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "journal/journal_format.h"
#include "rename/rename.h"

namespace {

const char PLAN_HEADER[] =
    "# zarn: the renames below are made when the editor ends with status 0.\n"
    "# Delete a line to leave its entry alone.  Change only the letter case\n"
    "# of a new name (after \"->\"); anything else refuses the whole plan.\n"
    "# A line \"in FOLDER\" names the folder of the lines after it.  Names are\n"
    "# written as the journal writes them: \\xHH stands for a byte such as a\n"
    "# blank.  Lines that begin with '#' are not read.\n";

void PutEscaped(std::string* out, const std::string& text)
{
    std::vector<char> buf(EscapedSize(text.size()));
    size_t n = EscapeField(reinterpret_cast<const unsigned char*>(text.data()), text.size(), buf.data());
    out->append(buf.data(), n);
}

// The words of a line, split at blanks (a name never holds one unescaped).
std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] == ' ' || line[i] == '\t') {
            i++;
            continue;
        }
        size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t') i++;
        words.push_back(line.substr(start, i - start));
    }
    return words;
}

// The text an escaped word stands for; false when it is no escaped text.
bool Unescaped(std::string word, std::string* text)
{
    long n = UnescapeField(word.data(), word.size());
    if (n < 0) return false;
    text->assign(word.data(), static_cast<size_t>(n));
    return true;
}

bool IsOneName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.size() <= static_cast<size_t>(NAME_MAX_LEN) &&
           name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

RunError LineError(size_t number, const char* what)
{
    std::string text = "--edit: line " + std::to_string(number) + " of the plan " + what + "; nothing is renamed";
    return MakeError(1, text.c_str());
}

}  // namespace

std::string PlanFileText(const Plan& plan)
{
    std::string text = PLAN_HEADER;
    std::string folder;
    bool first = true;
    for (const PlannedStep& step : plan.steps) {
        if (step.dropped) continue;
        std::string dir = step.path.substr(0, step.dirLength);
        if (first || dir != folder) {
            text += "\nin ";
            PutEscaped(&text, dir);
            text += "\n";
            folder = dir;
            first = false;
        }
        // A line that begins with '#' is a comment: an old name that does
        // so begins with its escape instead.
        size_t lineStart = text.size();
        PutEscaped(&text, step.path.substr(step.dirLength));
        if (text[lineStart] == '#') text.replace(lineStart, 1, "\\x23");
        text += " -> ";
        PutEscaped(&text, step.newName);
        text += "\n";
    }
    return text;
}

RunError ReadEditedPlan(const char* text, size_t len, Plan* plan)
{
    // Every live step by its folder and old name.
    std::map<std::pair<std::string, std::string>, size_t> planned;
    for (size_t i = 0; i < plan->steps.size(); i++) {
        const PlannedStep& step = plan->steps[i];
        if (!step.dropped)
            planned[{step.path.substr(0, step.dirLength), step.path.substr(step.dirLength)}] = i;
    }
    std::vector<std::string> newNames(plan->steps.size());
    std::vector<bool> listed(plan->steps.size(), false);
    std::string folder;
    bool inFolder = false;
    size_t number = 0;
    for (size_t at = 0; at <= len;) {
        const char* end = static_cast<const char*>(memchr(text + at, '\n', len - at));
        size_t lineEnd = end ? static_cast<size_t>(end - text) : len;
        std::string line(text + at, lineEnd - at);
        at = lineEnd + 1;
        number++;
        // An editor that ends lines with CR LF adds a byte no name holds raw.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::vector<std::string> words = Words(line);
        if (words.empty() || words[0][0] == '#') continue;
        if (words.size() == 2 && words[0] == "in") {
            if (!Unescaped(words[1], &folder)) return LineError(number, "names its folder in a form the plan never has");
            inFolder = true;
            continue;
        }
        if (words.size() != 3 || words[1] != "->")
            return LineError(number, "is neither \"in FOLDER\" nor \"OLD -> NEW\"");
        std::string oldName, newName;
        if (!Unescaped(words[0], &oldName) || !Unescaped(words[2], &newName))
            return LineError(number, "holds a name in a form the plan never has");
        auto found = inFolder ? planned.find({folder, oldName}) : planned.end();
        if (found == planned.end()) return LineError(number, "names no planned rename");
        size_t i = found->second;
        if (listed[i]) return LineError(number, "names a rename a second time");
        if (!IsOneName(newName) || !EqualIgnoringCase(oldName.c_str(), newName.c_str()))
            return LineError(number, "gives a new name that differs from the old one beyond letter case");
        listed[i] = true;
        newNames[i] = newName;
    }
    for (size_t i = 0; i < plan->steps.size(); i++) {
        PlannedStep& step = plan->steps[i];
        if (step.dropped) continue;
        // A step left out, or one whose new name is its old one, renames nothing.
        if (!listed[i] || newNames[i] == step.path.substr(step.dirLength)) {
            step.dropped = true;
        } else if (newNames[i] != step.newName) {
            step.newName = newNames[i];
            step.newBody = newNames[i];
            step.newExt.clear();
        }
    }
    return RunError();
}
