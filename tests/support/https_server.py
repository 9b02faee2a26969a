"""A small HTTPS server for tests, on 127.0.0.1 with a port chosen by the system.

It is also an HTTP proxy for https addresses: a client whose https_proxy names it asks it to
CONNECT to any host, and it answers that tunnel itself with its own certificate, so a program can
be pointed at it without changing the address it asks. Every GET is answered the same way: with
the body of a file (status 200), or with a redirect to the given address.

    https_server.py CERT KEY (--body FILE | --redirect ADDRESS) LOG

Prints "ready PORT" once it listens; writes one line per request to LOG: the CONNECT target (or
"direct") and the request line. Runs until it is ended, at most ten minutes.
"""

import argparse
import socket
import ssl
import threading


def read_head(stream):
    """The request's head up to the empty line, as text; None when the peer went away."""
    head = b""
    while b"\r\n\r\n" not in head:
        chunk = stream.recv(4096)
        if not chunk:
            return None
        head += chunk
        if len(head) > 65536:
            return None
    return head.split(b"\r\n\r\n", 1)[0].decode("latin-1")


class Server:
    def __init__(self, arguments):
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.context.load_cert_chain(arguments.cert, arguments.key)
        self.body = open(arguments.body, "rb").read() if arguments.body else None
        self.redirect = arguments.redirect
        self.log = open(arguments.log, "a", buffering=1)
        self.lock = threading.Lock()
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(16)

    def note(self, target, request_line):
        with self.lock:
            self.log.write(target + " " + request_line + "\n")

    def answer(self, stream, target):
        head = read_head(stream)
        if head is None:
            return
        request_line = head.split("\r\n", 1)[0]
        self.note(target, request_line)
        if self.redirect is not None:
            reply = ("HTTP/1.1 302 Found\r\nContent-Length: 0\r\nLocation: " + self.redirect
                     + "\r\nConnection: close\r\n\r\n").encode("latin-1")
        else:
            reply = (b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: "
                     + str(len(self.body)).encode() + b"\r\nConnection: close\r\n\r\n" + self.body)
        stream.sendall(reply)

    def serve(self, connection):
        try:
            connection.settimeout(30)
            first = connection.recv(8, socket.MSG_PEEK)
            if first.startswith(b"CONNECT"):
                head = read_head(connection)
                if head is None:
                    return
                target = head.split("\r\n", 1)[0].split(" ")[1]
                connection.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
            else:
                target = "direct"
            with self.context.wrap_socket(connection, server_side=True) as tls:
                self.answer(tls, target)
                try:
                    tls.unwrap()
                except (OSError, ssl.SSLError):
                    pass
        except (OSError, ssl.SSLError):
            pass
        finally:
            connection.close()

    def run(self):
        while True:
            try:
                connection, _ = self.listener.accept()
            except OSError:
                return
            threading.Thread(target=self.serve, args=(connection,), daemon=True).start()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cert")
    parser.add_argument("key")
    group = parser.add_mutually_exclusive_group(required=True)
    group.add_argument("--body")
    group.add_argument("--redirect")
    parser.add_argument("log")
    server = Server(parser.parse_args())
    threading.Thread(target=server.run, daemon=True).start()
    print("ready", server.listener.getsockname()[1], flush=True)
    # The test ends the server; one left behind by a test that died ends by itself.
    threading.Event().wait(600)


if __name__ == "__main__":
    main()
