#!/usr/bin/env python3
"""The file-system matrix: zarn on every file system a user meets.

Each cell mounts one file system in a temporary folder (a loop image, a
FUSE mount or a kernel mount) and runs there, with journals in a private
state folder of the cell:

  - the data-safety suite (tools/safety/safety.py) with every option set
    that applies: a seeded tree of awkward names fitted to what the file
    system can hold, each entry afterwards under its old or its new name
    with its content, no temporary name left, every reported change on
    disk as reported, every collision a failure line;
  - kills at random points of a converting run, each followed by one more
    run, which must finish the job;
  - an undo round trip: the undo gives back the tree as zarn saw it, the
    redo the run's result.

The read-only and full cells check instead what a user meets there: a
failure line for every name and nothing written; nothing lost or
stranded, and the job done after space is freed and one more run.

It prints a line per cell and "N passed, N failed, N skipped".  A cell
that cannot be mounted is skipped with the reason; with --ci (or CI=1 in
the environment) it fails instead, unless the machine cannot have it (no
/dev/fuse, no loop devices, a kernel without the file system).

Every converting run of the safety suite, the kills and the undo round
trip is given --jobs=N (2 unless --jobs says otherwise), so the cells hold
for a run with workers whatever the machine's CPUs; the sshfs cell, whose
link holds every byte back (bench/slow_ssh.py, --link-ms each way), runs
with zarn's default there, many workers, unless --jobs is given.  Each
converting cell also converts one seeded tree with its workers and with
--jobs=1: the reports and the trees after must be the same byte for byte.

Usage (as root):
  fsmatrix.py [--zarn BIN] [--cells a,b,...] [--seed S] [--size N]
              [--kills K] [--jobs N] [--link-ms MS] [--ci] [--verbose] [--keep]
"""

import argparse
import contextlib
import io
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "safety"))
import safety  # noqa: E402
from safety import Caps, Failure, Place  # noqa: E402

ALL_SETS = list(safety.OPTION_SETS)
SFTP_SERVERS = ["/usr/lib/openssh/sftp-server", "/usr/lib/sftp-server",
                "/usr/libexec/sftp-server", "/usr/libexec/openssh/sftp-server"]


class Unmountable(Exception):
    """A cell cannot be had.  lacks: the reason is one this machine cannot
    have (no FUSE, no loop devices, a kernel without the file system)."""

    def __init__(self, reason, lacks=False):
        super().__init__(reason)
        self.lacks = lacks


def sh(*cmd):
    """Runs a command; raises Unmountable with its message when it fails."""
    r = subprocess.run(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                       stderr=subprocess.STDOUT)
    if r.returncode != 0:
        raise Unmountable("%s: %s" % (" ".join(map(str, cmd)),
                                      r.stdout.decode(errors="replace").strip()[-300:]))
    return r.stdout


def need_tool(*tools):
    for tool in tools:
        if not shutil.which(tool):
            raise Unmountable("%s is not installed" % tool)


def need_fuse():
    if not os.path.exists("/dev/fuse"):
        raise Unmountable("no /dev/fuse", lacks=True)


def need_loop():
    if not os.path.exists("/dev/loop-control") and not os.path.exists("/dev/loop0"):
        raise Unmountable("no loop devices", lacks=True)


def need_kernel_fs(fstype):
    with open("/proc/filesystems") as f:
        if any(line.split()[-1] == fstype for line in f if line.strip()):
            return
    subprocess.run(["modprobe", fstype], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open("/proc/filesystems") as f:
        if not any(line.split()[-1] == fstype for line in f if line.strip()):
            raise Unmountable("the kernel has no %s" % fstype, lacks=True)


def mounted(point):
    """Whether point is a mount point (a bind mount of a folder on the same
    file system too, which os.path.ismount cannot tell)."""
    point = os.fsdecode(os.path.realpath(point))
    with open("/proc/self/mounts") as f:
        return any(line.split()[1] == point for line in f)


def unmount(point):
    if mounted(point):
        if subprocess.run(["umount", point], stderr=subprocess.DEVNULL).returncode != 0:
            time.sleep(0.5)
            if subprocess.run(["umount", point]).returncode != 0:
                subprocess.run(["umount", "-l", point])


# ---- Places: one per kind of mount -------------------------------------------------

class MountedPlace(Place):
    """A file system mounted at work/mnt; trees are made on it and zarn runs
    on it.  Subclasses say how it is made and mounted."""

    caps = Caps()
    image_size = "320M"

    def __init__(self, work):
        super().__init__(os.path.join(work, "mnt").encode(), os.path.join(work, "state").encode())
        self.work = work
        self.image = os.path.join(work, "fs.img")
        self.points = []            # mounted, to unmount in reverse
        os.makedirs(self.folder)
        os.makedirs(self.state, 0o700)

    def mount_at(self, cmd, point):
        sh(*cmd)
        self.points.append(point)

    def make_image(self, *mkfs):
        sh("truncate", "-s", self.image_size, self.image)
        sh(*mkfs, self.image)

    def unmount_all(self):
        while self.points:
            unmount(self.points.pop())


class KernelImage(MountedPlace):
    """ext4, xfs, btrfs: a loop image through the kernel's own driver."""

    def __init__(self, work, fstype, mkfs, options=None):
        super().__init__(work)
        self.fstype, self.mkfs, self.options = fstype, mkfs, options

    def mount(self):
        need_loop()
        need_kernel_fs(self.fstype)
        need_tool(self.mkfs[0])
        self.make_image(*self.mkfs)
        cmd = ["mount", "-t", self.fstype, "-o", "loop" + ("," + self.options if self.options else "")]
        self.mount_at(cmd + [self.image, self.folder], self.folder)


class Casefold(KernelImage):
    """ext4 with casefold: a directory flagged +F ignores case in the
    kernel, and lists names in the case they were given."""

    caps = Caps(case_blind=True, utf8_names=True)

    def __init__(self, work):
        super().__init__(work, "ext4", ["mkfs.ext4", "-q", "-F", "-O", "casefold"])

    def mount(self):
        if not os.path.exists("/sys/fs/ext4/features/casefold"):
            raise Unmountable("the kernel's ext4 has no casefold (a kernel built without Unicode"
                              " support)", lacks=True)
        super().mount()
        need_tool("chattr")

    def new_root(self, prefix="zarn-safety-"):
        root = super().new_root(prefix)
        subprocess.run(["chattr", "+F", root], check=True)
        return root


class Tmpfs(MountedPlace):
    def mount(self):
        self.mount_at(["mount", "-t", "tmpfs", "-o", "size=400M", "zarn-matrix", self.folder],
                      self.folder)
        if not safety.user_xattrs_work(self.folder):
            self.caps = Caps(xattrs=False)


class Exfat(MountedPlace):
    """exFAT through exfat-fuse: ignores case, keeps it; no links, no
    attributes, none of "*/:<>?\\| or control bytes in a name; an entry's
    inode number is where its directory entry lies, so it changes with a
    rename."""

    caps = Caps(xattrs=False, links=False, utf8_names=True, case_blind=True, stable_inodes=False,
                refused=b'"*/:<>?\\|' + bytes(range(1, 32)))

    def mount(self):
        need_fuse()
        need_loop()
        need_tool("mkfs.exfat", "mount.exfat-fuse")
        self.make_image("mkfs.exfat")
        self.mount_at(["mount", "-o", "loop", "-t", "exfat-fuse", self.image, self.folder],
                      self.folder)


class Ntfs(MountedPlace):
    """NTFS through ntfs-3g, attributes kept as named streams: names are
    UTF-16, so a name must be valid UTF-8."""

    caps = Caps(utf8_names=True)
    options = "streams_interface=xattr"

    def mount(self):
        need_fuse()
        need_tool("mkntfs", "ntfs-3g")
        self.make_image("mkntfs", "-F", "-Q", "-q")
        self.mount_at(["ntfs-3g", "-o", self.options, self.image, self.folder], self.folder)


class NtfsIgnoringCase(Ntfs):
    """NTFS through lowntfs-3g -o ignore_case, which lists every name in
    lower case.  Trees are made and checked through plain ntfs-3g, which
    shows the names as kept; zarn runs on the ignore_case mount."""

    caps = Caps(utf8_names=True, case_blind=True)
    shows_stored_case = False
    store_while_running = False

    @staticmethod
    def seen(name):
        # Every letter in lower case, those beyond ASCII too: zarn, which
        # changes ASCII letters only, writes those back as it was shown them.
        return name.decode("utf-8").lower().encode("utf-8")

    def __init__(self, work):
        super().__init__(work)
        # As long a name as the store's, so that the longest path fits both.
        self.blind = os.path.join(work, "low").encode()
        os.makedirs(self.blind)

    def mount(self):
        need_tool("lowntfs-3g")
        super().mount()

    def view(self, path):
        return self.blind + path[len(self.folder):]

    def store(self, path):
        """The path as kept: the view's lower-case directories looked up
        in the store by the name as shown; the last name as it is."""
        if not path.startswith(self.blind):
            return path
        found = self.folder
        parts = path[len(self.blind):].strip(b"/").split(b"/")
        for part in parts[:-1]:
            names = os.listdir(found) if os.path.isdir(found) else []
            match = [n for n in names if self.seen(n) == self.seen(part)]
            found = os.path.join(found, match[0] if match else part)
        return os.path.join(found, parts[-1])

    @contextlib.contextmanager
    def running(self):
        unmount(self.points.pop())
        self.mount_at(["lowntfs-3g", "-o", "ignore_case," + self.options, self.image, self.blind],
                      self.blind)
        try:
            yield
        finally:
            unmount(self.points.pop())
            self.mount_at(["ntfs-3g", "-o", self.options, self.image, self.folder], self.folder)


class Sshfs(MountedPlace):
    """A local folder through sshfs, whose ssh is a script that runs the
    local sftp-server on the pipe: no network, no daemon.  Trees are made
    and checked in the folder itself; sshfs keeps no attributes."""

    caps = Caps(xattrs=False)
    link_ms = 1

    def __init__(self, work):
        super().__init__(work)
        self.back = os.path.join(work, "back").encode()
        os.makedirs(self.back)
        self.sshfs_point = self.folder
        self.folder = self.back

    def mount(self):
        need_fuse()
        need_tool("sshfs")
        server = next((s for s in SFTP_SERVERS if os.access(s, os.X_OK)), None)
        if not server:
            raise Unmountable("no sftp-server (openssh-sftp-server) is installed")
        # The link of a share: every byte held back link_ms each way, the
        # requests still overlapping (bench/slow_ssh.py), so that many
        # renames are in flight at once as on a real link.
        script = os.path.join(HERE, "..", "..", "bench", "slow_ssh.py")
        os.environ["SLOW_LINK_MS"] = str(self.link_ms)
        self.mount_at(["sshfs", "-o", "ssh_command=" + os.path.abspath(script),
                       "localhost:" + os.fsdecode(self.back), self.sshfs_point], self.sshfs_point)

    def view(self, path):
        return self.sshfs_point + path[len(self.back):]

    def store(self, path):
        return self.back + path[len(self.sshfs_point):] if path.startswith(self.sshfs_point) \
            else path


class ReadOnly(MountedPlace):
    """A folder of the local file system, seen through a read-only bind
    mount."""

    def __init__(self, work):
        super().__init__(work)
        self.ro = os.path.join(work, "ro").encode()
        os.makedirs(self.ro)

    def mount(self):
        self.mount_at(["mount", "--bind", self.folder, self.ro], self.ro)
        sh("mount", "-o", "remount,ro,bind", self.ro)
        if not safety.user_xattrs_work(self.folder):
            self.caps = Caps(xattrs=False)

    def view(self, path):
        return self.ro + path[len(self.folder):]

    def store(self, path):
        return self.folder + path[len(self.ro):] if path.startswith(self.ro) else path


# ---- What a cell runs ---------------------------------------------------------------

def safety_sets(zarn, place, sets, seed, size):
    """The data-safety suite with each option set; returns how many ran."""
    ran = 0
    for option_set in sets:
        if safety.needs_xattrs(option_set) and not place.caps.xattrs:
            print("skip %-17s no user attributes here" % option_set)
            continue
        root = place.new_root()
        try:
            renamed, values, failures = safety.check_once(zarn, root, seed, size, option_set,
                                                          False, place)
            print("ok   %-17s %d renamed, %d attributes changed, %d failures"
                  % (option_set, renamed, values, failures))
        finally:
            safety.remove_tree(root)
        ran += 1
    return ran


def kills(zarn, place, seed, size, count, case_args, temp_allowed):
    rng = random.Random(seed)
    for k in range(count):
        safety.kill_once(zarn, place, seed + k, size, rng, k, case_args, temp_allowed)
    return count


def undo_round_trip(zarn, place, seed, size, args):
    """A run, its undo and the redo on a seeded tree."""
    root = place.new_root()
    try:
        safety.make_tree(root, seed, size, place.caps)
        target = os.path.join(root, b"target")
        before = safety.path_snapshot(target)
        with place.running():
            seen = None if place.shows_stored_case else safety.path_snapshot(place.view(target))
            run = safety.run_zarn(zarn, args + list(place.run_args) + ["-qq", "*"],
                                  place.view(target), False, place.state)
        after = safety.path_snapshot(target)
        if run.returncode != 0 or after == before:
            raise Failure("undo round trip: the run (status %d) changed nothing: %r"
                          % (run.returncode, run.stderr[-300:]))
        with place.running():
            undo = safety.run_zarn(zarn, ["--undo"], place.view(target), False, place.state)
        safety.check_reported_on_disk(undo.stdout, place, undo=True)
        # Undo gives back the names zarn saw: where the view lists another
        # case than is kept, the case it listed.
        want = before if place.shows_stored_case else seen
        undone = safety.path_snapshot(target)
        if undo.returncode != 0 or undo.stderr or undone != want:
            raise Failure("undo: status %d, %r; %s" % (
                undo.returncode, undo.stderr[-300:], difference(want, undone)))
        with place.running():
            redo = safety.run_zarn(zarn, ["--redo", "-qq"], place.view(target), False,
                                   place.state)
        redone = safety.path_snapshot(target)
        if redo.returncode != 0 or redone != after:
            raise Failure("redo: status %d, %r; %s" % (
                redo.returncode, redo.stderr[-300:], difference(after, redone)))
        print("ok   undo round trip (%s): %d entries back and forth"
              % (" ".join(args), len(before)))
    finally:
        safety.remove_tree(root)


def difference(want, got):
    extra = sorted(set(got) - set(want))[:3]
    missing = sorted(set(want) - set(got))[:3]
    return "not as before: %r where %r was" % (extra, missing)


def read_only_runs(zarn, place, seed, size):
    """Each option set on a read-only mount: a failure line for every name
    check mode would change, nothing written, no journal."""
    root = place.new_root()
    sets = ["lower_all", "upper", "long_and_real", "long_replace_all"]
    try:
        safety.make_tree(root, seed, size, place.caps)
        target = place.view(os.path.join(root, b"target"))
        before = safety.path_snapshot(target)
        for option_set in sets:
            if safety.needs_xattrs(option_set) and not place.caps.xattrs:
                continue
            args = safety.OPTION_SETS[option_set][0]
            check = safety.run_zarn(zarn, ["-c"] + args + ["*"], target, False, place.state)
            run = safety.run_zarn(zarn, args + ["*"], target, False, place.state)
            # Check mode names the collisions as failures already.
            predicted = len(safety.report_changes(check.stdout)) + \
                check.stdout.count(b"\n .LONGNAME:") + \
                check.stderr.count(b" => (Unable to change!)\n")
            failed = run.stderr.count(b" => (Unable to change!)\n")
            problems = []
            other = safety.other_stderr_lines(run.stderr, problems)
            journals = os.listdir(os.path.join(place.state, b"zarn")) \
                if os.path.isdir(os.path.join(place.state, b"zarn")) else []
            if run.returncode != 0 or other:
                problems.append("status %d, %r" % (run.returncode, other[:3]))
            if predicted == 0 or failed != predicted:
                problems.append("%d failure lines for %d names check mode would change"
                                % (failed, predicted))
            if safety.report_changes(run.stdout):
                problems.append("changes reported")
            if safety.path_snapshot(target) != before:
                problems.append("the tree changed")
            if journals:
                problems.append("a journal was left: %s" % journals[0].decode())
            if problems:
                raise Failure("read-only, %s: %s" % (option_set, "; ".join(problems)))
            print("ok   %-17s %d failure lines, nothing written, no journal"
                  % (option_set, failed))
        return len(sets)
    finally:
        safety.remove_tree(root)


def full_runs(zarn, place, work, case_args):
    """Eight folders of forty long upper-case names on a file system filled
    to the last block, with the journal in the cell's state folder, on the
    full mount itself, and with none: nothing lost, nothing left under a
    temporary name; after space is freed one more run does the job."""
    for where in ("elsewhere", "on the same mount", "none"):
        root = place.new_root(prefix="zarn-full-")
        target = os.path.join(root, b"target")
        os.mkdir(target)
        for d in range(8):
            os.mkdir(os.path.join(target, b"DIR%d" % d))
            for n in range(40):
                with open(os.path.join(target, b"DIR%d" % d,
                                       b"A RATHER LONG UPPER CASE NAME %02d.TXT" % n), "wb") as f:
                    f.write(b"%d %d" % (d, n))
        state = place.state
        journal = ["--no-journal"] if where == "none" else []
        if where == "on the same mount":
            state = os.path.join(root, b"state")
            os.mkdir(state, 0o700)
        filler = os.path.join(root, b"FILLER")
        fill(filler)
        try:
            with place.running():
                view = place.view(target)
                original = safety.paths_by_case_key(view)
                run = safety.run_zarn(zarn, ["-a", "-r"] + journal + case_args + ["*"], view,
                                      False, state)
                left = safety.paths_by_case_key(view)
            # An entry may wait under a temporary name for space, when the
            # run says so and the journal keeps the step.
            check_full(original, left, "the run on the full file system (journal %s)" % where,
                       run.stderr)
            os.unlink(filler)
            with place.running():
                again = safety.run_zarn(zarn, ["-a", "-r", "-qq"] + journal + case_args + ["*"],
                                        view, False, state)
                now = safety.paths_by_case_key(view)
            check_full(original, now, "the run after space was freed (journal %s)" % where)
            stored = [rel for rel, _ in now.values() if rel != upper_or_lower(rel, case_args)]
            # On the case-blind mount the stored names show whether the job
            # was done.
            if not place.shows_stored_case:
                stored = [rel for rel, _ in safety.paths_by_case_key(target).values()
                          if rel != safety.upper(rel)]
            if again.returncode != 0 or stored:
                raise Failure("the run after space was freed (journal %s): status %d, names "
                              "left unconverted: %r" % (where, again.returncode, stored[:5]))
            print("ok   full, journal %s: %d failure lines on the full file system, nothing "
                  "lost, all converted after space was freed"
                  % (where, run.stderr.count(b"(Unable to change!)")))
        finally:
            safety.remove_tree(root)
    return 3


def upper_or_lower(rel, case_args):
    return safety.upper(rel) if "-u" in case_args else safety.lower(rel)


def fill(path):
    """Writes path until the file system has no block left."""
    block = b"\0" * 65536
    with open(path, "wb", buffering=0) as f:
        try:
            while True:
                f.write(block)
        except OSError:
            pass
        try:
            while True:
                f.write(b"\0" * 512)
        except OSError:
            pass


def check_full(original, now, what, stderr=None):
    """Every entry under its old or new name; with stderr, also under a
    temporary name that the run named there."""
    temps = [rel for rel, _ in now.values()
             if os.path.basename(rel).startswith(safety.TEMP_PREFIX)]
    # A case-blind driver may list the name in another case than the run wrote.
    unnamed = [t for t in temps
               if stderr is None or os.path.basename(t).lower() not in stderr.lower()]
    if unnamed:
        raise Failure("%s left %d entries under temporary names%s: %r"
                      % (what, len(temps), "" if stderr is None else " without a word",
                         unnamed[:3]))
    try:
        safety.check_by_path(original, dict(now), temp_allowed=bool(temps))
    except Failure as e:
        raise Failure("%s: %s" % (what, e))


# ---- The table ------------------------------------------------------------------------

class Cell:
    def __init__(self, name, place, sets=ALL_SETS, kills=True, case_args=(), temp_allowed=False,
                 undo_args=("-a", "-r"), special=None, default_jobs=False):
        self.name = name
        self.default_jobs = default_jobs   # runs without --jobs unless --jobs is given
        self.place = place             # work folder -> Place
        self.sets = sets
        self.kills = kills
        self.case_args = list(case_args)
        self.temp_allowed = temp_allowed   # a kill may leave an entry under a temporary name
        self.undo_args = list(undo_args)
        self.special = special         # the read-only and full cells


# What zarn sees on lowntfs-3g -o ignore_case is in lower case already: only
# the sets that change to another case rename there.
BLIND_SETS = ["upper", "more_mixed", "check", "long_replace_all"]
NO_XATTR_SETS = [s for s in ALL_SETS if not safety.needs_xattrs(s)]

CELLS = [
    #    file system            mount                                                 option sets, kills, ...
    Cell("ext4",               lambda w: KernelImage(w, "ext4", ["mkfs.ext4", "-q", "-F"]),
         undo_args=["-a", "-r", "-L+"]),
    Cell("xfs",                lambda w: KernelImage(w, "xfs", ["mkfs.xfs", "-q", "-f"]),
         undo_args=["-a", "-r", "-L+"]),
    Cell("btrfs",              lambda w: KernelImage(w, "btrfs", ["mkfs.btrfs", "-q", "-f"]),
         undo_args=["-a", "-r", "-L+"]),
    Cell("tmpfs",              Tmpfs, undo_args=["-a", "-r", "-L+"]),
    Cell("exFAT",              Exfat, NO_XATTR_SETS, temp_allowed=True),
    Cell("NTFS",               Ntfs, undo_args=["-a", "-r", "-L+"]),
    Cell("NTFS ignore_case",   NtfsIgnoringCase, BLIND_SETS, case_args=["-u"], temp_allowed=True,
         undo_args=["-u", "-a", "-r"]),
    Cell("sshfs",              Sshfs, NO_XATTR_SETS, default_jobs=True),
    Cell("ext4 casefold",      Casefold, temp_allowed=True, undo_args=["-a", "-r", "-L+"]),
    Cell("read-only",          ReadOnly, special="read-only"),
    Cell("full ext4",          lambda w: full_image(KernelImage(w, "ext4", ["mkfs.ext4", "-q", "-F"])),
         special="full"),
    Cell("full NTFS ignore_case", lambda w: full_image(NtfsIgnoringCase(w)), case_args=["-u"],
         special="full"),
]


def same_report(zarn, place, seed, size, case_args):
    """The same seeded tree converted by the cell's workers and by one:
    the reports (standard output, standard error, exit status) must be
    byte for byte the same, and so must the trees after."""
    seen = []
    # Two roots, as a FUSE mount may still hold what it listed of the first:
    # the name of each is taken out of what its run said.
    for jobs, name in ((list(place.run_args), b"zarn-same-a"), (["--jobs=1"], b"zarn-same-b")):
        root = os.path.join(place.folder, name)
        safety.make_tree(root, seed, size, place.caps)
        target = os.path.join(root, b"target")
        state = place.state_for(root)
        with place.running():
            result = safety.run_zarn(zarn, ["-a", "-r"] + case_args + jobs + ["*"],
                                     place.view(target), False, state)
        # A link may hold the root's path too.
        tree = [(path, (what[0], what[1].replace(name, b"ROOT")) if what[0] == "link" else what,
                 value) for path, what, value in safety.path_snapshot(target)]
        seen.append((result.stdout.replace(name, b"ROOT"), result.stderr.replace(name, b"ROOT"),
                     result.returncode, tree))
        safety.remove_tree(root)
    for what, i in (("standard output", 0), ("standard error", 1), ("exit status", 2),
                    ("tree after", 3)):
        if seen[0][i] != seen[1][i]:
            detail = ""
            if i == 3:
                only = [sorted(set(seen[a][3]) - set(seen[1 - a][3]))[:5] for a in (0, 1)]
                detail = ": only with the workers %r, only with one %r" % (only[0], only[1])
            raise Failure("seed %d: %s with %s differs from --jobs=1%s" %
                          (seed, what, " ".join(place.run_args) or "the default workers", detail))
    print("same report with %s as with --jobs=1: %d lines" %
          (" ".join(place.run_args) or "the default workers", seen[0][0].count(b"\n")))


def full_image(place):
    place.image_size = "8M"
    return place


def run_cell(cell, opts, work):
    """Runs one cell; returns (result, what it ran, detail)."""
    place = cell.place(work)
    # On a link the default is many workers, whatever the machine's CPUs.
    place.run_args = [] if cell.default_jobs and not opts.jobs_given else ["--jobs=%d" % opts.jobs]
    if isinstance(place, Sshfs):
        place.link_ms = opts.link_ms
    out = io.StringIO()
    done = []
    try:
        try:
            place.mount()
        except Unmountable as e:
            if opts.ci and not e.lacks:
                return "FAIL", "", "cannot mount: %s" % e
            return "skip", "", str(e)
        with contextlib.redirect_stdout(out):
            if cell.special == "read-only":
                done.append("%d sets" % read_only_runs(opts.zarn, place, opts.seed, opts.size))
            elif cell.special == "full":
                done.append("%d full runs" % full_runs(opts.zarn, place, work, cell.case_args))
            else:
                done.append("%d sets" % safety_sets(opts.zarn, place, cell.sets, opts.seed,
                                                    opts.size))
                done.append("%d kills" % kills(opts.zarn, place, opts.seed, opts.kill_size,
                                               opts.kills, cell.case_args, cell.temp_allowed))
                undo_round_trip(opts.zarn, place, opts.seed, opts.size, cell.undo_args)
                done.append("undo")
                same_report(opts.zarn, place, opts.seed, opts.size, cell.case_args)
                done.append("= --jobs=1")
        return "ok", ", ".join(done), out.getvalue() if opts.verbose else ""
    except (Failure, Unmountable, OSError, subprocess.SubprocessError) as e:
        return "FAIL", ", ".join(done), out.getvalue() + "%s: %s" % (type(e).__name__, e)
    finally:
        place.unmount_all()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--zarn", default=os.path.join(HERE, "..", "..", "build", "zarn"))
    parser.add_argument("--cells", help="cells, comma-separated: " +
                        ",".join(c.name for c in CELLS))
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--size", type=int, default=150, help="random entries per tree")
    parser.add_argument("--kills", type=int, default=10)
    parser.add_argument("--kill-size", type=int, default=600, help="entries of a kill's tree")
    parser.add_argument("--jobs", type=int, help="workers of every converting run (default 2; "
                        "the sshfs cell's runs, on a slow link, take zarn's own default)")
    parser.add_argument("--link-ms", type=float, default=1,
                        help="the sshfs cell's link: milliseconds each way (default 1)")
    parser.add_argument("--ci", action="store_true", default=os.environ.get("CI") == "1",
                        help="a cell that cannot be mounted fails, unless the machine cannot "
                             "have it (also CI=1)")
    parser.add_argument("--verbose", action="store_true", help="every step of every cell")
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    opts = parser.parse_args()
    opts.jobs_given = opts.jobs is not None
    if not opts.jobs_given:
        opts.jobs = 2
    opts.zarn = os.path.abspath(opts.zarn)
    if not os.access(opts.zarn, os.X_OK):
        parser.error("no zarn binary at %s (build first, or name it)" % opts.zarn)
    if os.geteuid() != 0:
        parser.error("mounting needs root")
    cells = CELLS
    if opts.cells:
        names = opts.cells.split(",")
        cells = [c for c in CELLS if c.name in names]
        unknown = set(names) - {c.name for c in cells}
        if unknown:
            parser.error("no such cell: %s" % ", ".join(sorted(unknown)))

    # A signal ends the run through the finally blocks, which unmount.
    for signum in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(signum, lambda n, frame: sys.exit(128 + n))
    top = tempfile.mkdtemp(prefix="zarn-fsmatrix-")
    counts = {"ok": 0, "FAIL": 0, "skip": 0}
    try:
        for i, cell in enumerate(cells):
            work = os.path.join(top, "cell%02d" % i)
            os.makedirs(work)
            start = time.monotonic()
            result, ran, detail = run_cell(cell, opts, work)
            counts[result] += 1
            word = {"ok": "passed", "FAIL": "FAILED", "skip": "skipped"}[result]
            print("%-22s %-32s %-8s %5.1fs" % (cell.name, ran or "-", word,
                                               time.monotonic() - start), flush=True)
            if detail:
                print("    " + detail.strip().replace("\n", "\n    "), flush=True)
    finally:
        if not opts.keep:
            shutil.rmtree(top, ignore_errors=True)
    line = "%d passed, %d failed" % (counts["ok"], counts["FAIL"])
    if counts["skip"]:
        line += ", %d skipped" % counts["skip"]
    print(line)
    return 1 if counts["FAIL"] else 0


if __name__ == "__main__":
    sys.exit(main())
