// A local HTTPS notifications service for the real program: a CA and a certificate for 127.0.0.1
// made with openssl, and a server that answers the notifications it is given.
import { execFileSync } from "node:child_process";
import { readFileSync, writeFileSync } from "node:fs";
import https from "node:https";
import path from "node:path";

/** A CA and a certificate for 127.0.0.1 signed by it, made with openssl: {ca, cert, key}. */
export function makeCertificates(dir) {
  const file = (name) => path.join(dir, name);
  const openssl = (...args) => execFileSync("openssl", args, { stdio: ["ignore", "ignore", "pipe"] });
  const ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"];
  openssl("req", "-x509", ...ec, "-keyout", file("ca.key"), "-out", file("ca.pem"), "-days", "2",
    "-subj", "/CN=Morvale Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
    "-addext", "keyUsage=critical,keyCertSign,cRLSign");
  openssl("req", ...ec, "-keyout", file("server.key"), "-out", file("server.csr"), "-subj", "/CN=Morvale Test Server");
  writeFileSync(file("server.ext"), "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\n" +
    "keyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n");
  openssl("x509", "-req", "-in", file("server.csr"), "-CA", file("ca.pem"), "-CAkey", file("ca.key"),
    "-CAcreateserial", "-out", file("server.pem"), "-days", "2", "-extfile", file("server.ext"));
  return { ca: file("ca.pem"), cert: readFileSync(file("server.pem")), key: readFileSync(file("server.key")) };
}

/**
 * Serves notifications at /api/notifications; every request is pushed onto requests as {url,
 * agent}. Answers the listening server.
 */
export async function startService(certs, notifications, requests = []) {
  const service = https.createServer({ cert: certs.cert, key: certs.key }, (req, res) => {
    requests.push({ url: req.url, agent: req.headers["user-agent"] });
    if (!req.url.startsWith("/api/notifications?")) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { "content-type": "application/json" }).end(JSON.stringify({ notifications }));
  });
  await new Promise((resolve) => service.listen(0, "127.0.0.1", resolve));
  return service;
}

/** Points the program of openProgram's prepare step at a fresh service: answers the server. */
export async function serveNotifications(program, notifications, requests) {
  const certs = makeCertificates(program.work);
  const server = await startService(certs, notifications, requests);
  program.env.MORVALE_NOTIFICATIONS_URL = `https://127.0.0.1:${server.address().port}`;
  program.env.MORVALE_CA_FILE = certs.ca;
  return server;
}
