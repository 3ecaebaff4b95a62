// The cursor question (ESC [ 6 n): where the terminal's cursor is, and, for a
// terminal that reports no size, how big it is (the cursor sent to the far
// corner and asked again, then put back).
//
// The answer comes in on the terminal's input, where keys typed before the
// program started or while it runs wait for the next program. Nothing is
// ever put back into that input, so the question is asked only where the
// answer can be read without taking a key: on a terminal in canonical mode
// with no line waiting, with only the echo turned off and R made a line's
// end, so that the answer is a line of its own and every key typed meanwhile
// is taken by the terminal as it would be without the program. A line that
// comes before the answer cannot be told from it unread: one shorter than
// any answer is left alone and the question given up (the answer then goes
// where that line goes); one as long as an answer is read, and lost when it
// is not one.
//
// What the terminal sends back is read away whatever its shape: a line that
// begins with ESC [ and ends in R is its answer even when it is not one that
// can be used (one number, a row or column 0: the terminal is then taken as
// silent), a second answer that came with the first is read too, and an
// answer without its R, which no line end ever makes readable, is taken
// once the wait for it is over (all that the terminal holds then, which is
// that unfinished line alone), so that none of it reaches the next program.
//
// A terminal that does not answer within 200 ms is silent: it is not asked
// again and no key is waited for on it. Its answer may still come: the
// question's settings stay until the terminal is handed on (to the
// interpreter, or at the end), and then the answer is waited for until a
// second has passed since the question and read away, so that it reaches
// neither the next program nor the screen.
#include <cerrno>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/posix/display.h"
#include "platform/posix/posix.h"
#include "platform/posix/sequences.h"

namespace display {

namespace {

constexpr long AnswerWaitMs = 200;
constexpr long LateAnswerMs = 1000;
// An answer, ESC [ row ; column R, is 6 bytes at least, 16 at most here;
// one of another shape, ESC [ R, 3 at least.
constexpr int ShortestAnswer = 3;
constexpr int LongestAnswer = 16;

struct Question {
    int fd = -1;         // where the answer is read
    bool opened;         // ... a descriptor of our own
    bool silent;         // not answered: not asked again
    bool outstanding;    // answers still to come, the question's settings kept for them
    bool unusable;       // an answer came that gives no position
    unsigned expected;   // answers asked for and not read yet
    timespec asked;
} question;

long MillisecondsSince(const timespec& start) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long>((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000);
}

int Pending(int fd) {
    int count = 0;
    return ioctl(fd, FIONREAD, &count) == 0 ? count : 0;
}

bool Readable(int fd) {
    int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && (flags & O_ACCMODE) != O_WRONLY;
}

// The terminal on standard output, for reading: by its name; where it has
// none that can be opened (no /dev/pts in a chroot), standard output itself
// when it was opened for reading too, or standard input on the same terminal.
int QuestionFd() {
    if (question.fd >= 0) return question.fd;
    if (const char* name = ttyname(1)) {
        int fd = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0) {
            question.opened = true;
            return question.fd = fd;
        }
    }
    if (Readable(1)) return question.fd = 1;
    struct stat in, out;
    if (isatty(0) == 1 && Readable(0) && fstat(0, &in) == 0 && fstat(1, &out) == 0 && in.st_rdev == out.st_rdev)
        return question.fd = 0;
    return -1;
}

// The terminal's answer, of whatever shape: ESC [ ... R.
bool AnswerShaped(const char* line, long length) {
    return length >= ShortestAnswer && line[0] == 0x1B && line[1] == '[' && line[length - 1] == 'R';
}

}  // namespace

bool ParseCursorAnswer(const char* line, long length, unsigned& row, unsigned& column) {
    if (!AnswerShaped(line, length)) return false;
    unsigned values[2] = {0, 0};
    int which = 0, digits = 0;
    for (long i = 2; i < length - 1; ++i) {
        char c = line[i];
        if (c == ';' && which == 0 && digits > 0) {
            which = 1;
            digits = 0;
        } else if (c >= '0' && c <= '9' && digits < 5) {
            values[which] = values[which] * 10 + static_cast<unsigned>(c - '0');
            ++digits;
        } else {
            return false;
        }
    }
    if (which != 1 || digits == 0 || values[0] == 0 || values[1] == 0) return false;
    row = values[0];
    column = values[1];
    return true;
}

namespace {

enum class Line { Answer, Unusable, Other, Ahead, None };

// One line of input, when one has come: an answer; an answer that gives no
// position; another line read; a line ahead that is left alone (too short to
// be an answer, or longer than all the answers still to come); or none yet.
Line ReadLine(int fd, unsigned& row, unsigned& column) {
    int pending = Pending(fd);
    if (pending <= 0) return Line::None;
    if (pending < ShortestAnswer || pending > LongestAnswer * static_cast<int>(question.expected)) return Line::Ahead;
    char line[LongestAnswer * 2];
    ssize_t n = read(fd, line, sizeof line);  // a line at most, in canonical mode
    if (n <= 0) return Line::None;
    if (ParseCursorAnswer(line, n, row, column)) return Line::Answer;
    return AnswerShaped(line, n) ? Line::Unusable : Line::Other;
}

// Answers the terminal sent with the last one asked for, read away.
void ReadExtraAnswers(int fd) {
    for (int pending; (pending = Pending(fd)) >= ShortestAnswer && pending <= LongestAnswer;) {
        char line[LongestAnswer * 2];
        if (read(fd, line, sizeof line) <= 0) return;
    }
}

// An answer without its R: once no line is waiting, all that the terminal
// holds is that unfinished line, taken without canonical mode and read away
// (the terminal is left in the question's settings, put back by the caller).
void ReadUnfinishedAnswer(int fd) {
    if (Pending(fd) != 0) return;
    termios settings;
    if (tcgetattr(fd, &settings) != 0) return;
    settings.c_lflag &= static_cast<tcflag_t>(~ICANON);
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    if (tcsetattr(fd, TCSANOW, &settings) != 0) return;
    char bytes[LongestAnswer * 2];
    for (int pending; (pending = Pending(fd)) > 0;) {
        if (pending > LongestAnswer) return;  // more than an answer: keys typed, left alone
        if (read(fd, bytes, sizeof bytes) <= 0) return;
    }
}

// Waits until `limit` ms after the question (a stop starts the wait again)
// for the answers still expected, of `total`; true when the last has been
// read. The first answer is the cursor's, the second the measured size.
bool ReadAnswers(long limit, unsigned total, unsigned* rows, unsigned* columns) {
    int fd = question.fd;
    unsigned stops = posix::Stops();
    while (question.expected > 0) {
        if (posix::Stops() != stops) {
            stops = posix::Stops();
            clock_gettime(CLOCK_MONOTONIC, &question.asked);
        }
        long elapsed = MillisecondsSince(question.asked);
        if (elapsed >= limit) return false;
        pollfd p{fd, POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(limit - elapsed));
        if (ready <= 0) continue;  // EINTR or the deadline, looked at above
        unsigned row, column;
        switch (ReadLine(fd, row, column)) {
        case Line::Answer: {
            unsigned index = total - question.expected;
            if (rows && index < 2) rows[index] = row;
            if (columns && index < 2) columns[index] = column;
            --question.expected;
            break;
        }
        case Line::Unusable:
            question.unusable = true;
            --question.expected;
            break;
        case Line::Ahead: question.expected = 0; return false;
        case Line::Other:
        case Line::None:
            if (p.revents & (POLLHUP | POLLERR)) return false;
            break;
        }
    }
    ReadExtraAnswers(fd);
    return !question.unusable;
}

}  // namespace

Asked AskCursor(unsigned& row, unsigned& column, bool measure) {
    if (question.silent) return Asked::Silent;
    if (!posix::Foreground(1)) return Asked::NotAsked;
    int fd = QuestionFd();
    if (fd < 0) return Asked::NotAsked;
    // A line typed ahead would come before the answer: not asked.
    if (Pending(fd) > 0 || !posix::EnterRawMode(fd, posix::Mode::Question)) return Asked::NotAsked;
    if (Pending(fd) > 0) {
        posix::LeaveRawMode();
        return Asked::NotAsked;
    }
    namespace s = sequences;
    static constexpr auto both = s::Join(s::AskCursor, s::SaveCursor, s::FarCorner, s::AskCursor, s::RestoreCursor);
    if (measure) WriteWhole(1, both.data(), both.size() - 1);
    else WriteWhole(1, s::AskCursor, sizeof s::AskCursor - 1);
    clock_gettime(CLOCK_MONOTONIC, &question.asked);
    question.expected = measure ? 2 : 1;
    unsigned rows[2] = {0, 0}, columns[2] = {0, 0};
    bool answered = ReadAnswers(AnswerWaitMs, question.expected, rows, columns);
    if (!answered) {
        question.silent = true;
        question.unusable = false;
        question.outstanding = question.expected > 0;
        if (!question.outstanding) posix::LeaveRawMode();
        return Asked::Silent;
    }
    posix::LeaveRawMode();
    if (measure) NoteMeasuredSize(rows[1], columns[1]);
    row = rows[0];
    column = columns[0];
    return Asked::Answered;
}

bool Silent() { return question.silent; }

}  // namespace display

namespace posix {

void EndCursorQuestion(bool wait) {
    if (!display::question.outstanding) return;
    display::question.outstanding = false;
    if (wait && !display::ReadAnswers(display::LateAnswerMs, display::question.expected, nullptr, nullptr) &&
        display::question.expected > 0)
        display::ReadUnfinishedAnswer(display::question.fd);
    display::question.expected = 0;
    LeaveRawMode();
}

}  // namespace posix
