// bios:: for the host: the terminal on standard output as the display.
//
// When standard output is a terminal that the program is in the foreground
// of, it is a colour text screen of the terminal's size (at most 255 rows
// and 255 columns: on a bigger terminal, the rows next to the cursor),
// driven with VT100/ANSI sequences; each service call is written with one
// write(2). Every byte is drawn as a character cell, as a PC's text screen
// shows it: code page 437 glyphs in UTF-8 (or '?' when the locale is not
// UTF-8), never a control of the terminal. Otherwise (redirected output, a
// program in the background) the display is a notional 80x25 screen whose
// writes go nowhere: nothing of the screen services ever lands there.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include <strings.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/hosted/display.h"
#include "platform/posix/host.h"

namespace {

using hosted::video;

constexpr int AnswerWaitMs = 200;

struct Display {
    bool known;             // standard output looked at
    bool terminal;          // ... and it is a terminal the program may use as its screen
    bool reported;          // the console device has been reported: the screen is kept
    bool silent;            // the terminal did not answer a cursor report: not asked again
    bool guessed;           // the cursor is where a child left it, unknown: cursorWord stands for it
    unsigned top;           // the terminal row of the screen's row 0
} display;

bool OnTerminal() {
    if (!display.known) {
        display.known = true;
        display.terminal = isatty(1) == 1 && host::Foreground(1);
    }
    return display.terminal;
}

// --- Character cells.

// The terminal's locale, as LC_ALL, LC_CTYPE and LANG name it (the first
// one set), read once.
bool Utf8Terminal() {
    static int utf8 = -1;
    if (utf8 < 0) {
        const char* locale = nullptr;
        for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
            locale = std::getenv(name);
            if (locale && *locale) break;
            locale = nullptr;
        }
        utf8 = 0;
        for (const char* p = locale; p && *p && !utf8; ++p)
            utf8 = strncasecmp(p, "UTF-8", 5) == 0 || strncasecmp(p, "UTF8", 4) == 0;
    }
    return utf8 == 1;
}

// The bytes that show `c` as a cell: at most 3.
std::size_t CellBytes(std::uint8_t c, char* out) {
    if (c >= 0x20 && c < 0x7F) {
        out[0] = static_cast<char>(c);
        return 1;
    }
    if (!Utf8Terminal()) {
        out[0] = '?';
        return 1;
    }
    unsigned u = hosted::Glyph(c);
    if (u < 0x80) {
        out[0] = static_cast<char>(u);
        return 1;
    }
    if (u < 0x800) {
        out[0] = static_cast<char>(0xC0 | u >> 6);
        out[1] = static_cast<char>(0x80 | (u & 0x3F));
        return 2;
    }
    out[0] = static_cast<char>(0xE0 | u >> 12);
    out[1] = static_cast<char>(0x80 | (u >> 6 & 0x3F));
    out[2] = static_cast<char>(0x80 | (u & 0x3F));
    return 3;
}

// A write to a terminal that a stop (Ctrl-Z) cannot cut in two: the
// sequences the stop writes never land inside one of ours.
void WriteWhole(int fd, const char* bytes, std::size_t count) {
    sigset_t stop, saved;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_BLOCK, &stop, &saved);
    host::WriteAll(fd, bytes, count);
    sigprocmask(SIG_SETMASK, &saved, nullptr);
}

// --- The screen: the terminal's size, and the rows of it the program uses.

using hosted::Size;

Size TerminalSize() {
    winsize ws{};
    Size s{25, 80};
    if (OnTerminal() && ioctl(1, TIOCGWINSZ, &ws) == 0) {
        if (ws.ws_row > 0) s.rows = ws.ws_row;
        if (ws.ws_col > 0) s.columns = ws.ws_col;
    }
    if (s.rows < 2) s.rows = 2;
    if (s.columns < 2) s.columns = 2;
    return s;
}

struct Screen {
    unsigned rows, columns;  // as the BIOS reports them
    unsigned top;            // the terminal row of row 0
};

Screen CurrentScreen() {
    Size size = TerminalSize();
    Size reported = hosted::Reported(static_cast<int>(size.rows), static_cast<int>(size.columns));
    Screen s{reported.rows, reported.columns, 0};
    s.top = display.top > size.rows - s.rows ? size.rows - s.rows : display.top;
    return s;
}

// The screen's rows on a terminal taller than a BIOS can report.
void PlaceScreen(unsigned cursorRow) { display.top = hosted::ScreenTop(TerminalSize().rows, static_cast<int>(cursorRow)); }

// One service call's sequences, written at once.
struct Out {
    char bytes[1024];
    std::size_t length = 0;

    void Put(const char* text) {
        while (*text && length < sizeof bytes) bytes[length++] = *text++;
    }
    void Byte(char c) {
        if (length < sizeof bytes) bytes[length++] = c;
    }
    void Cell(std::uint8_t c) {
        char glyph[3];
        std::size_t n = CellBytes(c, glyph);
        if (length + n > sizeof bytes) Send();
        for (std::size_t i = 0; i < n; ++i) bytes[length++] = glyph[i];
    }
    void Number(unsigned n) {
        char digits[12];
        int count = 0;
        do {
            digits[count++] = static_cast<char>('0' + n % 10);
            n /= 10;
        } while (n);
        while (count) Byte(digits[--count]);
    }
    // CUP, from 0-based terminal row and column.
    void MoveTo(unsigned row, unsigned column) {
        Put("\x1b[");
        Number(row + 1);
        Byte(';');
        Number(column + 1);
        Byte('H');
    }
    // The text attribute as SGR: 7 is the terminal's default colours; the
    // others are approximated by the eight ANSI colours, bright and blink.
    void Attribute(std::uint8_t attribute) {
        Put("\x1b[0");
        if (attribute != 7) {
            static constexpr char ansi[8] = {'0', '4', '2', '6', '1', '5', '3', '7'};  // from CGA order
            if (attribute & 0x08) Put(";1");
            if (attribute & 0x80) Put(";5");
            Put(";3");
            Byte(ansi[attribute & 7]);
            Put(";4");
            Byte(ansi[attribute >> 4 & 7]);
        }
        Byte('m');
    }
    void Send() {
        WriteWhole(1, bytes, length);
        length = 0;
    }
};

// --- The cursor question (ESC [ 6 n).
//
// The answer ESC [ row ; column R comes in with whatever was typed: keys
// typed before the program started or while it ran. Those bytes are read
// with the answer and put back into the terminal's input (TIOCSTI), in their
// order, so that they reach the next program. Where the system does not
// allow that, a terminal with input waiting is not asked. An answer that
// does not come within the wait is read away later, when that keeps every
// other byte: when the terminal is handed on (raw mode stays until then, so
// that it is not echoed) and at the end.

struct Question {
    int fd = -1;
    int pushBack = -1;  // TIOCSTI allowed: 1, refused: 0, not tried yet: -1
    bool outstanding;   // asked, the answer not read yet
    bool holdsRaw;      // ... and the raw mode of the question kept for it
    // The answer being read: bytes that may still be part of it.
    std::uint8_t partial[16];
    unsigned partialLength;
    unsigned row, column;
    // Input that is not the answer, to be put back.
    std::uint8_t kept[4096];
    unsigned keptLength;
} question;

void Keep(std::uint8_t b) {
    if (question.keptLength < sizeof question.kept) question.kept[question.keptLength++] = b;
}

void KeepPartial() {
    for (unsigned i = 0; i < question.partialLength; ++i) Keep(question.partial[i]);
    question.partialLength = 0;
}

// One byte of input: true when it completes an answer.
bool Feed(std::uint8_t b) {
    unsigned n = question.partialLength;
    bool digit = b >= '0' && b <= '9';
    bool fits = false;
    if (n == 0) fits = b == 0x1B;
    else if (n == 1) fits = b == '[';
    else if (n < sizeof question.partial - 1) {
        bool semicolonSeen = std::memchr(question.partial, ';', n) != nullptr;
        std::uint8_t last = question.partial[n - 1];
        if (digit) fits = true;
        else if (b == ';') fits = !semicolonSeen && last != '[';
        else if (b == 'R') fits = semicolonSeen && last != ';';
    }
    if (!fits) {
        KeepPartial();
        if (b == 0x1B) question.partial[question.partialLength++] = b;
        else Keep(b);
        return false;
    }
    question.partial[question.partialLength++] = b;
    if (b != 'R') return false;
    unsigned r = 0, c = 0, i = 2;
    for (; question.partial[i] != ';'; ++i) r = r < 100000 ? r * 10 + (question.partial[i] - '0') : r;
    for (++i; question.partial[i] != 'R'; ++i) c = c < 100000 ? c * 10 + (question.partial[i] - '0') : c;
    question.partialLength = 0;
    if (r == 0 || c == 0) return false;
    question.row = r;
    question.column = c;
    return true;
}

int Pending(int fd) {
    int count = 0;
    return ioctl(fd, FIONREAD, &count) == 0 ? count : 0;
}

// TIOCSTI with no byte: EFAULT when the system would take one.
bool PushBackAllowed(int fd) {
    if (question.pushBack < 0) question.pushBack = ioctl(fd, TIOCSTI, nullptr) < 0 && errno == EFAULT;
    return question.pushBack == 1;
}

// What has come in already, read without waiting. True when it held the answer.
bool ReadPending(int fd) {
    bool answered = false;
    for (int n = Pending(fd); n > 0; --n) {
        std::uint8_t b;
        if (read(fd, &b, 1) != 1) break;
        answered = Feed(b) || answered;
    }
    return answered;
}

void PutBack(int fd) {
    for (unsigned i = 0; i < question.keptLength; ++i)
        if (ioctl(fd, TIOCSTI, &question.kept[i]) != 0) break;
    question.keptLength = 0;
}

long MillisecondsSince(const timespec& start) {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
}

enum class Asked { Answered, Silent, NotAsked };

// Asks the terminal where its cursor is, with a bounded wait (a stop does
// not use it up).
Asked AskCursor(unsigned& row, unsigned& column) {
    if (display.silent) return Asked::Silent;
    if (!host::Foreground(1)) return Asked::NotAsked;
    if (question.fd < 0) {
        const char* name = ttyname(1);
        if (name) question.fd = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (question.fd < 0) return Asked::Silent;
    }
    int fd = question.fd;
    if (!host::EnterRawMode(fd)) return Asked::NotAsked;
    if (Pending(fd) > 0 && !PushBackAllowed(fd)) {
        host::LeaveRawMode();
        return Asked::NotAsked;
    }
    question.partialLength = question.keptLength = 0;
    WriteWhole(fd, "\x1b[6n", 4);
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    unsigned stops = host::Stops();
    bool answered = false;
    while (!answered) {
        if (host::Stops() != stops) {
            stops = host::Stops();
            clock_gettime(CLOCK_MONOTONIC, &start);
        }
        long elapsed = MillisecondsSince(start);
        if (elapsed >= AnswerWaitMs) break;
        pollfd p{fd, POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(AnswerWaitMs - elapsed));
        if (ready <= 0) continue;  // EINTR or the deadline, looked at above
        std::uint8_t b;
        ssize_t n = read(fd, &b, 1);
        if (n == 1) answered = Feed(b);
        else if (n == 0) break;
    }
    // What came after the answer goes back behind what came before it.
    if (answered) {
        ReadPending(fd);
        KeepPartial();
    }
    if (PushBackAllowed(fd)) PutBack(fd);
    question.keptLength = 0;
    if (!answered) {
        display.silent = true;
        question.outstanding = question.holdsRaw = true;
        return Asked::Silent;
    }
    host::LeaveRawMode();
    row = question.row;
    column = question.column;
    return Asked::Answered;
}

}  // namespace

namespace host {

void EndCursorQuestion(bool last) {
    if (!question.outstanding) return;
    int fd = question.fd;
    bool raw = question.holdsRaw;
    question.holdsRaw = false;
    if (!raw && last && question.pushBack == 1) raw = EnterRawMode(fd);
    if (raw && question.pushBack == 1) {
        // With the answer read away, a sequence begun after it is input;
        // without it, the bytes begun are the answer's first ones.
        if (ReadPending(fd)) {
            KeepPartial();
            question.outstanding = false;
        }
        PutBack(fd);
    }
    if (raw) LeaveRawMode();
    if (last) {
        question.outstanding = false;
        question.partialLength = 0;
    }
}

bool ConsoleTerminal(std::uint16_t handle) {
    if (isatty(handle) != 1 || !Foreground(handle)) return false;
    if (handle != 1) return true;
    display.reported = true;
    return OnTerminal();
}

void WriteToHandle(std::uint16_t handle, const std::uint8_t* bytes, std::size_t count) {
    if (isatty(handle) != 1) {
        WriteAll(handle, bytes, count);
        return;
    }
    char out[512];
    std::size_t length = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (length > sizeof out - 3) {
            WriteWhole(handle, out, length);
            length = 0;
        }
        std::uint8_t c = bytes[i];
        if (c == '\r' || c == '\n') out[length++] = static_cast<char>(c);
        else length += CellBytes(c, out + length);
    }
    WriteWhole(handle, out, length);
}

}  // namespace host

namespace hosted {

Size ScreenSize() {
    Screen screen = CurrentScreen();
    return {screen.rows, screen.columns};
}

}  // namespace hosted

namespace bios {

// On a terminal the cursor is where the terminal says (a child may have moved
// it); without an answer it is where the cursor word says: row 1, column 1
// at the start, else where the program last put it. A terminal that cannot
// be asked at the start is not used as a screen (the console then writes
// plain bytes); later, the cursor is left where it is and the cursor word
// stands for it.
CursorState GetCursor(std::uint8_t) {
    CursorState s = hosted::NotedCursor();
    if (!OnTerminal()) return s;
    unsigned row, column;
    switch (AskCursor(row, column)) {
    case Asked::Answered: {
        Size size = TerminalSize();
        if (row > size.rows) row = size.rows;
        PlaceScreen(row - 1);
        Screen screen = CurrentScreen();
        unsigned r = row - 1 - screen.top;
        s.row = static_cast<std::uint8_t>(r >= screen.rows ? screen.rows - 1 : r);
        s.column = static_cast<std::uint8_t>((column > screen.columns ? screen.columns : column) - 1);
        display.guessed = false;
        break;
    }
    case Asked::NotAsked:
        if (!display.reported) display.terminal = false;
        else display.guessed = true;
        break;
    case Asked::Silent: break;
    }
    return s;
}

void SetCursorPosition(std::uint8_t, std::uint8_t row, std::uint8_t column) {
    std::uint16_t word = static_cast<std::uint16_t>(row << 8 | column);
    bool stays = display.guessed && word == video.cursorWord;
    video.cursorWord = word;
    if (!OnTerminal() || stays) return;
    display.guessed = false;
    Out out;
    out.MoveTo(row + CurrentScreen().top, column);
    out.Send();
}

void SetCursorShape(std::uint16_t shape) {
    video.shape = shape;
    if (!OnTerminal()) return;
    Out out;
    if (shape & CursorHidden) {
        host::NoteCursorHidden(true);
        out.Put("\x1b[?25l");
        out.Send();
    } else {
        // The terminal is about to be someone else's (a child, the next
        // program): a late answer is read away now.
        host::EndCursorQuestion(false);
        out.Put("\x1b[?25h");
        out.Send();
        host::NoteCursorHidden(false);
    }
}

// Whole rows scroll inside a scroll region (DECSTBM) by line feeds at its
// bottom, so that rows outside the window, the bottom row above all, are
// never touched; the region is reset and the cursor put back in the same
// write. A window narrower than the screen is approximated by its rows; a
// window from row 0 takes the terminal's rows above the screen along.
// Zero lines, or more than the window holds, blank the window.
void ScrollUp(std::uint8_t lines, std::uint8_t attribute, std::uint8_t top, std::uint8_t left,
              std::uint8_t bottom, std::uint8_t right) {
    if (!OnTerminal()) return;
    Screen screen = CurrentScreen();
    if (!hosted::ClipWindow({screen.rows, screen.columns}, top, left, bottom, right)) return;
    display.guessed = false;
    Out out;
    out.Put("\x1b" "7");
    out.Attribute(attribute);
    if (lines == 0 || lines > bottom - top) {
        for (unsigned row = top; row <= bottom; ++row) {
            out.MoveTo(row + screen.top, left);
            out.Put("\x1b[");
            out.Number(right - left + 1u);
            out.Byte('X');  // ECH: blanks without moving the cursor
            if (out.length > sizeof out.bytes - 32) out.Send();
        }
        out.Put("\x1b[0m" "\x1b" "8");
        out.Send();
        return;
    }
    host::NoteScrollRegion(true);
    out.Put("\x1b[");
    out.Number(top == 0 ? 1u : top + screen.top + 1u);
    out.Byte(';');
    out.Number(bottom + screen.top + 1u);
    out.Byte('r');
    out.MoveTo(bottom + screen.top, 0);
    for (unsigned i = 0; i < lines; ++i) out.Byte('\n');
    out.Put("\x1b[r" "\x1b[0m" "\x1b" "8");
    out.Send();
    host::NoteScrollRegion(false);
}

// Cells of one row, each character drawn as its glyph.
void WriteCells(std::uint8_t row, std::uint8_t column, const std::uint8_t* characters, std::uint16_t count,
                std::uint8_t attribute) {
    if (!OnTerminal()) return;
    Screen screen = CurrentScreen();
    if (!hosted::ClipCells({screen.rows, screen.columns}, row, column, count)) return;
    display.guessed = false;
    Out out;
    out.MoveTo(row + screen.top, column);
    out.Attribute(attribute);
    for (std::uint16_t i = 0; i < count; ++i) out.Cell(characters[i]);
    if (attribute != 7) out.Put("\x1b[0m");
    out.Send();
}

}  // namespace bios
