#!/usr/bin/env python3
"""The update feed for tests: serves DIR/files over HTTPS (and over plain HTTP, to show that it is
refused) on 127.0.0.1, the HTTPS side on the port given after DIR or on a free one. Paths under
/slow/ answer after VQ_FEED_SLOW_SECONDS (default 3) of silence, paths under /truncated/ announce the whole file but send half of it.
Prints "https=PORT http=PORT" once listening; stops when its standard input closes, or after ten
minutes at the latest."""
import http.server
import os
import ssl
import sys
import threading
import time

folder = sys.argv[1]
files = os.path.join(folder, "files")
slow_seconds = float(os.environ.get("VQ_FEED_SLOW_SECONDS", "3"))


class Handler(http.server.SimpleHTTPRequestHandler):
    def __init__(self, *args, **kwargs):
        super().__init__(*args, directory=files, **kwargs)

    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path.startswith("/slow/"):
            time.sleep(slow_seconds)
            self.path = self.path[len("/slow"):]
        if self.path.startswith("/truncated/"):
            with open(os.path.join(files, self.path[len("/truncated/"):]), "rb") as source:
                data = source.read()
            self.send_response(200)
            self.send_header("Content-Type", "application/gzip")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data[: len(data) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        super().do_GET()


def server(tls, port=0):
    httpd = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
    httpd.daemon_threads = True
    if tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(folder, "server.pem"), os.path.join(folder, "server.key"))
        httpd.socket = context.wrap_socket(httpd.socket, server_side=True)
    threading.Thread(target=httpd.serve_forever, daemon=True).start()
    return httpd.server_address[1]


https_port = server(True, int(sys.argv[2]) if len(sys.argv) > 2 else 0)
http_port = server(False)
print(f"https={https_port} http={http_port}", flush=True)
threading.Timer(600, lambda: os._exit(0)).start()
sys.stdin.read()
os._exit(0)
