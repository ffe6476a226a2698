#include "lampmeter/chooser_state.h"

QString ChosenPath;
int16_t ChooserCancelled = 0;
