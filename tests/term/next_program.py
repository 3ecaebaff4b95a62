#!/usr/bin/env python3
"""The next program after kav: records what it reads from the terminal.

Usage: next_program.py OUT   (OUT.ready is made once it reads)

Each read(2) of standard input, in canonical mode as the terminal is left,
goes to OUT as one JSON list of strings (code points 0-255); an empty read
(end of file, ^D) ends it, as does a second without input.
"""
import json, os, select, sys

reads = []
open(sys.argv[1] + ".ready", "w").close()
while True:
    r, _, _ = select.select([0], [], [], 1.0)
    if not r:
        break
    chunk = os.read(0, 4096)
    reads.append(chunk.decode("latin-1"))
    if not chunk:
        break
json.dump(reads, open(sys.argv[1], "w"))
