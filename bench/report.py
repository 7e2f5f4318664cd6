#!/usr/bin/env python3
"""Turn the results of bench/run.sh into a markdown table.

Usage: report.py OUT N...
Reads OUT/results/N/ (tools, NN.json from hyperfine, NN.rss from
/usr/bin/time in KiB, NN.check from check_tree.py) and OUT/tree-N.json.
"""

import json
import os
import sys

BUDGET_PER_ENTRY = 120      # bytes of zarn's peak memory per entry, besides the names


def load(res, tool_id):
    with open(os.path.join(res, tool_id + ".json")) as fh:
        result = json.load(fh)["results"][0]
    try:
        with open(os.path.join(res, tool_id + ".rss")) as fh:
            rss_kib = int(fh.read().split()[-1])
    except (OSError, ValueError, IndexError):
        rss_kib = None
    with open(os.path.join(res, tool_id + ".check")) as fh:
        verdicts = [line.strip() for line in fh if line.strip()]
    return result, rss_kib, verdicts


def verdict(verdicts, runs):
    wrong = [v for v in verdicts if not v.startswith("ok")]
    if not verdicts:
        return "not checked"
    if wrong:
        return "**wrong** (%d of %d runs): %s" % (len(wrong), len(verdicts),
                                                 wrong[-1][len("WRONG: "):])
    # Every timed run and the memory run.
    if len(verdicts) < runs + 1:
        return "yes (%d of %d runs checked)" % (len(verdicts), runs + 1)
    return "yes"


def table(out, n):
    res = os.path.join(out, "results", str(n))
    with open(os.path.join(out, "tree-%d.json" % n)) as fh:
        tree = json.load(fh)
    rows, medians, notes = [], {}, []
    with open(os.path.join(res, "tools")) as fh:
        tools = [line.rstrip("\n").split("\t") for line in fh if line.strip()]
    loaded = {}
    for tool_id, name, _check, basis in tools:
        if not os.path.exists(os.path.join(res, tool_id + ".json")):
            continue
        loaded[tool_id] = load(res, tool_id)
        if name.startswith("floor (") :
            medians["floor"] = loaded[tool_id][0]["median"]
        elif name.startswith("floor, walk"):
            medians["walk"] = loaded[tool_id][0]["median"]
    for tool_id, name, _check, basis in tools:
        if tool_id not in loaded:
            rows.append("| %s | %d | not run | | | | |" % (name, n))
            continue
        result, rss_kib, verdicts = loaded[tool_id]
        median = result["median"]
        base = medians.get(basis)
        ratio = "%.2f × %s" % (median / base, "floor" if basis == "floor" else "walk-only floor") \
            if base else "-"
        if rss_kib is None:
            rss = per_entry = "-"
        else:
            rss = "%.1f" % (rss_kib / 1024)
            per_entry = "%d" % round(rss_kib * 1024 / n)
        rows.append("| %s | %d | %.3f | %s | %s | %s | %s |" % (
            name, n, median, ratio, rss, per_entry,
            verdict(verdicts, len(result["times"]))))
        if name.startswith("zarn -a -r -qq") and rss_kib is not None:
            budget = BUDGET_PER_ENTRY * n + tree["name_bytes"]
            notes.append("zarn's peak memory at %d entries: %.1f MiB = %d bytes per entry; "
                         "budget %d × entries + %d bytes of names = %.1f MiB (%s)." % (
                             n, rss_kib / 1024, round(rss_kib * 1024 / n),
                             BUDGET_PER_ENTRY, tree["name_bytes"], budget / 2 ** 20,
                             ("within" if rss_kib * 1024 <= budget else "**over**")
                             if n >= 1000000 else
                             "the target is set for 1,000,000 entries, where the process's "
                             "fixed size counts for little"))
    head = ("| tool | N | median s | ratio | peak RSS MiB | RSS bytes/entry | correct |\n"
            "|---|---:|---:|---|---:|---:|---|")
    return "\n".join([head] + rows), notes


def main():
    out = sys.argv[1]
    all_notes = []
    for n in sys.argv[2:]:
        text, notes = table(out, int(n))
        print(text)
        print()
        all_notes += notes
    for note in all_notes:
        print("- " + note)


if __name__ == "__main__":
    main()
