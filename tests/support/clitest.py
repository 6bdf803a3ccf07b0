"""What every command-line test of tavrino-convert opens and closes with: the
checks that skip it (exit 77) when a reader or tool is missing, a fresh work
folder, the list of failures, and the summary with the exit status."""
import os
import shutil
import subprocess
import sys

failures = []
# The tool under test, set by start().
tool = None


def skip(why):
    print("skipped:", why)
    sys.exit(77)


def need_pillow():
    try:
        import PIL.Image  # noqa: F401
    except ImportError:
        skip("Pillow is missing")


def need_tools(*names, call=None):
    """Skips unless every one of names is on PATH; call names them together
    in the message, else the first missing one is named."""
    for name in names:
        if not shutil.which(name):
            skip(f"{call or name} is missing")


def start(fresh=True):
    """The tool and the work folder from the command line; the folder made
    empty and entered unless fresh is false."""
    global tool
    tool, work = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    if fresh:
        enter(work)
    return tool, work


def enter(work):
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    os.chdir(work)


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAIL:", what)


def run(*args):
    """The tool's exit status, standard output and standard error."""
    r = subprocess.run([tool, *args], capture_output=True, text=True)
    return r.returncode, r.stdout, r.stderr


def run_err(*args):
    """The tool's exit status and standard error."""
    code, _, err = run(*args)
    return code, err


def magick(*args):
    subprocess.run(["convert", *args], check=True)


def finish(passed="all passed"):
    if failures:
        print("\n".join("FAIL: " + f for f in failures))
        print(len(failures), "failures")
        sys.exit(1)
    print(passed)
    sys.exit(0)


def gif_local_tables(name):
    """How many frames of a GIF file carry a colour table of their own."""
    g = open(name, "rb").read()
    at = 13 + (3 << ((g[10] & 7) + 1) if g[10] & 0x80 else 0)
    local = 0

    def blocks(at):
        while g[at]:
            at += g[at] + 1
        return at + 1

    while g[at] != 0x3B:
        if g[at] == 0x21:
            at = blocks(at + 2)
        elif g[at] == 0x2C:
            flags = g[at + 9]
            at += 10
            if flags & 0x80:
                local += 1
                at += 3 << ((flags & 7) + 1)
            at = blocks(at + 1)
        else:
            raise ValueError("not a GIF block")
    return local
