"""Writes the test catalog of a definition file: a sample filler for every
type and a table of the types that have a coder, so that tests and fuzzers
can run every coder and printer without naming the types."""

from . import cpp
from .emit_header import banner
from .emit_source import function
from .model import kind_of, target_of
from .syntax import AliasDef, EnumDef, SetDef, StructDef, UnionDef

FILLED = (EnumDef, StructDef, UnionDef, SetDef)


def catalog_header(model, idl, prefix):
    lines = banner(idl) + ["#pragma once", "", '#include "ipc/ipc_catalog_entry.h"',
                           f'#include "{prefix}/{idl.stem}.h"']
    for path in idl.import_paths:
        lines.append(f'#include "{model.prefix_of[path]}/{model.files[path].stem}_catalog.h"')
    lines.append("")
    for definition in idl.definitions:
        if isinstance(definition, FILLED):
            lines.append(f"void ipc_sample_fill({definition.cpp}* value, unsigned seed);")
    lines += ["",
              f"extern const IPC_Catalog_Entry ipc_catalog_{idl.stem}[];",
              f"extern const size_t ipc_catalog_{idl.stem}_count;"]
    return "\n".join(lines) + "\n"


def catalog_source(model, idl, prefix):
    lines = banner(idl) + [f'#include "{prefix}/{idl.stem}_catalog.h"', ""]
    for definition in idl.definitions:
        if isinstance(definition, FILLED):
            lines += function(f"void ipc_sample_fill({definition.cpp}* value, unsigned seed)", fill_body(definition))
    entries = [d for d in idl.definitions if "xdr" in d.functions and isinstance(d, FILLED + (AliasDef,))]
    lines += ["namespace {", ""]
    for definition in entries:
        lines += function(f"void fill_{symbol(definition)}(void* value, unsigned seed)", void_fill(definition))
        if isinstance(definition, UnionDef):
            lines += unlisted_table(definition)
    lines += ["} // namespace", "", f"const IPC_Catalog_Entry ipc_catalog_{idl.stem}[] = {{"]
    for definition in entries:
        printer = cpp.function_name(definition, "DP_") if "dp" in definition.functions else "nullptr"
        lines.append(f"    {{{cpp.c_string(definition.qualified)}, sizeof({definition.cpp}), "
                     f"{cpp.function_name(definition, 'XDR_')}, {printer}, fill_{symbol(definition)}, "
                     f"{variants(definition)}u, {unlisted_fields(definition)}}},")
    lines += ["    {nullptr, 0, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr},", "};", "",
              f"const size_t ipc_catalog_{idl.stem}_count = {len(entries)};"]
    return "\n".join(lines) + "\n"


def symbol(definition):
    return definition.qualified.replace("::", "_")


def void_fill(definition):
    if isinstance(definition, AliasDef):
        return [f"*static_cast<{definition.cpp}*>(value) = ::IPC_sample_{definition.prim}(seed, 0);"]
    return [f"::ipc_sample_fill(static_cast<{definition.cpp}*>(value), seed);"]


def distinct(values):
    result = []
    for value in values:
        if value not in result:
            result.append(value)
    return result


def values_table(values):
    return ["static const ESL_INT32 values[] = {" + ", ".join(cpp.literal(v) for v in values) + "};",
            "const ESL_INT32 chosen = values[seed % (sizeof values / sizeof values[0])];"]


def fill_body(definition):
    if isinstance(definition, EnumDef):
        return values_table(distinct(v for _, v in definition.items)) + \
            [f"*value = static_cast<{definition.cpp}>(chosen);"]
    if isinstance(definition, SetDef):
        return ["value->__bits = ::IPC_sample_u_int32(seed, 0);"]
    if isinstance(definition, StructDef):
        body = []
        for field in definition.fields:
            body += cpp.sample_field(field, f"value->{field.name}")
        return body or ["(void)value;", "(void)seed;"]
    disc = definition.discriminator
    listed = [value for case in definition.cases for value in case.values]
    body = values_table(listed)
    disc_type = cpp.element_type(disc.type)
    body.append(f"value->{disc.name} = static_cast<{disc_type}>(chosen);")
    body.append("switch (chosen) {")
    for case in definition.cases:
        body += [f"case {cpp.literal(value)}:" for value in case.values]
        if case.arm:
            body.append("    {")
            body += ["        " + line for line in cpp.sample_field(case.arm, f"value->{case.arm.name}")]
            body.append("    }")
        body.append("    break;")
    body += ["default:", "    break;", "}"]
    return body


def unlisted_values(union):
    """The values a union refuses: the enumerators of its discriminator's
    type that it leaves out, and one past its listed range."""
    listed = [value for case in union.cases for value in case.values]
    disc = union.discriminator.type
    enumerators = [v for _, v in disc.target.items] if disc.kind == "named" else []
    past = max(listed) + 1 if max(listed) < 2**31 - 1 else min(listed) - 1
    return distinct([v for v in enumerators if v not in listed] + [past])


def unlisted_table(union):
    values = ", ".join(cpp.literal(v) for v in unlisted_values(union))
    disc = union.discriminator
    return [f"const ESL_INT32 unlisted_{symbol(union)}[] = {{{values}}};", ""] + \
        function(f"void discriminate_{symbol(union)}(void* value, ESL_INT32 discriminator)",
                 [f"static_cast<{union.cpp}*>(value)->{disc.name} = "
                  f"static_cast<{cpp.element_type(disc.type)}>(discriminator);"])


def unlisted_fields(definition):
    if not isinstance(definition, UnionDef):
        return "nullptr, 0, nullptr"
    name = symbol(definition)
    return f"unlisted_{name}, {len(unlisted_values(definition))}u, discriminate_{name}"


def variants(definition, seen=None):
    """How many seeds give different samples: every listed value of a union,
    every enumerator, and for a record the most of its fields."""
    if isinstance(definition, EnumDef):
        return len(distinct(v for _, v in definition.items))
    if isinstance(definition, UnionDef):
        return sum(len(case.values) for case in definition.cases)
    if isinstance(definition, StructDef):
        counts = [variants(target_of(f.type)) for f in definition.fields if kind_of(f.type) == "record"]
        return max(counts + [1])
    return 1


def catalog_index(tables, name, prefix):
    """The catalog of every file of one run, as a header and a source."""
    header = ["// Generated by ipcgen: the catalogs of the files compiled together.", "#pragma once", "",
              '#include "ipc/ipc_catalog_entry.h"', "",
              f"extern const IPC_Catalog_Table {name}[];", f"extern const size_t {name}_count;"]
    source = ["// Generated by ipcgen: the catalogs of the files compiled together.",
              f'#include "{prefix}/{name}.h"', ""]
    source += [f'#include "{table_prefix}/{stem}_catalog.h"' for table_prefix, stem in tables]
    source += ["", f"const IPC_Catalog_Table {name}[] = {{"]
    source += [f"    {{ipc_catalog_{stem}, ipc_catalog_{stem}_count}}," for _, stem in tables]
    source += ["};", "", f"const size_t {name}_count = {len(tables)};"]
    return "\n".join(header) + "\n", "\n".join(source) + "\n"
