#!/usr/bin/env python3
"""Draws every picture the program loads from icons/.

Each picture is written as an SVG file under icons/src/svg/ (the editable source) and then
rasterised by render_svg (a small QtSvg program beside this script) into icons/. The spinner
frames are joined into icons/loading.gif with ImageMagick.

Run from anywhere: python3 icons/src/make_icons.py
"""
import math
import os
import random
import shutil
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ICONS = os.path.dirname(HERE)
SVG_DIR = os.path.join(HERE, "svg")

GREEN = "#21b294"      # the product's accent, rgb(33,178,148)
GREEN_DARK = "#178a72"
GREEN_PALE = "#d7f1eb"
DARK = "#3a3f4b"
SIDEBAR = "#252525"    # the sidebar's background, to cut shapes out of each other
LIGHT = "#e6e6e6"      # strokes that read on the dark sidebar
MUTED = "#9a9a9a"
RED = "#e04848"
NOTICE_RED = "#cd4543"
FONT = "Noto Sans CJK SC"


def svg(width, height, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" version="1.2" baseProfile="tiny" '
            f'width="{width}" height="{height}" viewBox="0 0 {width} {height}">\n{body}\n</svg>\n')


def stroke(colour, width):
    return (f'fill="none" stroke="{colour}" stroke-width="{width}" '
            f'stroke-linecap="round" stroke-linejoin="round"')


# Sidebar icons: light outlines with one green accent, thick enough to survive 16 px.
def danpian():
    return svg(64, 64, f'''
<rect x="12" y="5" width="40" height="54" rx="7" {stroke(LIGHT, 5)}/>
<path d="M22 22 H42 M22 32 H42 M22 42 H34" {stroke(GREEN, 5)}/>''')


def piliang():
    return svg(64, 64, f'''
<rect x="22" y="4" width="36" height="44" rx="6" {stroke(MUTED, 5)}/>
<rect x="6" y="16" width="36" height="44" rx="6" fill="{SIDEBAR}" stroke="{LIGHT}" stroke-width="5"/>
<path d="M15 31 H33 M15 40 H33 M15 49 H26" {stroke(GREEN, 5)}/>''')


def yuanchuangdujiance():
    return svg(64, 64, f'''
<circle cx="27" cy="27" r="19" {stroke(LIGHT, 5)}/>
<path d="M41 41 L57 57" {stroke(GREEN, 8)}/>
<path d="M18 27 L25 34 L37 21" {stroke(GREEN, 5)}/>''')


def moxuaiguanwang():
    return svg(64, 64, f'''
<circle cx="32" cy="32" r="25" {stroke(LIGHT, 5)}/>
<ellipse cx="32" cy="32" rx="11" ry="25" {stroke(GREEN, 4)}/>
<path d="M9 24 H55 M9 40 H55" {stroke(LIGHT, 4)}/>''')


def lianxiwomen():
    return svg(64, 64, f'''
<path d="M16 8 H48 Q58 8 58 18 V36 Q58 46 48 46 H30 L15 58 L18 46 H16 Q6 46 6 36 V18 Q6 8 16 8 Z"
      {stroke(LIGHT, 5)}/>
<circle cx="20" cy="27" r="4" fill="{GREEN}"/>
<circle cx="32" cy="27" r="4" fill="{GREEN}"/>
<circle cx="44" cy="27" r="4" fill="{GREEN}"/>''')


def guanyu():
    return svg(64, 64, f'''
<circle cx="32" cy="32" r="25" {stroke(LIGHT, 5)}/>
<circle cx="32" cy="19" r="4.5" fill="{GREEN}"/>
<path d="M32 30 V46" {stroke(GREEN, 7)}/>''')


# Small pictures on white pages: solid green shapes with white detail.
def user_name():
    return svg(64, 64, f'''
<circle cx="32" cy="21" r="13" fill="{GREEN}"/>
<path d="M8 58 Q8 38 32 38 Q56 38 56 58 Z" fill="{GREEN}"/>''')


def level():
    return svg(64, 64, f'''
<path d="M8 46 L10 16 L23 29 L32 10 L41 29 L54 16 L56 46 Z" fill="{GREEN}" stroke="{GREEN}"
      stroke-width="3" stroke-linejoin="round"/>
<rect x="8" y="50" width="48" height="8" rx="3" fill="{DARK}"/>
<circle cx="32" cy="34" r="5" fill="#ffffff"/>''')


def user_state():
    return svg(64, 64, f'''
<path d="M32 4 L56 13 V30 Q56 50 32 60 Q8 50 8 30 V13 Z" fill="{GREEN}"/>
<path d="M20 32 L29 41 L44 24" {stroke("#ffffff", 6)}/>''')


def member_time():
    return svg(64, 64, f'''
<circle cx="32" cy="32" r="28" fill="{GREEN}"/>
<circle cx="32" cy="32" r="21" fill="#ffffff"/>
<path d="M32 18 V33 L42 39" {stroke(DARK, 5)}/>''')


def member_points():
    return svg(64, 64, f'''
<circle cx="32" cy="32" r="28" fill="{GREEN}"/>
<circle cx="32" cy="32" r="21" {stroke("#ffffff", 3)}/>
<path d="M32 17 L36.4 26.9 L47.2 28.1 L39.1 35.4 L41.4 46 L32 40.6 L22.6 46 L24.9 35.4 L16.8 28.1 L27.6 26.9 Z"
      fill="#ffffff"/>''')


def notice():
    return svg(64, 64, f'''
<path d="M8 24 H20 L42 10 V54 L20 40 H8 Z" fill="{NOTICE_RED}" stroke="{NOTICE_RED}" stroke-width="4"
      stroke-linejoin="round"/>
<path d="M14 42 L18 56" {stroke(NOTICE_RED, 6)}/>
<path d="M50 22 Q56 32 50 42" {stroke(NOTICE_RED, 5)}/>''')


def logo(size=64):
    # A white ink drop on the green tile: ink (墨) in order (序).
    return svg(size, size, f'''
<g transform="scale({size / 64})">
<rect x="2" y="2" width="60" height="60" rx="14" fill="{GREEN}"/>
<path d="M32 9 Q49 30 49 40 Q49 56 32 56 Q15 56 15 40 Q15 30 32 9 Z" fill="#ffffff"/>
<path d="M25 40 Q25 47 32 49" {stroke(GREEN, 4)}/>
</g>''')


def website():
    return svg(64, 64, f'''
<circle cx="32" cy="32" r="28" fill="{GREEN}"/>
<ellipse cx="32" cy="32" rx="11" ry="25" {stroke("#ffffff", 4)}/>
<path d="M7 24 H57 M7 40 H57" {stroke("#ffffff", 4)}/>''')


def mail():
    return svg(64, 64, f'''
<rect x="4" y="12" width="56" height="40" rx="7" fill="{GREEN}"/>
<path d="M12 20 L32 35 L52 20" {stroke("#ffffff", 5)}/>''')


def cooperation():
    return svg(64, 64, f'''
<path d="M16 6 H48 Q58 6 58 16 V36 Q58 46 48 46 H30 L15 58 L18 46 H16 Q6 46 6 36 V16 Q6 6 16 6 Z"
      fill="{GREEN}"/>
<circle cx="20" cy="26" r="4.5" fill="#ffffff"/>
<circle cx="32" cy="26" r="4.5" fill="#ffffff"/>
<circle cx="44" cy="26" r="4.5" fill="#ffffff"/>''')


def avatar():
    # The shoulders stay inside the circle: the label only rounds its border, not the picture.
    return svg(80, 80, f'''
<circle cx="40" cy="40" r="40" fill="{GREEN_PALE}"/>
<circle cx="40" cy="31" r="14" fill="{GREEN}"/>
<path d="M14.6 66 Q18 49 40 49 Q62 49 65.4 66 A 40 40 0 0 1 14.6 66 Z" fill="{GREEN}"/>''')


def passed():
    return svg(64, 64, f'''
<circle cx="32" cy="32" r="30" fill="{GREEN}"/>
<path d="M17 33 L28 44 L48 22" {stroke("#ffffff", 7)}/>''')


def failed():
    return svg(64, 64, f'''
<circle cx="32" cy="32" r="30" fill="{RED}"/>
<path d="M21 21 L43 43 M43 21 L21 43" {stroke("#ffffff", 7)}/>''')


def banner():
    rng = random.Random(7)
    bubbles = "".join(
        f'<circle cx="{rng.randint(420, 840)}" cy="{rng.randint(-10, 110)}" r="{rng.randint(8, 46)}" '
        f'fill="#ffffff" fill-opacity="{rng.choice([0.05, 0.08, 0.12])}"/>\n' for _ in range(14))
    pages = "".join(
        f'<g transform="translate({x} {y}) rotate({r})">'
        f'<rect x="0" y="0" width="44" height="58" rx="6" fill="#ffffff" fill-opacity="0.9"/>'
        f'<path d="M9 16 H35 M9 26 H35 M9 36 H28" {stroke(GREEN, 4)}/></g>\n'
        for x, y, r in ((640, 24, -10), (700, 18, 4), (762, 26, 14)))
    return svg(851, 101, f'''
<defs><linearGradient id="sky" x1="0" y1="0" x2="1" y2="0">
<stop offset="0" stop-color="#2b2f3a"/><stop offset="0.55" stop-color="{GREEN_DARK}"/>
<stop offset="1" stop-color="{GREEN}"/></linearGradient></defs>
<rect x="0" y="0" width="851" height="101" fill="url(#sky)"/>
{bubbles}{pages}
<g transform="translate(36 18)">{logo_tile(64)}</g>
<text x="122" y="56" font-family="{FONT}" font-size="32" font-weight="bold" fill="#ffffff">墨序AI伪原创</text>
<text x="124" y="84" font-family="{FONT}" font-size="15" fill="#e3f5f0">智能改写 · 原创度检测 · 批量处理</text>''')


def logo_tile(size):
    s = size / 64
    return (f'<g transform="scale({s})"><rect x="2" y="2" width="60" height="60" rx="14" fill="#ffffff"/>'
            f'<path d="M32 9 Q49 30 49 40 Q49 56 32 56 Q15 56 15 40 Q15 30 32 9 Z" fill="{GREEN}"/>'
            f'<path d="M25 40 Q25 47 32 49" {stroke("#ffffff", 4)}/></g>')


def rings_square():
    # Rings of dots around the logo: a decoration for the account square, not a code.
    dots = []
    for ring in range(1, 8):
        radius = 22 + ring * 14
        count = 10 + ring * 7
        for i in range(count):
            a = 2 * math.pi * i / count + ring * 0.35
            x, y = 129 + radius * math.cos(a), 129 + radius * math.sin(a)
            if 4 <= x <= 254 and 4 <= y <= 254:
                colour = GREEN if (i + ring) % 3 else DARK
                dots.append(f'<circle cx="{x:.1f}" cy="{y:.1f}" r="{5.2 - ring * 0.45:.1f}" fill="{colour}" '
                            f'fill-opacity="{1 - ring * 0.09:.2f}"/>')
    return svg(258, 258, f'''
<rect x="0" y="0" width="258" height="258" rx="18" fill="#ffffff"/>
{chr(10).join(dots)}
<circle cx="129" cy="129" r="30" fill="{GREEN}"/>
<path d="M129 105 Q143 122 143 131 Q143 145 129 145 Q115 145 115 131 Q115 122 129 105 Z" fill="#ffffff"/>''')


def honeycomb_square():
    # Soft hexagon tiles around a chat bubble: a decoration for the messenger square, not a code.
    rng = random.Random(11)
    cells = []
    size = 17
    w = math.sqrt(3) * size
    for row in range(-1, 12):
        for col in range(-1, 11):
            cx = col * w + (w / 2 if row % 2 else 0) + 6
            cy = row * 1.5 * size + 8
            if math.hypot(cx - 129, cy - 129) < 50:
                continue
            pts = " ".join(f"{cx + (size - 2) * math.cos(math.pi / 6 + k * math.pi / 3):.1f},"
                           f"{cy + (size - 2) * math.sin(math.pi / 6 + k * math.pi / 3):.1f}" for k in range(6))
            colour = rng.choice([GREEN, GREEN, GREEN_PALE, "#b9e6db", DARK])
            cells.append(f'<polygon points="{pts}" fill="{colour}"/>')
    return svg(258, 258, f'''
<rect x="0" y="0" width="258" height="258" fill="#ffffff"/>
{chr(10).join(cells)}
<circle cx="129" cy="129" r="44" fill="#ffffff"/>
<g transform="translate(97 97)">
<path d="M16 6 H48 Q58 6 58 16 V36 Q58 46 48 46 H30 L15 58 L18 46 H16 Q6 46 6 36 V16 Q6 6 16 6 Z"
      fill="{GREEN}"/>
<circle cx="20" cy="26" r="4.5" fill="#ffffff"/><circle cx="32" cy="26" r="4.5" fill="#ffffff"/>
<circle cx="44" cy="26" r="4.5" fill="#ffffff"/></g>''')


def spinner_frame(frame, frames=12):
    # Twelve dots on a ring; the big green head moves one dot per frame, the tail shrinks and pales.
    parts = []
    for i in range(frames):
        age = (frame - i) % frames  # 0 = the head
        a = 2 * math.pi * i / frames - math.pi / 2
        x, y = 30 + 21 * math.cos(a), 30 + 21 * math.sin(a)
        r = 5.5 - age * 0.32
        t = age / (frames - 1)
        colour = "#%02x%02x%02x" % tuple(round(c0 + (c1 - c0) * t) for c0, c1 in
                                          ((0x21, 0xe8), (0xb2, 0xf6), (0x94, 0xf2)))
        parts.append(f'<circle cx="{x:.2f}" cy="{y:.2f}" r="{r:.2f}" fill="{colour}"/>')
    return svg(60, 60, "\n".join(parts))


PICTURES = [  # (source name, output file, width, height, drawing)
    ("t_logo", "t_logo.png", 64, 64, logo),
    ("notice", "公告.png", 64, 64, notice),
    ("danpian", "danpian.png", 64, 64, danpian),
    ("piliang", "piliang.png", 64, 64, piliang),
    ("yuanchuangdujiance", "yuanchuangdujiance.png", 64, 64, yuanchuangdujiance),
    ("moxuaiguanwang", "moxuaiguanwang.png", 64, 64, moxuaiguanwang),
    ("lianxiwomen", "lianxiwomen.png", 64, 64, lianxiwomen),
    ("guanyu", "guanyu.png", 64, 64, guanyu),
    ("user_name", "用户名.png", 64, 64, user_name),
    ("level", "等级.png", 64, 64, level),
    ("user_state", "用户状态.png", 64, 64, user_state),
    ("member_time", "会员时间.png", 64, 64, member_time),
    ("member_points", "会员积分.png", 64, 64, member_points),
    ("banner", "lunbo.png", 851, 101, banner),
    ("website", "网站.png", 64, 64, website),
    ("mail", "邮箱.png", 64, 64, mail),
    ("cooperation", "合作.png", 64, 64, cooperation),
    ("account_square", "公众号.jpg", 258, 258, rings_square),
    ("messenger_square", "企业微信.jpg", 258, 258, honeycomb_square),
    ("avatar", "touxiang.png", 80, 80, avatar),
    ("passed", "通过.png", 64, 64, passed),
    ("failed", "不通过.png", 64, 64, failed),
]


def build_renderer(workdir):
    flags = subprocess.check_output(["pkg-config", "--cflags", "--libs", "Qt5Svg", "Qt5Gui"], text=True).split()
    exe = os.path.join(workdir, "render_svg")
    subprocess.check_call(["g++", "-O1", "-fPIC", "-o", exe, os.path.join(HERE, "render_svg.cpp")] + flags)
    return exe


def render(exe, source, target, width, height):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    subprocess.check_call([exe, source, target, str(width), str(height)], env=env, stderr=subprocess.DEVNULL)


def write(path, text):
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    os.makedirs(SVG_DIR, exist_ok=True)
    work = tempfile.mkdtemp(prefix="moxu-icons-")
    try:
        exe = build_renderer(work)
        for name, out, width, height, draw in PICTURES:
            source = os.path.join(SVG_DIR, name + ".svg")
            write(source, draw())
            render(exe, source, os.path.join(ICONS, out), width, height)
        frames = []
        for i in range(12):
            source = os.path.join(SVG_DIR, f"spinner_{i:02d}.svg")
            write(source, spinner_frame(i))
            frame = os.path.join(work, f"frame_{i:02d}.png")
            render(exe, source, frame, 60, 60)
            frames.append(frame)
        subprocess.check_call(["convert", "-delay", "8", "-loop", "0", "-dispose", "previous"] + frames
                              + [os.path.join(ICONS, "loading.gif")])
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
