#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: Movrel developers
"""Draws the program's own pictures from the SVG below and writes them into assets/.

    tools/make-artwork.py            # needs rsvg-convert (librsvg2-bin) and python3-pil

The logo and the drop bar's pictures are kept as SVG in assets/icons/ and rendered to PNG at
the sizes the program and the icon theme use; the skins "Harbour" and "Ember" are drawn here
and written as the BMP glyphs and the animated GIF that a skin folder holds. The build needs
none of this: the rendered files are committed.
"""
import io
import math
import os
import subprocess
import sys

from PIL import Image

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
ICONS = os.path.join(ROOT, "assets", "icons")
SKINS = os.path.join(ROOT, "assets", "Skins")


def render(svg, width, height):
    """An SVG text rendered to an RGBA picture of the given size."""
    png = subprocess.run(["rsvg-convert", "-w", str(width), "-h", str(height)],
                         input=svg.encode(), stdout=subprocess.PIPE, check=True).stdout
    return Image.open(io.BytesIO(png)).convert("RGBA")


def svg(w, h, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">'
            f'{body}</svg>')


# ---------------------------------------------------------------------------------------------
# The logo: a globe whose download falls into an archive box. The large drawing keeps the
# globe's grid; the 16-pixel one has only the strokes that survive at that size.

LOGO = svg(64, 64, """
<defs>
  <radialGradient id="sea" cx="0.38" cy="0.32" r="0.75">
    <stop offset="0" stop-color="#5fb4f0"/><stop offset="0.55" stop-color="#1f6fb5"/>
    <stop offset="1" stop-color="#0b3a6b"/>
  </radialGradient>
  <linearGradient id="box" x1="0" y1="0" x2="0" y2="1">
    <stop offset="0" stop-color="#ffd34d"/><stop offset="1" stop-color="#e09a12"/>
  </linearGradient>
</defs>
<circle cx="27" cy="27" r="24" fill="url(#sea)" stroke="#0a2f57" stroke-width="2.5"/>
<g fill="none" stroke="#e8f4ff" stroke-width="2.4" stroke-linecap="round" opacity="0.9">
  <ellipse cx="27" cy="27" rx="10" ry="23"/>
  <path d="M4 27 H50"/>
  <path d="M8 15 Q27 21 46 15"/><path d="M8 39 Q27 33 46 39"/>
</g>
<rect x="33" y="40" width="28" height="21" rx="3" fill="url(#box)" stroke="#7a4a00" stroke-width="2.5"/>
<path d="M47 40 v21" stroke="#7a4a00" stroke-width="2" stroke-dasharray="3 2.5"/>
<path d="M47 14 v17" stroke="#7a4a00" stroke-width="9" stroke-linecap="round"/>
<path d="M47 14 v17" stroke="#ff8a1f" stroke-width="5" stroke-linecap="round"/>
<path d="M37 28 L47 40 L57 28 Z" fill="#ff8a1f" stroke="#7a4a00" stroke-width="2.5" stroke-linejoin="round"/>
""")

LOGO16 = svg(16, 16, """
<circle cx="7" cy="7" r="6.3" fill="#1f6fb5" stroke="#0a2f57" stroke-width="1.2"/>
<g fill="none" stroke="#e8f4ff" stroke-width="1.1">
  <ellipse cx="7" cy="7" rx="2.6" ry="6"/><path d="M1 7 H13"/>
</g>
<rect x="8.5" y="10" width="7" height="5.5" rx="0.8" fill="#ffc83a" stroke="#6b4100" stroke-width="1"/>
<path d="M9.2 6.8 L12 10.2 L14.8 6.8 Z" fill="#ff8a1f" stroke="#6b4100" stroke-width="0.9" stroke-linejoin="round"/>
<path d="M12 2.5 v4.8" stroke="#6b4100" stroke-width="2.8" stroke-linecap="round"/>
<path d="M12 2.5 v4.8" stroke="#ff8a1f" stroke-width="1.3" stroke-linecap="round"/>
""")

# The DropZone picture, 144 x 202: the logo over a dashed landing field on black.
DROPZONE = svg(144, 202, f"""
<defs><linearGradient id="bg" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="#15263d"/><stop offset="1" stop-color="#04080f"/></linearGradient></defs>
<rect width="144" height="202" fill="url(#bg)"/>
<rect x="10" y="64" width="124" height="122" rx="10" fill="#0d1b2e" stroke="#5fb4f0" stroke-width="2.5"
      stroke-dasharray="8 5"/>
<g transform="translate(40 74) scale(1)">{LOGO[LOGO.index('>') + 1:-6]}</g>
<text x="72" y="26" fill="#ffffff" font-family="DejaVu Sans" font-weight="bold" font-size="19"
      text-anchor="middle">Movrel</text>
<text x="72" y="46" fill="#9fd0f5" font-family="DejaVu Sans" font-size="12" text-anchor="middle">DropZone</text>
<text x="72" y="158" fill="#e8f4ff" font-family="DejaVu Sans" font-size="11" text-anchor="middle">Drop links</text>
<text x="72" y="173" fill="#e8f4ff" font-family="DejaVu Sans" font-size="11" text-anchor="middle">or files here</text>
""")

EXIT = svg(12, 12, '<path d="M2.5 2.5 L9.5 9.5 M9.5 2.5 L2.5 9.5" stroke="#ffffff" stroke-width="2" '
                   'stroke-linecap="round"/>')
RESTORE = svg(12, 12, '<rect x="1.5" y="2" width="9" height="8" fill="none" stroke="#ffffff" stroke-width="1.5"/>'
                      '<path d="M1.5 3.6 H10.5" stroke="#ffffff" stroke-width="2.5"/>')


def write_icons():
    os.makedirs(ICONS, exist_ok=True)
    for name, text in (("movrel.svg", LOGO), ("movrel-16.svg", LOGO16), ("dropzone.svg", DROPZONE)):
        with open(os.path.join(ICONS, name), "w") as f:
            f.write(text + "\n")
    render(LOGO16, 16, 16).save(os.path.join(ICONS, "movrel-16.png"))
    for size in (32, 64, 128):
        render(LOGO, size, size).save(os.path.join(ICONS, f"movrel-{size}.png"))
    render(DROPZONE, 144, 202).save(os.path.join(ICONS, "dropzone.png"))
    render(EXIT, 12, 12).save(os.path.join(ICONS, "dropbar-exit.png"))
    render(RESTORE, 12, 12).save(os.path.join(ICONS, "dropbar-restore.png"))


# ---------------------------------------------------------------------------------------------
# Skins. Each glyph is a drawing in a 24-unit square (or the button's own size), filled with
# the skin's colours: ink (outlines), main and second (fills), back (the plate behind).

def glyphs(c):
    ink, main, second, light = c["ink"], c["main"], c["second"], c["light"]
    page = (f'<path d="M6 3 H14 L19 8 V21 H6 Z" fill="{light}" stroke="{ink}" stroke-width="1.6" '
            f'stroke-linejoin="round"/><path d="M14 3 V8 H19" fill="none" stroke="{ink}" stroke-width="1.4"/>')
    folder = (f'<path d="M3 7 H9 L11 9 H21 V19 H3 Z" fill="{second}" stroke="{ink}" stroke-width="1.6" '
              f'stroke-linejoin="round"/>')
    box = (f'<rect x="4" y="6" width="16" height="14" rx="1.5" fill="{main}" stroke="{ink}" stroke-width="1.6"/>'
           f'<path d="M12 6 V20" stroke="{ink}" stroke-width="1.4" stroke-dasharray="2 1.5"/>'
           f'<rect x="9" y="3" width="6" height="4" fill="{light}" stroke="{ink}" stroke-width="1.3"/>')
    house = (f'<path d="M3 12 L12 4 L21 12" fill="none" stroke="{ink}" stroke-width="2" stroke-linejoin="round"/>'
             f'<path d="M6 11 V20 H18 V11 L12 6 Z" fill="{main}" stroke="{ink}" stroke-width="1.6"/>'
             f'<rect x="10" y="14" width="4" height="6" fill="{light}" stroke="{ink}" stroke-width="1.2"/>')
    plus = (f'<circle cx="18" cy="18" r="5" fill="{second}" stroke="{ink}" stroke-width="1.3"/>'
            f'<path d="M18 15 V21 M15 18 H21" stroke="{ink}" stroke-width="1.8"/>')
    down = (f'<path d="M12 8 V15 M8.5 12 L12 16 L15.5 12" fill="none" stroke="{ink}" stroke-width="2" '
            f'stroke-linecap="round" stroke-linejoin="round"/>')
    return {
        "new": page + f'<path d="M12.5 11 V18 M9 14.5 H16" stroke="{main}" stroke-width="2.4" stroke-linecap="round"/>',
        "open": (f'<path d="M3 7 H9 L11 9 H19 V12" fill="none" stroke="{ink}" stroke-width="1.6"/>'
                 f'<path d="M3 19 L6 12 H22 L19 19 Z" fill="{second}" stroke="{ink}" stroke-width="1.6" '
                 f'stroke-linejoin="round"/><path d="M3 7 V19" stroke="{ink}" stroke-width="1.6"/>'),
        "dwnloads": folder + down,
        "help": (f'<circle cx="12" cy="12" r="9" fill="{main}" stroke="{ink}" stroke-width="1.6"/>'
                 f'<path d="M9.2 9.5 Q9.5 6.5 12 6.5 Q15 6.5 15 9.3 Q15 11 12.8 12 Q12 12.5 12 14.2" fill="none" '
                 f'stroke="{light}" stroke-width="2.2" stroke-linecap="round"/>'
                 f'<circle cx="12" cy="17.4" r="1.4" fill="{light}"/>'),
        "mvmode": box,
        "pimode": house,
        "addtocur": box + plus,
    }


def plate(c, w, h, state="up"):
    fill = {"up": c["back"], "down": c["pressed"], "disabled": c["back"]}[state]
    r = c["round"]
    return (f'<rect x="0.5" y="0.5" width="{w - 1}" height="{h - 1}" rx="{r}" fill="{fill}" '
            f'stroke="{c["edge"]}" stroke-width="1"/>')


def disabled(c):
    grey = dict(c)
    for k in ("ink", "main", "second", "light"):
        grey[k] = c["grey"][k]
    return grey


def skin_picture(c, name, w=24, h=24, state="up"):
    colours = disabled(c) if state == "disabled" else c
    body = glyphs(colours)[name]
    shift = ' transform="translate(1 1)"' if state == "down" else ""
    return render(svg(w, h, c["canvas"](w, h) + plate(c, w, h, state) + f"<g{shift}>{body}</g>"), w, h)


def flat(img, back):
    """A picture on its backdrop colour, as a 24-bit BMP holds it (no transparency)."""
    base = Image.new("RGBA", img.size, back)
    base.alpha_composite(img)
    return base.convert("RGB")


def write_skin(folder, c):
    os.makedirs(folder, exist_ok=True)
    back = c["backdrop"]
    for name in ("new", "open", "dwnloads", "help"):
        flat(skin_picture(c, name), back).save(os.path.join(folder, name + ".bmp"))
    for name in ("mvmode", "pimode", "addtocur"):
        strip = Image.new("RGB", (72, 24), back)
        for k, state in enumerate(("up", "disabled", "down")):
            strip.paste(flat(skin_picture(c, name, state=state), back), (24 * k, 0))
        strip.save(os.path.join(folder, name + ".bmp"))
    ink, main, light = c["ink"], c["main"], c["light"]
    go = svg(32, 20, c["canvas"](32, 20) + plate(c, 32, 20)
             + f'<text x="13" y="15" fill="{c.get("label", ink)}" font-family="DejaVu Sans" font-weight="bold" font-size="12" '
               f'text-anchor="middle">GO</text><path d="M22 5 L29 10 L22 15 Z" fill="{main}" stroke="{ink}" '
               f'stroke-width="1.2" stroke-linejoin="round"/>')
    flat(render(go, 32, 20), back).save(os.path.join(folder, "go.bmp"))
    mp = svg(30, 20, c["canvas"](30, 20) + plate(c, 30, 20)
             + f'<path d="M4 5 L11 3 L19 5 L26 3 V15 L19 17 L11 15 L4 17 Z" fill="{light}" stroke="{ink}" '
               f'stroke-width="1.3" stroke-linejoin="round"/><path d="M11 3 V15 M19 5 V17" stroke="{ink}" '
               f'stroke-width="1"/><path d="M6 12 Q12 6 16 10 T24 7" fill="none" stroke="{main}" stroke-width="1.6"/>')
    flat(render(mp, 30, 20), back).save(os.path.join(folder, "map.bmp"))
    run = svg(20, 20, c["canvas"](20, 20) + plate(c, 20, 20)
              + f'<path d="M7 4.5 L15.5 10 L7 15.5 Z" fill="{c["go"]}" stroke="{ink}" stroke-width="1.3" '
                f'stroke-linejoin="round"/>')
    stop = svg(20, 20, c["canvas"](20, 20) + plate(c, 20, 20)
               + f'<rect x="5" y="5" width="10" height="10" rx="1.5" fill="{c["stop"]}" stroke="{ink}" '
                 f'stroke-width="1.3"/>')
    flat(render(run, 20, 20), back).save(os.path.join(folder, "run.bmp"))
    flat(render(stop, 20, 20), back).save(os.path.join(folder, "stop.bmp"))
    write_anim(folder, c)


def write_anim(folder, c):
    """The animated picture: the logo's globe turning while its download drops into the box,
    with the name on one line below, 12 frames."""
    frames = []
    for k in range(12):
        phase = k / 12.0
        meridians = ""
        for m in range(3):
            t = (phase + m / 3.0) % 1.0
            rx = abs(math.cos(math.pi * t)) * 15
            side = 1 if t < 0.5 else -1
            meridians += (f'<ellipse cx="33" cy="20" rx="{rx:.2f}" ry="15" fill="none" stroke="{c["light"]}" '
                          f'stroke-width="1.5" opacity="{0.5 + 0.5 * (side > 0):.2f}"/>')
        drop = (k % 6) * 1.6  # the arrow falls, then starts again
        body = (f'<rect width="88" height="53" fill="{c["anim_back"]}"/>'
                f'<circle cx="33" cy="20" r="16" fill="{c["globe"]}" stroke="{c["ink"]}" stroke-width="1.8"/>'
                f'{meridians}<path d="M17 20 H49" stroke="{c["light"]}" stroke-width="1.5"/>'
                f'<rect x="47" y="23" width="20" height="15" rx="2" fill="{c["box"]}" stroke="{c["ink"]}" '
                f'stroke-width="1.6"/><path d="M57 23 v15" stroke="{c["ink"]}" stroke-width="1.2" '
                f'stroke-dasharray="2 1.8"/>'
                f'<g transform="translate(0 {drop:.1f})"><path d="M57 3 v11" stroke="{c["ink"]}" stroke-width="6" '
                f'stroke-linecap="round"/><path d="M57 3 v11" stroke="{c["arrow"]}" stroke-width="3" '
                f'stroke-linecap="round"/><path d="M51 12 L57 19 L63 12 Z" fill="{c["arrow"]}" stroke="{c["ink"]}" '
                f'stroke-width="1.4" stroke-linejoin="round"/></g>'
                f'<text x="44" y="50" fill="{c["anim_text"]}" font-family="DejaVu Sans" font-weight="bold" '
                f'font-size="11" text-anchor="middle">Mov<tspan fill="{c["anim_text2"]}">rel</tspan></text>')
        frames.append(flat(render(svg(88, 53, body), 88, 53), c["anim_back"]).convert("P", palette=Image.ADAPTIVE))
    frames[0].save(os.path.join(folder, "mvanim.gif"), save_all=True, append_images=frames[1:],
                   duration=110, loop=0, optimize=False)


def no_canvas(w, h):
    return ""


HARBOUR = {  # cool, flat: white plates, navy ink, sea-blue and teal fills
    "backdrop": "#ffffff", "back": "#f4f9fc", "pressed": "#cfe4f3", "edge": "#b9cfdf", "round": 4,
    "ink": "#0f3557", "main": "#2a86c7", "second": "#7fd1c7", "light": "#ffffff",
    "go": "#2bb673", "stop": "#e0533d", "globe": "#2a86c7", "canvas": no_canvas,
    "anim_back": "#ffffff", "anim_text": "#0f3557", "anim_text2": "#2a86c7",
    "box": "#ffc83a", "arrow": "#ff8a1f",
    "grey": {"ink": "#9aa5ae", "main": "#c9cfd4", "second": "#d9dde0", "light": "#f0f0f0"},
}
EMBER = {  # warm, on dark plates: charcoal, amber and ember red
    "backdrop": "#2b2522", "back": "#3b322d", "pressed": "#5c4434", "edge": "#1a1614", "round": 6,
    "ink": "#1a1209", "main": "#ff9a2e", "second": "#ffd166", "light": "#fff3e0", "label": "#ffd166",
    "go": "#ffb347", "stop": "#ff5a36", "globe": "#e8661c", "canvas": no_canvas,
    "anim_back": "#2b2522", "anim_text": "#ffd166", "anim_text2": "#ff9a2e",
    "box": "#ffd166", "arrow": "#ff5a36",
    "grey": {"ink": "#6b625c", "main": "#7d746e", "second": "#8a817b", "light": "#9c948e"},
}

# The Default skin keeps its glyphs; its animated picture is the logo's, in the logo's colours.
DEFAULT_ANIM = {"ink": "#0a2f57", "light": "#e8f4ff", "globe": "#1f6fb5", "box": "#ffc83a", "arrow": "#ff8a1f",
                "anim_back": "#ffffff", "anim_text": "#0a2f57", "anim_text2": "#1f6fb5"}


def main():
    write_icons()
    write_skin(os.path.join(SKINS, "Harbour"), HARBOUR)
    write_skin(os.path.join(SKINS, "Ember"), EMBER)
    write_anim(os.path.join(SKINS, "Default"), DEFAULT_ANIM)
    return 0


if __name__ == "__main__":
    sys.exit(main())
