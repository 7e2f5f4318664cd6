// The CPUs a run may use, for the default number of rename workers.
#include <sched.h>
#include <unistd.h>

#include "platform/platform.h"

int UsableCpus()
{
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    int count = sched_getaffinity(0, sizeof allowed, &allowed) == 0 ? CPU_COUNT(&allowed) : 0;
    if (count <= 0 || (online > 0 && online < count)) count = online > 0 ? static_cast<int>(online) : 1;
    return count;
}
