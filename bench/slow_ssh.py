#!/usr/bin/env python3
"""Stands in for ssh under sshfs: runs the local sftp-server on this pipe and
holds every byte back SLOW_LINK_MS milliseconds (default 1) in each
direction, as a link with twice that round trip would.  Requests still
overlap: each direction has a reader that stamps each chunk with the time it
may go on and a writer that sends it then, so a chunk waits only its own
delay, never for the chunks before it to be answered.

sshfs passes ssh's arguments (host, -s sftp, ...); they are ignored."""
import os
import queue
import subprocess
import sys
import threading
import time

SERVERS = ["/usr/lib/openssh/sftp-server", "/usr/lib/sftp-server",
           "/usr/libexec/sftp-server", "/usr/libexec/openssh/sftp-server"]


def forward(src, dst, delay, close_dst):
    chunks = queue.SimpleQueue()

    def read():
        while True:
            data = os.read(src, 65536)
            chunks.put((time.monotonic() + delay, data))
            if not data:
                return

    threading.Thread(target=read, daemon=True).start()
    while True:
        due, data = chunks.get()
        wait = due - time.monotonic()
        if wait > 0:
            time.sleep(wait)
        if not data:
            close_dst()
            return
        view = memoryview(data)
        while view:
            view = view[os.write(dst, view):]


def main():
    delay = float(os.environ.get("SLOW_LINK_MS", "1")) / 1000
    server = next((s for s in SERVERS if os.access(s, os.X_OK)), None)
    if not server:
        sys.exit("slow_ssh.py: no sftp-server (openssh-sftp-server) is installed")
    proc = subprocess.Popen([server], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    up = threading.Thread(target=forward, daemon=True,
                          args=(sys.stdin.fileno(), proc.stdin.fileno(), delay, proc.stdin.close))
    up.start()
    forward(proc.stdout.fileno(), sys.stdout.fileno(), delay, lambda: None)
    sys.exit(proc.wait())


if __name__ == "__main__":
    main()
