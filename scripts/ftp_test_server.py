#!/usr/bin/python3
"""Loopback FTP server for the tests (pyftpdlib). Never a system service.

    ftp_test_server.py --port PORT --passive LOW-HIGH --root DIR --password PW

Any user name of 1 to 64 letters, digits, "_" or "-" logs in with the one password PW and sees the
folder DIR/NAME (made on the first login) as its root, read-only: each test uses a user of its own
and writes its files there directly. A wrong password is refused at once (no login delay).
RETR of a file whose name ends in ".stall" is never answered (a stalled server). For a user whose
name ends in "_drop", every RETR is cut off: the first half of the file goes out, then the data
connection is reset and the transfer reported aborted (426). For a user whose name ends in
"_nodata", the login works but every passive data connection is offered on a port where nothing
listens (port 1), so no transfer can start.

Users that behave as a hostile or broken update server does, by the end of their name:
  "_endless"  SIZE answers 10**12 for every file; RETR sends the file and then zeros without end.
  "_overrun"  SIZE answers the file's true size; RETR sends the file and then zeros without end.
  "_nosize"   SIZE is not implemented (502); RETR sends the file and then zeros without end.
  "_trickle"  RETR sends the file at about two bytes a second.
"""
import argparse
import errno
import hmac
import os
import re
import socket
import struct

from pyftpdlib.authorizers import AuthenticationFailed, DummyAuthorizer
from pyftpdlib.handlers import FileProducer, FTPHandler, ThrottledDTPHandler, _FileReadWriteError
from pyftpdlib.servers import FTPServer

NAME = re.compile(r"[A-Za-z0-9_-]{1,64}")


class AnyUser(DummyAuthorizer):
    def __init__(self, root, password):
        super().__init__()
        self.root = root
        self.password = password

    def validate_authentication(self, username, password, handler):
        if not NAME.fullmatch(username) or not hmac.compare_digest(password.encode(), self.password.encode()):
            raise AuthenticationFailed("Authentication failed.")
        if not self.has_user(username):
            home = os.path.join(self.root, username)
            os.makedirs(home, exist_ok=True)
            self.add_user(username, self.password, home, perm="elr")


class DroppingProducer(FileProducer):
    """The first half of the file; then the data connection is reset."""

    def __init__(self, file, kind, handler):
        super().__init__(file, kind)
        self.handler = handler
        self.left = os.fstat(file.fileno()).st_size // 2

    def more(self):
        if self.left <= 0:
            self.file.close()
            channel = self.handler.data_channel
            if channel is not None and channel.socket is not None:
                channel.socket.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            # The data channel answers a read error with 426 and closes (a reset, with the linger).
            raise _FileReadWriteError(errno.ECONNRESET, "transfer dropped")
        data = self.file.read(min(self.buffer_size, self.left))
        self.left -= len(data)
        return data


class EndlessProducer(FileProducer):
    """The file, then zeros for as long as the client reads."""

    def more(self):
        data = super().more()
        return data if data else bytes(self.buffer_size)


class TrickleDTPHandler(ThrottledDTPHandler):
    """Two bytes at a time, then a pause of up to two seconds."""

    write_limit = 2


ENDLESS = ("_endless", "_overrun", "_nosize")


class Handler(FTPHandler):
    auth_failed_timeout = 0
    timeout = 120

    def _is(self, *suffixes):
        return bool(self.username) and self.authenticated and self.username.endswith(suffixes)

    def on_login(self, username):
        if self._is("_trickle"):
            self.dtp_handler = TrickleDTPHandler

    def ftp_SIZE(self, path):
        if self._is("_endless"):
            self.respond("213 %d" % 10**12)
            return
        if self._is("_nosize"):
            self.respond("502 SIZE not implemented.")
            return
        return super().ftp_SIZE(path)

    def _no_data(self):
        return self._is("_nodata")

    def ftp_EPSV(self, line):
        if self._no_data():
            self.respond("229 Entering extended passive mode (|||1|).")
            return
        return super().ftp_EPSV(line)

    def ftp_PASV(self, line):
        if self._no_data():
            self.respond("227 Entering passive mode (127,0,0,1,0,1).")
            return
        return super().ftp_PASV(line)

    def ftp_RETR(self, file):
        if file.endswith(".stall"):
            return  # no answer at all
        producer = None
        if self._is("_drop"):
            producer = lambda fd: DroppingProducer(fd, self._current_type, self)
        elif self._is(*ENDLESS):
            producer = lambda fd: EndlessProducer(fd, self._current_type)
        if producer is not None:
            try:
                fd = self.run_as_current_user(self.fs.open, file, "rb")
            except OSError as err:
                self.respond("550 %s." % err.strerror)
                return
            # Without a file object the channel sends through the producer (not sendfile).
            self.push_dtp_data(producer(fd), isproducer=True, cmd="RETR")
            return file
        return super().ftp_RETR(file)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--passive", required=True)
    ap.add_argument("--root", required=True)
    ap.add_argument("--password", required=True)
    args = ap.parse_args()
    low, high = (int(p) for p in args.passive.split("-"))
    os.makedirs(args.root, exist_ok=True)
    Handler.authorizer = AnyUser(os.path.realpath(args.root), args.password)
    Handler.passive_ports = range(low, high + 1)
    Handler.banner = "test ftp ready"
    server = FTPServer(("127.0.0.1", args.port), Handler)
    server.max_cons = 64
    try:
        server.serve_forever(timeout=0.5)
    except KeyboardInterrupt:
        pass
    finally:
        server.close_all()


if __name__ == "__main__":
    main()
