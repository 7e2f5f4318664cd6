// The report of one change: the text lines of report_lines.cpp, the reason
// line of -v, and the object of --json.
#include "convert/outcome.h"

#include <cstring>
#include <string>

#include "convert/report_lines.h"
#include "platform/platform.h"
#include "run/json_lines.h"
#include "run/output.h"

namespace {

const char LONG_NAME_LABEL[] = ".LONGNAME:  ";

std::string Joined(const char* body, const char* ext) { return std::string(body) + ext; }

// The full path the entry has, or would have, under its new name: its
// folder and the new name.
std::string NewPath(const ChangeOutcome& o)
{
    const char* slash = strrchr(o.path, '/');
    size_t dirLength = slash ? static_cast<size_t>(slash - o.path) + 1 : 0;
    return std::string(o.path, dirLength) + o.newBody + o.newExt;
}

// Whether the failure is a name in the way: the new name held by another
// entry.  The attribute's text names no entry.
bool NameInTheWay(const ChangeOutcome& o)
{
    return o.error == PERR_EXISTS && !o.reason && o.kind != ChangeKind::LongName;
}

const char* ReasonText(const ChangeOutcome& o) { return o.reason ? o.reason : PlatformErrorText(o.error); }

// The event's name: what was done, would be done in check mode, or failed.
const char* EventName(const ChangeOutcome& o, bool checkOnly)
{
    static const char* const names[3][3] = {
        {"renamed", "would_rename", "rename_failed"},
        {"longname_written", "longname_would_write", "longname_failed"},
        {"longname_applied", "longname_would_apply", "longname_apply_failed"},
    };
    int column = o.error != 0 ? 2 : checkOnly ? 1 : 0;
    return names[static_cast<int>(o.kind)][column];
}

void WriteJson(const Options& options, const ChangeOutcome& o)
{
    JsonLine json(EventName(o, options.checkOnly));
    json.Text("kind", o.isDirectory ? "dir" : "file");
    if (o.kind == ChangeKind::LongName) {
        json.Text("path", o.path);
        json.Text("old", Joined(o.oldBody, o.oldExt));
        json.Text("new", Joined(o.newBody, o.newExt));
    } else {
        json.Text("old", o.path);
        json.Text("new", NewPath(o));
    }
    if (o.error != 0) {
        json.Text("error", ReasonText(o));
        if (NameInTheWay(o)) json.Text("in_the_way", NewPath(o));
    }
    json.Write();
}

// "zarn: PATH: REASON", the line -v adds after a failure line.
void WriteReason(const ChangeOutcome& o)
{
    if (NameInTheWay(o)) {
        std::string name = Joined(o.newBody, o.newExt);
        ReportNames({"", o.path, ": ", name.c_str(), " is in the way"});
        return;
    }
    std::string tail = o.kind == ChangeKind::LongName ? ": .LONGNAME: " : ": ";
    tail += ReasonText(o);
    ReportNames({"", o.path, tail.c_str()});
}

}  // namespace

void ReportOutcome(const Options& options, OutLine& line, const ChangeOutcome& o)
{
    if (options.json) {
        WriteJson(options, o);
        return;
    }
    const char* label = o.kind == ChangeKind::LongName ? LONG_NAME_LABEL : "";
    if (o.error == 0) {
        PrintChangeLine(options.quiet, line, label, o.oldBody, o.oldExt, o.isDirectory, o.newBody, o.newExt);
        return;
    }
    PrintFailureLine(options.quiet, line, label, o.oldBody, o.oldExt, o.isDirectory);
    if (options.verbose && options.quiet == Quiet::Full) WriteReason(o);
}
