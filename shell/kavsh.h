// What the files of kavsh share: the command line's words, the names of the
// files a copy works on, the temporary it writes, the new file's mode, the
// signals that remove a temporary, and the messages.
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace kavsh {

// --- Messages (messages.cpp): a message is one line on standard output.
// A message that cannot be written changes nothing: the copy's outcome is
// the exit code, whatever became of the line.
void Say(const std::string& line);
std::string Reason(int error);

// --- Names (names.cpp).
bool EqualFolded(std::string_view a, std::string_view b);  // equal but for ASCII letter case
std::vector<std::string> SplitWords(std::string_view line);
// The line of "kavsh /C line": the arguments after "/C" (or "/c", also
// joined to the line, "/Ccopy") joined with blanks; false when the first
// argument does not begin with it. argv[0] is the program's name.
bool CommandLine(int argc, char** argv, std::string& line);
std::string DirPrefix(const std::string& path);    // up to and including the last slash
std::string BaseName(const std::string& path);     // after the last slash
std::string DirectoryOf(const std::string& path);  // the directory that holds path, for open(2)
// The entry of the directory `directory` that equals `base` but for case: of
// several, the byte-wise smallest. False with errno as the directory's read
// left it when there is none.
bool FindFolded(int directory, const std::string& base, std::string& found);
// The file that `name` stands for: itself when it exists (or cannot be
// looked up for another reason), else one whose name differs only in case.
std::string ResolveName(const std::string& name);

// --- The temporary the copy is written to (temporary.cpp), in the target's
// directory, until it takes the target's name.
struct Temporary {
    int directory;
    int fd;
    bool named;            // it has a name in the directory (the signal path removes it)
    char linkPath[40];     // an unnamed file's /proc path, for linkat
};
// Made readable and writable by its owner only; false with errno set.
bool CreateTemporary(Temporary& temporary, int directory);
// The complete, synced file put in place of `name` and closed; false with
// errno set (the caller then discards it). `nameExists`: whether the name
// was there when the copy began.
bool CommitTemporary(Temporary& temporary, const char* name, bool nameExists);
void DiscardTemporary(Temporary& temporary);  // keeps errno

// --- Signals (signals.cpp): every signal that ends kavsh removes a named
// temporary first; a write error (a closed pipe, the file size limit) is an
// error of the write, not an end.
void InstallSignalHandlers();
void BlockCleanupSignals(sigset_t& saved);
void RestoreSignalMask(const sigset_t& saved);
void NoteTemporary(int directory);  // the directory of the named temporary, -1: none; with the signals blocked
char* TemporaryNameBuffer();                              // 32 bytes, read by the signal path

// --- The new file's access (access.cpp): an access list, the mode's three
// classes where there are no ACLs. Rights are 4 read, 2 write, 1 execute.
enum class AccessTag { Owner, User, GroupOwner, Group, Mask, Other };
struct AccessEntry {
    AccessTag tag;
    unsigned id;  // the user or group of a named entry
    unsigned rights;
};
struct AccessList {
    std::vector<AccessEntry> entries;
};
AccessList ListFromMode(mode_t mode);
// `old`: the list of the regular file it replaces, or null (a new name, or a
// link replaced), with `oldSt` its status; `directoryDefault`: the
// directory's default ACL (empty: none); `source` and `sourceSt`: the day
// file's; `user` and `group`: the new file's owner and group.
AccessList NewTargetAccess(const AccessList* old, const struct stat* oldSt, const AccessList* directoryDefault,
                           const AccessList& source, const struct stat& sourceSt, uid_t user, gid_t group);
mode_t ModeOf(const AccessList& list);
bool Extended(const AccessList& list);  // more than the mode can hold
// A file's list, by path or descriptor: the mode's where the file system
// keeps no ACLs; false with errno set when it cannot be read.
bool ReadAccess(const char* path, mode_t mode, AccessList& list);
bool ReadAccessOf(int fd, mode_t mode, AccessList& list);
// A directory's default ACL, empty when it has none; false with errno set.
bool ReadDefaultAccess(const char* directory, AccessList& list);
// The list given to the file: 0, or the errno.
int SetAccess(int fd, const AccessList& list);

// --- The copy (copy.cpp): gives the exit code.
int Copy(const std::string& source, const std::string& target);

}  // namespace kavsh
