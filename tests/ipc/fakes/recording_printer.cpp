/*
 * Turns a record's print calls into indented text that tests can search. Scalar and text calls
 * format their value and pass it to line(), which appends "name=value" to text_ at the current
 * depth. Arrays, structs and unions write a heading line and raise depth_ for what they contain,
 * so begin and end calls must pair up or later lines are indented wrongly.
 */
#include "fakes/recording_printer.h"

#include <cstring>

void Recording_Printer::line(const char* name, const std::string& value)
{
    text_ += std::string(2 * depth_, ' ') + name + "=" + value + "\n";
}

void Recording_Printer::print_char(const char* name, ESL_INT8 value)
{
    // std::to_string takes the value as an int, so a char of 65 prints as 65 and not as a letter.
    line(name, std::to_string(value));
}
void Recording_Printer::print_u_char(const char* name, ESL_UINT8 value)
{
    line(name, std::to_string(value));
}
void Recording_Printer::print_short(const char* name, ESL_INT16 value)
{
    line(name, std::to_string(value));
}
void Recording_Printer::print_u_short(const char* name, ESL_UINT16 value)
{
    line(name, std::to_string(value));
}
void Recording_Printer::print_int32(const char* name, ESL_INT32 value)
{
    line(name, std::to_string(value));
}
void Recording_Printer::print_u_int32(const char* name, ESL_UINT32 value)
{
    line(name, std::to_string(value));
}
void Recording_Printer::print_hyper(const char* name, ESL_INT64 value)
{
    line(name, std::to_string(value));
}
void Recording_Printer::print_u_hyper(const char* name, ESL_UINT64 value)
{
    line(name, std::to_string(value));
}
void Recording_Printer::print_bool(const char* name, bool value)
{
    line(name, value ? "true" : "false");
}
void Recording_Printer::print_float(const char* name, float value)
{
    // std::to_string writes six decimals: 0.5 becomes 0.500000.
    line(name, std::to_string(value));
}
void Recording_Printer::print_double(const char* name, double value)
{
    line(name, std::to_string(value));
}

void Recording_Printer::print_enum(const char* name, const char* text, ESL_INT32 value)
{
    // Shows name and number together, as in GST_failover(3).
    line(name, std::string(text) + "(" + std::to_string(value) + ")");
}

void Recording_Printer::print_string(const char* name, const char* text)
{
    // A null pointer prints as null without quotes, which keeps it apart from the empty text ''.
    line(name, text ? "'" + std::string(text) + "'" : "null");
}

void Recording_Printer::print_fixedstring(const char* name, const char* buffer, ESL_UINT32 capacity)
{
    // strnlen stops at the capacity, so a buffer filled to its last byte without a terminator is
    // not read past its end.
    line(name, "'" + std::string(buffer, strnlen(buffer, capacity)) + "'");
}

void Recording_Printer::print_opaque(const char* name, const void* data, ESL_UINT32 length)
{
    // As characters, so a test can find known text in the bytes.
    line(name, data ? "<" + std::string(static_cast<const char*>(data), length) + ">" : "null");
}

void Recording_Printer::print_array(const char* name, const void* first, ESL_UINT32 count, ESL_UINT32 element_size,
                                    IPC_DP_Proc element_printer)
{
    line(name, "[" + std::to_string(count) + "]");
    ++depth_;
    // The element type is unknown here, so the walk goes by bytes, element_size at a time, and the
    // element printer interprets the address.
    const char* element = static_cast<const char*>(first);
    for (ESL_UINT32 i = 0; i < count; ++i, element += element_size)
        element_printer(this, "item", element);
    --depth_;
}

void Recording_Printer::begin_struct(const char* name, const char* type_name, const void*)
{
    line(name, std::string(type_name) + " {");
    ++depth_;
}

void Recording_Printer::begin_union(const char* name, const char* type_name, const void*)
{
    line(name, std::string(type_name) + " union {");
    ++depth_;
}

void Recording_Printer::end_struct()
{
    // Lowered first, so that the brace lines up with the heading that begin_struct or begin_union
    // wrote.
    --depth_;
    text_ += std::string(2 * depth_, ' ') + "}\n";
}

void Recording_Printer::end_union()
{
    end_struct();
}

void Recording_Printer::print_invalid_union()
{
    line("invalid", "union");
}
