#!/usr/bin/python3
"""Serves a folder over HTTP on 127.0.0.1, as an archive serves its files, for ten
minutes at the most. While the file MUTE exists it takes each connection and never
answers, as an archive that has hung does.

    archive-server.py FOLDER PORT_FILE MUTE

Writes the port it listens on to PORT_FILE once it listens.
"""

import functools
import http.server
import os
import sys
import threading
import time


class Handler(http.server.SimpleHTTPRequestHandler):
    mute = ""

    def handle(self):
        if os.path.exists(self.mute):
            time.sleep(600)
            return
        super().handle()

    def log_message(self, message, *args):
        sys.stderr.write("%s\n" % (message % args))


def main(folder, port_file, mute):
    Handler.mute = mute
    handler = functools.partial(Handler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    server.daemon_threads = True
    with open(port_file + ".new", "w") as out:
        out.write("%d\n" % server.server_address[1])
    os.rename(port_file + ".new", port_file)
    threading.Timer(600, server.shutdown).start()
    server.serve_forever()


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit("usage: archive-server.py FOLDER PORT_FILE MUTE")
    main(*sys.argv[1:])
