#!/usr/bin/env python3
"""FTP peer for the tests and the bench: pyftpdlib on 127.0.0.1.

Usage: ftp_test_server.py [options]
  --read USER:DIR      account that may list and read DIR (repeatable)
  --upload USER:DIR    account that may store and rename in DIR, not read
  --upload-perm PERM   the upload account's pyftpdlib permissions instead (e.g. "w" for a
                       drop box that may only store, "wd" to also delete)
  --password PW        password of every account
  --log FILE           every command received, one per line "CMD ARG" (PASS masked)
  --throttle N         data connections move at most N bytes per second
  --stall-after N      downloads stop sending (without closing) after N bytes
  --drip-after N       downloads send N bytes, then one byte a second
  --endless NAME       RETR NAME sends data for ever (no such file needs to exist) and
                       SIZE NAME names no size
  --announce-size N    SIZE answers N for every file
  --tls                offer explicit TLS (AUTH TLS) with a self-signed certificate
  --silent             accept connections and never greet, like a hung server
  --hang-after N       once a STOR has taken N bytes the whole server stops answering, like
                       a server that hung mid-upload: every connection stays open, none gets
                       a reply or is read any more, new ones are never greeted; the log gets
                       a line "HUNG" first
Binds port 0 and prints "PORT <n>" on its first line; runs until stdin closes.
"""
import argparse
import logging
import os
import sys
import tempfile
import threading

from silent_peer import serve_silently

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import DTPHandler, FTPHandler, ThrottledDTPHandler
from pyftpdlib.servers import FTPServer


def self_signed_certificate():
    from OpenSSL import crypto
    key = crypto.PKey()
    key.generate_key(crypto.TYPE_RSA, 2048)
    cert = crypto.X509()
    cert.get_subject().CN = "127.0.0.1"
    cert.set_serial_number(1)
    cert.gmtime_adj_notBefore(0)
    cert.gmtime_adj_notAfter(3600)
    cert.set_issuer(cert.get_subject())
    cert.set_pubkey(key)
    cert.sign(key, "sha256")
    f = tempfile.NamedTemporaryFile(suffix=".pem", delete=False)
    f.write(crypto.dump_privatekey(crypto.FILETYPE_PEM, key) + crypto.dump_certificate(crypto.FILETYPE_PEM, cert))
    f.close()
    return f.name


class EndlessProducer:
    def more(self):
        return b"x" * 65536


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--read", action="append", default=[])
    p.add_argument("--upload", action="append", default=[])
    p.add_argument("--password", default="")
    p.add_argument("--log")
    p.add_argument("--throttle", type=int, default=0)
    p.add_argument("--stall-after", type=int, default=0)
    p.add_argument("--drip-after", type=int, default=-1)
    p.add_argument("--endless")
    p.add_argument("--announce-size", type=int, default=-1)
    p.add_argument("--upload-perm", default="efw")
    p.add_argument("--tls", action="store_true")
    p.add_argument("--silent", action="store_true")
    p.add_argument("--hang-after", type=int, default=0)
    a = p.parse_args()
    if a.silent:
        serve_silently()
        return
    logging.basicConfig(level=logging.ERROR)

    authorizer = DummyAuthorizer()
    for account in a.read:
        user, folder = account.split(":", 1)
        authorizer.add_user(user, a.password, folder, perm="elr")
    for account in a.upload:
        user, folder = account.split(":", 1)
        authorizer.add_user(user, a.password, folder, perm=a.upload_perm)

    log = open(a.log, "a", buffering=1) if a.log else None

    base = FTPHandler
    if a.tls:
        from pyftpdlib.handlers import TLS_FTPHandler
        base = TLS_FTPHandler
        base.certfile = self_signed_certificate()

    class Handler(base):
        def pre_process_command(self, line, cmd, arg):
            if log:
                log.write("%s %s\n" % (cmd, "****" if cmd == "PASS" else (arg or "")))
            return super().pre_process_command(line, cmd, arg)

        def ftp_RETR(self, file):
            if a.endless and os.path.basename(file) == a.endless:
                self.push_dtp_data(EndlessProducer(), isproducer=True, cmd="RETR")
                return file
            return super().ftp_RETR(file)

        def ftp_SIZE(self, path):
            if a.endless and os.path.basename(path) == a.endless:
                self.respond("502 The size of an endless file is not known.")
                return
            if a.announce_size >= 0 and self._current_type != "a":
                self.respond("213 %d" % a.announce_size)
                return
            return super().ftp_SIZE(path)

    Handler.authorizer = authorizer
    Handler.permit_foreign_addresses = False
    if a.throttle:
        class Dtp(ThrottledDTPHandler):
            read_limit = a.throttle
            write_limit = a.throttle
        Handler.dtp_handler = Dtp

    if a.stall_after:
        class StallingDtp(DTPHandler):
            stalled = False

            def initiate_send(self):
                if self.tot_bytes_sent < a.stall_after:
                    return super().initiate_send()
                if not self.stalled:
                    self.stalled = True
                    self.ioloop.modify(self._fileno, self.ioloop.READ)
        Handler.dtp_handler = StallingDtp
        Handler.use_sendfile = False

    if a.drip_after >= 0:
        class DrippingDtp(DTPHandler):
            pause = None

            def initiate_send(self):
                left = a.drip_after - self.tot_bytes_sent
                if left > 0:
                    self.ac_out_buffer_size = min(65536, left)
                    return super().initiate_send()
                if self.pause is not None:
                    return
                self.ac_out_buffer_size = 1
                super().initiate_send()
                if self._closed or not self.connected:
                    return
                self.del_channel()

                def go_on():
                    self.pause = None
                    if not self._closed:
                        self.add_channel(events=self.ioloop.WRITE)
                self.pause = self.ioloop.call_later(1.0, go_on, _errback=self.handle_error)

            def close(self):
                if self.pause is not None and not self.pause.cancelled:
                    self.pause.cancel()
                super().close()
        Handler.dtp_handler = DrippingDtp
        Handler.use_sendfile = False

    if a.hang_after:
        class HangingDtp(Handler.dtp_handler):
            def handle_read(self):
                super().handle_read()
                if self.receive and self.tot_bytes_received >= a.hang_after:
                    if log:
                        log.write("HUNG\n")
                    # The one thread that serves every connection stops here for good.
                    threading.Event().wait()

            handle_read_event = handle_read
        Handler.dtp_handler = HangingDtp

    server = FTPServer(("127.0.0.1", 0), Handler)
    print("PORT %d" % server.address[1], flush=True)
    threading.Thread(target=server.serve_forever, kwargs={"timeout": 0.2}, daemon=True).start()
    sys.stdin.read()
    # The server runs on another thread; end at once rather than race it.
    os._exit(0)


if __name__ == "__main__":
    main()
