#!/usr/bin/env python3
"""A sample banner server of our own, for trying banners, interstitials and promotions by hand.

It listens on 127.0.0.1 only and answers the three endpoints the game asks:
  /feeder/csp     the banner configuration (sample_config.xml beside this script, or --config FILE); a request
                  that sends back the configuration's hash gets an answer without a change
  /feeder/images  the banner pictures, ?id=N: PNG pictures painted here at start, in the banner sizes the game
                  asks for (two curtains, an interstitial for each screen shape, four more-games tiles)

The sample configuration also names a forced curtain campaign (banner 12: the result screen's curtain comes down
by itself from the second ad session on) and a sponsorship (a "no_media" banner with its links and bonus value).
  /feeder/geo     the country code (--country, default DE)

Usage:
  tools/banner-server/banner_server.py [--port 8765] [--config FILE] [--country XX] [--fault KIND]
  BRIX_BANNER_SERVICE=http://127.0.0.1:8765/ build/release/brix

--fault makes every configuration answer fail in one way (500, garbage, truncated, slow), to watch the game keep
its cached banners. Standard library only.
"""

import argparse
import hashlib
import http.server
import os
import struct
import sys
import time
import urllib.parse
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

# Picture id -> (width, height, painter name). The ids are the ones sample_config.xml names.
PICTURES = {
    101: (640, 400, "curtain-sky"),
    102: (640, 400, "curtain-sunset"),
    201: (640, 1136, "interstitial"),
    202: (768, 1024, "interstitial"),
    301: (90, 90, "tile"),
    302: (90, 90, "tile-rose"),
    303: (90, 90, "tile-night"),
    304: (90, 90, "tile-sand"),
}

PALETTES = {
    "curtain-sky": ((70, 150, 230), (170, 220, 255), (255, 210, 60)),
    "curtain-sunset": ((240, 110, 60), (255, 200, 120), (120, 60, 160)),
    "interstitial": ((40, 90, 170), (120, 200, 250), (255, 230, 90)),
    "tile": ((60, 170, 90), (170, 240, 170), (250, 250, 250)),
    "tile-rose": ((200, 70, 120), (250, 170, 200), (250, 250, 250)),
    "tile-night": ((30, 40, 90), (90, 110, 190), (250, 230, 120)),
    "tile-sand": ((190, 150, 70), (245, 220, 150), (120, 70, 30)),
}


def png(width, height, rows):
    """A truecolour PNG from rows of RGB bytes."""

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + row for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")


def paint(width, height, painter):
    """A vertical gradient with a round badge and a frame: plain shapes that show scale and placement."""
    top, bottom, badge = PALETTES[painter]
    cx, cy, radius = width / 2, height / 2, min(width, height) * 0.3
    frame = max(2, min(width, height) // 40)
    rows = []
    for y in range(height):
        t = y / max(1, height - 1)
        base = bytes(int(top[i] + (bottom[i] - top[i]) * t) for i in range(3))
        row = bytearray(base * width)
        dy = y - cy
        if abs(dy) < radius:
            half = int((radius * radius - dy * dy) ** 0.5)
            start, end = max(0, int(cx) - half), min(width, int(cx) + half)
            row[start * 3 : end * 3] = bytes(badge) * (end - start)
        if y < frame or y >= height - frame:
            row[:] = b"\xff" * (width * 3)
        else:
            row[: frame * 3] = b"\xff" * (frame * 3)
            row[(width - frame) * 3 :] = b"\xff" * (frame * 3)
        rows.append(bytes(row))
    return png(width, height, rows)


class BannerServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, port, config, country, fault, pictures):
        super().__init__(("127.0.0.1", port), Handler)
        self.config = config
        self.config_hash = hashlib.md5(config).hexdigest()[:12]
        self.country = country
        self.fault = fault
        self.pictures = pictures


def paint_all():
    """Picture id -> PNG bytes, for every picture the configuration names."""
    return {pid: paint(w, h, name) for pid, (w, h, name) in PICTURES.items()}


class Handler(http.server.BaseHTTPRequestHandler):
    server_version = "BrixSampleBanners/1"
    log_name = "banner server"

    def send(self, status, body, kind="text/xml"):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        if url.path == "/feeder/csp":
            self.configuration(query)
        elif url.path == "/feeder/images":
            try:
                picture = self.server.pictures.get(int(query.get("id", ["-1"])[0]))
            except ValueError:
                picture = None
            if picture is None:
                self.send(404, b"no such picture", "text/plain")
            else:
                self.send(200, picture, "image/png")
        elif url.path == "/feeder/geo":
            self.send(200, self.server.country.encode("ascii"), "text/plain")
        else:
            self.send(404, b"not here", "text/plain")

    def send_fault(self, body, garbage):
        """Answers with the fault the server was started with, if it is one of the shared ones; False otherwise."""
        fault = self.server.fault
        if fault == "500":
            self.send(500, b"server error", "text/plain")
        elif fault == "garbage":
            self.send(200, garbage)
        elif fault == "truncated":
            self.send_response(200)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[: len(body) // 2])
        else:
            return False
        return True

    def configuration(self, query):
        fault = self.server.fault
        if self.send_fault(self.server.config, b"\x00\xff<config><response>chan"):
            pass
        elif fault == "slow":
            time.sleep(90)
            self.send(200, self.server.config)
        elif query.get("hash", ["0"])[0] == self.server.config_hash:
            self.send(200, b"<config><response>nochange</response></config>")
        else:
            body = self.server.config.replace(b"<hash></hash>", b"<hash>" + self.server.config_hash.encode() + b"</hash>")
            self.send(200, body)

    def log_message(self, fmt, *args):
        sys.stderr.write(self.log_name + ": " + (fmt % args) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--port", type=int, default=8765, help="port on 127.0.0.1 (0 picks a free one)")
    parser.add_argument("--config", default=os.path.join(HERE, "sample_config.xml"))
    parser.add_argument("--country", default="DE")
    parser.add_argument("--fault", choices=["500", "garbage", "truncated", "slow"])
    parser.add_argument("--write-pictures", metavar="DIR", help="write the pictures as PNG files and stop")
    args = parser.parse_args()
    pictures = paint_all()
    if args.write_pictures:
        # Only files: no port is taken, so this works beside a running server.
        os.makedirs(args.write_pictures, exist_ok=True)
        for pid, data in pictures.items():
            with open(os.path.join(args.write_pictures, f"banner_{pid}.png"), "wb") as out:
                out.write(data)
        return 0
    with open(args.config, "rb") as f:
        config = f.read()
    server = BannerServer(args.port, config, args.country, args.fault, pictures)
    print(f"BRIX_BANNER_SERVICE=http://127.0.0.1:{server.server_address[1]}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
