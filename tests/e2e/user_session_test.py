#!/usr/bin/env python3
"""Pelltrim driven end to end as a user drives it.

The real Pelltrim.exe runs under Wine on its own Xvfb display, beside a
prepared Pelltrim.ini that names a collection folder of three generated
captures, an output folder, and the frame and crop options. The test only
clicks and types (xdotool's real input events) and looks from outside:
window_probe reads the list box and the message box across processes,
`import` keeps a screenshot of every step. At the end the BMP files must
equal, byte for byte, the ones the capture generator wrote with its own
code, and Pelltrim.ini must hold all eleven keys in their order (the two
keys of the saving group added to a file that had none: BMP, no date).

Needs: wine64, Xvfb, xdotool, ImageMagick's import.
"""

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

TITLE = "Pelltrim"
FORM_CLASS = "PelltrimForm"  # the window class of the program's forms
DIALOG_CLASS = "#32770"      # the system's message boxes
# Client-area rectangles (left, top, width, height) of the window layout.
COLLECT_BTN = (405, 259, 231, 22)
SAVE_ALL_BTN = (352, 477, 171, 22)
EXIT_BTN = (636, 491, 62, 25)

FRAME_COLOR = 0x0080FF  # orange: red 255, green 128, blue 0
REPORT_TEXT = "Conversion preservation of the 3 files was carried out."
CAPTURES = ["ZTK0001.PDB", "ZTK0002.PDB", "ZTK0003.BSV"]
BMPS = ["ZTK0001.BMP", "ZTK0002.BMP", "ZTK0003.BMP"]

# The prepared settings: the options as set, some of them in forms that the
# save at exit writes back normalised (hex colour, -1 for true, an index out
# of range), so the final file shows that it was written.
PREPARED_INI = """[Save]
OutputFolder={out}
[CollFolList]
List={captures}
NowSelect=7
[Option]
DrawFrame=1
FrameWithin=0
ScreenOnly=-1
FrameColor=$80FF
[SaveOption]
AfterClear=1
AfterDelete=0
"""
EXPECTED_KEYS = [
    ("Save", "OutputFolder", "{out}"),
    ("CollFolList", "List", "{captures}"),
    ("CollFolList", "NowSelect", "0"),
    ("Option", "DrawFrame", "1"),
    ("Option", "FrameWithin", "0"),
    ("Option", "ScreenOnly", "1"),
    ("Option", "FrameColor", str(FRAME_COLOR)),
    ("SaveOption", "AfterClear", "1"),
    ("SaveOption", "AfterDelete", "0"),
    ("SaveOption", "SavePng", "0"),
    ("SaveOption", "KeepDate", "0"),
]


class Failure(Exception):
    pass


def win_path(p: Path) -> str:
    """The path as Wine's drive Z: shows the Linux root."""
    return "Z:" + str(p.resolve()).replace("/", "\\")


class Session:
    def __init__(self, args):
        self.args = args
        self.work = Path(args.work).resolve()
        self.shots = self.work / "screenshots"
        # A tree whose tests share one prefix (the 32-bit tree's takes minutes
        # to create under emulation) names it in PELLTRIM_WINEPREFIX.
        self.prefix = Path(os.environ.get("PELLTRIM_WINEPREFIX") or args.prefix).resolve()
        self.xvfb = None
        self.app = None
        self.shot_no = 0
        # Seconds a Wine program may take to start, beyond what it waits for
        # itself: about one under wine64, some fifty for a 32-bit program
        # under qemu-i386 on a busy machine (test.sh sets it for that tree).
        self.start_seconds = int(os.environ.get("PELLTRIM_WINE_START_SECONDS", "60"))
        self.env = dict(os.environ)
        self.env.update(WINEPREFIX=str(self.prefix), WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=;winedbg.exe=d")
        # The 32-bit start-up helper (scripts/wine32-stack.c), where test.sh has it.
        if os.environ.get("PELLTRIM_WINE32_PRELOAD"):
            self.env["LD_PRELOAD"] = os.environ["PELLTRIM_WINE32_PRELOAD"]

    # ------------------------------------------------------------ plumbing

    def log(self, text):
        print(text, flush=True)

    def start_display(self):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1280x1024x24",
             "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as r:
            while not number.endswith(b"\n"):
                chunk = r.read(1)
                if not chunk:
                    raise Failure("Xvfb did not start")
                number += chunk
        self.env["DISPLAY"] = ":" + number.decode().strip()
        self.log(f"display {self.env['DISPLAY']}")

    def wine(self, *argv, timeout=120, check=True):
        # Output goes through files, not pipes: a wineserver started by this
        # call would inherit a pipe and hold it open long after the call.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            code = subprocess.run([self.args.loader, *map(str, argv)], env=self.env,
                                  stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                  timeout=timeout, cwd=self.work).returncode
            out.seek(0)
            err.seek(0)
            done = subprocess.CompletedProcess(argv, code, out.read(), err.read())
        if check and done.returncode != 0:
            raise Failure(f"{argv[0]} {argv[1:]} failed ({done.returncode}): "
                          f"{done.stderr.decode(errors='replace')}")
        return done

    def ensure_prefix(self):
        if not (self.prefix / "system.reg").exists():
            self.log(f"creating Wine prefix {self.prefix}")
            self.prefix.mkdir(parents=True, exist_ok=True)
            self.wine("wineboot", "-i", timeout=300, check=False)
            subprocess.run([self.args.wineserver, "-w"], env=self.env, timeout=300)

    def probe(self, command, title, seconds=20, check=True, window_class=FORM_CLASS):
        done = self.wine(self.args.probe, command, title, seconds, window_class, check=False,
                         timeout=seconds + self.start_seconds)
        if check and done.returncode != 0:
            raise Failure(f"window_probe {command} {title!r}: exit {done.returncode}, "
                          f"{done.stderr.decode(errors='replace').strip()}")
        return done.stdout.decode("utf-8").splitlines()

    def probe_ok(self, command, title, seconds, window_class=FORM_CLASS):
        return self.wine(self.args.probe, command, title, seconds, window_class, check=False,
                         timeout=seconds + self.start_seconds).returncode == 0

    def no_error_box(self, step):
        """The application's standard error box carries its title: one up
        means an exception escaped somewhere."""
        if self.probe_ok("wait", TITLE, 0, DIALOG_CLASS):
            texts = self.probe("texts", TITLE, 0, window_class=DIALOG_CLASS)
            self.screenshot("error-box")
            raise Failure(f"{step}: an error box is up: {texts}")

    def xdotool(self, *argv):
        done = subprocess.run(["xdotool", *map(str, argv)], env=self.env,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        if done.returncode != 0:
            raise Failure(f"xdotool {argv}: {done.stderr.decode(errors='replace')}")
        return done.stdout.decode().split()

    def x_window(self, title, window_class):
        lines = self.probe("xid", title, 20, window_class=window_class)
        if len(lines) != 1:
            raise Failure(f"no X window for {title}")
        return lines[0]

    def screenshot(self, step):
        self.shot_no += 1
        path = self.shots / f"{self.shot_no:02d}-{step}.png"
        subprocess.run(["import", "-window", "root", str(path)], env=self.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        self.log(f"screenshot {path.name}")

    def click(self, window, rect):
        """A real left click in the middle of a client-area rectangle. With no
        window manager the X window of a Wine top-level window is its client
        area, so layout coordinates are window coordinates."""
        x, y = rect[0] + rect[2] // 2, rect[1] + rect[3] // 2
        self.xdotool("mousemove", "--window", window, x, y)
        self.xdotool("click", "1")

    def list_items(self, want_count, seconds=20):
        """The items of FileListBox once it holds want_count of them (clicks are
        handled asynchronously), or what it holds when time runs out."""
        until = time.monotonic() + seconds
        while True:
            items = self.probe("items", TITLE)
            if len(items) == want_count or time.monotonic() > until:
                return items
            time.sleep(0.2)

    # ------------------------------------------------------------ the run

    def prepare(self):
        if self.work.exists():
            shutil.rmtree(self.work)
        for d in ("app", "captures", "out", "expected", "screenshots"):
            (self.work / d).mkdir(parents=True)
        self.app_dir = self.work / "app"
        self.exe = self.app_dir / "Pelltrim.exe"
        shutil.copyfile(self.args.pelltrim, self.exe)

    def generate(self):
        self.wine(self.args.captures, win_path(self.work / "captures"),
                  win_path(self.work / "expected"), FRAME_COLOR, 0, 1)
        self.values = {"out": win_path(self.work / "out"),
                       "captures": win_path(self.work / "captures")}
        ini = PREPARED_INI.format(**self.values).replace("\n", "\r\n")
        (self.app_dir / "Pelltrim.ini").write_bytes(ini.encode("ascii"))

    def run_program(self):
        # Started from another folder: the settings file is found beside the
        # executable, not in the current folder.
        self.app = subprocess.Popen([self.args.loader, str(self.exe)], env=self.env,
                                    cwd=self.work, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        if not self.probe_ok("wait", TITLE, max(60, self.start_seconds)):
            self.no_error_box("start")
            self.screenshot("no-window")
            raise Failure("the main window did not appear")
        window = self.x_window(TITLE, FORM_CLASS)
        self.screenshot("started")
        self.no_error_box("start")
        if self.probe("items", TITLE):
            raise Failure("the file list is not empty at start")

        self.log('click "Collect Folder Contents !"')
        self.click(window, COLLECT_BTN)
        items = self.list_items(3)
        self.screenshot("collected")
        self.no_error_box("collect")
        # PDB captures come before BSV captures; within a kind the order is
        # the folder search's.
        if len(items) != 3 or sorted(items[:2]) != CAPTURES[:2] or items[2] != CAPTURES[2]:
            raise Failure(f"FileListBox holds {items}, expected {CAPTURES}")

        self.log('click "All are saved by BMP"')
        self.click(window, SAVE_ALL_BTN)
        texts = self.probe("texts", "Report", 60, window_class=DIALOG_CLASS)
        self.screenshot("report")
        shown = [t.split("\t", 2)[2] for t in texts if t.count("\t") >= 2]
        if REPORT_TEXT not in shown:
            raise Failure(f"the Report box shows {shown}, expected {REPORT_TEXT!r}")

        self.log("press Enter")
        # The key goes to the X window under the pointer; Wine hands it to
        # the box's focused OK button.
        report = self.x_window("Report", DIALOG_CLASS)
        self.xdotool("mousemove", "--window", report, 5, 5)
        self.xdotool("key", "Return")
        if not self.probe_ok("gone", "Report", 20, DIALOG_CLASS):
            raise Failure("the Report box is still up after Enter")
        remaining = self.list_items(0, seconds=5)
        self.screenshot("report-closed")
        if remaining:
            raise Failure(f"the file list still holds {remaining} after save-all")
        self.no_error_box("save-all")

        self.log('click "Exit"')
        self.click(window, EXIT_BTN)
        try:
            code = self.app.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.screenshot("exit-failed")
            raise Failure("Pelltrim did not end after Exit")
        self.screenshot("exited")
        if code != 0:
            raise Failure(f"Pelltrim ended with exit code {code}")

    def check_files(self):
        out = sorted(p.name for p in (self.work / "out").iterdir())
        if out != BMPS:
            raise Failure(f"output folder holds {out}, expected {BMPS}")
        for name in BMPS:
            got = (self.work / "out" / name).read_bytes()
            want = (self.work / "expected" / name).read_bytes()
            if got != want:
                first = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b),
                             min(len(got), len(want)))
                raise Failure(f"{name}: {len(got)} bytes, expected {len(want)}; "
                              f"first difference at byte {first}")
        kept = sorted(p.name for p in (self.work / "captures").iterdir())
        if kept != sorted(CAPTURES + ["OTHER.PDB"]):
            raise Failure(f"capture folder holds {kept} after the run")
        self.log("BMP files equal the expected ones")

    def check_settings(self):
        text = (self.app_dir / "Pelltrim.ini").read_bytes().decode("ascii")
        section, found = None, []
        for line in text.splitlines():
            line = line.strip()
            if not line:
                continue
            if line.startswith("[") and line.endswith("]"):
                section = line[1:-1]
            else:
                key, _, value = line.partition("=")
                found.append((section, key, value))
        want = [(s, k, v.format(**self.values)) for s, k, v in EXPECTED_KEYS]
        if found != want:
            raise Failure("Pelltrim.ini holds\n  " + "\n  ".join(map(str, found)) +
                          "\nexpected\n  " + "\n  ".join(map(str, want)))
        self.log("Pelltrim.ini holds the eleven keys in order")

    def close(self):
        if self.app and self.app.poll() is None:
            self.app.kill()
        subprocess.run([self.args.wineserver, "-k"], env=self.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)
        if self.xvfb:
            self.xvfb.terminate()
            self.xvfb.wait(timeout=30)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--pelltrim", required=True, help="the built Pelltrim.exe")
    parser.add_argument("--probe", required=True, help="window_probe.exe")
    parser.add_argument("--captures", required=True, help="e2e_captures.exe")
    parser.add_argument("--work", required=True, help="folder for this run (emptied first)")
    parser.add_argument("--prefix", help="Wine prefix (kept between runs)")
    parser.add_argument("--loader", default=os.environ.get("PELLTRIM_WINE_LOADER", "/usr/lib/wine/wine64"))
    parser.add_argument("--wineserver", default="/usr/lib/wine/wineserver")
    args = parser.parse_args()
    for name in ("pelltrim", "probe", "captures"):
        setattr(args, name, str(Path(getattr(args, name)).resolve()))
    if not args.prefix:
        args.prefix = str(Path(args.work).resolve().parent / "wineprefix")

    session = Session(args)
    try:
        session.prepare()
        session.start_display()
        session.ensure_prefix()
        session.generate()
        session.run_program()
        session.check_files()
        session.check_settings()
    except (Failure, subprocess.TimeoutExpired) as e:
        print(f"FAILED: {e}", file=sys.stderr)
        return 1
    finally:
        session.close()
    print("PASSED")
    return 0


if __name__ == "__main__":
    sys.exit(main())
