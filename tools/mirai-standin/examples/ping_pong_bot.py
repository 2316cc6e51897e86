#!/usr/bin/env python3
"""A small bot for the mirai-api-http 1.x API, standard library only.

It logs in (auth + verify), polls fetchMessage once a second and answers
"ping" with "pong" (quoting the ping) in every group it is in.

    python3 ping_pong_bot.py --port 8080 --key INITKEY... --qq 12345

Against the stand-in, type `event group 20001 10001 ping` on its console.
"""
import argparse
import json
import sys
import time
import urllib.parse
import urllib.request


class Api:
    def __init__(self, base):
        self.base = base

    def get(self, path, **query):
        url = self.base + path + "?" + urllib.parse.urlencode(query)
        with urllib.request.urlopen(url, timeout=10) as answer:
            return json.loads(answer.read().decode("utf-8"))

    def post(self, path, body):
        data = json.dumps(body).encode("utf-8")
        request = urllib.request.Request(self.base + path, data=data,
                                         headers={"Content-Type": "application/json; charset=UTF-8"})
        with urllib.request.urlopen(request, timeout=10) as answer:
            return json.loads(answer.read().decode("utf-8"))


def log_in(api, key, qq):
    auth = api.post("/auth", {"authKey": key})
    if auth.get("code") != 0:
        sys.exit("auth failed: %s" % auth)
    session = auth["session"]
    verified = api.post("/verify", {"sessionKey": session, "qq": qq})
    if verified.get("code") != 0:
        sys.exit("verify failed: %s" % verified)
    return session


def plain_text(chain):
    return "".join(element.get("text", "") for element in chain if element.get("type") == "Plain")


def answer_pings(api, session, events):
    """Replies to every group "ping"; returns how many it answered."""
    answered = 0
    for event in events:
        if event.get("type") != "GroupMessage" or plain_text(event["messageChain"]).strip() != "ping":
            continue
        source = event["messageChain"][0]["id"]  # Source comes first
        sent = api.post("/sendGroupMessage", {
            "sessionKey": session,
            "target": event["sender"]["group"]["id"],
            "quote": source,
            "messageChain": [{"type": "Plain", "text": "pong"}],
        })
        if sent.get("code") != 0:
            print("reply failed: %s" % sent, file=sys.stderr)
            continue
        answered += 1
    return answered


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, default=8080)
    parser.add_argument("--key", required=True, help="authKey from setting.yml")
    parser.add_argument("--qq", type=int, required=True, help="the bot's QQ number")
    parser.add_argument("--replies", type=int, default=0, help="stop after this many replies (0: never)")
    parser.add_argument("--seconds", type=float, default=0, help="give up after this long (0: never)")
    options = parser.parse_args()

    api = Api("http://%s:%d" % (options.host, options.port))
    print("API version %s" % api.get("/about")["data"]["version"], flush=True)
    session = log_in(api, options.key, options.qq)
    print("logged in, session %s" % session, flush=True)
    deadline = time.monotonic() + options.seconds if options.seconds > 0 else None
    replies = 0
    try:
        while not options.replies or replies < options.replies:
            if deadline and time.monotonic() > deadline:
                sys.exit("no ping came in time")
            fetched = api.get("/fetchMessage", sessionKey=session, count=20)
            replies += answer_pings(api, session, fetched.get("data", []))
            time.sleep(1)
    finally:
        api.post("/release", {"sessionKey": session, "qq": options.qq})
    print("answered %d ping(s)" % replies, flush=True)


if __name__ == "__main__":
    main()
