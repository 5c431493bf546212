#pragma once

// The LV2 atom headers, whose own iteration macros GCC warns about
// (parentheses in a declaration); the project iterates with their functions.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wparentheses"
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#pragma GCC diagnostic pop
