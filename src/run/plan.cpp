// Gathering a plan's report: text goes on as it was written, and each
// slot (a step's line, a failure line, a count line) becomes one item that
// carrying the plan out writes anew from what it did.
#include "run/plan.h"

#include "run/output.h"

// Turns one thread's captured output into a plan's ordered items. Each write reaches Take through
// TakeInto and becomes, or extends, a text item. BeginSlot marks a position in items, and the
// matching End call folds everything after it into one typed item. Only one position is kept, so
// slots cannot nest.
static PlanItem Item(PlanItemKind kind, std::string text, size_t step = 0)
{
    PlanItem item;
    item.kind = kind;
    item.text = std::move(text);
    item.step = step;
    return item;
}

void Plan::Take(bool toErr, const char* text, size_t len)
{
    PlanItemKind kind = toErr ? PlanItemKind::Err : PlanItemKind::Out;
    if (merge && !items.empty() && items.back().kind == kind) {
        items.back().text.append(text, len);
        return;
    }
    items.push_back(Item(kind, std::string(text, len)));
    merge = true;
}

void Plan::BeginSlot()
{
    slotStart = items.size();
    // Without this, the slot's first text could join the item before slotStart, where TakeSlot
    // would miss it.
    merge = false;
}

std::string Plan::TakeSlot()
{
    std::string text;
    // Text of both streams is joined in the order written; which stream it went to is not kept.
    for (size_t i = slotStart; i < items.size(); i++) text += items[i].text;
    items.resize(slotStart);
    merge = false;
    return text;
}

void Plan::EndStep(PlannedStep step)
{
    std::string text = TakeSlot();
    // The size before the push is the step's index: 0 for the first.
    items.push_back(Item(PlanItemKind::Step, std::move(text), steps.size()));
    steps.push_back(std::move(step));
}

void Plan::EndFailure()
{
    std::string text = TakeSlot();
    items.push_back(Item(PlanItemKind::Failure, std::move(text)));
}

void Plan::EndHeader(const char* dir, const char* body, const char* ext, bool isDirectory)
{
    PlanItem item = Item(PlanItemKind::Header, TakeSlot());
    // Copied into strings, so none of the three may be null.
    item.dir = dir;
    item.body = body;
    item.ext = ext;
    item.isDirectory = isDirectory;
    items.push_back(std::move(item));
}

void Plan::EndCount()
{
    std::string text = TakeSlot();
    items.push_back(Item(PlanItemKind::Count, std::move(text)));
}

size_t LiveSteps(const Plan& plan)
{
    size_t live = 0;
    // Dropped steps stay in the vector, so the indexes in Step items still hold.
    for (const PlannedStep& step : plan.steps) live += step.dropped ? 0 : 1;
    return live;
}

static void TakeInto(void* context, bool toErr, const char* text, size_t len)
{
    static_cast<Plan*>(context)->Take(toErr, text, len);
}

// The capture is per thread: the same thread must stop it, before plan is destroyed.
void StartPlanCapture(Plan* plan) { CaptureOutput(TakeInto, plan); }

void StopPlanCapture() { CaptureOutput(nullptr, nullptr); }
