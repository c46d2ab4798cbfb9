#!/usr/bin/env python3
"""The service back end on loopback: the configuration servers' address query, the feature
requests, the device report and the update information, over plain HTTP or TLS.

Started by a test or by confserver; it prints "service back end: <base address>" once it listens.
Without a script every path has a default answer: the address query (both of its paths) names
addresses of this server for the eight purpose keys, the local feature set is an empty set of
version 1, the network set is empty and the report and update answers are empty objects.

Each line on standard input is one JSON command:
  {"path": P, "body": TEXT, "delay": SECONDS}  from now on answer P with TEXT (as it stands, so a
                                               test can answer non-JSON) after the delay
  {"path": P, "default": true}                  back to P's default answer
  {"requests": true}                            prints one line: "requests " and the JSON list of
                                               every request so far ({"path", "headers", "body"})
  {"clear": true}                               forgets the recorded requests
Standard library only.
"""

import argparse
import http.server
import json
import socketserver
import ssl
import sys
import threading
import time

ADDRESS_PATHS = ("/conf/v2/servers/addresses", "/tqapi/servers/addresses")

# The purpose keys and where this server answers them.
PURPOSES = {
    "ANALYSIS_HOMEPAGE": "/analysis/home",
    "ANALYSIS_CHECK_UPDATE": "/update",
    "PRIVATE_CONFIG_CHECKUPDATE": "/update",
    "ANALYSIS_POST_DEVICES": "/analysis/v2/clients/devices/",
    "CONFIG_QUERY_LOCALFEATURES": "/features/local",
    "PRIVATE_CONFIG_LOCALFEATURES": "/features/local",
    "CONFIG_QUERY_NETFEATURES": "/features/network",
    "PRIVATE_CONFIG_NETFEATURES": "/features/network",
}

# A request body larger than this is refused unread.
MAX_BODY = 1 << 20


class State:
    def __init__(self, base):
        self.base = base
        self.lock = threading.Lock()
        self.scripts = {}
        self.requests = []

    def default_answer(self, path):
        if path in ADDRESS_PATHS:
            # A private-cloud client appends the address to the configuration server it asked,
            # a public-cloud one uses it as it stands.
            prefix = "" if path.startswith("/tqapi") else self.base
            result = [{"type": key, "addresses": [{"url": prefix + where, "attrs": None}]}
                      for key, where in PURPOSES.items()]
            return json.dumps({"result": result})
        if path == "/features/local":
            return json.dumps({"result": {"isLatest": False, "featureVersion": 1}})
        if path == "/features/network":
            return json.dumps({"result": []})
        return "{}"


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def do_POST(self):
        state = self.server.state
        try:
            length = int(self.headers.get("Content-Length", "0"))
        except ValueError:
            length = -1
        if length < 0 or length > MAX_BODY:
            self.send_error(413)
            return
        body = self.rfile.read(length).decode("utf-8", "replace")
        path = self.path
        with state.lock:
            state.requests.append({"path": path, "headers": dict(self.headers.items()), "body": body})
            script = state.scripts.get(path)
        if script is None:
            text, delay = state.default_answer(path), 0
        else:
            text, delay = script.get("body", ""), float(script.get("delay", 0))
        if delay > 0:
            time.sleep(delay)
        data = text.encode("utf-8")
        try:
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)
        except (BrokenPipeError, ConnectionResetError):
            pass

    do_GET = do_POST


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

    def server_bind(self):
        # Not HTTPServer's: it looks the host's full name up, which can hang without DNS.
        socketserver.TCPServer.server_bind(self)
        self.server_name, self.server_port = self.server_address[:2]


def read_commands(state):
    for line in sys.stdin:
        line = line.strip()
        if not line:
            continue
        try:
            command = json.loads(line)
        except ValueError:
            print("bad command", flush=True)
            continue
        with state.lock:
            if command.get("requests"):
                print("requests " + json.dumps(state.requests), flush=True)
            elif command.get("clear"):
                state.requests.clear()
            elif "path" in command:
                if command.get("default"):
                    state.scripts.pop(command["path"], None)
                else:
                    state.scripts[command["path"]] = command
            print("ok", flush=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=0)
    parser.add_argument("--cert", help="certificate chain (PEM): serve TLS")
    parser.add_argument("--key", help="private key (PEM) of the certificate")
    parser.add_argument("--host", default="127.0.0.1",
                        help="the host name the addresses it hands out carry")
    args = parser.parse_args()

    server = Server(("127.0.0.1", args.port), Handler)
    scheme = "http"
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
        scheme = "https"
    base = "%s://%s:%d" % (scheme, args.host, server.server_address[1])
    server.state = State(base)
    print("service back end: " + base, flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    read_commands(server.state)
    # Standard input closed: whoever started us is gone. The serving thread is a daemon and ends
    # with the process; shutdown() would first wait out its half-second poll, on every stop.


if __name__ == "__main__":
    main()
