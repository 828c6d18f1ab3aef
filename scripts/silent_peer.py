"""A peer for the tests that accepts connections on 127.0.0.1 and never answers, like a
hung server. Prints "PORT <n>" on its first line and runs until stdin closes."""
import socket
import sys
import threading


def serve_silently():
    sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    sock.bind(("127.0.0.1", 0))
    sock.listen(8)
    held = []

    def accept():
        while True:
            conn, _ = sock.accept()
            held.append(conn)

    threading.Thread(target=accept, daemon=True).start()
    print("PORT %d" % sock.getsockname()[1], flush=True)
    try:
        sys.stdin.read()
    except KeyboardInterrupt:
        pass
