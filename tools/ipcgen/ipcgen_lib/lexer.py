"""Splits an interface-definition file into tokens."""

import re
from dataclasses import dataclass


class IdlError(Exception):
    """A fault in a definition file, reported as file:line: text."""

    def __init__(self, where, text):
        super().__init__(f"{where}: {text}")


@dataclass(frozen=True)
class Token:
    kind: str   # 'ident', 'int', 'string', 'punct' or 'eof'
    text: str
    where: str  # file:line

    def __repr__(self):
        return f"{self.kind}:{self.text!r}"


_TOKEN = re.compile(r"""
    (?P<space>[ \t\r]+)
  | (?P<newline>\n)
  | (?P<line_comment>(?://|\#)[^\n]*)
  | (?P<block_comment>/\*.*?\*/)
  | (?P<int>-?(?:0[xX][0-9A-Fa-f]+|[0-9]+))
  | (?P<ident>[A-Za-z_][A-Za-z_0-9]*)
  | (?P<string>"[^"\n]*")
  | (?P<punct>::|\.\.|[{}\[\]<>();,:=])
""", re.VERBOSE | re.DOTALL)


def tokenize(text, file_name):
    tokens = []
    line = 1
    pos = 0
    while pos < len(text):
        m = _TOKEN.match(text, pos)
        if not m:
            raise IdlError(f"{file_name}:{line}", f"unexpected character {text[pos]!r}")
        kind = m.lastgroup
        value = m.group(kind)
        where = f"{file_name}:{line}"
        if kind in ("int", "ident", "punct"):
            tokens.append(Token(kind, value, where))
        elif kind == "string":
            tokens.append(Token(kind, value[1:-1], where))
        line += value.count("\n")
        pos = m.end()
    tokens.append(Token("eof", "", f"{file_name}:{line}"))
    return tokens
