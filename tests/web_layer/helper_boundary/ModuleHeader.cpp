// A helper file that reaches for the whole web layer.
#include "quodl_web.h"
