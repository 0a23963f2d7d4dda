#!/usr/bin/env python3
"""A static server for the web build, as any static host serves it: the MIME types the page needs, and a file's
precompressed twin (NAME.gz beside NAME) sent with Content-Encoding: gzip to a browser that takes gzip. The page needs
no cross-origin isolation. With --https it makes a self-signed certificate (with openssl, kept beside the build) so
that a phone on the same network gets a secure page, which service workers and installing ask for.

Usage: web/serve.py [--port N] [--host H] [--https] [--quiet] [DIR]; port 0 picks a free one. --host 0.0.0.0 binds
every address (a phone on the LAN then opens https://THIS-MACHINE'S-ADDRESS:PORT/)."""
import argparse
import email.utils
import functools
import http.server
import ipaddress
import os
import socket
import ssl
import subprocess
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {
        **http.server.SimpleHTTPRequestHandler.extensions_map,
        ".wasm": "application/wasm",
        ".js": "text/javascript",
        ".mjs": "text/javascript",
        ".data": "application/octet-stream",
        ".html": "text/html; charset=utf-8",
        ".txt": "text/plain; charset=utf-8",
        ".json": "application/json",
        ".webmanifest": "application/manifest+json",
        ".png": "image/png",
        ".ico": "image/x-icon",
        ".ogg": "audio/ogg",
    }

    def send_head(self):
        # A precompressed twin when the browser takes gzip: same type, the encoding said, the twin's length.
        path = self.translate_path(self.path)
        if os.path.isdir(path) and self.path.split("?", 1)[0].endswith("/"):
            path = os.path.join(path, "index.html")
        gz = path + ".gz"
        accepts = "gzip" in self.headers.get("Accept-Encoding", "")
        if accepts and os.path.isfile(path) and os.path.isfile(gz):
            try:
                f = open(gz, "rb")
            except OSError:
                return super().send_head()
            st = os.fstat(f.fileno())
            self.send_response(200)
            self.send_header("Content-Type", self.guess_type(path))
            self.send_header("Content-Encoding", "gzip")
            self.send_header("Content-Length", str(st.st_size))
            self.send_header("Last-Modified", email.utils.formatdate(st.st_mtime, usegmt=True))
            self.end_headers()
            return f
        return super().send_head()

    def end_headers(self):
        self.send_header("Vary", "Accept-Encoding")
        # Every answer is checked again (the service worker keeps the offline copies, by version).
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()

    def log_message(self, fmt, *args):
        if self.server.verbose:
            super().log_message(fmt, *args)


def lan_addresses():
    """This machine's addresses that a phone on the same network may reach."""
    found = set()
    try:
        with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
            s.connect(("192.0.2.1", 9))   # no packet is sent: this only picks the outgoing interface
            found.add(s.getsockname()[0])
    except OSError:
        pass
    try:
        for info in socket.getaddrinfo(socket.gethostname(), None, socket.AF_INET):
            found.add(info[4][0])
    except OSError:
        pass
    return sorted(a for a in found if not ipaddress.ip_address(a).is_loopback)


def certificate(folder, names):
    """A self-signed certificate for localhost and this machine's addresses, made once with openssl."""
    os.makedirs(folder, exist_ok=True)
    cert, key = os.path.join(folder, "cert.pem"), os.path.join(folder, "key.pem")
    wanted = os.path.join(folder, "names.txt")
    listed = ",".join(names)
    if os.path.isfile(cert) and os.path.isfile(key) and os.path.isfile(wanted) and open(wanted).read() == listed:
        return cert, key
    alt = ",".join(("IP:" if _is_ip(n) else "DNS:") + n for n in names)
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "365", "-keyout", key,
                    "-out", cert, "-subj", "/CN=Keyfall test server", "-addext", "subjectAltName=" + alt],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(wanted, "w") as f:
        f.write(listed)
    return cert, key


def _is_ip(name):
    try:
        ipaddress.ip_address(name)
        return True
    except ValueError:
        return False


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--port", type=int, default=8080)
    ap.add_argument("--host", default="127.0.0.1", help="the address to bind (0.0.0.0: every one, for a phone)")
    ap.add_argument("--https", action="store_true", help="serve over TLS with a self-signed certificate")
    ap.add_argument("--cert-dir", default=None, help="where the certificate is kept (default: DIR/../web-cert)")
    ap.add_argument("--quiet", action="store_true")
    ap.add_argument("dir", nargs="?", default="build/web")
    a = ap.parse_args()
    server = http.server.ThreadingHTTPServer((a.host, a.port), functools.partial(Handler, directory=a.dir))
    server.verbose = not a.quiet
    scheme = "https" if a.https else "http"
    lan = lan_addresses() if a.host in ("0.0.0.0", "") else []
    if a.https:
        names = ["localhost", "127.0.0.1"] + ([a.host] if a.host not in ("0.0.0.0", "", "127.0.0.1") else []) + lan
        folder = a.cert_dir or os.path.join(os.path.dirname(os.path.abspath(a.dir)), "web-cert")
        cert, key = certificate(folder, names)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    port = server.server_address[1]
    print(f"serving {a.dir} on {scheme}://{a.host}:{port}/", flush=True)
    for addr in lan:
        print(f"  from a phone on this network: {scheme}://{addr}:{port}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
