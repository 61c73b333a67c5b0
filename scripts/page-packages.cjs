// Whether the page's tools can run here: the Node running this script is one they accept, and
// ui/node_modules was installed by this very Node with every native package this machine needs.
// npm leaves out, without failing, a native package whose Node range excludes the Node it runs
// under (the bundler's under Debian 12's Node 18), and the build then fails far from the cause.
//
//   node scripts/page-packages.cjs            checks both; exit 1 with what to run otherwise
//   node scripts/page-packages.cjs --node     checks the Node alone (before an install)
//   node scripts/page-packages.cjs --stamp    records that this Node installed ui/node_modules
//
// Written for any Node from 12 on, so that an old one gets the message rather than a syntax error.
"use strict";
const fs = require("fs");
const path = require("path");

const ui = path.join(__dirname, "..", "ui");
const modules = path.join(ui, "node_modules");
const stampFile = path.join(modules, ".morvale-node");
const thisNode = `${process.version} ${process.platform} ${process.arch}`;
// The set-up's own Node, which it fetches when the machine's is older (scripts/node.sh). The
// set-up runs in a shell of its own, so the shell that ran it still has the older Node first.
const keptNodeThere = fs.existsSync(path.join(__dirname, "..", ".cache", "node", "node_modules", ".bin", "node"));
const putFirst = "`source scripts/node.sh && use_page_node` (in the project's folder)";
// The set-up also installs the page's packages again, with the Node it puts first on PATH.
const afterSetUp =
  "run `bash scripts/setup.sh` (it fetches such a Node when the machine's is older and installs the page's packages with it), " +
  `then put that Node first on PATH in this shell with ${putFirst}`;

function refuse(why, remedy) {
  process.stderr.write(`${why}: ${remedy}\n`);
  process.exit(1);
}

function nodeAccepted() {
  const [major, minor] = process.versions.node.split(".").map(Number);
  return (major === 20 && minor >= 19) || (major === 22 && minor >= 13) || major >= 24;
}

function libc() {
  const header = process.report && process.report.getReport().header;
  return header && header.glibcVersionRuntime ? "glibc" : "musl";
}

// The native packages the lock file has for this machine that are not in node_modules.
function missingNativePackages() {
  const lock = JSON.parse(fs.readFileSync(path.join(ui, "package-lock.json"), "utf8"));
  const fits = (list, value) => !list || list.includes(value);
  return Object.entries(lock.packages || {})
    .filter(([name, p]) => name.startsWith("node_modules/") && p.optional && (p.os || p.cpu))
    .filter(([, p]) => fits(p.os, process.platform) && fits(p.cpu, process.arch) && fits(p.libc, libc()))
    .map(([name]) => name)
    .filter((name) => !fs.existsSync(path.join(ui, name, "package.json")));
}

const mode = process.argv[2];
if (!nodeAccepted())
  refuse(
    `the page's tools need Node 20.19+, 22.13+ or 24+, and this is Node ${process.version}`,
    keptNodeThere
      ? `the set-up has fetched one into .cache/node: put it first on PATH in this shell with ${putFirst}, then run the command again`
      : afterSetUp,
  );
if (mode === "--node") process.exit(0);
if (mode === "--stamp") {
  fs.writeFileSync(stampFile, `${thisNode}\n`);
  process.exit(0);
}
if (!fs.existsSync(modules)) refuse("the page's packages are not installed", afterSetUp);
// Packages installed before the stamp was kept are judged by their native packages alone.
const stamp = fs.existsSync(stampFile) ? fs.readFileSync(stampFile, "utf8").trim() : null;
if (stamp !== null && stamp !== thisNode) refuse(`ui/node_modules was installed by Node ${stamp}, not by this ${thisNode}`, afterSetUp);
const missing = missingNativePackages();
if (missing.length) refuse(`ui/node_modules lacks the native package(s) ${missing.map((n) => n.slice(13)).join(", ")}`, afterSetUp);
