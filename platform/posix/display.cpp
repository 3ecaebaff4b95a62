// bios:: for the host: the terminal on standard output as the display.
//
// When standard output is a terminal it is a colour text screen of the
// terminal's size, driven with VT100/ANSI sequences; each service call is
// written with one write(2). Otherwise the display is a notional 80x25
// screen whose writes go nowhere: nothing of the screen services ever lands
// in redirected output.
#include <cstring>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/posix/host.h"

namespace {

constexpr std::uint8_t ColourTextMode = 3;
constexpr std::uint16_t UnderlineShape = 0x0607;
constexpr int AnswerWaitMs = 200;

struct Display {
    bool known;             // standard output looked at
    bool terminal;          // ... and it is a terminal
    bool silent;            // the terminal did not answer a cursor report: not asked again
    std::uint8_t mode = ColourTextMode;
    std::uint16_t shape = UnderlineShape;
    std::uint16_t cursorWord;  // the BIOS data area's: row high, column low
    std::uint16_t equipment = 0x0020 | bios::EquipmentCoprocessor;  // colour 80 columns
} display;

bool OnTerminal() {
    if (!display.known) {
        display.known = true;
        display.terminal = isatty(1) == 1;
    }
    return display.terminal;
}

struct Size {
    unsigned rows, columns;
};

Size TerminalSize() {
    winsize ws{};
    Size s{25, 80};
    if (OnTerminal() && ioctl(1, TIOCGWINSZ, &ws) == 0) {
        if (ws.ws_row > 0) s.rows = ws.ws_row;
        if (ws.ws_col > 0) s.columns = ws.ws_col;
    }
    if (s.rows < 2) s.rows = 2;
    if (s.rows > 256) s.rows = 256;  // the last row's number fits a byte
    if (s.columns < 2) s.columns = 2;
    if (s.columns > 255) s.columns = 255;
    return s;
}

// One service call's sequences, written at once.
struct Out {
    char bytes[512];
    std::size_t length = 0;

    void Put(const char* text) {
        while (*text && length < sizeof bytes) bytes[length++] = *text++;
    }
    void Byte(char c) {
        if (length < sizeof bytes) bytes[length++] = c;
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
    // CUP, from 0-based row and column.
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
        host::WriteAll(1, bytes, length);
        length = 0;
    }
};

// Reads the answer ESC [ row ; column R to a cursor-position report,
// skipping whatever else arrives first; false when none came in time.
bool ReadCursorAnswer(int fd, unsigned& row, unsigned& column) {
    timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    int state = 0;  // 0 before ESC, 1 after ESC, 2 row digits, 3 column digits
    unsigned r = 0, c = 0;
    for (;;) {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        long elapsed = (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (elapsed >= AnswerWaitMs) return false;
        pollfd p{fd, POLLIN, 0};
        int ready = poll(&p, 1, static_cast<int>(AnswerWaitMs - elapsed));
        if (ready < 0) continue;  // EINTR: the deadline still holds
        if (ready == 0) return false;
        char chunk[32];
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n <= 0) {
            if (n < 0) continue;
            return false;
        }
        for (ssize_t i = 0; i < n; ++i) {
            char ch = chunk[i];
            if (ch == '\x1b') {
                state = 1;
                continue;
            }
            switch (state) {
            case 1:
                state = ch == '[' ? 2 : 0;
                r = c = 0;
                break;
            case 2:
                if (ch >= '0' && ch <= '9' && r < 100000) r = r * 10 + static_cast<unsigned>(ch - '0');
                else state = ch == ';' ? 3 : 0;
                break;
            case 3:
                if (ch >= '0' && ch <= '9' && c < 100000) c = c * 10 + static_cast<unsigned>(ch - '0');
                else if (ch == 'R' && r > 0 && c > 0) {
                    row = r;
                    column = c;
                    return true;
                } else state = 0;
                break;
            default: break;
            }
        }
    }
}

// Asks the terminal where its cursor is (ESC [ 6 n), with a bounded wait.
bool AskCursor(unsigned& row, unsigned& column) {
    if (display.silent) return false;
    const char* name = ttyname(1);
    if (!name) return false;
    int fd = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return false;
    bool answered = false;
    if (host::EnterRawMode(fd)) {
        host::WriteAll(fd, "\x1b[6n", 4);
        answered = ReadCursorAnswer(fd, row, column);
        host::LeaveRawMode();
    }
    close(fd);
    if (!answered) display.silent = true;
    return answered;
}

}  // namespace

namespace bios {

VideoMode GetVideoMode() {
    return {display.mode, static_cast<std::uint8_t>(TerminalSize().columns), 0};
}

// A terminal has no modes to set; the mode is only remembered.
void SetVideoMode(std::uint8_t mode) { display.mode = mode; }

std::uint8_t GetLastRow() { return static_cast<std::uint8_t>(TerminalSize().rows - 1); }

// On a terminal the cursor is where the terminal says (a child may have moved
// it); without an answer it is where the cursor word says: row 1, column 1
// at the start, else where the program last put it.
CursorState GetCursor(std::uint8_t) {
    CursorState s{static_cast<std::uint8_t>(display.cursorWord >> 8),
                  static_cast<std::uint8_t>(display.cursorWord), display.shape};
    unsigned row, column;
    if (OnTerminal() && AskCursor(row, column)) {
        Size size = TerminalSize();
        s.row = static_cast<std::uint8_t>((row > size.rows ? size.rows : row) - 1);
        s.column = static_cast<std::uint8_t>((column > size.columns ? size.columns : column) - 1);
    }
    return s;
}

void SetCursorPosition(std::uint8_t, std::uint8_t row, std::uint8_t column) {
    display.cursorWord = static_cast<std::uint16_t>(row << 8 | column);
    if (!OnTerminal()) return;
    Out out;
    out.MoveTo(row, column);
    out.Send();
}

void SetCursorShape(std::uint16_t shape) {
    display.shape = shape;
    if (!OnTerminal()) return;
    Out out;
    if (shape & CursorHidden) {
        host::NoteCursorHidden(true);
        out.Put("\x1b[?25l");
        out.Send();
    } else {
        out.Put("\x1b[?25h");
        out.Send();
        host::NoteCursorHidden(false);
    }
}

// Whole rows scroll inside a scroll region (DECSTBM) by line feeds at its
// bottom, so that rows outside the window, the bottom row above all, are
// never touched; the region is reset and the cursor put back in the same
// write. A window narrower than the screen is approximated by its rows.
// Zero lines, or more than the window holds, blank the window.
void ScrollUp(std::uint8_t lines, std::uint8_t attribute, std::uint8_t top, std::uint8_t left,
              std::uint8_t bottom, std::uint8_t right) {
    if (!OnTerminal() || bottom < top || right < left) return;
    Size size = TerminalSize();
    if (bottom >= size.rows) bottom = static_cast<std::uint8_t>(size.rows - 1);
    if (right >= size.columns) right = static_cast<std::uint8_t>(size.columns - 1);
    if (top > bottom) return;
    Out out;
    out.Put("\x1b" "7");
    out.Attribute(attribute);
    if (lines == 0 || lines > bottom - top) {
        for (unsigned row = top; row <= bottom; ++row) {
            out.MoveTo(row, left);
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
    out.Number(top + 1u);
    out.Byte(';');
    out.Number(bottom + 1u);
    out.Byte('r');
    out.MoveTo(bottom, 0);
    for (unsigned i = 0; i < lines; ++i) out.Byte('\n');
    out.Put("\x1b[r" "\x1b[0m" "\x1b" "8");
    out.Send();
    host::NoteScrollRegion(false);
}

// Cells of one row; characters outside printable ASCII, which the terminal
// would take as controls or as parts of UTF-8, show as '?'.
void WriteCells(std::uint8_t row, std::uint8_t column, const std::uint8_t* characters, std::uint16_t count,
                std::uint8_t attribute) {
    if (!OnTerminal()) return;
    Size size = TerminalSize();
    if (row >= size.rows || column >= size.columns) return;
    unsigned room = size.columns - column;
    if (count > room) count = static_cast<std::uint16_t>(room);
    Out out;
    out.MoveTo(row, column);
    out.Attribute(attribute);
    for (std::uint16_t i = 0; i < count; ++i) {
        std::uint8_t c = characters[i];
        out.Byte(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
    }
    if (attribute != 7) out.Put("\x1b[0m");
    out.Send();
}

std::uint16_t GetEquipmentWord() { return display.equipment; }
void SetEquipmentWord(std::uint16_t word) { display.equipment = word; }

}  // namespace bios
