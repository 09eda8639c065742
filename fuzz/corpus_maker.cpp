// Writes the seed inputs of the fuzz targets whose inputs are binary records,
// made with the builders the tests use: RPC records of the sample record and
// the echo module, generated protocol values from the catalog (also as the
// records the text-form fuzzer prints), tunnel frames,
// messages between instances, a build stamp and texts encrypted by the
// crypto helper. scripts/make-fuzz-corpus runs
// it; the text and capture seeds come from the script itself.
//   fuzz_corpus_maker <corpus folder>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <QString>

#include "echo_module.h"
#include "esl/esl_object_manager.h"
#include "ipc/ipc_catalog.h"
#include "ipc/ipc_catalog_value.h"
#include "platform/instance_message_frame.h"
#include "qjnet/wire/qjn_frame_builder.h"
#include "qjnet/tls/y_crypto.h"
#include "rpc_test_records.h"
#include "support/app/build_stamp_layout.h"
#include "support/app/build_stamp_writer.h"
#include "xdr_sample_record.h"
#include "xrpc/xrpc_memory_stream_output.h"
#include "y_crypto_fuzz_key.h"

namespace {

std::string corpus;

void write_seed(const std::string& target, const std::string& name, const Bytes& bytes)
{
    const std::string folder = corpus + "/" + target;
    ::mkdir(folder.c_str(), 0755);
    FILE* file = std::fopen((folder + "/" + name).c_str(), "wb");
    if (!file)
    {
        std::perror(folder.c_str());
        return;
    }
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

Bytes with_first(unsigned char first, const Bytes& rest)
{
    Bytes bytes{first};
    bytes.insert(bytes.end(), rest.begin(), rest.end());
    return bytes;
}

Bytes encoded(XDR_Proc coder, void* value, size_t capacity = 16384)
{
    Bytes buffer(capacity);
    XRPC_Memory_Stream_Output out(buffer.data(), buffer.data() + buffer.size());
    coder(out.output_coder(), value);
    buffer.resize(out.used());
    return buffer;
}

// Two sample records: an empty one and one with an item holding tags.
std::vector<Bytes> sample_records()
{
    char title[] = "call 17";
    char blob[] = {1, 2, 3, 4, 5};
    char first_tag[] = "red";
    char second_tag[] = "green";
    char* tags[] = {first_tag, second_tag};
    char item_name[] = "agent";
    Sample_Item item{-5, item_name, 2, tags};
    Sample_Record full{};
    full.number = 17;
    full.flag = true;
    full.title = title;
    std::strcpy(full.label, "lbl");
    full.blob_length = sizeof(blob);
    full.blob = blob;
    full.raw[0] = 0xAB;
    full.item_count = 1;
    full.items = &item;
    char empty_title[] = "";
    Sample_Record empty{};
    empty.title = empty_title;
    return {encoded(XDR_Sample_Record, &empty), encoded(XDR_Sample_Record, &full)};
}

void rpc_seeds()
{
    const std::vector<Bytes> records = sample_records();
    for (size_t i = 0; i < records.size(); ++i)
    {
        write_seed("fuzz_xdr_decode", "sample-" + std::to_string(i), records[i]);
        write_seed("fuzz_xrpc_tcp_stream", "sample-" + std::to_string(i),
                   with_first(static_cast<unsigned char>(3 + 5 * i),
                              concat({as_last_fragment(records[i]), as_last_fragment(records[0])})));
    }
    Add_Args args{20, 22};
    const Bytes add = request_record(1, msg_type::REQUEST_WITH_HASH, ECHO_CALL_ADD, ECHO_HASH, XDR_Add_Args, &args);
    char text[] = "hello";
    Blob blob{5, text};
    const Bytes echo = request_record(2, msg_type::REQUEST, ECHO_CALL_ECHO, 0, XDR_Blob, &blob);
    const Bytes note = request_record(3, msg_type::REQUEST, ECHO_CALL_NOTE, 0, XDR_Add_Args, &args);
    write_seed("fuzz_xrpc_async_stream", "add", with_first(0x27, as_last_fragment(add)));
    write_seed("fuzz_xrpc_async_stream", "echo-note-add",
               with_first(0x0F, concat({as_last_fragment(echo), as_last_fragment(note), as_last_fragment(add)})));
}

void catalog_seeds()
{
    std::vector<const IPC_Catalog_Entry*> entries;
    for (size_t t = 0; t < ipc_catalog_count; ++t)
        for (size_t e = 0; e < ipc_catalog[t].count; ++e)
            entries.push_back(&ipc_catalog[t].entries[e]);
    // The fuzzer picks the type by the first byte: one seed every few types.
    for (size_t index = 0; index < entries.size() && index < 256; index += 9)
    {
        const IPC_Catalog_Entry& entry = *entries[index];
        IPC_Catalog_Value value(entry);
        entry.fill(value.get(), 0);
        const Bytes bytes = encoded(entry.coder, value.get(), 65536);
        if (bytes.size() <= 4096)
            write_seed("fuzz_ipc_decode", entry.name, with_first(static_cast<unsigned char>(index), bytes));
    }
}

// fuzz_cc_text picks the record by its first byte, in the order of its own
// table; every sample variant of each, as the catalog fills them.
void cc_text_seeds()
{
    const char* const types[] = {
        "TCC_Message",          "TCC_Command3rd",  "TCC_CmdResponse",       "TCC_3rdPartyExtSetup", "TTryActionList",
        "t_ads_ret_pair_list",  "t_ads_ret_split", "t_ads_ret_hdl",         "t_ads_ret_pair",       "t_ads_hdl_key",
        "t_ads_hdl_key_list",   "t_ads_hdl_pair",  "t_ads_hdl_pair_list",   "t_ads_hdl_gcid",       "t_ads_hdl_split",
        "t_ads_hdl_merge_gcid", "t_ads_hdl_pair",  "TQJN_NTF_MemberStatus", "ETryMetaDevice_set",
    };
    for (size_t index = 0; index < sizeof types / sizeof types[0]; ++index)
        for (size_t t = 0; t < ipc_catalog_count; ++t)
            for (size_t e = 0; e < ipc_catalog[t].count; ++e)
            {
                const IPC_Catalog_Entry& entry = ipc_catalog[t].entries[e];
                if (std::strcmp(entry.name, types[index]) != 0)
                    continue;
                for (unsigned variant = 0; variant < entry.variants; ++variant)
                {
                    IPC_Catalog_Value value(entry);
                    entry.fill(value.get(), variant);
                    const Bytes bytes = encoded(entry.coder, value.get(), 65536);
                    write_seed("fuzz_cc_text", std::to_string(index) + "-" + entry.name + "-" + std::to_string(variant),
                               with_first(static_cast<unsigned char>(index), bytes));
                }
            }
}

Bytes frame(size_t (*build)(char (&)[MAX_TUNNEL_PACKET_SIZE]))
{
    static char buffer[MAX_TUNNEL_PACKET_SIZE];
    const size_t length = build(buffer);
    return Bytes(buffer, buffer + length);
}

void frame_seeds()
{
    static char b[MAX_TUNNEL_PACKET_SIZE];
    auto take = [](size_t length) { return Bytes(b, b + length); };
    const Bytes hello = take(QJN_frame_builder::hello(b, "qj:0"));
    const Bytes open = take(QJN_frame_builder::channel_open(b, 1, 0x8000, "qj:0;app:AT_CLIENT_GATE"));
    const Bytes confirm = take(QJN_frame_builder::channel_open_confirm(b, 1, 7, 0x8000));
    const Bytes failure = take(QJN_frame_builder::channel_open_failure(b, 2, TL_RC_OPEN_RESOURCE_SHORTAGE, "busy"));
    const Bytes adjust = take(QJN_frame_builder::window_adjust(b, 7, 4096));
    const Bytes close = take(QJN_frame_builder::channel_close(b, 7));
    const Bytes heartbeat = frame(QJN_frame_builder::heartbeat);
    write_seed("fuzz_qjn_frame_reader", "hello-open-close",
               with_first(0x40, concat({hello, open, confirm, adjust, close})));
    write_seed("fuzz_qjn_frame_reader", "after-hello", with_first(0x03, concat({heartbeat, failure, open, close})));
}

Bytes as_bytes(const QByteArray& array)
{
    return Bytes(array.begin(), array.end());
}

void instance_message_seeds()
{
    write_seed("fuzz_instance_message", "two",
               with_first(0x02, concat({as_bytes(encodeInstanceMessage("open /tmp/call.wav")),
                                        as_bytes(encodeInstanceMessage(QString::fromUtf8("r\xC3\xA9sum\xC3\xA9")))})));
    write_seed("fuzz_instance_message", "empty", with_first(0x00, as_bytes(encodeInstanceMessage(""))));
}

void build_stamp_seeds()
{
    Bytes block(ownBuildStamp(), ownBuildStamp() + build_stamp_layout::kBlockSize);
    write_seed("fuzz_build_stamp_scanner", "unfilled", block);
    BuildStampWriter writer({"Pemtor", "3.1.0", "4711", "2026/12/14 12:00:00", "builder@host", "7.2"});
    std::string error;
    Bytes filled = concat({Bytes(40, 0x90), block, Bytes(16, 0)});
    if (writer.patchBytes(reinterpret_cast<char*>(filled.data()), filled.size(), &error))
        write_seed("fuzz_build_stamp_scanner", "filled", filled);
    else
        std::fprintf(stderr, "build stamp: %s\n", error.c_str());
}

Bytes text_with_first(unsigned char first, const std::string& text)
{
    return with_first(first, Bytes(text.begin(), text.end()));
}

// The crypto fuzzer sizes its output from its first byte (byte + byte / 4):
// the first byte for an output of at least size bytes.
unsigned char output_size_byte(size_t size)
{
    unsigned first = 0;
    while (first < 255 && first + first / 4 < size)
        ++first;
    return static_cast<unsigned char>(first);
}

// Texts of one block, a few blocks, several Base64 lines and the longest,
// each encrypted under the fuzzer's key, with an output that holds the text,
// one of about its padded size (no room for the zero of a text that fills
// its blocks) and one a block too short; then short texts that are not
// cipher text.
void y_crypto_seeds()
{
    yCrypto::configure_cipher(fuzz_cipher_config());
    const std::pair<const char*, std::string> texts[] = {
        {"block", "Pemtor!!"},
        {"sentence", "Dana Demo, agent 4711, call center Sales"},
        {"lines", "https://qj.example.com/recordings?crid=1234567890&user=demo&group=Sales&from=2024-04-01"
                  "T00:00:00&to=2024-04-02T23:59:59&media=call&direction=inbound&emergency=no"},
        {"longest", std::string(yCrypto::max_padded_size, 'x')},
    };
    for (const auto& [name, text] : texts)
    {
        char b64[400];
        if (yCrypto::encrypt_to_base64(text.c_str(), b64, sizeof(b64)) != 0)
        {
            std::fprintf(stderr, "y_crypto: cannot encrypt the seed %s\n", name);
            continue;
        }
        const size_t padded = yCrypto::data_size_round8(text.size());
        const std::string seed = name;
        write_seed("fuzz_y_crypto_decrypt", seed, text_with_first(output_size_byte(padded + 1), b64));
        write_seed("fuzz_y_crypto_decrypt", seed + "-tight", text_with_first(output_size_byte(padded), b64));
        write_seed("fuzz_y_crypto_decrypt", seed + "-short", text_with_first(output_size_byte(padded - 8), b64));
    }
    const std::pair<const char*, const char*> others[] = {
        {"empty", ""},
        {"one-byte", "QQ=="},
        {"zero-block", "AAAAAAAAAAA="},
        {"not-base64", "@@@@\n"},
    };
    for (const auto& [name, text] : others)
        write_seed("fuzz_y_crypto_decrypt", name, text_with_first(16, text));
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    corpus = argv[1];
    ESL_Object_Manager::init();
    rpc_seeds();
    catalog_seeds();
    cc_text_seeds();
    frame_seeds();
    instance_message_seeds();
    build_stamp_seeds();
    y_crypto_seeds();
    return 0;
}
