// Runs C:\RUN.BAT of a drive kept on the Linux side in one of the DOSBox
// builds of the npm package `emulators` (WebAssembly), headless under Node,
// and writes the drive as the batch file left it to another directory.
//
//   node emulators_run.mjs NODE_MODULES dosboxX|dosbox DRIVE OUT SECONDS
//
// The drive's files are handed to the emulator as its file system, mounted
// as C:. After RUN.BAT the autoexec writes C:\RUN.END; the run waits for it
// at most SECONDS, then reads every file back. The emulator's console goes
// to standard output. Exit status 0 once the drive is written, 1 on a time
// out or an error, 3 when the emulator itself stopped (an exception out of
// its WebAssembly, as DOSBox-X's now and then throws), each said on
// standard error; 2 on wrong arguments.
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";

const END = "RUN.END";
const END_TEXT = "end\r\n";
const POLL_MS = 100;
const READ_BACK_MS = 10000;

function usage() {
  process.stderr.write("usage: node emulators_run.mjs NODE_MODULES dosboxX|dosbox DRIVE OUT SECONDS\n");
  process.exit(2);
}

const [modules, emulator, drive, out, seconds] = process.argv.slice(2);
const starts = { dosboxX: "dosboxXNode", dosbox: "dosboxNode" };
if (!modules || !starts[emulator] || !drive || !out || !(Number(seconds) > 0)) usage();
const deadline = Date.now() + Number(seconds) * 1000;

// The oldest DOS the program is for as the version reported to it, as the
// Linux DOSBox tests have it; no sound, a 386.
const conf = [
  "[sdl]", "output=surface",
  "[dosbox]", "memsize=16",
  "[cpu]", "core=normal", "cputype=386", "cycles=max",
  "[mixer]", "nosound=true",
  "[speaker]", "pcspeaker=false",
  "[autoexec]", "mount c .", "c:", "ver set 3 30", "call C:\\RUN.BAT", `echo end> C:\\${END}`, "",
].join("\n");

function driveFiles(directory, prefix = "") {
  const files = [];
  for (const entry of fs.readdirSync(directory, { withFileTypes: true })) {
    const name = prefix + entry.name;
    const full = path.join(directory, entry.name);
    if (entry.isDirectory()) files.push(...driveFiles(full, name + "/"));
    else files.push({ path: name, contents: new Uint8Array(fs.readFileSync(full)) });
  }
  return files;
}

// The directories and files of an fsTree() node, as paths from the drive's
// top; the emulator's own .jsdos directory is not the drive's.
function treeEntries(node, prefix = "") {
  const entries = { directories: [], files: [] };
  for (const child of node.nodes ?? []) {
    const name = prefix + child.name;
    if (child.nodes === null) {
      entries.files.push(name);
    } else if (name !== ".jsdos") {
      const below = treeEntries(child, name + "/");
      entries.directories.push(name, ...below.directories);
      entries.files.push(...below.files);
    }
  }
  return entries;
}

// `promise`, or a rejection once the run's time is up (or `ms` have passed).
function bounded(promise, what, ms = deadline - Date.now()) {
  let timer;
  const late = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: no answer in time`)), Math.max(ms, 0));
  });
  return Promise.race([promise, late]).finally(() => clearTimeout(timer));
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// What the emulator throws comes out of its own callbacks, not through main.
for (const event of ["uncaughtException", "unhandledRejection"]) {
  process.on(event, (error) => {
    process.stderr.write(`emulators_run: ${emulator}: the emulator stopped: ${error?.stack ?? error}\n`);
    process.exit(3);
  });
}

async function main() {
  createRequire(path.join(path.resolve(modules), "noop.js"))("emulators");
  const emulators = globalThis.emulators;
  emulators.pathPrefix = path.join(path.resolve(modules), "emulators", "dist") + path.sep;

  const ci = await bounded(emulators[starts[emulator]]([conf, ...driveFiles(drive)]), "start");
  ci.events().onStdout((text) => process.stdout.write(text));
  ci.events().onMessage((kind, ...what) => {
    if (kind === "error" && String(what[0]).startsWith("[panic]")) process.stderr.write(`${what.join(" ")}\n`);
  });

  // No exit event comes when the autoexec ends, so the end is RUN.END.
  for (;;) {
    const { files } = treeEntries(await bounded(ci.fsTree(), "the file tree"));
    if (files.includes(END)) {
      const text = new TextDecoder().decode(await bounded(ci.fsReadFile(END), END));
      if (text === END_TEXT) break;
    }
    if (Date.now() + POLL_MS > deadline) throw new Error(`C:\\RUN.BAT did not end within ${seconds} s`);
    await sleep(POLL_MS);
  }

  // Empty directories too: a lock directory left behind must show.
  const { directories, files } = treeEntries(await bounded(ci.fsTree(), "the file tree", READ_BACK_MS));
  fs.mkdirSync(out, { recursive: true });
  for (const name of directories) fs.mkdirSync(path.join(out, name), { recursive: true });
  for (const name of files) {
    if (name === END) continue;
    fs.writeFileSync(path.join(out, name), await bounded(ci.fsReadFile(name), name, READ_BACK_MS));
  }
  await bounded(ci.exit(), "exit", 2000).catch(() => {});
}

main().then(
  () => process.exit(0),
  (error) => {
    process.stderr.write(`emulators_run: ${emulator}: ${error.message}\n`);
    process.exit(1);
  },
);
