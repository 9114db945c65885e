#!/usr/bin/env python3
"""Writes the seed corpora under fuzz/corpus/ from the shipped examples, the
end-to-end cases and a few hand-written operands and program statements.
Run it from anywhere; it replaces the generated seeds (files named gen-*)."""
import pathlib

ROOT = pathlib.Path(__file__).resolve().parent.parent
CORPUS = ROOT / "fuzz" / "corpus"
MAX = 4096


def cases():
    """(name, schema bytes, source bytes) of every example and screen-text case."""
    for d in sorted((ROOT / "tests" / "cases").iterdir()):
        schema = d / "schema.txt"
        if not schema.is_file() or (d / "source").is_dir():
            continue
        source = d / "input.txt"
        yield d.name, schema.read_bytes(), source.read_bytes() if source.is_file() else b""
    for d in sorted((ROOT / "examples").iterdir()):
        schema = d / "schema.txt"
        if not schema.is_file():
            continue
        sources = [p for p in sorted(d.iterdir()) if p.is_file() and p.name.startswith("source")]
        yield "example_" + d.name, schema.read_bytes(), sources[0].read_bytes() if sources else b""


def write(target, name, data):
    if len(data) > MAX:
        data = data[:MAX]
    folder = CORPUS / target
    folder.mkdir(parents=True, exist_ok=True)
    (folder / ("gen-" + name)).write_bytes(data)


OPERANDS = [
    rb"plain text", rb"ab\sc", rb"a\\b", rb"abc\ ", rb"n=\$x and", rb"[\$ ]", rb"\$y",
    rb"a\cb\sc\pd", rb"\Txxdv rest", rb"\Rab.X,aXbab", rb"\R\$x .Y,a5b5", rb"\Rabc",
    rb"\?a,a,yes,no", rb"\?\$x,5,five,other", rb"\#\$y,\sok", rb"\Sabc", rb"\D\$ws",
    rb"\d\$y", rb"\h<&>", rb"\Zab", rb"[\W\$ws", rb"\M2.3,abcdef", rb"\B\$x,abcdefgh",
    rb"\E2,\$y", rb"\e3.0,7", rb"\e2.\s,x", rb"\P b,abc", rb"\Ib,abc", rb"\Hreverse", rb"\Uup\Ldown",
    b"\\#\\$v \x00\\#\\$v ", b"a\\lb\\rc\\nd\\z\x00\\d\\$v ", b"\\e2.ab\x00\\#\\$v ",
]

PROGRAMS = [
    # kind byte, operation, operand
    (b"p", b"=x", b"5"), (b"P", b"&s", b"def"), (b"P", b"@s", b"def"), (b"P", b"]r", b"abc"),
    (b"p", b"+n", b"1"), (b"p", b"/q", b"2"), (b"p", b"\\q", b"2"), (b"p", b"%q", b"2"),
    (b"p", b"+x25", b"0"), (b"p", b"^q", b"5"), (b"p", b"!q", b"0"), (b"p", b"|q", b"8"),
    (b"P", b"#v", b"\x01\x02"), (b"P", b"[v", b"\x01\x00\x00\xc2\x80"), (b"p", b"1v", b"65"),
    (b"p", b"2v", b"258"), (b"p", b"4v", b"-1"), (b"p", b"8v", b"-1"), (b"p", b"6v", b"258"),
    (b"p", b">q", b"5"), (b"p", b"<q", b"8"), (b"P", b"?s", b"abc"), (b"p", b"{l", b"a"),
    (b"p", b"}l", b"a"), (b"p", b"~", b"hello"), (b"p", b"+q", b"2147483647"), (b"p", b"/q", b"0"),
    (b"P", b"=pos", b"abc"), (b"p", b"*q", b"1000000000"), (b"V", b"+q", b"3"),
]


def main():
    for name, schema, source in cases():
        at = schema.find(b"\\\\")
        write("schema", name, schema[at + 2:] if at >= 0 else schema)
        write("convert", name, schema + b"\x00" + source)
    for i, operand in enumerate(OPERANDS):
        write("operand", "%02d" % i, operand)
    for i, (kind, op, operand) in enumerate(PROGRAMS):
        write("program", "%02d" % i, kind + op + b"\x00" + operand + b"\x00")
    # A few statements in a row: lists, the queue mode and packing feeding each other.
    chain = b"".join(k + o + b"\x00" + v + b"\x00" for k, o, v in PROGRAMS[::3])
    write("program", "chain", chain)


if __name__ == "__main__":
    main()
