// TODO: placeholder until the front end lands.
#include "front/settings.h"
Settings settings;
RunState runState;
void ResetSettings() { settings = Settings(); runState = RunState(); }
