"""The clients of bench/flood.py's newer scenes: attackers held by one epoll loop, and the authority.

Attackers connect from ATTACKER addresses, another IPv4 /24 and IPv6 /64 than the authority's, so
that a program which tells address groups apart can tell them apart here.
"""
import collections
import errno
import itertools
import multiprocessing
import select
import socket
import struct
import threading
import time

PORT = 80
# (source, destination) of each family; flood.py adds AUTHORITY_V6 to lo.
ATTACKER = {socket.AF_INET: ("127.0.1.1", "127.0.0.1"), socket.AF_INET6: ("::1", "::1")}
AUTHORITY_V6 = "fd00:a::2"
AUTHORITY = {socket.AF_INET: ("127.0.0.2", "127.0.0.1"), socket.AF_INET6: (AUTHORITY_V6, "::1")}
IP_BIND_ADDRESS_NO_PORT = 24  # lets connect() pick the port, so one source reaches past 28,000
WHOLE_TRICKLED_ANSWER = 48 * 1024


class Kind:
    """One sort of attacking connection: what it sends, and whether it reads what it is sent."""

    def __init__(self, name, family, request=b"", tiny_receive_buffer=False, trickle=False,
                 sources=None):
        self.name = name
        self.family = family
        self.request = request
        self.tiny_receive_buffer = tiny_receive_buffer
        self.trickle = trickle  # reads what has arrived once a second
        self.sources = itertools.cycle(sources or [ATTACKER[family][0]])


class Connection:
    def __init__(self, kind, sock, now):
        self.kind = kind
        self.sock = sock
        self.sent = 0
        self.connected = False
        self.received = 0
        self.next_read = now + 1.0
        self.born = now


class Flood(threading.Thread):
    """Holds `kinds` (a list of (Kind, count)); each connection the program closes is made anew.

    `new_per_second` adds connections of the kinds in turn beyond the counts, up to `most`;
    `churn_per_second` closes that many held connections a second, oldest first, and makes them
    anew. At most `connecting` connections wait for their handshake at once, so that the flood
    fills the program as fast as it accepts instead of losing its SYNs to the backlog. Without
    `remake`, a connection the program closes stays closed, so that the flood holds only what the
    program keeps instead of reconnecting for ever. With `lifetime`, each connection is reset
    (SO_LINGER 0) that many seconds after it was made, and made anew.
    """

    def __init__(self, kinds, new_per_second=0.0, churn_per_second=0.0, most=None, connecting=64,
                 remake=True, lifetime=None):
        super().__init__(daemon=True)
        self.stop = threading.Event()
        self.lock = threading.Lock()
        self.wanted = collections.deque(_interleaved(kinds))
        self.rotation = [kind for kind, _ in kinds]
        self.target = len(self.wanted)
        self.most = most if most is not None else self.target
        self.new_per_second = new_per_second
        self.churn_per_second = churn_per_second
        self.max_connecting = connecting
        self.remake = remake
        self.lifetime = lifetime
        self.reset = 0
        self.connections = {}  # file descriptor -> Connection
        self.epoll = select.epoll()
        self.connecting = 0
        self.made = 0
        self.failed = 0
        self.closed_by_program = 0
        self.finished = 0  # trickle readers that were sent their whole answer
        self.trickled_bytes = 0
        self.trickle_reader_seconds = 0.0

    def held(self):
        with self.lock:
            return len(self.connections) - self.connecting

    def finish(self):
        self.stop.set()
        self.join()

    def trickle_rate(self):
        """Bytes a second that a trickle reader took, on average over all of them."""
        with self.lock:
            if self.trickle_reader_seconds == 0:
                return float("nan")
            return self.trickled_bytes / self.trickle_reader_seconds

    def run(self):
        last = time.monotonic()
        added = churned = 0.0
        while not self.stop.is_set():
            now = time.monotonic()
            elapsed, last = now - last, now
            added += self.new_per_second * elapsed
            churned += self.churn_per_second * elapsed
            with self.lock:
                while added >= 1:
                    added -= 1
                    if self.target < self.most:
                        self.target += 1
                        self.wanted.append(self.rotation[self.target % len(self.rotation)])
                while churned >= 1:
                    churned -= 1
                    self._churn_one()
                self._reset_aged(now)
                self._open_wanted(now)
            for fd, events in self.epoll.poll(0.01):
                with self.lock:
                    self._on_event(fd, events)
            with self.lock:
                self._trickle(time.monotonic())
        with self.lock:
            for connection in self.connections.values():
                connection.sock.close()
            self.connections.clear()
        self.epoll.close()

    def _open_wanted(self, now):
        while self.wanted and self.connecting < self.max_connecting:
            kind = self.wanted.popleft()
            sock = socket.socket(kind.family, socket.SOCK_STREAM)
            sock.setblocking(False)
            if kind.tiny_receive_buffer:
                sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
            sock.setsockopt(socket.SOL_IP, IP_BIND_ADDRESS_NO_PORT, 1)
            destination = ATTACKER[kind.family][1]
            try:
                sock.bind((next(kind.sources), 0))
                code = sock.connect_ex((destination, PORT))
            except OSError as error:
                code = error.errno
            if code not in (0, errno.EINPROGRESS):
                sock.close()
                self.failed += 1
                self.wanted.append(kind)
                return
            self.made += 1
            self.connecting += 1
            self.connections[sock.fileno()] = Connection(kind, sock, now)
            self.epoll.register(sock.fileno(), select.EPOLLOUT | select.EPOLLRDHUP)

    def _on_event(self, fd, events):
        connection = self.connections.get(fd)
        if connection is None:
            return
        if events & (select.EPOLLERR | select.EPOLLHUP | select.EPOLLRDHUP):
            if connection.kind.trickle and connection.connected:
                self._read(connection)
                if connection.received >= WHOLE_TRICKLED_ANSWER:
                    self.finished += 1
            self._closed_by_program(fd, connection)
            return
        if events & select.EPOLLOUT:
            if not connection.connected:
                connection.connected = True
                self.connecting -= 1
            try:
                connection.sent += connection.sock.send(connection.kind.request[connection.sent:])
            except BlockingIOError:
                pass
            except OSError:
                self._closed_by_program(fd, connection)
                return
            if connection.sent == len(connection.kind.request):
                self.epoll.modify(fd, select.EPOLLRDHUP)

    def _trickle(self, now):
        for connection in self.connections.values():
            if connection.kind.trickle and connection.connected and connection.next_read <= now:
                connection.next_read += 1.0
                self._read(connection, once=True)
                self.trickle_reader_seconds += 1.0

    def _read(self, connection, once=False):
        """Reads what has arrived: `once` takes one piece, since on loopback each read lets the
        program send more at once, and reading until none is left would read the whole answer."""
        while True:
            try:
                piece = connection.sock.recv(65536)
            except (BlockingIOError, OSError):
                return
            if not piece:
                return
            connection.received += len(piece)
            self.trickled_bytes += len(piece)
            if once:
                return

    def _churn_one(self):
        for fd, connection in self.connections.items():
            if connection.connected:
                self._forget(fd, connection)
                self.wanted.append(connection.kind)
                return

    def _reset_aged(self, now):
        """Resets the connections older than the lifetime, oldest first, and makes them anew."""
        if self.lifetime is None:
            return
        aged = []
        for fd, connection in self.connections.items():
            if now - connection.born < self.lifetime:
                break
            aged.append((fd, connection))
        for fd, connection in aged:
            connection.sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                       struct.pack("ii", 1, 0))
            self._forget(fd, connection)
            self.reset += 1
            self.wanted.append(connection.kind)

    def _closed_by_program(self, fd, connection):
        self._forget(fd, connection)
        self.closed_by_program += 1
        if self.remake:
            self.wanted.appendleft(connection.kind)

    def _forget(self, fd, connection):
        if not connection.connected:
            self.connecting -= 1
        self.epoll.unregister(fd)
        connection.sock.close()
        del self.connections[fd]


class FloodProcess:
    """A Flood in a process of its own: one process may not hold descriptors for every flood."""

    def __init__(self, *args, **kwargs):
        context = multiprocessing.get_context("fork")
        self._held = context.Value("i", 0)
        self._closed = context.Value("i", 0)
        self._stop = context.Event()
        self._results = context.Queue()
        self._process = context.Process(
            target=_run_flood,
            args=(args, kwargs, self._held, self._closed, self._stop, self._results), daemon=True)

    def start(self):
        self._process.start()

    def held(self):
        return self._held.value

    def closed_so_far(self):
        """How many connections the program has closed until now (until 0.1 s ago)."""
        return self._closed.value

    def finish(self):
        self._stop.set()
        self.__dict__.update(self._results.get(timeout=120))
        self._process.join()


def _run_flood(args, kwargs, held, closed, stop, results):
    flood = Flood(*args, **kwargs)
    flood.start()
    while not stop.wait(0.1):
        held.value = flood.held()
        closed.value = flood.closed_by_program
    flood.finish()
    results.put({"made": flood.made, "failed": flood.failed,
                 "closed_by_program": flood.closed_by_program, "reset": flood.reset})


def wait_held(floods, count, seconds, settled=5.0):
    """How many connections `floods` hold once they hold `count`, once that number has not grown
    for `settled` seconds (the program holds no more), or after `seconds`."""
    end = time.monotonic() + seconds
    most, since = 0, time.monotonic()
    while time.monotonic() < end:
        held = sum(flood.held() for flood in floods)
        if held >= count:
            return held
        if held > most:
            most, since = held, time.monotonic()
        elif time.monotonic() - since > settled:
            return held
        time.sleep(0.05)
    return sum(flood.held() for flood in floods)


def _interleaved(kinds):
    """The kinds' connections in turn, so that a flood filled partway holds some of each."""
    left = [[kind, count] for kind, count in kinds]
    order = []
    while any(count for _, count in left):
        for entry in left:
            if entry[1]:
                order.append(entry[0])
                entry[1] -= 1
    return order


def challenge_request(token):
    return b"GET /.well-known/acme-challenge/" + token.encode() + b" HTTP/1.1\r\nHost: bench\r\n\r\n"


def fetch(family, token, expected, timeout, split_seconds=None):
    """Seconds for one whole challenge exchange from the authority, or the reason it failed.

    With split_seconds the request goes in two segments that far apart, the first one half of
    the request line.
    """
    source, destination = AUTHORITY[family]
    request = challenge_request(token)
    start = time.monotonic()
    end = start + timeout
    try:
        with socket.socket(family, socket.SOCK_STREAM) as client:
            client.settimeout(timeout)
            client.bind((source, 0))
            client.connect((destination, PORT))
            if split_seconds is None:
                client.sendall(request)
            else:
                client.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                half = request.index(b" HTTP/1.1") // 2
                client.sendall(request[:half])
                time.sleep(split_seconds)
                client.sendall(request[half:])
            answer = b""
            while True:
                client.settimeout(max(0.001, end - time.monotonic()))
                piece = client.recv(65536)
                if not piece:
                    break
                answer += piece
    except socket.timeout:
        return "timed out"
    except ConnectionResetError:
        return "reset"
    except OSError as error:
        return error.strerror or str(error)
    if not answer:
        return "closed unanswered"
    if not answer.startswith(b"HTTP/1.1 200 OK") or not answer.endswith(expected):
        return "answered " + answer[:12].decode(errors="replace").strip()
    return time.monotonic() - start


def burst(size, token, expected, timeout):
    """`size` simultaneous fetches, from IPv4 and IPv6 in turn."""
    results = [None] * size

    def one(i):
        family = socket.AF_INET if i % 2 == 0 else socket.AF_INET6
        results[i] = fetch(family, token, expected, timeout)

    threads = [threading.Thread(target=one, args=(i,)) for i in range(size)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    return results
