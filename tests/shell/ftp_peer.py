#!/usr/bin/env python3
"""The crash upload's FTP peer: pyftpdlib on 127.0.0.1 with an ephemeral port, printed on the
first line of standard output once the server listens.

  ftp_peer.py ROOT [--user NAME --password WORD] [--anonymous] [--cert PEM --key PEM]

With --cert the server offers TLS (AUTH TLS, pyOpenSSL) without requiring it.

pyftpdlib 1.5.7 (Debian 12) closes a protected data connection on which the client starts the TLS
handshake before it sends the transfer command, as libcurl does: the data handler counts itself
readable only once a transfer has begun, and takes a read event before that for a hang-up. Later
pyftpdlib releases count a handler that is still accepting the handshake as readable; the data
handler here does the same.

A refused login is answered at once: pyftpdlib holds each refusal back three seconds to slow down
guessing, which tests of how the client takes a refusal would only wait through."""
import argparse
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("root")
    parser.add_argument("--user")
    parser.add_argument("--password", default="")
    parser.add_argument("--anonymous", action="store_true")
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()

    authorizer = DummyAuthorizer()
    if args.user:
        authorizer.add_user(args.user, args.password, args.root, perm="elradfmw")
    if args.anonymous:
        authorizer.add_anonymous(args.root, perm="elradfmw")
    handler = FTPHandler
    if args.cert:
        from pyftpdlib.handlers import TLS_DTPHandler, TLS_FTPHandler

        class HandshakeFirstDTPHandler(TLS_DTPHandler):
            def readable(self):
                return self._ssl_accepting or super().readable()

        handler = TLS_FTPHandler
        handler.dtp_handler = HandshakeFirstDTPHandler
        handler.certfile = args.cert
        handler.keyfile = args.key
    handler.authorizer = authorizer
    handler.auth_failed_timeout = 0
    handler.passive_ports = None
    server = FTPServer(("127.0.0.1", 0), handler)
    print(server.address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
