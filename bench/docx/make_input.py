#!/usr/bin/env python3
"""Writes a Word document of about BYTES bytes and the same text as UTF-8:
python3 make_input.py BYTES OUT_DIR  ->  OUT_DIR/article.docx, OUT_DIR/article.txt

The text is Chinese paragraphs drawn from a fixed seed over a few thousand common
characters, so that it deflates as real articles do rather than as one repeated
sentence; article.txt is what the reader must give: the paragraphs, one a line.
"""
import random
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "support"))
import docx_fixtures  # noqa: E402

POOL = [chr(c) for c in range(0x4E00, 0x4E00 + 3000)]
PUNCTUATION = "，。、；：？！"


def paragraphs(rng, count):
    for _ in range(count):
        words = []
        for _ in range(rng.randint(3, 9)):
            words.append("".join(rng.choice(POOL) for _ in range(rng.randint(4, 14))))
            words.append(rng.choice(PUNCTUATION))
        yield "".join(words)


def write(out, target):
    rng = random.Random(26)
    texts = []
    docx = out / "article.docx"
    while True:
        texts.extend(paragraphs(rng, 500))
        body = "".join(docx_fixtures.para(docx_fixtures.run(t)) for t in texts)
        docx_fixtures.package(docx, docx_fixtures.document(body))
        if docx.stat().st_size >= target:
            break
    (out / "article.txt").write_text("\n".join(texts), encoding="utf-8")


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    out = Path(argv[2])
    out.mkdir(parents=True, exist_ok=True)
    write(out, int(argv[1]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
