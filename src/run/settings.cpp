// The run's configuration and the run-time fields beside it.
#include "run/settings.h"

Settings settings;
RunState runState;

void ResetSettings()
{
    settings = Settings();
    runState = RunState();
}
