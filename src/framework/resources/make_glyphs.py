#!/usr/bin/env python3
"""Draws the button glyphs (24x24 PNG) of the button kinds. Run it again after a change:
    python3 make_glyphs.py
The pictures are plain shapes: each glyph is a list of (shape, colour) layers."""
import math, os, struct, zlib

N = 24
SS = 4  # supersampling per axis

def png(path, px):
    raw = b''.join(b'\x00' + bytes(c for p in row for c in p) for row in px)
    def chunk(t, d):
        c = struct.pack('>I', len(d)) + t + d
        return c + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    data = b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', N, N, 8, 6, 0, 0, 0))
    data += chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b'')
    open(path, 'wb').write(data)

def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x <= x1 and y0 <= y <= y1

def frame(x0, y0, x1, y1, w=1.5):
    return lambda x, y: rect(x0, y0, x1, y1)(x, y) and not rect(x0 + w, y0 + w, x1 - w, y1 - w)(x, y)

def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r

def ring(cx, cy, r, w):
    return lambda x, y: (r - w) ** 2 <= (x - cx) ** 2 + (y - cy) ** 2 <= r * r

def seg(x0, y0, x1, y1, w):
    dx, dy = x1 - x0, y1 - y0
    L2 = dx * dx + dy * dy
    def f(x, y):
        t = max(0.0, min(1.0, ((x - x0) * dx + (y - y0) * dy) / L2))
        px, py = x0 + t * dx, y0 + t * dy
        return (x - px) ** 2 + (y - py) ** 2 <= (w / 2) ** 2
    return f

def poly(*pts):
    def f(x, y):
        inside = False
        n = len(pts)
        for i in range(n):
            (xa, ya), (xb, yb) = pts[i], pts[(i + 1) % n]
            if (ya > y) != (yb > y) and x < (xb - xa) * (y - ya) / (yb - ya) + xa:
                inside = not inside
        return inside
    return f

def minus(a, b):
    return lambda x, y: a(x, y) and not b(x, y)

def union(*fs):
    return lambda x, y: any(f(x, y) for f in fs)

GREEN, RED, BLUE, DARK = (46, 139, 58), (200, 40, 40), (40, 90, 170), (60, 60, 60)
YELLOW, WHITE, GREY, BROWN = (235, 180, 40), (255, 255, 255), (150, 150, 150), (140, 90, 50)

def page(): return [(poly((5, 2), (15, 2), (19, 6), (19, 22), (5, 22)), WHITE), (union(frame(5, 2, 19, 22, 1.2), seg(15, 2, 19, 6, 1.2)), DARK)]
def printer(): return [(rect(6, 3, 18, 9), WHITE), (frame(6, 3, 18, 9, 1.2), DARK), (rect(2, 9, 22, 17), GREY), (frame(2, 9, 22, 17, 1.2), DARK), (rect(6, 14, 18, 21), WHITE), (frame(6, 14, 18, 21, 1.2), DARK)]
def calculator(): return [(rect(5, 2, 19, 22), GREY), (frame(5, 2, 19, 22, 1.2), DARK), (rect(7, 4, 17, 8), (190, 220, 190))] + [(rect(7 + 4 * i, 10 + 4 * j, 9 + 4 * i, 12 + 4 * j), DARK) for i in range(3) for j in range(3)]
def magnifier(cx=10, cy=10, r=6): return [(circle(cx, cy, r), (220, 235, 250)), (ring(cx, cy, r, 1.8), DARK), (seg(cx + r * 0.7, cy + r * 0.7, 21, 21, 3), BROWN)]
def door(): return [(rect(5, 2, 16, 22), BROWN), (circle(13.5, 12, 1), YELLOW)]

GLYPHS = {
    'eIncluir2': [(union(rect(10, 4, 14, 20), rect(4, 10, 20, 14)), GREEN)],
    'eAlterar2': [(seg(5, 19, 17, 7, 4.5), YELLOW), (seg(17, 7, 19.5, 4.5, 4.5), RED), (poly((3, 21), (4, 16.5), (7.5, 20)), DARK)],
    'eCancelar2': [(ring(12, 12, 9, 2.5), RED), (seg(6, 18, 18, 6, 2.5), RED)],
    'eGravar2': [(rect(3, 3, 21, 21), BLUE), (rect(7, 3, 17, 10), WHITE), (rect(6, 14, 18, 21), (210, 210, 210)), (rect(13, 4, 15, 8), DARK)],
    'eExcluir2': [(seg(5, 5, 19, 19, 3.5), RED), (seg(5, 19, 19, 5, 3.5), RED)],
    'ePrimeiro2': [(rect(4, 5, 7, 19), BLUE), (poly((19, 5), (19, 19), (8, 12)), BLUE)],
    'eAnterior2': [(poly((17, 5), (17, 19), (6, 12)), BLUE)],
    'eProximo2': [(poly((7, 5), (7, 19), (18, 12)), BLUE)],
    'eUltimo2': [(poly((5, 5), (5, 19), (16, 12)), BLUE), (rect(17, 5, 20, 19), BLUE)],
    'ePesquisar2': magnifier(),
    'eAtualizar2': [(minus(ring(12, 12, 8, 2.5), poly((12, 12), (24, 2), (24, 12))), GREEN), (poly((15, 2), (22, 5), (16, 10)), GREEN)],
    'eFechar2': door() + [(seg(14, 12, 22, 12, 2.5), RED), (poly((19, 8), (23, 12), (19, 16)), RED)],
    'eVoltar2': [(seg(8, 12, 20, 12, 3), GREEN), (poly((3, 12), (10, 5), (10, 19)), GREEN)],
    'eConfirma2': [(union(seg(4, 13, 10, 19, 3.5), seg(10, 19, 20, 5, 3.5)), GREEN)],
    'eSair2': door() + [(seg(12, 12, 21, 12, 2.5), GREEN), (poly((18, 8), (23, 12), (18, 16)), GREEN)],
    'eImprimir2': printer(),
    'eVisualiza2': page() + magnifier(12, 12, 5),
    'ePreview2': page() + magnifier(12, 12, 5),
    'eGrafico2': [(rect(4, 13, 8, 21), BLUE), (rect(10, 7, 14, 21), GREEN), (rect(16, 10, 20, 21), RED), (rect(2, 21, 22, 22.5), DARK)],
    'eCONFIG_IMPRESSORA2': printer() + [(ring(18, 18, 4.5, 2), BLUE), (circle(18, 18, 1.2), BLUE)],
    'eCALCULADORA2': calculator(),
    'eCALC_FITA2': [(rect(8, 0, 16, 6), WHITE), (frame(8, 0, 16, 6, 1), DARK)] + calculator(),
    'eCD2': [(circle(12, 12, 10), (200, 205, 215)), (ring(12, 12, 10, 1.2), DARK), (circle(12, 12, 2.5), WHITE), (ring(12, 12, 6, 1), (230, 230, 240))],
    'eNovo2': page() + [(union(seg(17, 13, 17, 21, 1.8), seg(13, 17, 21, 17, 1.8), seg(14, 14, 20, 20, 1.5), seg(14, 20, 20, 14, 1.5)), YELLOW)],
}

def render(layers):
    px = [[[0, 0, 0, 0] for _ in range(N)] for _ in range(N)]
    for y in range(N):
        for x in range(N):
            r = g = b = a = 0.0
            for shape, colour in layers:
                hits = sum(shape(x + (i + 0.5) / SS, y + (j + 0.5) / SS) for i in range(SS) for j in range(SS))
                cov = hits / (SS * SS)
                if cov:
                    # "over" compositing, premultiplied
                    r = colour[0] * cov + r * (1 - cov)
                    g = colour[1] * cov + g * (1 - cov)
                    b = colour[2] * cov + b * (1 - cov)
                    a = cov + a * (1 - cov)
            if a:
                px[y][x] = [round(r / a), round(g / a), round(b / a), round(a * 255)]
    return px

here = os.path.dirname(os.path.abspath(__file__))
for name, layers in GLYPHS.items():
    png(os.path.join(here, 'glyphs', name + '.png'), render(layers))
with open(os.path.join(here, 'glyphs.qrc'), 'w') as q:
    q.write('<RCC>\n  <qresource prefix="/kavim">\n')
    for name in sorted(GLYPHS):
        q.write(f'    <file>glyphs/{name}.png</file>\n')
    q.write('  </qresource>\n</RCC>\n')
