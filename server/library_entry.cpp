// The library's own translation unit: the exports live in kest_server, linked whole.
#include "platform/export.h"
