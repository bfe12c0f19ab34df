#!/usr/bin/env python3
"""Writes small Word documents for the tests: python3 docx_fixtures.py OUT_DIR [NAME ...]

Each fixture is built here with zipfile, as Word lays a package out; with names
given, only those are written. `--text N OUT_FILE` writes one document holding
N code points of Chinese text in paragraphs (for end-to-end runs and benchmarks);
`--paragraphs OUT_FILE TEXT ...` one holding these paragraphs.
"""
import struct
import sys
import zipfile
from pathlib import Path

W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
MC = "http://schemas.openxmlformats.org/markup-compatibility/2006"

CONTENT_TYPES = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
<Default Extension="xml" ContentType="application/xml"/>
<Override PartName="/word/document.xml"
 ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>
</Types>"""

RELS = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
<Relationship Id="rId1"
 Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument"
 Target="word/document.xml"/>
</Relationships>"""


def document(body):
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            f'<w:document xmlns:w="{W}" xmlns:mc="{MC}"><w:body>{body}'
            '<w:sectPr><w:pgSz w:w="11906" w:h="16838"/></w:sectPr></w:body></w:document>')


def part(root, body):
    return (f'<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
            f'<w:{root} xmlns:w="{W}">{body}</w:{root}>')


def para(*runs):
    return "<w:p>" + "".join(runs) + "</w:p>"


def run(text):
    return f'<w:r><w:t xml:space="preserve">{text}</w:t></w:r>'


def package(path, document_xml, extra=None, compression=zipfile.ZIP_DEFLATED):
    with zipfile.ZipFile(path, "w", compression) as z:
        z.writestr("[Content_Types].xml", CONTENT_TYPES)
        z.writestr("_rels/.rels", RELS)
        z.writestr("word/document.xml", document_xml)
        for name, data in (extra or {}).items():
            z.writestr(name, data)


def plain(path):
    # Text in the other parts (header, footer, comments, footnotes) must stay out.
    body = (para(run("第一段"), run("文字")) +
            para("<w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs></w:pPr>",
                 run("甲"), "<w:r><w:tab/></w:r>", run("乙")) +
            para(run("换行前"), "<w:r><w:br/></w:r>", run("换行后")) +
            para() +
            para(run("有注释"), '<w:r><w:commentReference w:id="0"/></w:r>',
                 '<w:r><w:footnoteReference w:id="1"/></w:r>', run("&amp;结尾")))
    package(path, document(body), {
        "word/header1.xml": part("hdr", para(run("页眉文字"))),
        "word/footer1.xml": part("ftr", para(run("页脚文字"))),
        "word/comments.xml": part("comments", '<w:comment w:id="0">' + para(run("批注文字")) + "</w:comment>"),
        "word/footnotes.xml": part("footnotes", '<w:footnote w:id="1">' + para(run("脚注文字")) + "</w:footnote>"),
    })


def table(path):
    def cell(*paragraphs):
        return "<w:tc><w:tcPr><w:tcW w:w=\"2000\"/></w:tcPr>" + "".join(paragraphs) + "</w:tc>"
    rows = ("<w:tr>" + cell(para(run("甲"))) + cell(para(run("乙")), para(run("乙二"))) + "</w:tr>" +
            "<w:tr>" + cell(para(run("丙"))) + cell(para(run("丁"))) + "</w:tr>")
    body = para(run("表前")) + "<w:tbl><w:tblPr/>" + rows + "</w:tbl>" + para(run("表后"))
    package(path, document(body))


def revisions(path):
    ins = '<w:ins w:id="1" w:author="a" w:date="2026-01-01T00:00:00Z">'
    dele = '<w:del w:id="2" w:author="a" w:date="2026-01-01T00:00:00Z">'
    body = (para(run("保留"), ins + run("插入") + "</w:ins>",
                 dele + '<w:r><w:delText>删除</w:delText></w:r></w:del>', run("结束")) +
            # An accepted deletion of a paragraph mark joins the paragraph to the next one.
            para('<w:pPr><w:rPr>' + dele + '</w:del></w:rPr></w:pPr>', run("前半")) +
            para(run("后半")) +
            para('<w:moveFrom w:id="3" w:author="a">' + run("移走") + "</w:moveFrom>",
                 run("此处"), '<w:moveTo w:id="4" w:author="a">' + run("移来") + "</w:moveTo>") +
            para('<w:r><w:fldChar w:fldCharType="begin"/></w:r>',
                 '<w:r><w:instrText xml:space="preserve"> PAGE </w:instrText></w:r>',
                 '<w:r><w:fldChar w:fldCharType="separate"/></w:r>', run("7"),
                 '<w:r><w:fldChar w:fldCharType="end"/></w:r>'))
    package(path, document(body))


def empty(path):
    package(path, document(para()))


def astral(path):
    # U+20000 and U+1F600 as UTF-8, and U+1F601 as a character reference.
    package(path, document(para(run("\U00020000"), run("\U0001F600&#x1F601;"))))


def stored(path):
    # Stored, not deflated: some tools write packages so.
    package(path, document(para(run("未压缩"))), compression=zipfile.ZIP_STORED)


def not_zip(path):
    Path(path).write_bytes("这只是改了扩展名的文本".encode("utf-8"))


def truncated(path):
    plain(path)
    data = Path(path).read_bytes()
    Path(path).write_bytes(data[: len(data) // 2])


def no_document(path):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", CONTENT_TYPES)
        z.writestr("xl/workbook.xml", "<workbook/>")


def compound_file(path):
    # How Word saves a .docx with a password: an OLE compound file around the package.
    header = bytes.fromhex("D0CF11E0A1B11AE1") + bytes(16) + struct.pack("<HH", 0x3E, 3)
    Path(path).write_bytes(header + bytes(512 - len(header)))


def patch_headers(path, name, local_field, central_field, value):
    """Overwrites one little-endian field of `name`'s local and central headers."""
    data = bytearray(Path(path).read_bytes())
    for signature, name_at, field, length_at in ((b"PK\x03\x04", 30, local_field, 26),
                                                   (b"PK\x01\x02", 46, central_field, 28)):
        at = data.find(signature)
        while at != -1:
            name_len, = struct.unpack_from("<H", data, at + length_at)
            if data[at + name_at: at + name_at + name_len] == name.encode():
                fmt, offset = field
                struct.pack_into(fmt, data, at + offset, value(struct.unpack_from(fmt, data, at + offset)[0]))
            at = data.find(signature, at + 4)
    Path(path).write_bytes(bytes(data))


def encrypted_entry(path):
    # zipfile writes no encryption; the flag alone makes the entry one that needs a password.
    package(path, document(para(run("秘密"))), compression=zipfile.ZIP_STORED)
    patch_headers(path, "word/document.xml", ("<H", 6), ("<H", 8), lambda flags: flags | 0x1)


BOMB_XML_BYTES = 17 * 1024 * 1024


def bomb_xml():
    head = document("")[: -len("</w:body></w:document>")]
    filler = "<w:p/>" * ((BOMB_XML_BYTES - len(head)) // 6 + 1)
    return head + filler + "</w:body></w:document>"


def bomb(path):
    package(path, bomb_xml())


def lying_bomb(path):
    # The same, but the headers claim the entry unpacks to 1 KB: only counting the
    # bytes that come out of it catches it.
    bomb(path)
    patch_headers(path, "word/document.xml", ("<I", 22), ("<I", 24), lambda size: 1024)


def text_document(path, code_points):
    # Chinese paragraphs of about 60 characters, one run each, up to code_points in all.
    sentence = "墨序把文章改写成意思相同而说法不同的新文字，段落之间照原样分行。"
    paragraphs, count = [], 0
    while True:
        room = code_points - count - (1 if paragraphs else 0)  # a line feed between paragraphs
        if room <= 0:
            break
        text = (sentence * 2)[: min(60, room)]
        paragraphs.append(para(run(text)))
        count += len(text) + (1 if len(paragraphs) > 1 else 0)
    package(path, document("".join(paragraphs)))


FIXTURES = {
    "plain.docx": plain,
    "table.docx": table,
    "revisions.docx": revisions,
    "empty.docx": empty,
    "astral.docx": astral,
    "stored.docx": stored,
    "not_zip.docx": not_zip,
    "truncated.docx": truncated,
    "no_document.docx": no_document,
    "compound_file.docx": compound_file,
    "encrypted_entry.docx": encrypted_entry,
    "bomb.docx": bomb,
    "lying_bomb.docx": lying_bomb,
}


def main(argv):
    if len(argv) >= 3 and argv[1] == "--paragraphs":
        package(argv[2], document("".join(para(run(text)) for text in argv[3:])))
        return 0
    if len(argv) == 4 and argv[1] == "--text":
        text_document(argv[3], int(argv[2]))
        return 0
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    out = Path(argv[1])
    out.mkdir(parents=True, exist_ok=True)
    for name in argv[2:] or FIXTURES:
        FIXTURES[name](out / name)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
