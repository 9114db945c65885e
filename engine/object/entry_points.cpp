// The library's C-linkage registration entry points. (Filled in with the engine object.)
#include "morvane/qocomp.h"
