#!/usr/bin/python3
"""The demo's web server on loopback: the catalogue's pictures and pages, the update server's files,
a QQ online-status service and a web chat page. Never a system service.

    web_server.py --port PORT --root DIR [--online N,N...]

  /qq/pa?p=1:N:17        the online picture (forms/images/qq_online.gif, the bytes the program
                         compares) for the numbers given with --online, the grey picture
                         qq/offline.gif of the root for every other number
  /live800/chatClient/chatbox.jsp?companyID=C&jid=J
                         the demo chat page (live800/chatClient/chatbox.html of the root)
  /pages/..., /msds/..., /news/..., /partners/...
                         the file of the root when there is one, else a small page that names
                         what was asked for (the demo has no page for every product)
  anything else          the file below the root, or 404
"""
import argparse
import html
import os
import sys
import urllib.parse
from http.server import SimpleHTTPRequestHandler, ThreadingHTTPServer

HERE = os.path.dirname(os.path.abspath(__file__))
QQ_ONLINE_PICTURE = os.path.join(HERE, "..", "..", "forms", "images", "qq_online.gif")
PAGE_FOLDERS = {"pages": "产品页面", "msds": "MSDS文档", "news": "新闻", "partners": "合作网站"}


class Handler(SimpleHTTPRequestHandler):
    online = frozenset()
    extensions_map = dict(SimpleHTTPRequestHandler.extensions_map, **{".txt": "text/plain; charset=gbk"})

    def log_message(self, fmt, *args):
        sys.stderr.write("%s %s\n" % (self.address_string(), fmt % args))

    def do_GET(self):
        url = urllib.parse.urlsplit(self.path)
        if url.path == "/qq/pa":
            self.send_qq_picture(urllib.parse.parse_qs(url.query).get("p", [""])[0])
        elif url.path == "/live800/chatClient/chatbox.jsp":
            self.send_file(os.path.join(self.directory, "live800", "chatClient", "chatbox.html"),
                           "text/html; charset=utf-8")
        elif url.path.split("/")[1] in PAGE_FOLDERS and not os.path.isfile(self.translate_path(url.path)):
            self.send_page(url.path)
        else:
            super().do_GET()

    def send_body(self, body, content_type):
        self.send_response(200)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def send_file(self, path, content_type):
        try:
            with open(path, "rb") as f:
                body = f.read()
        except OSError:
            self.send_error(404)
            return
        self.send_body(body, content_type)

    def send_qq_picture(self, p):
        fields = p.split(":")
        number = fields[1] if len(fields) == 3 else ""
        if number in self.online:
            self.send_file(QQ_ONLINE_PICTURE, "image/gif")
        else:
            self.send_file(os.path.join(self.directory, "qq", "offline.gif"), "image/gif")

    def send_page(self, path):
        folder = path.split("/")[1]
        name = html.escape(urllib.parse.unquote(path.rsplit("/", 1)[-1]))
        body = ("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>砚衡演示 · %s</title></head>"
                "<body style=\"font-family: sans-serif\"><h1>砚衡演示 · %s</h1><p>%s</p>"
                "<p><a href=\"/\">砚衡演示首页</a></p></body></html>" % (PAGE_FOLDERS[folder], PAGE_FOLDERS[folder],
                                                                       name))
        self.send_body(body.encode("utf-8"), "text/html; charset=utf-8")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--root", required=True)
    parser.add_argument("--online", default="")
    args = parser.parse_args()
    Handler.online = frozenset(n for n in args.online.split(",") if n)
    root = os.path.abspath(args.root)

    def handler(*a, **kw):
        return Handler(*a, directory=root, **kw)

    server = ThreadingHTTPServer(("127.0.0.1", args.port), handler)
    server.daemon_threads = True
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
