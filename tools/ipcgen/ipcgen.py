#!/usr/bin/env python3
"""ipcgen: compiles interface-definition files (.idl) into C++.

For each file NAME.idl it writes, into the output folder:
  NAME.h, NAME.cpp          types, coders, printers, enumeration texts, client stubs
  NAME_server.cpp           skeletons and the dispatcher's module tables
  NAME_catalog.h/.cpp       sample fillers and the type table used by tests
and, for the whole run, CATALOG.h/.cpp listing every file's table.
The language is described in README.md beside this script."""

import argparse
import os
import sys

# The build runs this from the source tree, which must stay free of byte code.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from ipcgen_lib.emit_catalog import catalog_header, catalog_index, catalog_source  # noqa: E402
from ipcgen_lib.emit_header import header  # noqa: E402
from ipcgen_lib.emit_server import server  # noqa: E402
from ipcgen_lib.emit_source import source  # noqa: E402
from ipcgen_lib.lexer import IdlError  # noqa: E402
from ipcgen_lib.model import load_model  # noqa: E402


def write_if_changed(path, text):
    """Leaves an unchanged file alone, so that the build does not recompile
    what includes it."""
    if os.path.exists(path):
        with open(path, encoding="utf-8") as stream:
            if stream.read() == text:
                return
    with open(path + ".tmp", "w", encoding="utf-8") as stream:
        stream.write(text)
    os.replace(path + ".tmp", path)


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description="Compiles interface definitions into C++.")
    parser.add_argument("--out-dir", required=True, help="folder that receives the generated files")
    parser.add_argument("--include-prefix", required=True,
                        help="folder name under which the generated headers are included")
    parser.add_argument("--import", dest="imports", action="append", default=[], metavar="DIR=PREFIX",
                        help="a folder of importable definitions and the include prefix of their headers")
    parser.add_argument("--catalog", default="ipc_catalog", help="name of the run's catalog index")
    parser.add_argument("idl", nargs="+", help="definition files")
    return parser.parse_args(argv)


def main(argv):
    args = parse_arguments(argv)
    import_dirs = []
    for entry in args.imports:
        directory, _, prefix = entry.partition("=")
        import_dirs.append((os.path.abspath(directory), prefix))
    try:
        model, mains = load_model(args.idl, args.include_prefix, import_dirs)
    except IdlError as error:
        print(f"ipcgen: {error}", file=sys.stderr)
        return 1
    os.makedirs(args.out_dir, exist_ok=True)
    prefix = args.include_prefix
    for idl in mains:
        outputs = {
            f"{idl.stem}.h": header(model, idl, prefix),
            f"{idl.stem}.cpp": source(model, idl, prefix),
            f"{idl.stem}_server.cpp": server(model, idl, prefix),
            f"{idl.stem}_catalog.h": catalog_header(model, idl, prefix),
            f"{idl.stem}_catalog.cpp": catalog_source(model, idl, prefix),
        }
        for name, text in outputs.items():
            write_if_changed(os.path.join(args.out_dir, name), text)
    index_header, index_source = catalog_index([(prefix, idl.stem) for idl in mains], args.catalog, prefix)
    write_if_changed(os.path.join(args.out_dir, f"{args.catalog}.h"), index_header)
    write_if_changed(os.path.join(args.out_dir, f"{args.catalog}.cpp"), index_source)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
