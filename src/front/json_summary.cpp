// The summary object that ends a --json report.
#include "front/json_summary.h"

#include "run/json_lines.h"

void WriteJsonSummary(const Run& run, JournalWriter& writer)
{
    const Options& o = run.options;
    char journal[PATH_BUF];
    bool kept = writer.KeptPath(journal, sizeof journal);
    JsonLine json("summary");
    json.Text("action", o.redo ? "redo" : o.undo ? "undo" : "convert");
    json.Flag("check", o.checkOnly);
    json.Number("changed", run.totals.changed);
    json.Number("longnames", run.totals.eaChanged);
    json.Number("failed", run.totals.failed);
    json.Text("journal", kept ? journal : nullptr);
    // A redo reverts an undo's journal.
    if (o.undo) json.Text("reverted", run.reverted[0] ? run.reverted : nullptr);
    json.Write();
}
