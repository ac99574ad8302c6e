// Until the stream includes platform/byte_buffer.h itself.
#pragma once

#include "platform/byte_buffer.h"
