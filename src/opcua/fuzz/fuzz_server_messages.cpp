// Feeds arbitrary bytes to the client as if a hostile server had sent them: a stream of chunks
// (header, secure conversation header, body) assembled into messages, and every response body
// decoder the client runs on them. Anything but a clean DecodeError is a finding.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

#include "ua_protocol.h"

using namespace esteira::opc::ua;

namespace {

void decodeBody(std::span<const uint8_t> body) {
    Reader r(body);
    const ResponseStart start = decodeResponseStart(r);
    switch (start.typeId) {
        case type_id::OpenSecureChannelResponse:
            decodeOpenSecureChannelResponse(r);
            break;
        case type_id::CreateSessionResponse:
            anonymousPolicyId(decodeCreateSessionResponse(r).endpoints);
            break;
        case type_id::ActivateSessionResponse:
            decodeActivateSessionResponse(r);
            break;
        case type_id::ReadResponse:
            for (const auto& v : decodeReadResponse(r))
                (void)v.value.type;
            break;
        case type_id::WriteResponse:
            decodeWriteResponse(r);
            break;
        case type_id::BrowseResponse:
        case type_id::BrowseNextResponse:
            for (const auto& b : decodeBrowseResponse(r))
                for (const auto& ref : b.references)
                    (void)ref.nodeId.id.toString();
            break;
        default:
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> in(data, size);
    // The first byte picks what the client expects: a body alone or a chunk stream.
    if (in.empty()) return 0;
    const bool bodyOnly = in[0] & 1;
    in = in.subspan(1);
    if (bodyOnly) {
        try {
            decodeBody(in);
        } catch (const DecodeError&) {
        }
        return 0;
    }
    MessageAssembler assembler(1 << 20, 64);
    SequenceCheck sequence;
    try {
        while (in.size() >= kHeaderSize) {
            const ChunkHeader h = decodeChunkHeader(in.first(kHeaderSize), 65536);
            if (h.size > in.size()) break;
            const auto rest = in.subspan(kHeaderSize, h.size - kHeaderSize);
            in = in.subspan(h.size);
            switch (h.type) {
                case MessageType::Acknowledge:
                    decodeAcknowledge(rest);
                    break;
                case MessageType::Error:
                    decodeErrorMessage(rest);
                    break;
                case MessageType::Open:
                case MessageType::Message:
                case MessageType::Close: {
                    const SecureChunk c = decodeSecureChunk(h, rest);
                    sequence.accept(c.sequenceNumber);
                    const auto result = assembler.add(c);
                    if (result == MessageAssembler::Result::Complete) {
                        decodeBody(assembler.body());
                        assembler.reset();
                    } else if (result == MessageAssembler::Result::Aborted) {
                        assembler.reset();
                    }
                    break;
                }
                default:
                    break;
            }
        }
    } catch (const DecodeError&) {
    }
    return 0;
}
