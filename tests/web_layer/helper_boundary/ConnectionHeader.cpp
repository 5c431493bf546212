// A helper file that reaches for the plug-in's end of the link.
#include "HelperConnection.h"
