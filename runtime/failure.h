// Failures: how a run-time operation fails (a numbered run-time error or a
// fatal failure, neither of which returns) and the faults that fail the same
// way. Each goes on to the report and the end (runtime/end.h), which never
// call back here.
#pragma once
#include <cstdint>

#include "runtime/error_codes.h"

[[noreturn]] void RaiseError(std::uint8_t number);
[[noreturn]] void RaiseFatal(MessageCode code);
