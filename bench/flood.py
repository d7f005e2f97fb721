"""How quickly challenge-tray serves the challenge while hostile clients flood it.

Runs inside a network namespace of its own (bench/run-flood makes it). The program runs as it is
with a low open-file limit, so that the floods go past its capacity; each scene holds its flood
while a client fetches the challenge again and again, and prints how long the fetches took. The
promise measured: every fetch answered, within one second.
"""
import os
import shutil
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

TOKEN = "flood-token"
KEY_AUTHORIZATION = "flood-token.key-authorization"
PROMISE_SECONDS = 1.0
FETCHES = 100
FLOOD_CONNECTIONS = 400
LARGE_FILE_BYTES = 10 * 1024 * 1024


def connect(request=b"", tiny_receive_buffer=False):
    client = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    if tiny_receive_buffer:
        client.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
    client.settimeout(10)
    try:
        client.connect(("127.0.0.1", 80))
        if request:
            client.sendall(request)
    except OSError:
        pass
    return client


def fetch_seconds():
    """Seconds for one whole challenge exchange, or None when it was not answered."""
    start = time.monotonic()
    with socket.create_connection(("127.0.0.1", 80), timeout=10) as client:
        client.sendall(b"GET /.well-known/acme-challenge/" + TOKEN.encode() +
                       b" HTTP/1.1\r\nHost: bench\r\n\r\n")
        answer = b""
        while True:
            piece = client.recv(65536)
            if not piece:
                break
            answer += piece
    took = time.monotonic() - start
    if not answer.startswith(b"HTTP/1.1 200 OK") or not answer.endswith(KEY_AUTHORIZATION.encode()):
        print("  a fetch was answered:", answer[:60])
        return None
    return took


def closed(client):
    try:
        return client.recv(1, socket.MSG_DONTWAIT | socket.MSG_PEEK) == b""
    except BlockingIOError:
        return False
    except OSError:
        return True


def flood(make, stop):
    """Holds FLOOD_CONNECTIONS made by make(); each one closed is made anew at once."""
    clients = [make() for _ in range(FLOOD_CONNECTIONS)]
    while not stop.is_set():
        for i, client in enumerate(clients):
            if closed(client):
                client.close()
                clients[i] = make()
        time.sleep(0.001)
    for client in clients:
        client.close()


def scene(name, make):
    stop = threading.Event()
    flooder = threading.Thread(target=flood, args=(make, stop))
    flooder.start()
    time.sleep(3)  # the flood fills the capacity and the first answers stall
    times = []
    for _ in range(FETCHES):
        try:
            times.append(fetch_seconds())
        except OSError as error:
            print("  a fetch failed:", error)
            times.append(None)
        time.sleep(0.02)
    stop.set()
    flooder.join()
    answered = sorted(t for t in times if t is not None)
    p99 = answered[int(len(answered) * 0.99) - 1] if answered else float("nan")
    worst = answered[-1] if answered else float("nan")
    kept = len(answered) == FETCHES and worst < PROMISE_SECONDS
    print(f"{name:44} {len(answered):3}/{FETCHES} answered  median {statistics.median(answered) * 1000:7.1f} ms"
          f"  p99 {p99 * 1000:7.1f} ms  worst {worst * 1000:7.1f} ms  {'kept' if kept else 'MISSED'}")
    return kept


def main():
    program = os.path.abspath(sys.argv[1])
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    subprocess.run(["ip", "link", "set", "lo", "mtu", "1500"], check=True)
    folder = tempfile.mkdtemp(prefix="ctray-flood-")
    try:
        copy = os.path.join(folder, "challenge-tray")
        shutil.copy2(program, copy)
        with open(os.path.join(folder, TOKEN), "w") as file:
            file.write(KEY_AUTHORIZATION)
        with open(os.path.join(folder, "large"), "wb") as file:
            file.write(b"L" * LARGE_FILE_BYTES)
        server = subprocess.Popen(["prlimit", "--nofile=256:256", copy],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            for _ in range(300):
                try:
                    socket.create_connection(("127.0.0.1", 80), timeout=1).close()
                    break
                except OSError:
                    time.sleep(0.05)
            large = b"GET /.well-known/acme-challenge/large HTTP/1.1\r\nHost: bench\r\n\r\n"
            kept = [
                scene("idle connections, reconnecting", connect),
                scene("half a request line, reconnecting",
                      lambda: connect(b"GET /.well-known/acme-challenge/")),
                scene("asking a 10 MiB file, never reading",
                      lambda: connect(large, tiny_receive_buffer=True)),
            ]
        finally:
            server.terminate()
            server.wait(timeout=30)
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print(f"open-file limit 256, {FLOOD_CONNECTIONS} flood connections; promise: every fetch "
          f"answered within {PROMISE_SECONDS:.0f} s")
    sys.exit(0 if all(kept) else 1)


if __name__ == "__main__":
    main()
