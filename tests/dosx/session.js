// One DOSBox-X session (the npm package "emulators", WebAssembly) for the
// DOSBox-X tests:
//
//   node session.js EMULATORS_DIST CONFIG.json
//
// CONFIG: { "cputype": "386", "fpu": true, "machine": "svga_s3",
//           "dir": host directory whose files become drive C:,
//           "lines": DOS commands run in order from C:\,
//           "date": "MM-DD-YYYY",
//           "key": { "after": text on standard output, "code": key code },
//           "out": host directory that receives every file of C: and
//                  STDOUT.TXT (what was written to handle 1),
//           "timeout": seconds }
// The lines run from a batch file whose last line writes C:\_DONE.TXT; the
// session ends once that file is there. Exit status 0 when it is, 3 when the
// emulator failed (it crashes now and then), 4 when the time ran out.
"use strict";
const fs = require("fs");
const path = require("path");

const [dist, configFile] = process.argv.slice(2);
const config = JSON.parse(fs.readFileSync(configFile, "utf8"));
require(path.join(dist, "emulators.js"));  // sets globalThis.emulators
const emulators = globalThis.emulators;
emulators.pathPrefix = dist + "/";

function end(status, why) {
    if (why) process.stderr.write(why + "\n");
    process.exit(status);
}
process.on("uncaughtException", (e) => end(3, "emulator failed: " + (e && e.stack || e)));
process.on("unhandledRejection", (e) => end(3, "emulator failed: " + (e && e.stack || e)));

const conf = `[sdl]
autolock=false
[dosbox]
machine=${config.machine || "svga_s3"}
memsize=16
[cpu]
core=normal
cputype=${config.cputype}
cycles=fixed 20000
fpu=${config.fpu ? "true" : "false"}
[mixer]
nosound=true
[autoexec]
mount c .
c:
call _RUN.BAT
`;

const files = [{ dosboxConf: conf, jsdosConf: { version: "8.4.2" } }];
for (const name of fs.readdirSync(config.dir)) {
    const full = path.join(config.dir, name);
    if (fs.statSync(full).isFile()) files.push({ path: name, contents: new Uint8Array(fs.readFileSync(full)) });
}
const batch = ["@echo off", `date ${config.date}`, ...config.lines, "echo done> C:\\_DONE.TXT", ""].join("\r\n");
files.push({ path: "_RUN.BAT", contents: new Uint8Array(Buffer.from(batch, "latin1")) });

(async () => {
    const ci = await emulators.dosboxXNode(files);
    let stdout = "";
    let keySent = false;
    ci.events().onStdout((text) => {
        stdout += text;
        // Pressed again every half second: a key that comes during the
        // prompt's short wait is thrown away with the type-ahead.
        if (config.key && !keySent && stdout.includes(config.key.after)) {
            keySent = true;
            const press = setInterval(() => ci.simulateKeyPress(config.key.code), 500);
            press.unref();
        }
    });
    const started = Date.now();
    const names = (node, prefix, list) => {
        for (const n of node.nodes || []) {
            const p = prefix ? prefix + "/" + n.name : n.name;
            if (n.nodes) names(n, p, list); else list.push(p);
        }
        return list;
    };
    for (;;) {
        await new Promise((r) => setTimeout(r, 250));
        const list = names(await ci.fsTree(), "", []);
        if (list.some((n) => n.toUpperCase() === "_DONE.TXT")) {
            fs.mkdirSync(config.out, { recursive: true });
            for (const n of list) {
                if (n.includes("/")) continue;
                fs.writeFileSync(path.join(config.out, n.toUpperCase()), await ci.fsReadFile(n));
            }
            fs.writeFileSync(path.join(config.out, "STDOUT.TXT"), stdout, "latin1");
            end(0);
        }
        if (Date.now() - started > (config.timeout || 60) * 1000) {
            fs.mkdirSync(config.out, { recursive: true });
            fs.writeFileSync(path.join(config.out, "STDOUT.TXT"), stdout, "latin1");
            end(4, "the session did not end in time");
        }
    }
})();
