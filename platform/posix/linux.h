// Which of the Linux-only paths a build takes. Each has a POSIX fallback
// (posix_spawn for clone, argv[0] and the install path for /proc/self/exe, a
// named temporary for O_TMPFILE and /proc/self/fd); KAV_PORTABLE forces the
// fallbacks on Linux too, so that they are built and tested there.
#pragma once

#if defined(__linux__) && !defined(KAV_PORTABLE)
#define KAV_LINUX_PATHS 1
#else
#define KAV_LINUX_PATHS 0
#endif
