#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: Movrel developers
"""Compares the pages of a copy with the original tree, attribute by attribute and text node by
text node. A page counts as good when it differs only where links were rewritten: the values of
link attributes, and quoted strings inside script code and on... handlers.

usage: compare_pages.py ORIGINAL_ROOT COPY_ROOT [--show N]
COPY_ROOT is the folder below the host folder that mirrors ORIGINAL_ROOT."""
import os
import re
import sys
from html.parser import HTMLParser

LINK_ATTRS = {"href", "src", "background", "code", "lowsrc", "action", "data", "srcset", "poster",
              "data-src", "data-href", "data-url", "data-original", "data-background", "data-lazy-src"}
QUOTED = re.compile(r"'[^'\n]*'|\"[^\"\n]*\"")
# The banner block and its layer that the default profile puts into every page.
BANNER = re.compile(r"\r\n<!-- Halvermont Movrel Ad Banner Insert -->.*?<!-- End of Halvermont Movrel Ad Banner Insert-->\r\n"
                    r"|\r\n<layer src=\"[^\"]*\" id=\"a1\"[^>]*></layer>\r\n", re.S)


class Tokens(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=False)
        self.tokens = []
        self.in_script = False

    def handle_starttag(self, tag, attrs):
        self.tokens.append(("start", tag, attrs))
        self.in_script = tag == "script"

    def handle_startendtag(self, tag, attrs):
        self.tokens.append(("start", tag, attrs))

    def handle_endtag(self, tag):
        self.tokens.append(("end", tag))
        self.in_script = False

    def handle_data(self, data):
        self.tokens.append(("script" if self.in_script else "text", data))

    def handle_comment(self, data):
        self.tokens.append(("comment", data))

    def handle_entityref(self, name):
        self.tokens.append(("text", "&" + name + ";"))

    def handle_charref(self, name):
        self.tokens.append(("text", "&#" + name + ";"))


def tokens(path, copy=False):
    with open(path, "rb") as f:
        raw = f.read().decode("utf-8", "surrogateescape")
    if copy:
        raw = BANNER.sub("", raw)
    raw = raw.replace("\r\n", "\n").replace("\r", "\n")
    t = Tokens()
    t.feed(raw)
    t.close()
    out = []
    for tok in t.tokens:  # adjacent text pieces as one node
        if out and tok[0] == "text" and out[-1][0] == "text":
            out[-1] = ("text", out[-1][1] + tok[1])
        else:
            out.append(tok)
    # the copy's every line ends with a line break, the last one too
    while out and out[-1][0] == "text" and not out[-1][1].strip():
        out.pop()
    return out


def differences(a, b):
    """What differs beyond rewritten links, as short texts."""
    found = []
    if len(a) != len(b):
        found.append("token count %d != %d" % (len(a), len(b)))
    for x, y in zip(a, b):
        if x[0] != y[0]:
            found.append("kind %r != %r" % (x[:2], y[:2]))
            break
        if x[0] == "start":
            if x[1] != y[1] or [n for n, _ in x[2]] != [n for n, _ in y[2]]:
                found.append("tag %s != %s" % (x[1], y[1]))
                continue
            for (n, v), (_, w) in zip(x[2], y[2]):
                if v == w:
                    continue
                if n in LINK_ATTRS:
                    continue
                if n.startswith("on") and QUOTED.sub("Q", v or "") == QUOTED.sub("Q", w or ""):
                    continue
                if n == "content" and "url=" in (v or "").lower():
                    continue
                found.append("attribute %s=%r -> %r" % (n, v, w))
        elif x[0] == "script":
            if QUOTED.sub("Q", x[1]) != QUOTED.sub("Q", y[1]):
                found.append("script code changed")
        elif x != y:
            found.append("%s %r -> %r" % (x[0], x[1][:60], y[1][:60]))
    return found


def main():
    original, copy = sys.argv[1], sys.argv[2]
    show = int(sys.argv[sys.argv.index("--show") + 1]) if "--show" in sys.argv else 5
    pages = good = 0
    bad = []
    for folder, _, files in os.walk(copy):
        for name in files:
            if not name.lower().endswith((".htm", ".html")):
                continue
            c = os.path.join(folder, name)
            o = os.path.join(original, os.path.relpath(c, copy))
            if not os.path.isfile(o):
                continue
            pages += 1
            d = differences(tokens(o), tokens(c, copy=True))
            if d:
                bad.append((os.path.relpath(c, copy), d))
            else:
                good += 1
    print("pages compared: %d, differing only in links: %d, other differences: %d" % (pages, good, len(bad)))
    for path, d in bad[:show]:
        print("  %s: %s" % (path, "; ".join(d[:3])))
    return 0 if not bad else 1


if __name__ == "__main__":
    sys.exit(main())
