"""The table of Pelkart's exports (tests/common/export_table.h) for the
project's Python tools: the fuzz seed writer, the checks of the VBA module
and of the README. The header is the one place the table is written; this
reads its rows.

    import export_table
    for row in export_table.rows():        # in ordinal order
        row.name, row.ordinal, row.args, row.block_size, row.calls() ...
    for row in export_table.system_rows(): # the exports of one system
        row.name, row.arguments(), row.sizes(), row.block_size(count) ...
"""
import dataclasses
import pathlib
import re

HEADER = pathlib.Path(__file__).resolve().parent / "export_table.h"

# The arguments of each layout, in order: (name, C type).
ARGUMENTS = {
    "NoArguments": [],
    "IdmPmm": [("idmText", "char*"), ("pmmText", "char*")],
    "BlockIdm": [("blockText", "char*"), ("idmText", "char*")],
    "BlockNumberIdm": [("blockText", "char*"), ("blockNumber", "int32_t"), ("idmText", "char*")],
    "IdmBlock": [("idmText", "char*"), ("blockText", "char*")],
    "Member": [],
    "SystemIdmPmm": [("systemCode", "int32_t"), ("idmText", "char*"), ("pmmText", "char*")],
    "SystemBlocks": [("systemCode", "int32_t"), ("serviceCode", "int32_t"), ("firstBlock", "int32_t"),
                     ("blockCount", "int32_t"), ("blockText", "char*"), ("idmText", "char*")],
}
MOST_BLOCKS = 32
ID_TEXT_SIZE = 17


class Columns:
    """What the rows of both tables read from their columns args, results
    and calls."""

    def arguments(self):
        """[(name, C type)] in the export's order."""
        return ARGUMENTS[self.args]

    def results(self):
        return [int(r) for r in self.results_text.split()]

    def calls(self):
        """The reader calls of a complete run, a letter a call."""
        return "".join(letter * int(count or 1) for letter, count in re.findall(r"([A-Z])(\d*)", self.calls_text))


@dataclasses.dataclass(frozen=True)
class Row(Columns):
    function: str
    name: str
    ordinal: int
    args: str
    kind: str
    work: str
    block_size: int
    first: str
    service: int
    blocks: int
    success: int
    results_text: str
    calls_text: str

    def sizes(self):
        """Output argument name -> the least its buffer must hold, terminator included."""
        sizes = {}
        for name, ctype in self.arguments():
            if ctype == "char*":
                sizes[name] = self.block_size if name == "blockText" else ID_TEXT_SIZE
        return sizes

    def idm_size(self):
        return self.sizes().get("idmText", 0)

    def pmm_size(self):
        return self.sizes().get("pmmText", 0)

    def takes_block_number(self):
        return self.args == "BlockNumberIdm"

    def reads(self):
        return self.kind in ("Connected", "OneShot")


ROW = re.compile(r'^X\((.*)\)\s*\\?\s*$')


def table_fields(header, pattern):
    """The fields of each line of the header that pattern matches, in order,
    quotes taken off."""
    for line in pathlib.Path(header).read_text().splitlines():
        m = pattern.match(line.strip())
        if m is None:
            continue
        fields = [f.strip() for f in re.findall(r'"[^"]*"|[^,]+', m.group(1))]
        yield [f[1:-1] if f.startswith('"') else f for f in fields]


def rows(header=HEADER):
    """Every row of the table, in its order (the ordinals')."""
    found = []
    for fields in table_fields(header, ROW):
        (function, name, ordinal, args, kind, work, block, first, service, blocks, success, results,
         calls) = fields
        found.append(Row(function, name, int(ordinal), args, kind, work, int(block), first, int(service, 16),
                         int(blocks), int(success), results, calls))
    if not found:
        raise ValueError(f"no rows in {header}")
    return found


def named(name):
    return next(row for row in rows() if row.name == name)


@dataclasses.dataclass(frozen=True)
class SystemRow(Columns):
    """An export that reads a card of one system (PELKART_SYSTEM_EXPORT_TABLE)."""
    function: str
    name: str
    ordinal: int
    args: str
    kind: str
    work: str
    success: int
    results_text: str
    calls_text: str

    def block_size(self, block_count):
        """blockText's size for a count of 1 to 32: 32 digits a block and the terminator."""
        return 32 * block_count + 1

    def sizes(self):
        """Output argument name -> the least its buffer must hold: a number,
        or for blockText a function of blockCount."""
        return {name: (self.block_size if name == "blockText" else ID_TEXT_SIZE)
                for name, ctype in self.arguments() if ctype == "char*"}

    def idm_size(self):
        return ID_TEXT_SIZE

    def pmm_size(self):
        return ID_TEXT_SIZE if self.args == "SystemIdmPmm" else 0

    def reads(self):
        return True


SYSTEM_ROW = re.compile(r'^Y\((.*)\)\s*\\?\s*$')


def system_rows(header=HEADER):
    """Every row of the table of the exports of one system, in its order."""
    found = []
    for fields in table_fields(header, SYSTEM_ROW):
        function, name, ordinal, args, kind, work, success, results, calls = fields
        found.append(SystemRow(function, name, int(ordinal), args, kind, work, int(success), results, calls))
    if not found:
        raise ValueError(f"no rows of one system in {header}")
    return found
