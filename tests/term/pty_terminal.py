#!/usr/bin/env python3
"""A terminal played on a pty, for the cases that tmux cannot stage.

Usage: pty_terminal.py PLAY.json

The play (JSON):
  command        the program run on the pty (its own session, the pty its
                 controlling terminal and its standard input, output, error)
  size           [rows, columns], or null for a pty that reports 0x0
  answers        one "row;column" per cursor question (ESC [ 6 n) seen, in
                 order; a question beyond them is not answered
  raw_answers    true: each answer is written as it is given, not as
                 ESC [ ANSWER R (a terminal's malformed answers)
  answer_delay   seconds between a question and its answer
  answer_suffix  bytes written right after an answer, in the same write (a
                 key typed in the moment of the answer)
  keys           [[trigger, bytes], ...]: bytes typed when the trigger comes,
                 "t:SECONDS" after the start, "file:PATH" once PATH exists,
                 "question:N" as soon as the N-th cursor question is seen,
                 "out:TEXT" once the command has written TEXT, or
                 "out:TEXT&-FLAG" once it has and the terminal's local flag
                 FLAG (ICANON, ECHO) is off
  signals        [[trigger, number, PIDFILE], ...]: signal number sent to
                 the process whose id PIDFILE holds, when the trigger comes
  timeout        seconds before the command is killed
Bytes are given as strings of code points 0-255.

Prints one JSON line: the command's exit code (null when killed), the
number of questions, everything the command wrote to the terminal, and
whether the terminal's settings at the end were those of the start
("settings_kept").
"""
import fcntl, json, os, select, signal, struct, subprocess, sys, termios, time

play = json.load(open(sys.argv[1]))
raw = lambda text: text.encode("latin-1")
master, slave = os.openpty()
if play.get("size"):
    rows, columns = play["size"]
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))


def own_terminal():
    os.setsid()
    fcntl.ioctl(0, termios.TIOCSCTTY, 0)


start_settings = termios.tcgetattr(master)
child = subprocess.Popen(play["command"], stdin=slave, stdout=slave, stderr=slave, preexec_fn=own_terminal)
os.close(slave)
answers = list(play.get("answers", []))
delay = play.get("answer_delay", 0)
suffix = raw(play.get("answer_suffix", ""))
keys = [[trigger, raw(text)] for trigger, text in play.get("keys", [])]
signals = list(play.get("signals", []))


def flag_off(name):
    try:
        return not (termios.tcgetattr(master)[3] & getattr(termios, name))
    except termios.error:
        return False


def come(trigger, now, out):
    if trigger.startswith("out:"):
        text, _, flag = trigger[4:].partition("&-")
        return raw(text) in out and (not flag or flag_off(flag))
    return (trigger.startswith("t:") and now - begin >= float(trigger[2:])) or \
           (trigger.startswith("file:") and os.path.exists(trigger[5:])) or \
           (trigger.startswith("question:") and seen >= int(trigger[9:]))


begin = time.monotonic()
out, seen, due = b"", 0, []
while True:
    now = time.monotonic()
    if now - begin > play.get("timeout", 20):
        child.kill()
        break
    r, _, _ = select.select([master], [], [], 0.01)
    closed = False
    if r:
        try:
            chunk = os.read(master, 65536)
            out += chunk
            closed = not chunk
        except OSError:  # EIO: no process has the terminal open any more
            closed = True
    while out.count(b"\x1b[6n") > seen:
        seen += 1
        if answers:
            given = raw(answers.pop(0))
            due.append([now + delay, (given if play.get("raw_answers") else b"\x1b[" + given + b"R") + suffix])
    for item in [d for d in due if d[0] <= now]:
        os.write(master, item[1])
        due.remove(item)
    for key in list(keys):
        if come(key[0], now, out):
            os.write(master, key[1])
            keys.remove(key)
    for sent in list(signals):
        if come(sent[0], now, out):
            try:
                os.kill(int(open(sent[2]).read()), sent[1])
                signals.remove(sent)
            except (OSError, ValueError):
                pass  # the id not written yet
    if child.poll() is not None and (closed or not r):
        break
code = child.wait()
try:
    kept = termios.tcgetattr(master) == start_settings
except termios.error:
    kept = None
print(json.dumps({"rc": code if code >= 0 else None, "questions": seen, "output": out.decode("latin-1"),
                  "settings_kept": kept}))
