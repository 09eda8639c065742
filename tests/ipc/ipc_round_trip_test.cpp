// Every generated type with a coder, taken from the generated catalogs:
// a sample value encodes, decodes to the same bytes, prints the same, never
// shows a secret to the printer, and frees without leaks; every union
// refuses the values it does not list.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "esl/esl_exception.h"
#include "fakes/recording_printer.h"
#include "ipc/ipc_catalog.h"
#include "ipc/ipc_catalog_value.h"
#include "ipc_test/ipc_test_catalog.h"
#include "xdr_test_io.h"
#include "xrpc/xdr_stream_free.h"

namespace {

std::vector<const IPC_Catalog_Entry*> every_entry()
{
    typedef std::pair<const IPC_Catalog_Table*, size_t> Catalog;
    std::vector<const IPC_Catalog_Entry*> entries;
    for (const auto& [tables, count] :
         {Catalog(ipc_catalog, ipc_catalog_count), Catalog(ipc_test_catalog, ipc_test_catalog_count)})
        for (size_t t = 0; t < count; ++t)
            for (size_t e = 0; e < tables[t].count; ++e)
                entries.push_back(&tables[t].entries[e]);
    return entries;
}

// A catalog value that can also say how it prints.
class Value : public IPC_Catalog_Value
{
public:
    using IPC_Catalog_Value::IPC_Catalog_Value;

    std::string printed()
    {
        Recording_Printer printer;
        entry().printer(&printer, "value", get());
        return printer.text();
    }
};

bool contains(const Bytes& bytes, const char* text)
{
    const std::string wire(bytes.begin(), bytes.end());
    return wire.find(text) != std::string::npos;
}

TEST(IPC_Round_Trip, EveryTypeEncodesDecodesAndEncodesTheSameBytes)
{
    const auto entries = every_entry();
    ASSERT_GT(entries.size(), 20u);
    for (const IPC_Catalog_Entry* entry : entries)
    {
        for (unsigned seed = 0; seed < entry->variants; ++seed)
        {
            SCOPED_TRACE(std::string(entry->name) + " seed " + std::to_string(seed));
            Value sample(*entry);
            entry->fill(sample.get(), seed);
            const Bytes first = xdr_encode(sample.get(), entry->coder, 1 << 20);

            Value decoded(*entry);
            EXPECT_EQ(xdr_decode(first, decoded.get(), entry->coder), first.size());
            EXPECT_EQ(xdr_encode(decoded.get(), entry->coder, 1 << 20), first);
            if (entry->printer)
            {
                EXPECT_EQ(sample.printed(), decoded.printed());
            }
        }
    }
}

TEST(IPC_Round_Trip, PrintersNeverSeeSecretFields)
{
    int values_with_secrets = 0;
    for (const IPC_Catalog_Entry* entry : every_entry())
    {
        if (!entry->printer)
            continue;
        for (unsigned seed = 0; seed < entry->variants; ++seed)
        {
            SCOPED_TRACE(std::string(entry->name) + " seed " + std::to_string(seed));
            Value sample(*entry);
            entry->fill(sample.get(), seed);
            // The secret travels on the wire, so the sample really holds it.
            if (contains(xdr_encode(sample.get(), entry->coder, 1 << 20), IPC_SAMPLE_SECRET))
                ++values_with_secrets;
            EXPECT_EQ(sample.printed().find(IPC_SAMPLE_SECRET), std::string::npos) << sample.printed();
        }
    }
    EXPECT_GT(values_with_secrets, 0);
}

// Whatever a decoder stops at, the free pass releases (the sanitizer checks
// for leaks): every catalog sample cut short at each word boundary.
TEST(IPC_Round_Trip, EveryCutShortValueFreesCleanly)
{
    for (const IPC_Catalog_Entry* entry : every_entry())
    {
        SCOPED_TRACE(entry->name);
        Value sample(*entry);
        entry->fill(sample.get(), entry->variants - 1);
        const Bytes whole = xdr_encode(sample.get(), entry->coder, 1 << 20);
        for (size_t cut = 0; cut < whole.size(); cut += 4)
        {
            Value partial(*entry);
            EXPECT_THROW(xdr_decode(Bytes(whole.begin(), whole.begin() + cut), partial.get(), entry->coder),
                         XRPC_XDR_Error);
        }
    }
}

// The union's own name, as the coder hands it to the error.
std::string unqualified(const char* name)
{
    const std::string qualified(name);
    const size_t colon = qualified.rfind("::");
    return colon == std::string::npos ? qualified : qualified.substr(colon + 2);
}

void expect_invalid_union(const std::function<void()>& code, const std::string& union_name)
{
    try
    {
        code();
        ADD_FAILURE() << "no error";
    }
    catch (const XRPC_XDR_Error& e)
    {
        EXPECT_STREQ(e.message(), XRPC_XDR_Error::invalid_union);
        EXPECT_EQ(e.where(), union_name);
    }
}

// Every value a union leaves out (enumerators it does not list, one past its
// range) is refused when encoding and decoding, frees, and prints as invalid.
TEST(IPC_Round_Trip, UnionsRefuseTheirUnlistedValues)
{
    int refused = 0;
    for (const IPC_Catalog_Entry* entry : every_entry())
    {
        for (unsigned i = 0; i < entry->unlisted_count; ++i)
        {
            const ESL_INT32 discriminator = entry->unlisted[i];
            SCOPED_TRACE(std::string(entry->name) + " value " + std::to_string(discriminator));
            const std::string union_name = unqualified(entry->name);
            Value sample(*entry);
            entry->discriminate(sample.get(), discriminator);
            expect_invalid_union([&] { xdr_encode(sample.get(), entry->coder); }, union_name);
            if (entry->printer)
            {
                EXPECT_NE(sample.printed().find("invalid=union"), std::string::npos) << sample.printed();
            }

            Value partial(*entry);
            const Bytes wire = words({static_cast<ESL_UINT32>(discriminator), 0, 0, 0});
            expect_invalid_union([&] { xdr_decode(wire, partial.get(), entry->coder); }, union_name);
            EXPECT_NO_THROW(XDR_Free_unchecked(partial.get(), entry->coder));
            ++refused;
        }
    }
    EXPECT_GT(refused, 0);
}

} // namespace
