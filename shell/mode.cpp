// The new today.bat's mode: who may read it and who may write it.
//
// It starts from the mode of the file it replaces (a new file, or one that
// replaces a link: 0666 masked by the umask). When the new file's group is
// not the old file's (it takes the runner's group, or a setgid directory's),
// the group bits are those that the old file gave everyone else: the members
// of the new group could do no more than that with the old file, so write
// access never passes to a group that did not have it. Then the read bits
// that the source does not grant to the same people go: group read stays
// only when the source grants it and either the new file has the source's
// group or the source is readable by all; others' read stays only when the
// source is readable by its group and by others.
#include <sys/stat.h>

#include "shell/kavsh.h"

namespace kavsh {

namespace {

mode_t CurrentUmask() {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

}  // namespace

mode_t NewTargetMode(const struct stat* old, const struct stat& source, gid_t group) {
    mode_t mode = old ? old->st_mode & 0777 : 0666 & ~CurrentUmask();
    if (old && old->st_gid != group) mode = (mode & ~S_IRWXG) | ((mode & S_IRWXO) << 3);
    const mode_t readable = source.st_mode;
    if (!(readable & S_IRGRP) || (group != source.st_gid && !(readable & S_IROTH))) mode &= ~S_IRGRP;
    if (!(readable & S_IROTH) || !(readable & S_IRGRP)) mode &= ~S_IROTH;
    return mode & 0777;
}

}  // namespace kavsh
