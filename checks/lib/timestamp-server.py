"""A time-stamping authority for the release test: RFC 3161 over HTTP on 127.0.0.1.

Each request is answered by `openssl ts -reply` with its clock held at EPOCH (under
faketime), signed by DIR/tsa.key for the certificate DIR/tsa.pem, so that a
signature stamped here reads as made at the release's time stamp, whatever today
is. The port it listens on is written to PORT_FILE once it listens.

    python3 timestamp-server.py DIR EPOCH PORT_FILE
"""

import http.server
import os
import subprocess
import sys
import tempfile
import time

CONFIG = """[ tsa ]
default_tsa = tsa_config
[ tsa_config ]
serial = {folder}/serial
crypto_device = builtin
signer_digest = sha256
default_policy = 1.3.6.1.4.1.55555.1
digests = sha256
accuracy = secs:1
ordering = no
tsa_name = no
ess_cert_id_chain = no
ess_cert_id_alg = sha256
"""


def main():
    folder, epoch, port_file = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    config = os.path.join(folder, "tsa.cnf")
    with open(config, "w") as out:
        out.write(CONFIG.format(folder=folder))
    with open(os.path.join(folder, "serial"), "w") as out:
        out.write("01\n")
    # An absolute time without "@" holds faketime's clock still at it.
    clock = time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(epoch))

    class Stamper(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            query = self.rfile.read(int(self.headers["Content-Length"]))
            with tempfile.TemporaryDirectory(dir=folder) as work:
                with open(os.path.join(work, "query.tsq"), "wb") as out:
                    out.write(query)
                # Once more where it fails: seen once among requests at once, with
                # nothing said; the reason goes to the log, and in one line to curl.
                for _ in range(2):
                    answer = subprocess.run(
                        ["faketime", "-f", clock, "openssl", "ts", "-reply",
                         "-config", config, "-queryfile", "query.tsq",
                         "-inkey", os.path.join(folder, "tsa.key"),
                         "-signer", os.path.join(folder, "tsa.pem"),
                         "-out", "reply.tsr"],
                        cwd=work, capture_output=True)
                    if answer.returncode == 0:
                        break
                    said = answer.stderr.decode(errors="replace").strip()
                    sys.stderr.write("openssl ts -reply failed (%d): %s\n"
                                     % (answer.returncode, said))
                if answer.returncode != 0:
                    self.send_error(500, " ".join(said.split()) or "openssl ts -reply failed")
                    return
                with open(os.path.join(work, "reply.tsr"), "rb") as reply:
                    body = reply.read()
            self.send_response(200)
            self.send_header("Content-Type", "application/timestamp-reply")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

    server = http.server.HTTPServer(("127.0.0.1", 0), Stamper)
    with open(port_file + ".new", "w") as out:
        out.write("%d\n" % server.server_address[1])
    os.rename(port_file + ".new", port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
