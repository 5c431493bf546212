#include "quodl_events.h"

#include "ChangeHandOff.cpp"
