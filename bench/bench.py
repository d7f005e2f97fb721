#!/usr/bin/python3
"""Side-by-side benchmark of challenge-tray, its floor server and nginx on one challenge folder.

The floor server (floor_server.cpp) does only the work that the program must do for every
connection, with one new thread per connection as the program has; the program's figures are
compared with it and with nginx. Every server runs in a
network namespace of its own (loopback only), so port 80 is free for each build of the program and
nothing leaves the machine.
Usage: bench.py <challenge-tray executable> <floor-server executable> [--rounds N] [--seconds S]
[--quick] [--pin] [--baseline <another challenge-tray build>] [--log-requests]
(bench/run-bench wraps it: installs scripts/packages-bench.txt, makes the namespace).
"""

import argparse
import ctypes
import os
import re
import resource
import select
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

OUR_PORT = 80  # the program always listens on 80
NGINX_PORT = 8080
FLOOR_PORT = 8081
TOKEN = "bench-Zm9vYmFyYmF6cXV4LWtleS1hdXRob3JpemF0aW9uLXRva2Vu"
KEY_AUTHORIZATION = TOKEN + ".9jg46WB3rR_AHD-EBXdN7cBkH1WOu0tA3M9fm21mqTI"
PATH = "/.well-known/acme-challenge/" + TOKEN
CONNECTION_COUNTS = (1, 16, 128)
IDLE_COUNTS = (1000, 10000)
STARTS_PER_SERVER = 5
LISTEN_WAIT_S = 10.0
SETTLE_WAIT_S = 60.0
PROBE_GETS = 11
# Idle connections are opened in bursts (below the backlog of 15) with a pause between them.
IDLE_CONNECT_BURST = 8
IDLE_CONNECT_PAUSE_S = 0.005
# Without the right to raise a priority (CAP_SYS_NICE, and a nice limit of 0), as an ordinary
# user has; the process keeps its PID, so its CPU time is still read from the program's own.
AS_DESKTOP_USER = ["setpriv", "--inh-caps=-sys_nice", "--bounding-set=-sys_nice", "--",
                   "prlimit", "--nice=0", "--"]
# Each server runs in a network namespace of its own: loopback up, and the client's settings for
# many short connections (wrk runs in there too).
NETWORK_SET_UP = ("ip link set lo up && "
                  "{ echo '1024 65000' > /proc/sys/net/ipv4/ip_local_port_range; "
                  "echo 1 > /proc/sys/net/ipv4/tcp_tw_reuse; } 2>/dev/null")
CLONE_NEWNET = 0x40000000
PR_SET_PDEATHSIG = 1
# With --pin: where the servers run, and where the load generator runs.
SERVER_CPU, CLIENT_CPU = "0", "1"
CLK_TCK = os.sysconf("SC_CLK_TCK")
PAGE_KIB = os.sysconf("SC_PAGE_SIZE") // 1024


def log(text):
    print(text, file=sys.stderr, flush=True)


# ---------------------------------------------------------------------------------------------
# Processes


def process_tree(root_pid):
    """The pid and every descendant (nginx: master and workers)."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append(int(entry))
    pids, todo = [], [root_pid]
    while todo:
        pid = todo.pop()
        pids.append(pid)
        todo.extend(children.get(pid, []))
    return pids


def sum_over_tree(root_pid, measure):
    """Adds measure(pid) over the process tree; a process that ended meanwhile counts nothing."""
    total = 0
    for pid in process_tree(root_pid):
        try:
            total += measure(pid)
        except OSError:
            pass
    return total


def read_proc(pid, name):
    with open(f"/proc/{pid}/{name}") as f:
        return f.read()


def cpu_ticks(root_pid):
    """utime + stime of the process tree; /proc/<pid>/stat counts every thread, ended ones too."""
    def ticks(pid):
        fields = read_proc(pid, "stat").rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])
    return sum_over_tree(root_pid, ticks)


def rss_kib(root_pid):
    return sum_over_tree(root_pid, lambda pid: int(read_proc(pid, "statm").split()[1]) * PAGE_KIB)


def fd_count(root_pid):
    return sum_over_tree(root_pid, lambda pid: len(os.listdir(f"/proc/{pid}/fd")))


def thread_count(root_pid):
    return sum_over_tree(root_pid, lambda pid: len(os.listdir(f"/proc/{pid}/task")))


def can_connect(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=0.2):
            return True
    except OSError:
        return False


def pinned_to(cpu):
    """The command prefix that keeps what follows on processor `cpu`; none when it is None."""
    return ["taskset", "-c", cpu] if cpu is not None else []


class Network:
    """A network namespace of its own, held by a sleeping process, so that it outlives the
    servers started in it; the bench's own sockets and wrk enter it to reach them."""

    def __init__(self):
        # Killed with the bench, whatever ends it.
        self.holder = subprocess.Popen(["unshare", "--net", "--", "sleep", "infinity"],
                                       preexec_fn=lambda: NetworkOf.libc.prctl(
                                           PR_SET_PDEATHSIG, signal.SIGKILL))
        deadline = time.monotonic() + LISTEN_WAIT_S
        while not self._is_new():
            if time.monotonic() > deadline or self.holder.poll() is not None:
                self.close()
                raise RuntimeError("could not make a network namespace")
            time.sleep(0.001)
        subprocess.run(self.command(["sh", "-c", NETWORK_SET_UP]), check=True)

    def _is_new(self):
        try:
            own = os.stat("/proc/self/ns/net").st_ino
            return os.stat(f"/proc/{self.holder.pid}/ns/net").st_ino != own
        except OSError:
            return False

    def command(self, argv):
        """`argv` run in the namespace; nsenter execs it, so it keeps nsenter's PID."""
        return ["nsenter", f"--net=/proc/{self.holder.pid}/ns/net", "--"] + argv

    def entered(self):
        return NetworkOf(self.holder.pid)

    def netstat(self):
        with open(f"/proc/{self.holder.pid}/net/netstat") as f:
            return f.read()

    def close(self):
        self.holder.kill()
        self.holder.wait()


class Server:
    """A server in a network namespace of its own, so that builds that all listen on port 80 can
    run side by side."""

    def __init__(self, name, port, argv, env=None, cpu=None, reads_stderr=False):
        """`cpu`, when given, is the one processor the server may run on. With `reads_stderr`
        its standard error is a pipe that a thread of the bench empties as the journal would,
        counting the lines; otherwise /dev/null."""
        self.name, self.port, self.argv, self.env, self.cpu = name, port, argv, env, cpu
        self.reads_stderr = reads_stderr
        self.stderr_lines = 0
        self.network = Network()
        self.proc = None

    def _read_stderr(self, pipe):
        while chunk := pipe.read1(65536):
            self.stderr_lines += chunk.count(b"\n")

    def start(self):
        """Starts the server and returns the seconds until it accepted a connection."""
        begin = time.monotonic()
        # nsenter, taskset and the wrappers each exec the next: the server keeps the first PID.
        self.proc = subprocess.Popen(self.network.command(pinned_to(self.cpu) + self.argv),
                                     env=self.env, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE if self.reads_stderr
                                     else subprocess.DEVNULL)
        if self.reads_stderr:
            threading.Thread(target=self._read_stderr, args=(self.proc.stderr,),
                             daemon=True).start()
        while time.monotonic() - begin < LISTEN_WAIT_S:
            with self.network.entered():
                if can_connect(self.port):
                    return time.monotonic() - begin
            if self.proc.poll() is not None:
                raise RuntimeError(f"{self.name} ended at start with code {self.proc.returncode}")
            time.sleep(0.001)
        raise RuntimeError(f"{self.name} did not listen within {LISTEN_WAIT_S} s")

    def stop(self):
        if self.proc is None:
            return
        self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait(timeout=10)
        self.proc = None

    def close(self):
        self.stop()
        self.network.close()

    @property
    def pid(self):
        return self.proc.pid


class NetworkOf:
    """Within the block, sockets that this thread makes belong to the process's network
    namespace; they stay there after it."""
    libc = ctypes.CDLL(None, use_errno=True)

    def __init__(self, pid):
        self.pid = pid

    def __enter__(self):
        self.own = os.open("/proc/self/ns/net", os.O_RDONLY)
        target = os.open(f"/proc/{self.pid}/ns/net", os.O_RDONLY)
        try:
            self._enter(target)
        finally:
            os.close(target)

    def __exit__(self, *_):
        try:
            self._enter(self.own)
        finally:
            os.close(self.own)

    def _enter(self, fd):
        if self.libc.setns(fd, CLONE_NEWNET) != 0:
            raise OSError(ctypes.get_errno(), "setns")


# ---------------------------------------------------------------------------------------------
# Measurements


def listen_overflows(server):
    """TcpExt ListenOverflows + ListenDrops of the server's namespace."""
    lines = server.network.netstat().splitlines()
    for names, values in zip(lines[::2], lines[1::2]):
        if names.startswith("TcpExt:"):
            table = dict(zip(names.split()[1:], map(int, values.split()[1:])))
            return table.get("ListenOverflows", 0), table.get("ListenDrops", 0)
    return 0, 0


def duration_us(text):
    value, unit = re.match(r"([\d.]+)(us|ms|s|m)", text).groups()
    return float(value) * {"us": 1, "ms": 1e3, "s": 1e6, "m": 60e6}[unit]


def run_wrk(server, connections, seconds, cpu=None):
    """`cpu`, when given, is the one processor wrk may run on (with one thread)."""
    threads = min(connections, 2 if cpu is None else 1)
    url = f"http://127.0.0.1:{server.port}{PATH}"
    ticks_before = cpu_ticks(server.pid)
    overflows_before, _ = listen_overflows(server)
    out = subprocess.run(
        server.network.command(pinned_to(cpu) + [
            "wrk", "-t", str(threads), "-c", str(connections), "-d", f"{seconds}s", "--latency",
            "-H", "Connection: close", url]),
        capture_output=True, text=True, timeout=seconds + 60).stdout
    ticks_after = cpu_ticks(server.pid)
    overflows_after, _ = listen_overflows(server)
    requests = int(re.search(r"(\d+) requests in", out).group(1))
    percentiles = dict(re.findall(r"^\s+(50|99)%\s+(\S+)", out, re.M))
    errors = re.search(r"Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+)", out)
    non2xx = re.search(r"Non-2xx or 3xx responses: (\d+)", out)
    return {
        "rps": float(re.search(r"Requests/sec:\s+([\d.]+)", out).group(1)),
        "p50_us": duration_us(percentiles["50"]),
        "p99_us": duration_us(percentiles["99"]),
        "cpu_us_per_req": (ticks_after - ticks_before) * 1e6 / CLK_TCK / max(requests, 1),
        "errors": sum(map(int, errors.groups())) if errors else 0,
        "non2xx": int(non2xx.group(1)) if non2xx else 0,
        "overflows": overflows_after - overflows_before,
        "requests": requests,
    }


def timed_get(server):
    """Milliseconds for one GET on a new connection, until the server closed it; body checked."""
    begin = time.monotonic()
    with server.network.entered():
        connection = socket.create_connection(("127.0.0.1", server.port), timeout=10)
    with connection as s:
        s.sendall(f"GET {PATH} HTTP/1.1\r\nHost: bench\r\nConnection: close\r\n\r\n".encode())
        answer = b""
        while chunk := s.recv(65536):
            answer += chunk
    elapsed = (time.monotonic() - begin) * 1e3
    if not answer.startswith(b"HTTP/1.1 200") or not answer.endswith(KEY_AUTHORIZATION.encode()):
        raise RuntimeError(f"unexpected answer: {answer[:200]!r}")
    return elapsed


def wait_until(predicate, limit_s):
    deadline = time.monotonic() + limit_s
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.05)
    return predicate()


def hold_idle(server, count):
    """Holds `count` idle connections; returns RSS, the GET latency and how many were held."""
    base_fds = fd_count(server.pid)
    held = []
    begin = time.monotonic()
    overflows_before, _ = listen_overflows(server)
    try:
        with server.network.entered():
            held = open_idle_connections(server.port, count)
        # A completed handshake may still wait in the backlog: count what the server took.
        wait_until(lambda: fd_count(server.pid) - base_fds >= len(held), SETTLE_WAIT_S)
        accepted = fd_count(server.pid) - base_fds
        connect_s = time.monotonic() - begin
        time.sleep(0.5)
        rss = rss_kib(server.pid)
        threads = thread_count(server.pid)
        latencies = sorted(timed_get(server) for _ in range(PROBE_GETS))
        # Every held connection must still be open: the server closed none of them.
        still_open = sum(1 for s in held if _is_open(s))
    finally:
        for s in held:
            s.close()  # SO_LINGER 0: a reset, so no TIME_WAIT piles up
    begin = time.monotonic()
    wait_until(lambda: fd_count(server.pid) <= base_fds, SETTLE_WAIT_S)
    return {
        "rss_kib": rss, "accepted": accepted, "open": still_open, "threads": threads,
        "connect_s": round(connect_s, 1), "release_s": round(time.monotonic() - begin, 1),
        "overflows": listen_overflows(server)[0] - overflows_before,
        "get_ms": round(statistics.median(latencies), 2), "get_max_ms": round(latencies[-1], 2),
    }


def open_idle_connections(port, count):
    """Connects `count` sockets without blocking on each, at a pace a backlog of 15 can take;
    a handshake that a full backlog drops is retried by the kernel, in parallel with the rest."""
    pending = []
    for i in range(count):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\x01\0\0\0\0\0\0\0")
        s.setblocking(False)
        s.connect_ex(("127.0.0.1", port))
        pending.append(s)
        if i % IDLE_CONNECT_BURST == IDLE_CONNECT_BURST - 1:
            time.sleep(IDLE_CONNECT_PAUSE_S)
    poller = select.poll()
    waiting = {s.fileno(): s for s in pending}
    for fd in waiting:
        poller.register(fd, select.POLLOUT)
    deadline = time.monotonic() + SETTLE_WAIT_S
    held = []
    while waiting and time.monotonic() < deadline:
        for fd, _ in poller.poll(500):
            s = waiting.pop(fd)
            poller.unregister(fd)
            if s.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR) == 0:
                s.setblocking(True)
                held.append(s)
            else:
                s.close()
    for s in waiting.values():
        s.close()
    return held


def _is_open(s):
    s.setblocking(False)
    try:
        return s.recv(1, socket.MSG_PEEK) != b""  # data or EOF would be a server's doing
    except BlockingIOError:
        return True
    except OSError:
        return False
    finally:
        s.setblocking(True)


# ---------------------------------------------------------------------------------------------
# Set-up


def make_folder(program):
    root = tempfile.mkdtemp(prefix="ctray-bench-")
    os.chmod(root, 0o755)
    folder = os.path.join(root, "serve")
    os.mkdir(folder)
    os.chmod(folder, 0o755)
    shutil.copy2(program, os.path.join(folder, "challenge-tray"))
    with open(os.path.join(folder, TOKEN), "w") as f:
        f.write(KEY_AUTHORIZATION)
    os.chmod(os.path.join(folder, TOKEN), 0o644)
    return root, folder


def install_beside(executable, folder, name):
    """A copy of `executable` in the challenge folder, so that its own folder is that folder."""
    path = os.path.join(folder, name)
    shutil.copy2(os.path.abspath(executable), path)
    return path


def nginx_config(root, folder):
    conf = os.path.join(root, "nginx.conf")
    for sub in ("client_body", "proxy", "fastcgi", "uwsgi", "scgi"):
        os.makedirs(os.path.join(root, sub), exist_ok=True)
    with open(conf, "w") as f:
        f.write(f"""daemon off;
worker_processes auto;
worker_rlimit_nofile 30000;
pid {root}/nginx.pid;
error_log {root}/nginx-error.log crit;
events {{ worker_connections 16384; }}
http {{
  access_log off;
  open_file_cache off;
  keepalive_timeout 0;
  client_header_timeout 600s;
  default_type application/octet-stream;
  client_body_temp_path {root}/client_body;
  proxy_temp_path {root}/proxy;
  fastcgi_temp_path {root}/fastcgi;
  uwsgi_temp_path {root}/uwsgi;
  scgi_temp_path {root}/scgi;
  server {{
    listen 127.0.0.1:{NGINX_PORT};
    location /.well-known/acme-challenge/ {{ alias {folder}/; }}
  }}
}}
""")
    return conf


def raise_open_file_limit():
    """As far as the hard limit goes, for the idle connections; the servers inherit it."""
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    wanted = max(IDLE_COUNTS) + 1024
    if hard < wanted:
        try:
            resource.setrlimit(resource.RLIMIT_NOFILE, (wanted, wanted))
            hard = wanted
        except (ValueError, OSError):
            pass
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))


# ---------------------------------------------------------------------------------------------
# Report


def fmt_us(us):
    return f"{us / 1000:.2f} ms" if us >= 1000 else f"{us:.0f} us"


def ratio(a, b):
    return a / b if b else float("nan")


def report(results, servers):
    """One row a measure: each server's figure, the program beside the floor and beside nginx, and
    whether the target is met. Throughput targets are set against the floor, what one new
    thread per connection costs by itself; memory and start targets are absolute."""
    ours, floor, nginx = servers[:3]
    programs = [s for s in servers if s not in (floor, nginx)]
    rows = []

    def row(name, values, fmt, target=None, paired=None):
        """`paired`(a, b), where given, is the ratio of a to b over the runs they made side by
        side; otherwise the ratio of the two figures."""
        between = paired or (lambda a, b: ratio(values[a], values[b]))

        def shown_ratio(a, b):
            return f"{between(a, b):.2f}" if values[b] else "-"
        rows.append((name, *(fmt(values[s]) for s in servers),
                     *(shown_ratio(p, floor) for p in programs),
                     shown_ratio(ours, nginx),
                     target(between(ours, floor), values[ours]) if target else ""))

    def verdict(ok):
        return "met" if ok else "NOT met"

    def per_server(measure):
        return {s: measure(s) for s in servers}

    for c in CONNECTION_COUNTS:
        w = {s: results["wrk"][s][c] for s in servers}
        med = {s: {k: statistics.median(run[k] for run in w[s]) for k in w[s][0]} for s in servers}

        def round_by_round(key, w=w):
            """The median, over the rounds, of one server's figure against another's in the
            same round: the runs of a round are seconds apart, the rounds minutes."""
            return lambda a, b: statistics.median(
                ratio(x[key], y[key]) for x, y in zip(w[a], w[b]))
        row(f"req/s, {c} conn", per_server(lambda s: med[s]["rps"]), lambda v: f"{v:,.0f}",
            (lambda r, a: verdict(r >= 0.95)) if c in (1, 16) else None, round_by_round("rps"))
        row(f"p50, {c} conn", per_server(lambda s: med[s]["p50_us"]), fmt_us,
            paired=round_by_round("p50_us"))
        row(f"p99, {c} conn", per_server(lambda s: med[s]["p99_us"]), fmt_us,
            (lambda r, a: verdict(r <= 1.5)) if c == 1 else None, round_by_round("p99_us"))
        row(f"CPU/request, {c} conn", per_server(lambda s: med[s]["cpu_us_per_req"]),
            lambda v: f"{v:.1f} us", lambda r, a: verdict(r <= 1.1),
            round_by_round("cpu_us_per_req"))
        row(f"backlog overflows, {c} conn", per_server(lambda s: sum(x["overflows"] for x in w[s])),
            lambda v: f"{v:,}")
        row(f"socket errors / non-2xx, {c} conn",
            per_server(lambda s: sum(x["errors"] + x["non2xx"] for x in w[s])), lambda v: f"{v:,}")
    row("RSS at rest", results["rest"], lambda v: f"{v / 1024:.1f} MiB")
    row("RSS after the load", results["after"], lambda v: f"{v / 1024:.1f} MiB")
    for n in results["idle"][ours]:
        i = {s: results["idle"][s][n] for s in servers}
        row(f"RSS growth, {n:,} idle conn", per_server(lambda s: i[s]["rss_kib"] - results["rest"][s]),
            lambda v: f"{v / 1024:.1f} MiB",
            (lambda r, a: verdict(a <= 64 * 1024)) if n == 10000 else None)
        row(f"idle conn held, {n:,}", per_server(lambda s: i[s]["open"]), lambda v: f"{v:,}",
            lambda r, a: verdict(a == n))
        row(f"GET latency, {n:,} idle conn (median)", per_server(lambda s: i[s]["get_ms"]),
            lambda v: f"{v:.2f} ms", (lambda r, a: verdict(a < 5)) if n == 10000 else None)
        row(f"GET latency, {n:,} idle conn (max of {PROBE_GETS})",
            per_server(lambda s: i[s]["get_max_ms"]), lambda v: f"{v:.2f} ms")
    if results["start"]:
        row("listening after start (median)", results["start"], lambda v: f"{v * 1000:.1f} ms",
            lambda r, a: verdict(a <= 0.150))

    head = ("measure", *servers, *(f"{p}/floor" for p in programs), f"{ours}/nginx", "target")
    widths = [max(len(str(r[i])) for r in rows + [head]) for i in range(len(head))]
    line = lambda r: "| " + " | ".join(str(v).ljust(w) for v, w in zip(r, widths)) + " |"
    print(line(head))
    print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
    for r in rows:
        print(line(r))


def measure(args, servers):
    """Each server in a network namespace of its own, so that servers that share a port (two
    builds of the program) can be compared in one alternating run."""
    names = [server.name for server in servers]
    results = {"wrk": {s: {c: [] for c in CONNECTION_COUNTS} for s in names},
               "idle": {s: {} for s in names}, "rest": {}, "after": {}, "start": {}}
    if not args.quick:
        for server in servers:
            times = []
            for _ in range(STARTS_PER_SERVER):
                times.append(server.start())
                server.stop()
            results["start"][server.name] = statistics.median(times)
            log(f"{server.name}: listening after {', '.join(f'{t * 1000:.1f}' for t in times)} ms")
    # The request figures: every server runs at once, each in its own namespace, and the runs
    # alternate between them, short and many, so that the machine's slow swings (other guests of
    # a shared host, its clock) reach every server alike and each round compares like with like.
    try:
        for server in servers:
            server.start()
            time.sleep(0.2)
            timed_get(server)  # every server serves the same bytes
            results["rest"][server.name] = rss_kib(server.pid)
        for rnd in range(args.rounds):
            # Each round in another order, so that no server always follows the same one.
            order = servers[rnd % len(servers):] + servers[:rnd % len(servers)]
            for c in CONNECTION_COUNTS:
                for server in order:
                    run = run_wrk(server, c, args.seconds, CLIENT_CPU if args.pin else None)
                    if server.proc.poll() is not None:
                        raise RuntimeError(f"{server.name} ended during the bench")
                    results["wrk"][server.name][c].append(run)
                    log(f"round {rnd + 1}, {server.name:14}, {c:3} conn: {run['rps']:8.0f} "
                        f"req/s, p50 {fmt_us(run['p50_us'])}, p99 {fmt_us(run['p99_us'])}, "
                        f"{run['cpu_us_per_req']:.1f} us CPU/req, {run['overflows']} overflows, "
                        f"{run['errors']} errors")
        time.sleep(0.5)
        for server in servers:
            results["after"][server.name] = rss_kib(server.pid)
    finally:
        for server in servers:
            server.stop()
    for n in () if args.quick else IDLE_COUNTS:
        for server in servers:
            server.start()
            try:
                held = hold_idle(server, n)
            finally:
                server.stop()
            results["idle"][server.name][n] = held
            log(f"{server.name:14}: {n} idle: {held}")
    return results


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("floor", help="the floor server (bench/floor_server.cpp)")
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--seconds", type=int, default=2)
    parser.add_argument("--quick", action="store_true",
                        help="requests only: no start times, no idle connections")
    parser.add_argument("--pin", action="store_true",
                        help=f"servers on processor {SERVER_CPU} only, wrk (one thread) on "
                             f"{CLIENT_CPU} only: steadier figures for comparing two builds, "
                             "but not how the program runs")
    parser.add_argument("--baseline", metavar="PROGRAM", action="append", default=[],
                        help="another build of the program, measured in the same run (A/B); "
                             "may be given more than once, each is named after its file")
    parser.add_argument("--log-requests", action="store_true",
                        help="also the program with --log-requests, its standard error a pipe "
                             "that the bench empties as the journal would")
    args = parser.parse_args()

    raise_open_file_limit()
    root, folder = make_folder(os.path.abspath(args.program))
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    program = os.path.join(folder, "challenge-tray")
    # As a desktop user runs it (the package grants it port 80 and nothing else), the listener
    # may not raise its priority; as root it runs at the highest one. Both where the bench can.
    cpu = SERVER_CPU if args.pin else None
    servers = []
    try:
        servers.append(Server("challenge-tray", OUR_PORT, AS_DESKTOP_USER + [program], env, cpu))
        servers.append(Server("floor", FLOOR_PORT,
                              [install_beside(args.floor, folder, "floor-server"), str(FLOOR_PORT)],
                              cpu=cpu))
        servers.append(Server("nginx", NGINX_PORT,
                              ["nginx", "-c", nginx_config(root, folder), "-p", root, "-e",
                               os.path.join(root, "nginx-error.log")], cpu=cpu))
        if os.environ.get("CTRAY_BENCH_AS_ROOT") == "1":
            servers.append(Server("as root", OUR_PORT, [program], env, cpu))
        if args.log_requests:
            servers.append(Server("log-requests", OUR_PORT,
                                  AS_DESKTOP_USER + [program, "--log-requests"], env, cpu,
                                  reads_stderr=True))
        for baseline in args.baseline:
            name = os.path.basename(baseline)
            servers.append(Server(name, OUR_PORT,
                                  AS_DESKTOP_USER + [install_beside(baseline, folder, name)], env,
                                  cpu))
        load_before = open("/proc/loadavg").read().split()[:3]
        results = measure(args, servers)
    finally:
        for server in servers:
            server.close()
        shutil.rmtree(root, ignore_errors=True)

    print(f"\nchallenge-tray, its floor and nginx, "
          f"{time.strftime('%Y-%m-%d %H:%M UTC', time.gmtime())}, "
          f"{os.cpu_count()} cores, {args.rounds} rounds of {args.seconds} s per figure "
          f"(medians; ratios: medians of each round's ratios), new connection per request; "
          f"load average before "
          f"{' '.join(load_before)}, after {' '.join(open('/proc/loadavg').read().split()[:3])}\n")
    report(results, [server.name for server in servers])
    for server in servers:
        if server.reads_stderr:
            print(f"\n{server.name}: {server.stderr_lines} lines on standard error")


if __name__ == "__main__":
    main()
