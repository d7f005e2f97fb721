"""How quickly challenge-tray serves the challenge while hostile clients flood it.

Runs inside a network namespace of its own (bench/run-flood makes it). The program runs as it is
with a low open-file or thread limit, so that the floods go past its capacity; each scene starts
the program anew, holds its flood while the authority fetches the challenge, and prints how many
fetches were answered and how long they took. The promise measured: every fetch answered, within
one second. The first three scenes flood from the authority's own address; the others flood from
127.0.1.1 and ::1 while the authority fetches from 127.0.0.2 and fd00:a::2 (flood_clients.py).
"""
import argparse
import collections
import contextlib
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

from flood_clients import (ATTACKER, AUTHORITY_V6, Flood, FloodProcess, Kind, burst,
                           challenge_request, fetch, wait_held)

TOKEN = "flood-token"
KEY_AUTHORIZATION = "flood-token.key-authorization"
PROMISE_SECONDS = 1.0
FETCHES = 100
FLOOD_CONNECTIONS = 400
LARGE_FILE_BYTES = 10 * 1024 * 1024
FETCH_TIMEOUT = 5.0  # of the newer scenes' fetches; a fetch not answered by then counts as lost

CHALLENGE_LINE = b"GET /.well-known/acme-challenge/" + TOKEN.encode() + b" HTTP/1.1\r\n"
LARGE_REQUEST = b"GET /.well-known/acme-challenge/large HTTP/1.1\r\nHost: bench\r\n\r\n"

# Trickle readers ask for answers of more than 48 KB through a 4 KB receive buffer. An answer of
# 64 KB still fits in the program's socket (the kernel grows its send buffer to about 100 KB), so
# that the program is done with it at once; one of 256 KiB holds the program while it trickles.
TRICKLED_FILES = {"sixty-four-kib": 64 * 1024, "quarter-mib": 256 * 1024}


def file_request(name):
    return b"GET /.well-known/acme-challenge/" + name.encode() + b" HTTP/1.1\r\nHost: bench\r\n\r\n"



def folded_origin_header(size):
    """An Origin header folded over continuation lines, which the answer echoes whole."""
    header = b"Origin: http://a.example"
    while len(header) < size:
        header += b"\r\n " + b"o" * 998
    return header + b"\r\n"


ECHOED_ORIGIN_REQUEST = (b"GET / HTTP/1.1\r\nHost: bench\r\n" + folded_origin_header(62 * 1024) +
                         b"\r\n")
BURST_SIZES = (1, 2, 5, 10)
BURSTS = 3
# As tests/program/thread_limit_test.cpp runs it: a user of no account, so that no other process
# counts against the limit.
THREAD_LIMITED = ["--nproc=50", "--nofile=4096:4096"]
THREAD_LIMITED_USER = "60135"

SPLIT_FETCHES = 30
SPLITS = (0.2, 0.05)

# 64,000 bytes of header lines, below the program's 64 KiB, and never the blank line.
MIXED_HALF_REQUEST = CHALLENGE_LINE + b"".join(
    b"X-Pad-%d: " % i + b"p" * (8000 - len(b"X-Pad-%d: \r\n" % i)) + b"\r\n" for i in range(8))
MIXED_RECONNECTS_PER_SECOND = 300
MIXED_FETCHES = 20
MIXED_GROUPS = 1000  # 10 connections a group: a group of 16 or fewer is not taken for a crowd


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


def report(name, times, reasons=()):
    """One line of figures; `times` holds seconds for the fetches answered and None for the rest."""
    answered = sorted(t for t in times if t is not None)
    median = statistics.median(answered) if answered else float("nan")
    worst = answered[-1] if answered else float("nan")
    kept = len(answered) == len(times) and worst < PROMISE_SECONDS
    print(f"{name:52} {len(answered):3}/{len(times):<3} answered  median {median * 1000:7.1f} ms"
          f"  worst {worst * 1000:7.1f} ms  {'kept' if kept else 'MISSED'}", flush=True)
    counted = collections.Counter(reasons)
    if counted:
        print("  not answered: " + ", ".join(f"{n} {why}" for why, n in counted.most_common()),
              flush=True)
    return kept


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
    print(f"{name:52} {len(answered):3}/{FETCHES} answered  median {statistics.median(answered) * 1000:7.1f} ms"
          f"  p99 {p99 * 1000:7.1f} ms  worst {worst * 1000:7.1f} ms  {'kept' if kept else 'MISSED'}",
          flush=True)
    return kept


def split_results(results):
    """The seconds of the fetches answered (None for the others) and the others' reasons."""
    return ([r if isinstance(r, float) else None for r in results],
            [r for r in results if not isinstance(r, float)])


def wait_listening():
    for _ in range(300):
        try:
            socket.create_connection(("127.0.0.1", 80), timeout=1).close()
            return
        except OSError:
            time.sleep(0.05)


class Bench:
    """The folder the program runs from, and how to start it there."""

    def __init__(self, program, folder, quick):
        self.folder = folder
        self.copy = os.path.join(folder, "challenge-tray")
        self.quick = quick
        os.chmod(folder, 0o755)  # the thread-limited program runs as another user
        shutil.copy2(program, self.copy)
        for name, content in ((TOKEN, KEY_AUTHORIZATION.encode()),
                              ("large", b"L" * LARGE_FILE_BYTES),
                              *((name, b"T" * size) for name, size in TRICKLED_FILES.items())):
            with open(os.path.join(folder, name), "wb") as file:
                file.write(content)
            os.chmod(os.path.join(folder, name), 0o644)

    @contextlib.contextmanager
    def program(self, limits, user=None):
        argv = ["prlimit", *limits]
        if user is not None:
            argv += ["setpriv", f"--reuid={user}", f"--regid={user}", "--clear-groups",
                     "--inh-caps=+net_bind_service", "--ambient-caps=+net_bind_service"]
        server = subprocess.Popen(argv + [self.copy], stdout=subprocess.DEVNULL,
                                  stderr=subprocess.DEVNULL)
        try:
            wait_listening()
            yield server
        finally:
            if server.poll() is None:
                server.terminate()
            server.wait(timeout=60)


def classic_scene(bench, name, make):
    with bench.program(["--nofile=256:256"]):
        return scene(name, make)


SMALL_TRICKLED = (file_request("sixty-four-kib"), ECHOED_ORIGIN_REQUEST)
HOLDING_TRICKLED = (file_request("quarter-mib"),)


def trickle_kinds(requests):
    """Trickle readers asking each of `requests`, over IPv4 and IPv6."""
    return [Kind("trickle", family, request, tiny_receive_buffer=True, trickle=True)
            for family in (socket.AF_INET, socket.AF_INET6) for request in requests]


def trickle_scene(bench, name, limits, readers, requests=HOLDING_TRICKLED, new_per_second=0.0,
                  user=None):
    """`readers` trickle readers fill the program; the authority then fetches in bursts."""
    kinds = trickle_kinds(requests)
    bursts = 1 if bench.quick else BURSTS
    phase = len(BURST_SIZES) * bursts * (FETCH_TIMEOUT + 0.5) + 30
    most = readers + int(new_per_second * phase)
    with bench.program(limits, user) as server:
        attack = Flood([(kind, readers // len(kinds)) for kind in kinds],
                       new_per_second=new_per_second, most=most)
        attack.start()
        held = wait_held([attack], readers, 30)
        time.sleep(3)  # every reader's answer has been going for more than 2 s
        print(f"{name}: {held} readers held", flush=True)
        kept = []
        for size in BURST_SIZES:
            results = []
            for _ in range(bursts):
                results += burst(size, TOKEN, KEY_AUTHORIZATION.encode(), FETCH_TIMEOUT)
                time.sleep(0.5)
            kept.append(report(f"  bursts of {size:2}", *split_results(results)))
        held_at_end = attack.held()
        sockets = Watch(server.pid).sample()["sockets"]
        attack.finish()
    print(f"  readers took {attack.trickle_rate():.0f} B/s each; {attack.made} connections made, "
          f"{attack.closed_by_program} closed by the program, {attack.finished} read to the end; "
          f"at the end {held_at_end} held, the program had {sockets} sockets", flush=True)
    return all(kept)


def split_scene(bench):
    """The authority's request in two segments, under reconnecting floods from another /24."""
    fetches = 10 if bench.quick else SPLIT_FETCHES
    floods = (("idle", b""),
              ("part of the header lines", CHALLENGE_LINE + b"Host: bench\r\nUser-Agent: fl"))
    kept = []
    for flood_name, request in floods:
        with bench.program(["--nofile=256:256"]):
            attack = Flood([(Kind(flood_name, socket.AF_INET, request), FLOOD_CONNECTIONS)])
            attack.start()
            wait_held([attack], FLOOD_CONNECTIONS, 30)
            time.sleep(3)
            for split in SPLITS:
                results = []
                for _ in range(fetches):
                    results.append(fetch(socket.AF_INET, TOKEN, KEY_AUTHORIZATION.encode(),
                                         FETCH_TIMEOUT, split_seconds=split))
                    time.sleep(0.02)
                kept.append(report(f"split {split * 1000:.0f} ms apart, {flood_name} flood",
                                   *split_results(results)))
            attack.finish()
        print(f"  {attack.made} flood connections made, {attack.closed_by_program} closed by the "
              f"program", flush=True)
    return all(kept)


# Readers of the 10 MiB file that take a piece of their answer once a second: six of them hold the
# 64 MiB answer budget for as long as their answers last.
ROOM_READERS = 6
ROOM_GETS = 10
LARGE_FILE_CONTENT = b"L" * LARGE_FILE_BYTES


def answer_room_scene(bench):
    """Six slow readers of the 10 MiB file hold the answer budget; other GETs of the file, from the
    authority's addresses, one after the other."""
    with bench.program(["--nofile=256:256"]):
        kinds = [(Kind("slow reader", socket.AF_INET, LARGE_REQUEST, tiny_receive_buffer=True,
                       trickle=True), ROOM_READERS)]
        attack = Flood(kinds, remake=False)
        attack.start()
        held = wait_held([attack], ROOM_READERS, 30)
        time.sleep(3)  # every reader's answer has been going for more than 2 s
        print(f"answer room: {held} slow readers of the 10 MiB file held", flush=True)
        results = []
        for i in range(ROOM_GETS):
            family = socket.AF_INET if i % 2 == 0 else socket.AF_INET6
            results.append(fetch(family, "large", LARGE_FILE_CONTENT, FETCH_TIMEOUT))
            time.sleep(0.2)
        rate = attack.trickle_rate()
        attack.finish()
    print(f"  readers took {rate:.0f} B/s each", flush=True)
    return report("  GETs of the 10 MiB file", *split_results(results))


# GETs of the 10 MiB file that never read, each made anew once the program has closed it: beyond
# the six whose answers the budget holds, each waits for room and then gets a bare 503.
ROOM_WAITERS = 400
ROOM_WAIT_FETCHES = 40


def answer_waits_scene(bench):
    """GETs of the 10 MiB file that wait for answer room fill the program at open-file limit 256;
    the authority fetches the challenge one after the other."""
    fetches = 10 if bench.quick else ROOM_WAIT_FETCHES
    with bench.program(["--nofile=256:256"]) as server:
        kinds = [(Kind("large GET", family, LARGE_REQUEST, tiny_receive_buffer=True),
                  ROOM_WAITERS // 2) for family in (socket.AF_INET, socket.AF_INET6)]
        attack = Flood(kinds)
        attack.start()
        wait_held([attack], ROOM_WAITERS, 30)
        time.sleep(3)
        made, start = attack.made, time.monotonic()
        results, sockets = [], []
        for i in range(fetches):
            family = socket.AF_INET if i % 2 == 0 else socket.AF_INET6
            sockets.append(Watch(server.pid).sample()["sockets"] - 2)
            results.append(fetch(family, TOKEN, KEY_AUTHORIZATION.encode(), 15.0))
            time.sleep(0.1)
        per_second = (attack.made - made) / (time.monotonic() - start)
        attack.finish()
    print(f"answers waiting for room: {ROOM_WAITERS} GETs of the 10 MiB file, never reading, "
          f"{per_second:.0f} made anew a second; the program held {min(sockets)} to "
          f"{max(sockets)} connections", flush=True)
    times, reasons = split_results(results)
    late = sum(1 for t in times if t is not None and t >= PROMISE_SECONDS)
    print(f"  {late} answered after {PROMISE_SECONDS:.0f} s or more", flush=True)
    return report("  the authority while answers wait for room", times, reasons)


class Watch(threading.Thread):
    """Samples the program's memory, threads and sockets; keeps the sample of most memory."""

    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid = pid
        self.stop = threading.Event()
        self.peak = {"VmRSS": 0, "VmHWM": 0, "Threads": 0, "sockets": 0}
        self.hwm = 0

    def sample(self):
        fields = {}
        with open(f"/proc/{self.pid}/status") as status:
            for line in status:
                name, _, value = line.partition(":")
                if name in ("VmRSS", "VmHWM", "Threads"):
                    fields[name] = int(value.split()[0])
        fields["sockets"] = sum(
            1 for fd in os.listdir(f"/proc/{self.pid}/fd")
            if _link(f"/proc/{self.pid}/fd/{fd}").startswith("socket:"))
        return fields

    def last_sample(self):
        """A sample once more, the peak with it, and the sampling stopped."""
        final = self.sample()
        self.hwm = max(self.hwm, final["VmHWM"])
        self.stop.set()
        self.join()
        return final

    def run(self):
        while not self.stop.wait(0.5):
            try:
                fields = self.sample()
            except (OSError, ValueError):
                return
            self.hwm = max(self.hwm, fields.get("VmHWM", 0))
            if fields.get("VmRSS", 0) >= self.peak["VmRSS"]:
                self.peak = fields


def authority_fetches(count):
    """`count` fetches, 0.5 s apart, IPv4 and IPv6 in turn."""
    results = []
    for i in range(count):
        family = socket.AF_INET if i % 2 == 0 else socket.AF_INET6
        results.append(fetch(family, TOKEN, KEY_AUTHORIZATION.encode(), FETCH_TIMEOUT))
        time.sleep(0.5)
    return results


def _link(path):
    try:
        return os.readlink(path)
    except OSError:
        return ""


def spread_sources(family):
    """One address in each of MIXED_GROUPS IPv4 /24s or IPv6 /64s, none the authority's."""
    if family == socket.AF_INET:
        return [f"127.{1 + k // 256}.{k % 256}.1" for k in range(MIXED_GROUPS)]
    return [f"fd00:b:0:{k:x}::1" for k in range(MIXED_GROUPS)]


def add_spread_sources():
    commands = "".join(f"addr add {source}/64 dev lo nodad\n"
                       for source in spread_sources(socket.AF_INET6))
    subprocess.run(["ip", "-6", "-batch", "-"], input=commands.encode(), check=True)


def mixed_scene(bench, spread=False):
    """Half requests, idle connections and never-readers at once, half over IPv6; memory peak.

    All from one /24 and one /64, or with `spread` from MIXED_GROUPS of each, so that no group
    holds more than 16 connections."""
    scale = 4 if bench.quick else 1
    counts = {"half": 8000 // scale, "idle": 6000 // scale, "never": 6000 // scale}
    if spread:
        add_spread_sources()
    attacks = []
    for family in (socket.AF_INET, socket.AF_INET6):
        sources = spread_sources(family) if spread else None
        kinds = [(Kind("half", family, MIXED_HALF_REQUEST, sources=sources), counts["half"] // 2),
                 (Kind("idle", family, sources=sources), counts["idle"] // 2),
                 (Kind("never", family, LARGE_REQUEST, tiny_receive_buffer=True,
                       sources=sources), counts["never"] // 2)]
        attacks.append(FloodProcess(kinds, churn_per_second=MIXED_RECONNECTS_PER_SECOND / 2,
                                    connecting=64))
    total = sum(counts.values())
    limit = 20000 // scale
    with bench.program([f"--nofile={limit}:{limit}"]) as server:
        start = time.monotonic()
        for attack in attacks:
            attack.start()
        watch = Watch(server.pid)
        watch.start()
        held = wait_held(attacks, total, 120, settled=10)
        filled = time.monotonic() - start
        results = authority_fetches(MIXED_FETCHES)
        time.sleep(1)
        if ended_early(server, attacks, "mixed flood"):
            return False
        final = watch.last_sample()
        stopping = time.monotonic()
        server.send_signal(signal.SIGTERM)
        try:
            server.wait(timeout=60)
            stopped = f"{time.monotonic() - stopping:.2f} s"
        except subprocess.TimeoutExpired:
            stopped = "more than 60 s"
        for attack in attacks:
            attack.finish()
    origin = f"from {MIXED_GROUPS} groups of each family" if spread else "from one group of each"
    print(f"mixed flood {origin} at open-file limit {limit}: the flood held {held} of {total} "
          f"after {filled:.1f} s ({counts['half']} half requests of 64 KB, {counts['idle']} idle, {counts['never']} "
          f"never reading 10 MiB, {MIXED_RECONNECTS_PER_SECOND}/s reconnecting, half over IPv6)",
          flush=True)
    peak = watch.peak
    print(f"  peak resident {watch.hwm / 1024:.0f} MiB (VmHWM); at the highest sample "
          f"{peak['VmRSS'] / 1024:.0f} MiB resident, {peak['sockets']} sockets, "
          f"{peak['Threads']} threads; before SIGTERM {final['VmRSS'] / 1024:.0f} MiB, "
          f"{final['sockets']} sockets, {final['Threads']} threads", flush=True)
    made = sum(attack.made for attack in attacks)
    closed = sum(attack.closed_by_program for attack in attacks)
    failed = sum(attack.failed for attack in attacks)
    print(f"  {made} connections made, {failed} not made, {closed} closed by the program; "
          f"SIGTERM to exit: {stopped}", flush=True)
    kept = report("  the authority during the mixed flood", *split_results(results))
    return kept and stopped != "more than 60 s"


# The held flood: connections of each kind the program keeps, at open-file limit 20,000. Clients
# that never read a challenge answer or a 3.5 KiB echo are not among them: either answer goes into
# the socket's buffer at once, and the program is done with the connection and closes it.
HELD_LIMIT = 20000
# 1,213 bytes of header lines: with its line buffers and records counted, a request that has
# received 1,500 bytes of them already takes from the request budget beyond its 2 KiB allowance.
HELD_PARTIAL_REQUEST = CHALLENGE_LINE + b"Host: bench\r\n" + b"".join(
    b"X-Pad-%d: " % i + b"p" * (400 - len(b"X-Pad-%d: \r\n" % i)) + b"\r\n" for i in range(3))
HELD_COUNTS = {"idle": 9600, "partial": 9550, "half": 300, "never": 50}
HELD_FETCHES = 20
REST_MIB = 32  # B of docs/listener.md's bound B + C x n + 80 MiB
CONNECTION_KIB = 24  # C
BUDGETS_MIB = 80


def held_kinds(family):
    return {"idle": Kind("idle", family),
            "partial": Kind("partial", family, HELD_PARTIAL_REQUEST),
            "half": Kind("half", family, MIXED_HALF_REQUEST),
            "never": Kind("never", family, LARGE_REQUEST, tiny_receive_buffer=True)}


def stop_timed(server):
    """SIGTERM, and the seconds until the program has ended."""
    stopping = time.monotonic()
    server.send_signal(signal.SIGTERM)
    try:
        server.wait(timeout=60)
        return f"{time.monotonic() - stopping:.2f} s"
    except subprocess.TimeoutExpired:
        return "more than 60 s"


def held_scene(bench):
    """Connections of every kind the program keeps, near its capacity, made once each (none made
    anew when the program closes it), half over IPv6; its memory against the bound at that n."""
    scale = 4 if bench.quick else 1
    counts = {name: count // scale for name, count in HELD_COUNTS.items()}
    limit = HELD_LIMIT // scale
    # A process for each kind and family, so that each kind's connections are counted apart.
    attacks = {(name, family): FloodProcess([(kind, counts[name] // 2)], connecting=16,
                                            remake=False)
               for family in (socket.AF_INET, socket.AF_INET6)
               for name, kind in held_kinds(family).items()}
    total = sum(counts[name] // 2 * 2 for name in counts)
    with bench.program([f"--nofile={limit}:{limit}"]) as server:
        watch = Watch(server.pid)
        before = watch.sample()
        start = time.monotonic()
        for attack in attacks.values():
            attack.start()
        watch.start()
        wait_held(list(attacks.values()), total, 180, settled=10)
        filled = time.monotonic() - start
        held = {key: attack.held() for key, attack in attacks.items()}
        closed = {key: attack.closed_so_far() for key, attack in attacks.items()}
        results = authority_fetches(HELD_FETCHES)
        time.sleep(1)
        if ended_early(server, attacks.values(), "held flood"):
            return False
        final = watch.last_sample()
        final["system threads"] = system_threads()
        closed_after = sum(attack.closed_so_far() for attack in attacks.values())
        stopped = stop_timed(server)
        for attack in attacks.values():
            attack.finish()
    within = print_held(counts, limit, total, held, closed, filled, before, watch, final, stopped)
    print(f"  closed by the program after the connections stopped growing, until SIGTERM: "
          f"{closed_after - sum(closed.values())}", flush=True)
    kept = report("  the authority during the held flood", *split_results(results))
    return kept and within and stopped != "more than 60 s"


# The churn flood: kinds that each take memory the budgets count, from CHURN_GROUPS networks,
# every connection reset after CHURN_LIFETIME seconds and made anew, so that what was freed is
# made again by other threads all the time.
CHURN_LIMIT = 4096
CHURN_GROUPS = 700  # half IPv4 /24s, half IPv6 /64s
CHURN_LIFETIME = 6.0
CHURN_COUNTS = {"partial": 1400, "half": 400, "never": 700}
CHURN_FILE = ("hundred-kb", 100 * 1000)
CHURN_SECONDS = 60


def churn_kinds(family):
    sources = spread_sources(family)[:CHURN_GROUPS // 2]
    return {"partial": Kind("partial", family, HELD_PARTIAL_REQUEST, sources=sources),
            "half": Kind("half", family, MIXED_HALF_REQUEST, sources=sources),
            "never": Kind("never", family, file_request(CHURN_FILE[0]), tiny_receive_buffer=True,
                          sources=sources)}


def churn_scene(bench):
    """Partial and half requests and never-readers of a 100 KB file from many networks, each
    reset after a few seconds and made anew; the program's peak memory against the bound."""
    seconds = CHURN_SECONDS // 3 if bench.quick else CHURN_SECONDS
    name, size = CHURN_FILE
    with open(os.path.join(bench.folder, name), "wb") as file:
        file.write(b"C" * size)
    os.chmod(os.path.join(bench.folder, name), 0o644)
    add_spread_sources()
    attacks = [FloodProcess([(kind, CHURN_COUNTS[kind_name] // 2)
                             for kind_name, kind in churn_kinds(family).items()],
                            connecting=64, lifetime=CHURN_LIFETIME)
               for family in (socket.AF_INET, socket.AF_INET6)]
    with bench.program([f"--nofile={CHURN_LIMIT}:{CHURN_LIMIT}"]) as server:
        watch = Watch(server.pid)
        before = watch.sample()
        for attack in attacks:
            attack.start()
        watch.start()
        time.sleep(seconds)
        results = authority_fetches(HELD_FETCHES)
        if ended_early(server, attacks, "churn flood"):
            return False
        final = watch.last_sample()
        stopped = stop_timed(server)
        for attack in attacks:
            attack.finish()
    total = sum(CHURN_COUNTS.values())
    print(f"churn flood at open-file limit {CHURN_LIMIT} from {CHURN_GROUPS} networks: {total} "
          f"connections ({', '.join(f'{n} {k}' for k, n in CHURN_COUNTS.items())}, never-readers "
          f"of {size:,} bytes), each reset after {CHURN_LIFETIME:.0f} s and made anew, for "
          f"{seconds} s; {sum(a.made for a in attacks)} made, {sum(a.reset for a in attacks)} "
          f"reset, {sum(a.closed_by_program for a in attacks)} closed by the program", flush=True)
    within = print_against_bound(watch, final, before, stopped)
    kept = report("  the authority during the churn flood", *split_results(results))
    return kept and within and stopped != "more than 60 s"


def ended_early(server, attacks, scene):
    """Whether the program ended during the flood; if so the attacks are ended and it is said."""
    if server.poll() is None:
        return False
    for attack in attacks:
        attack.finish()
    print(f"{scene}: the program ended with status {server.returncode}", flush=True)
    return True


def print_against_bound(watch, final, before, stopped):
    """The peak against the bound B + C x n + 80 MiB; whether it stayed within. The sample of most
    memory may come before every connection is in: n is the most sockets of that sample and the
    last, less the program's two listeners. After its peak the program may keep what it held
    while connections go (listener.md), so a later sample is not held to its own n."""
    n = max(watch.peak["sockets"], final["sockets"]) - 2
    peak_mib = watch.hwm / 1024
    bound_mib = REST_MIB + CONNECTION_KIB * n / 1024 + BUDGETS_MIB
    growth_kib = (watch.hwm - before["VmRSS"]) / max(n, 1)
    within = peak_mib <= bound_mib
    print(f"  program's sockets: {final['sockets']} before SIGTERM, {watch.peak['sockets']} at the "
          f"sample of most memory; threads {final['Threads']}; n = {n}", flush=True)
    print(f"  peak resident {peak_mib:.0f} MiB (VmHWM), {final['VmRSS'] / 1024:.0f} MiB before "
          f"SIGTERM, {before['VmRSS'] / 1024:.1f} MiB before the flood; bound B + C x n + 80 MiB "
          f"at that n {bound_mib:.0f} MiB: {'within' if within else 'ABOVE'} "
          f"({peak_mib / bound_mib:.2f} of it); growth {growth_kib:.1f} KiB a connection; "
          f"SIGTERM to exit: {stopped}", flush=True)
    return within


def system_threads():
    """Threads of every process on the machine: when the program holds as many as pid_max
    allows with those of other processes, it makes room as at its capacity."""
    with open("/proc/loadavg") as loadavg:
        return int(loadavg.read().split()[3].split("/")[1])


def pid_max():
    with open("/proc/sys/kernel/pid_max") as limit:
        return int(limit.read())


def print_held(counts, limit, total, held, closed, filled, before, watch, final, stopped):
    def of_kind(figures, name):
        return sum(n for (kind, _), n in figures.items() if kind == name)

    kinds = ", ".join(f"{name} {of_kind(held, name)}/{counts[name]} ({of_kind(closed, name)})"
                      for name in counts)
    print(f"held flood at open-file limit {limit}: {sum(held.values())} of {total} held after "
          f"{filled:.1f} s, half over IPv6; held of each kind (closed by the program): {kinds}",
          flush=True)
    print(f"  threads of the whole machine {final['system threads']} of pid_max {pid_max()}",
          flush=True)
    return print_against_bound(watch, final, before, stopped)


STALLED_LOG_ANSWERS = 5000
STALLED_LOG_CLIENTS = 8
AUTHORITY_FETCHES = 20


def attacker_exchange(request, timeout=10.0):
    """One exchange from the attackers' IPv4 address; the answer, or b"" when it failed."""
    source, destination = ATTACKER[socket.AF_INET]
    try:
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as client:
            client.settimeout(timeout)
            client.bind((source, 0))
            client.connect((destination, 80))
            client.sendall(request)
            answer = b""
            while piece := client.recv(65536):
                answer += piece
            return answer
    except OSError:
        return b""


def authority_fetches_at_once():
    """AUTHORITY_FETCHES fetches over IPv4, one after the other."""
    return split_results([fetch(socket.AF_INET, TOKEN, KEY_AUTHORIZATION.encode(), FETCH_TIMEOUT)
                          for _ in range(AUTHORITY_FETCHES)])


def stalled_log_scene(bench):
    """--log-requests with standard error a pipe that nobody reads, at open-file limit 256:
    thousands of answers, then the authority, then a stop."""
    answers = 1000 if bench.quick else STALLED_LOG_ANSWERS
    request = challenge_request(TOKEN)
    reader, writer = os.pipe()
    server = subprocess.Popen(["prlimit", "--nofile=256:256", bench.copy, "--log-requests"],
                              stdout=subprocess.DEVNULL, stderr=writer)
    os.close(writer)
    served = []
    try:
        wait_listening()

        def load():
            for _ in range(answers // STALLED_LOG_CLIENTS):
                if not attacker_exchange(request).endswith(KEY_AUTHORIZATION.encode()):
                    return
                served.append(1)

        clients = [threading.Thread(target=load) for _ in range(STALLED_LOG_CLIENTS)]
        for client in clients:
            client.start()
        for client in clients:
            client.join()
        print(f"log undrained: {len(served)}/{answers} answers from 127.0.1.1", flush=True)
        kept = report("  the authority after them", *authority_fetches_at_once())
        start = time.monotonic()
        server.send_signal(signal.SIGTERM)
        try:
            code = server.wait(timeout=30)
        except subprocess.TimeoutExpired:
            code = "none within 30 s"
        print(f"  SIGTERM: exit {code} after {time.monotonic() - start:.2f} s", flush=True)
    finally:
        if server.poll() is None:
            server.kill()
            server.wait()
        os.close(reader)
    return kept and len(served) == answers and code == 0


LARGE_BURST_HELD = 192  # the capacity at open-file limit 256
LARGE_BURST_LATE = 40  # what the program takes past it, and its backlog
LARGE_BURSTS = 3


def idle_held():
    """How many idle connections from the attackers' address the program holds, past its
    capacity: the longest waiting give way, and the rest are counted once none closes."""
    source, destination = ATTACKER[socket.AF_INET]
    clients = []
    for i in range(FLOOD_CONNECTIONS):
        if i % 10 == 0:
            time.sleep(0.005)  # no overflow of the backlog of 15 into the kernel's retries
        client = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        client.bind((source, 0))
        client.settimeout(10)
        try:
            client.connect((destination, 80))
        except OSError:
            pass
        client.setblocking(False)  # so that closed() looks without waiting
        clients.append(client)
    count, before = None, -1
    while count != before:
        before = count
        time.sleep(0.5)
        count = sum(1 for client in clients if not closed(client))
    for client in clients:
        client.close()
    return count


def attacker_socket(timeout):
    source, _ = ATTACKER[socket.AF_INET]
    client = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    client.bind((source, 0))
    client.settimeout(timeout)
    return client


def read_status(client):
    """The status of the answer on `client`, read whole; "none" when there was none."""
    answer = b""
    try:
        while piece := client.recv(65536):
            answer += piece
    except OSError:
        pass
    client.close()
    return answer[9:12].decode() or "none"


def large_burst():
    """GETs of the 256 KiB file, as many at once as can be: LARGE_BURST_HELD connect idle first,
    then all ask at once while LARGE_BURST_LATE more connect and ask; the statuses of their
    answers."""
    destination = ATTACKER[socket.AF_INET][1]
    request = file_request("quarter-mib")
    held = []
    for i in range(LARGE_BURST_HELD):
        if i % 10 == 0:
            time.sleep(0.005)
        held.append(attacker_socket(20))
        held[-1].connect((destination, 80))
    late = [attacker_socket(20) for _ in range(LARGE_BURST_LATE)]

    def connect_late():
        for client in late:
            try:
                client.connect((destination, 80))
                client.sendall(request)
            except OSError:
                pass

    latecomer = threading.Thread(target=connect_late)
    latecomer.start()
    for client in held:
        try:
            client.sendall(request)
        except OSError:
            pass
    statuses = collections.Counter(read_status(client) for client in held)
    latecomer.join()
    statuses.update(read_status(client) for client in late)
    return statuses


def large_burst_scene(bench):
    """Bursts of GETs of a 256 KiB file past the capacity at open-file limit 256: the capacity
    before and after, and the authority."""
    with bench.program(["--nofile=256:256"]):
        before = idle_held()
        statuses = collections.Counter()
        for _ in range(LARGE_BURSTS):
            statuses += large_burst()
        after = idle_held()
        print(f"large-file bursts: {LARGE_BURSTS} of {LARGE_BURST_HELD + LARGE_BURST_LATE}, answers "
              + ", ".join(f"{n} {status}" for status, n in sorted(statuses.items()))
              + f"; idle connections held {before} before, {after} after", flush=True)
        kept = report("  the authority after them", *authority_fetches_at_once())
    return kept and after >= before - 8 and statuses.get("500", 0) == 0


def prepare_namespace():
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
    subprocess.run(["ip", "link", "set", "lo", "mtu", "1500"], check=True)
    subprocess.run(["ip", "addr", "add", AUTHORITY_V6 + "/64", "dev", "lo", "nodad"], check=True)
    # More source ports than the default 28,000 for the mixed flood's 10,000 a family, with
    # the connections it closes waiting in TIME_WAIT.
    with open("/proc/sys/net/ipv4/ip_local_port_range", "w") as ports:
        ports.write("10000 65000")


def scenes(bench):
    large = b"GET /.well-known/acme-challenge/large HTTP/1.1\r\nHost: bench\r\n\r\n"
    root = os.geteuid() == 0 and not os.environ.get("CTRAY_FLOOD_IN_USER_NAMESPACE")
    listed = {
        "idle": lambda: classic_scene(bench, "idle connections, reconnecting", connect),
        "half-line": lambda: classic_scene(bench, "half a request line, reconnecting",
                                           lambda: connect(b"GET /.well-known/acme-challenge/")),
        "never-reading": lambda: classic_scene(
            bench, "asking a 10 MiB file, never reading",
            lambda: connect(large, tiny_receive_buffer=True)),
        "trickle-small": lambda: trickle_scene(
            bench, "200 trickle readers of 64 KB answers, limit 256", ["--nofile=256:256"], 200,
            requests=SMALL_TRICKLED),
        "trickle": lambda: trickle_scene(bench, "200 trickle readers of 256 KiB, limit 256",
                                         ["--nofile=256:256"], 200),
        "trickle-sustained": lambda: trickle_scene(
            bench, "200 trickle readers of 256 KiB and 60 new a second, limit 256",
            ["--nofile=256:256"], 200, new_per_second=60),
        "trickle-nproc": lambda: trickle_scene(
            bench, "46 trickle readers of 256 KiB, RLIMIT_NPROC 50", THREAD_LIMITED, 46,
            user=THREAD_LIMITED_USER) if root else skipped("trickle-nproc", "needs real root"),
        "split": lambda: split_scene(bench),
        "answer-room": lambda: answer_room_scene(bench),
        "answer-waits": lambda: answer_waits_scene(bench),
        "mixed": lambda: mixed_scene(bench),
        "mixed-spread": lambda: mixed_scene(bench, spread=True),
        "held": lambda: held_scene(bench),
        "stalled-log": lambda: stalled_log_scene(bench),
        "large-burst": lambda: large_burst_scene(bench),
        "churn": lambda: churn_scene(bench),
    }
    return listed


def skipped(name, why):
    print(f"{name}: skipped, {why}", flush=True)
    return True


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program")
    parser.add_argument("--scene", action="append",
                        help="run only this scene (may be given more than once): idle, half-line, "
                             "never-reading, trickle-small, trickle, trickle-sustained, "
                             "trickle-nproc, split, answer-room, answer-waits, mixed, "
                             "mixed-spread, held, stalled-log, large-burst, churn")
    parser.add_argument("--quick", action="store_true",
                        help="fewer fetches and bursts, and the mixed and held floods at a "
                             "quarter")
    options = parser.parse_args()
    program = os.path.abspath(options.program)
    prepare_namespace()
    folder = tempfile.mkdtemp(prefix="ctray-flood-")
    try:
        bench = Bench(program, folder, options.quick)
        listed = scenes(bench)
        unknown = set(options.scene or ()) - set(listed)
        if unknown:
            parser.error("no scene " + ", ".join(sorted(unknown)))
        kept = [run() for name, run in listed.items() if not options.scene or name in options.scene]
    finally:
        shutil.rmtree(folder, ignore_errors=True)
    print(f"{FLOOD_CONNECTIONS} flood connections at open-file limit 256 unless said otherwise; "
          f"promise: every fetch answered within {PROMISE_SECONDS:.0f} s", flush=True)
    sys.exit(0 if all(kept) else 1)


if __name__ == "__main__":
    main()
