"""Peak resident set size of a command, measured by GNU time.

A child forked from this (large) Python process would inherit its memory high-water
mark, so the count comes from /usr/bin/time, a small process of its own.
"""
import subprocess
import tempfile


def peak_rss(argv, cwd):
    """Largest RSS, in bytes, of argv and the processes it waited for."""
    with tempfile.NamedTemporaryFile(mode="r") as report:
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name, *argv], cwd=cwd,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        return int(report.read().split()[-1]) * 1024
