#!/usr/bin/env python3
"""SMTP peer for the tests: plain loopback server on 127.0.0.1.

Usage: smtp_test_server.py SPOOL_DIR [USER PASSWORD] [--starttls-refused]
       smtp_test_server.py SPOOL_DIR --silent
Binds port 0 and prints "PORT <n>" on its first line. With --silent it accepts
connections and never answers (no greeting), like a hung server. Every accepted message is
written to SPOOL_DIR/<n>.eml with an envelope file <n>.json (mail_from, rcpt_tos).
Every AUTH attempt is appended to SPOOL_DIR/auth.log as "<mechanism> <user> <ok>".
With USER and PASSWORD the server requires authentication; the password is not logged.
Without TLS the server offers no STARTTLS; with --starttls-refused it offers STARTTLS and
answers it with 454.
"""
import asyncio
import json
import os
import socket
import sys

from silent_peer import serve_silently

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword, syntax


class Handler:
    def __init__(self, spool):
        self.spool = spool
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        base = os.path.join(self.spool, str(self.count))
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content or envelope.content)
        with open(base + ".json", "w") as f:
            json.dump({"mail_from": envelope.mail_from, "rcpt_tos": envelope.rcpt_tos}, f)
        return "250 OK"


class RefusingTls(SMTP):
    """Offers STARTTLS and then cannot start it."""

    async def smtp_EHLO(self, hostname):
        real_push = self.push
        lines = []

        async def collect(line):
            lines.append(line)
        self.push = collect
        try:
            await super().smtp_EHLO(hostname)
        finally:
            self.push = real_push
        if lines and lines[0].startswith("250"):
            lines.insert(len(lines) - 1, "250-STARTTLS")
        for line in lines:
            await self.push(line)

    @syntax("STARTTLS")
    async def smtp_STARTTLS(self, arg):
        await self.push("454 4.7.0 TLS not available due to temporary reason")


class BoundController(Controller):
    """Serves on a socket bound before the start, so that no other process can take the
    port between its choice and the start; waits for the server's first answer as long
    as a loaded machine may need."""

    def __init__(self, handler, sock, **kwargs):
        self.sock = sock
        super().__init__(handler, hostname="127.0.0.1", port=sock.getsockname()[1], ready_timeout=90, **kwargs)

    def _create_server(self):
        return self.loop.create_server(self._factory_invoker, sock=self.sock, ssl=self.ssl_context)


class RefusingTlsController(BoundController):
    def factory(self):
        return RefusingTls(self.handler, **self.SMTP_kwargs)


class Authenticator:
    def __init__(self, spool, user, password):
        self.spool = spool
        self.user = user
        self.password = password

    def __call__(self, server, session, envelope, mechanism, auth_data):
        ok = False
        name = ""
        if isinstance(auth_data, LoginPassword):
            name = auth_data.login.decode("utf-8", "replace")
            ok = auth_data.login.decode() == self.user and auth_data.password.decode() == self.password
        with open(os.path.join(self.spool, "auth.log"), "a") as f:
            f.write("%s %s %s\n" % (mechanism, name, "ok" if ok else "refused"))
        # Not "handled": the server itself answers a refusal with 535.
        return AuthResult(success=ok, handled=False)


def main():
    args = sys.argv[1:]
    refuse_tls = "--starttls-refused" in args
    if refuse_tls:
        args.remove("--starttls-refused")
    spool = args[0]
    if args[1:2] == ["--silent"]:
        serve_silently()
        return
    user = args[1] if len(args) > 2 else None
    password = args[2] if len(args) > 2 else None
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.bind(("127.0.0.1", 0))
    port = sock.getsockname()[1]
    kwargs = {}
    if user is not None:
        kwargs = dict(authenticator=Authenticator(spool, user, password), auth_required=True,
                      auth_require_tls=False)
    kind = RefusingTlsController if refuse_tls else BoundController
    controller = kind(Handler(spool), sock, **kwargs)
    controller.start()
    print("PORT %d" % port, flush=True)
    try:
        sys.stdin.read()
    except KeyboardInterrupt:
        pass
    finally:
        controller.stop()


if __name__ == "__main__":
    main()
