#include "engine/document/ReportError.h"

void ReportError(int32_t /*category*/, int32_t /*position*/, const char* /*format*/, ...) {}
