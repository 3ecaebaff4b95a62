// The numbers of entry::Fault (platform/services.h), the one source for
// them: the DOS build's fault handlers in assembly (platform/dos/handlers.S)
// include this file too.
#pragma once

#define KAV_FAULT_DIVIDE_ERROR 0
#define KAV_FAULT_OVERFLOW 1
#define KAV_FAULT_FLOAT_INVALID 2
#define KAV_FAULT_FLOAT_DIVIDE_BY_ZERO 3
#define KAV_FAULT_FLOAT_OVERFLOW 4
