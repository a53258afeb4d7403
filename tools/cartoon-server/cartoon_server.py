#!/usr/bin/env python3
"""A sample cartoon catalogue of our own, for seeing the cartoon screen by hand.

It listens on 127.0.0.1 only and answers what the game asks of the video catalogue and of the banner server's
country lookup:
  /services/library  ?command=find_all_playlists: the playlists (a featured list of episodes and two collections),
                     their titles in English, German and French, and the pre-roll rules of new and old players
                     (an ad before the first episode and every second one after, at most three a run, playing the
                     ad clip); ?command=search_videos: the sponsor bumper that one episode names
  /pictures/<n>.png  the episode and collection pictures, painted at start
  /clips/<file>      the clips in --clips DIR (the ones tools/intro-movie's cartoon-clips writes: three episodes,
                     a sponsor bumper and an ad clip)
  /feeder/geo        the country code (--country, default DE)

Usage:
  cmake --build build/release --target brix_cartoon_clips
  tools/cartoon-server/cartoon_server.py --clips build/release/cartoon-clips [--port 8766] [--fault KIND]
  BRIX_VIDEO_SERVICE=http://127.0.0.1:8766/ BRIX_BANNER_SERVICE=http://127.0.0.1:8766/ build/release/brix

Then the map's cartoons stand opens the cartoon screen. Without BRIX_VIDEO_SERVICE (or with BRIX_OFFLINE=1) the
screen shows its offline picture. --fault makes every playlist answer fail in one way (500, garbage, truncated,
huge) to watch the screen stay empty without a wait. Standard library only.
"""

import argparse
import http.server
import importlib.util
import json
import os
import sys
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
FEATURED_ID = 4000000000001


def banner_server():
    """The banner sample server's module: its PNG painter and request handler, so that both samples look alike."""
    path = os.path.join(HERE, "..", "banner-server", "banner_server.py")
    spec = importlib.util.spec_from_file_location("banner_server", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


BANNERS = banner_server()


# Episodes: id -> (clip, English, German, French title, picture palette).
EPISODES = {
    101: ("cartoon_meadow.mp4", "The Meadow", "Die Wiese", "La prairie", "tile"),
    102: ("cartoon_night.mp4", "Starry Night", "Sternennacht", "Nuit étoilée", "tile-night"),
    103: ("cartoon_sea.mp4", "By the Sea", "Am Meer", "Au bord de la mer", "curtain-sky"),
    104: ("cartoon_meadow.mp4", "Candy Rain", "Bonbonregen", "Pluie de bonbons", "tile-rose"),
    105: ("cartoon_night.mp4", "Lost Star", "Der verlorene Stern", "L'étoile perdue", "tile-sand"),
}
BUMPER_ID = 900
SPONSOR = "brixfriends"


def base_url(handler):
    host = handler.headers.get("Host", f"127.0.0.1:{handler.server.server_address[1]}")
    return f"http://{host}"


def video(base, vid, sponsor=False):
    clip, en, de, fr, _ = EPISODES[vid]
    custom = {"title_en": en, "title_de": de, "title_fr": fr}
    if sponsor:
        custom["sponsor"] = SPONSOR
    return {
        "id": vid,
        "name": en,
        "FLVURL": f"{base}/clips/{clip}?videoId={vid}",
        "HLSURL": "",
        "referenceId": f"episode_{vid}",
        "videoStillURL": f"{base}/pictures/{vid}.png",
        "customFields": custom,
    }


def title(en, de, fr):
    return {"name": "_title_", "customFields": {"title_en": en, "title_de": de, "title_fr": fr}}


def playlists(base):
    ads = {"ads_show": "Preroll", "ads_serving_limit": "3", "ads_first_video": "0", "ads_frequency": "2",
           "ads_clip": f"{base}/clips/ad_clip.mp4"}
    featured = [title("Cartoons", "Zeichentrick", "Dessins animés"),
                {"name": "_ad_properties_new_users", "customFields": ads},
                {"name": "_ad_properties_old_users", "customFields": ads},
                video(base, 101, sponsor=True), video(base, 102), video(base, 103)]
    return {"items": [
        {"id": FEATURED_ID, "name": "featured", "thumbnailURL": "", "videos": featured},
        {"id": 7, "name": "night", "thumbnailURL": f"{base}/pictures/7.png",
         "videos": [title("Night Tales", "Nachtgeschichten", "Contes de nuit"), video(base, 102), video(base, 105)]},
        {"id": 8, "name": "sweet", "thumbnailURL": f"{base}/pictures/8.png",
         "videos": [title("Sweet Things", "Süßes", "Douceurs"), video(base, 104), video(base, 101), video(base, 103)]},
    ]}


def bumpers(base, country):
    return {"items": [{"id": BUMPER_ID, "name": "bumper", "referenceId": f"{SPONSOR}_{country}",
                       "FLVURL": f"{base}/clips/bumper_sponsor.mp4?videoId={BUMPER_ID}"}]}


class CartoonServer(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def __init__(self, port, clips, country, fault):
        super().__init__(("127.0.0.1", port), Handler)
        self.clips = os.path.abspath(clips) if clips else ""
        self.country = country
        self.fault = fault
        painter = BANNERS
        palettes = {vid: episode[4] for vid, episode in EPISODES.items()}
        palettes.update({7: "tile-night", 8: "tile-rose"})
        self.pictures = {pid: painter.paint(320, 180, name) for pid, name in palettes.items()}


class Handler(BANNERS.Handler):
    server_version = "BrixSampleCartoons/1"
    log_name = "cartoon server"

    def send(self, status, body, kind="application/json"):
        super().send(status, body, kind)

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        if url.path == "/services/library":
            command = query.get("command", [""])[0]
            if command == "find_all_playlists":
                self.catalogue(json.dumps(playlists(base_url(self))).encode())
            elif command == "search_videos":
                self.send(200, json.dumps(bumpers(base_url(self), self.server.country)).encode())
            else:
                self.send(400, b'{"error":"unknown command"}')
        elif url.path.startswith("/pictures/"):
            try:
                picture = self.server.pictures.get(int(url.path[len("/pictures/"):].split(".")[0]))
            except ValueError:
                picture = None
            if picture is None:
                self.send(404, b"no such picture", "text/plain")
            else:
                self.send(200, picture, "image/png")
        elif url.path.startswith("/clips/"):
            self.clip(os.path.basename(url.path))
        elif url.path == "/feeder/geo":
            self.send(200, self.server.country.encode("ascii"), "text/plain")
        else:
            self.send(404, b"not here", "text/plain")

    def catalogue(self, body):
        if self.send_fault(body, b'{"items":[{"id":1,"videos":[{"id":'):
            pass
        elif self.server.fault == "huge":
            self.send(200, b" " * (5 * 1024 * 1024) + body)
        else:
            self.send(200, body)

    def clip(self, name):
        path = os.path.join(self.server.clips, name) if self.server.clips else ""
        if not path or not os.path.isfile(path):
            self.send(404, b"no such clip (see --clips)", "text/plain")
            return
        with open(path, "rb") as f:
            self.send(200, f.read(), "video/mp4")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--port", type=int, default=8766, help="port on 127.0.0.1 (0 picks a free one)")
    parser.add_argument("--clips", default="", help="folder of the sample clips (cartoon-clips' output)")
    parser.add_argument("--country", default="DE")
    parser.add_argument("--fault", choices=["500", "garbage", "truncated", "huge"])
    args = parser.parse_args()
    server = CartoonServer(args.port, args.clips, args.country, args.fault)
    address = f"http://127.0.0.1:{server.server_address[1]}/"
    print(f"BRIX_VIDEO_SERVICE={address} BRIX_BANNER_SERVICE={address}", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
