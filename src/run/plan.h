// A plan: the renames a run would make, found as check mode finds them,
// kept with the report check mode wrote for them, so that the user can see
// it (or edit it) before it is carried out, step by step and no further.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One rename of the plan, as the tree was when the plan was made.
struct PlannedStep {
    std::string path;        // the entry's path
    size_t dirLength = 0;    // bytes of path before the entry's name
    std::string newName;     // the name it is to get
    // The old and new names in the parts the report line shows.
    std::string body, ext, newBody, newExt;
    bool isDirectory = false;
    uint64_t listedInode = 0;   // as the listing gave it, for the journal
    // The entry's identity (EntryIdentity), which it must still have when
    // the step is carried out; known is false when it could not be read.
    bool known = false;
    uint64_t inode = 0;
    int64_t born = -1;
    bool dropped = false;    // taken out of the plan by the user
};

// What the report of the plan holds, in order: text as it was written to
// either stream; the line that opens a directory, whose path is written
// as it is when the plan is carried out (below a directory renamed since);
// the line of a planned step; the failure line of a rename check mode
// found would fail; and a directory's count line, which counts the steps
// before it that were done.
enum class PlanItemKind { Out, Err, Header, Step, Failure, Count };

struct PlanItem {
    PlanItemKind kind = PlanItemKind::Out;
    std::string text;   // as check mode wrote it
    size_t step = 0;    // the step of a Step item
    // Of a Header: the directory's path as planned, and for a
    // directory's own header its name.
    std::string dir, body, ext;
    bool isDirectory = false;
};

struct Plan {
    std::vector<PlannedStep> steps;
    std::vector<PlanItem> items;
    // The items of the walk; the ones after them are its check summary,
    // shown with the plan but not part of the report of carrying it out.
    size_t walkItems = 0;

    // Takes the text written to a stream (the capture of CaptureOutput).
    void Take(bool toErr, const char* text, size_t len);
    // Opens the slot of one step's line, one failure line or one count
    // line, which the matching End call closes: what was written between
    // them becomes that item's text.
    void BeginSlot();
    void EndStep(PlannedStep step);
    void EndFailure();
    void EndCount();
    void EndHeader(const char* dir, const char* body, const char* ext, bool isDirectory);

private:
    std::string TakeSlot();
    size_t slotStart = 0;
    bool merge = false;   // the next text may go on the last item
};

// The steps of plan that are not dropped.
size_t LiveSteps(const Plan& plan);

// Sends what the calling thread writes into plan until StopPlanCapture.
void StartPlanCapture(Plan* plan);
void StopPlanCapture();
