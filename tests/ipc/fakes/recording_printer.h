// A debug printer that writes what it receives as one line of text per
// call, walking arrays through their element printers, so tests can compare
// printed values and search them for secrets.
#pragma once

#include <functional>
#include <string>

#include "ipc/xrpc_debug_printer.h"

class Recording_Printer : public XRPC_Debug_Printer
{
public:
    void print_char(const char* name, ESL_INT8 value) override;
    void print_u_char(const char* name, ESL_UINT8 value) override;
    void print_short(const char* name, ESL_INT16 value) override;
    void print_u_short(const char* name, ESL_UINT16 value) override;
    void print_int32(const char* name, ESL_INT32 value) override;
    void print_u_int32(const char* name, ESL_UINT32 value) override;
    void print_hyper(const char* name, ESL_INT64 value) override;
    void print_u_hyper(const char* name, ESL_UINT64 value) override;
    void print_bool(const char* name, bool value) override;
    void print_float(const char* name, float value) override;
    void print_double(const char* name, double value) override;
    void print_enum(const char* name, const char* text, ESL_INT32 value) override;
    void print_string(const char* name, const char* text) override;
    void print_fixedstring(const char* name, const char* buffer, ESL_UINT32 capacity) override;
    void print_opaque(const char* name, const void* data, ESL_UINT32 length) override;
    void print_array(const char* name, const void* first, ESL_UINT32 count, ESL_UINT32 element_size,
                     IPC_DP_Proc element_printer) override;
    void begin_struct(const char* name, const char* type_name, const void* value) override;
    void begin_union(const char* name, const char* type_name, const void* value) override;
    void end_struct() override;
    void end_union() override;
    void print_invalid_union() override;

    const std::string& text() const { return text_; }

private:
    void line(const char* name, const std::string& value);

    std::string text_;
    int depth_ = 0;
};

// What a print call writes, as one text.
inline std::string printed(const std::function<void(Recording_Printer*)>& print)
{
    Recording_Printer printer;
    print(&printer);
    return printer.text();
}
