/*
 * Builds ZIP archives byte by byte in a string, including ones whose headers disagree with their
 * contents. For each entry make_zip appends a local header and the payload to the output, and
 * collects a matching directory record on the side. The directory can only follow the last
 * payload, and the end record then says where it starts. Both headers take their values from one
 * Prepared, so they agree with each other even when an entry overrides its checksum or size.
 */
#include "zip_writer.h"

#include <zlib.h>

#include <fstream>
#include <stdexcept>

namespace pellix::testing {

namespace {

// Serves both as the limit of the classic size fields and as the marker that sends readers to the
// ZIP64 field.
constexpr std::uint32_t kMax32 = 0xFFFFFFFFu;

// Writes the low byte first whatever the host's byte order, as ZIP requires: 0x0102 becomes 02 01.
// Bits above the lowest 16 are dropped.
void put16(std::string& out, std::uint32_t value) {
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>((value >> 8) & 0xFF));
}

void put32(std::string& out, std::uint32_t value) {
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

void put64(std::string& out, std::uint64_t value) {
    put32(out, static_cast<std::uint32_t>(value));
    put32(out, static_cast<std::uint32_t>(value >> 32));
}

std::string raw_deflate(const std::string& data) {
    z_stream stream{};
    // Negative window bits ask zlib for a bare deflate stream, without the zlib header and
    // checksum that ZIP entries do not carry.
    if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2 failed");
    // deflateBound gives room for the worst case, so a single deflate call can finish the stream;
    // the string is cut to the real length afterwards.
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int status = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    // Checked after deflateEnd, so the stream's memory is released on failure too.
    if (status != Z_STREAM_END) throw std::runtime_error("deflate failed");
    return out;
}

struct Prepared {
    std::string payload;
    std::uint32_t crc;
    std::uint64_t compressed;
    std::uint64_t uncompressed;
    bool zip64;
    std::uint16_t flags;
};

Prepared prepare(const ZipEntry& entry) {
    Prepared p;
    p.payload = entry.deflate ? raw_deflate(entry.data) : entry.data;
    // The checksum covers the original data, not the compressed payload, unless the entry supplies
    // its own.
    p.crc = entry.crc.value_or(static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(entry.data.data()), static_cast<uInt>(entry.data.size()))));
    p.compressed = p.payload.size();
    // A declared size changes only what the headers claim. Five stored bytes declared as
    // 5,000,000,000 still give a five-byte payload, but switch the entry to ZIP64.
    p.uncompressed = entry.declared_size.value_or(entry.data.size());
    // Equality counts as too large, because that value is itself the marker.
    p.zip64 = p.uncompressed >= kMax32 || p.compressed >= kMax32;
    // Bit 0 only marks the entry as encrypted; the payload is left as it is. Bit 11 says that the
    // name is UTF-8.
    p.flags = static_cast<std::uint16_t>((entry.encrypted ? 0x0001 : 0) | 0x0800);
    return p;
}

// Both sizes go into the ZIP64 field when either is too large for the classic one.
std::string zip64_extra(const Prepared& p) {
    std::string extra;
    if (!p.zip64) return extra;
    put16(extra, 0x0001);
    // The length counts the two 8-byte sizes but not this 4-byte header, so the whole field takes
    // 20 bytes.
    put16(extra, 16);
    put64(extra, p.uncompressed);
    put64(extra, p.compressed);
    return extra;
}

// The classic fields put the compressed size first, the reverse of the ZIP64 field.
void put_sizes(std::string& out, const Prepared& p) {
    put32(out, p.crc);
    put32(out, p.zip64 ? kMax32 : static_cast<std::uint32_t>(p.compressed));
    put32(out, p.zip64 ? kMax32 : static_cast<std::uint32_t>(p.uncompressed));
}

}  // namespace

std::string make_zip(const std::vector<ZipEntry>& entries) {
    std::string out;
    std::string central;
    for (const auto& entry : entries) {
        const Prepared p = prepare(entry);
        const std::string extra = zip64_extra(p);
        // Taken before the local header is appended, because the directory record must point at
        // the header's first byte; the first entry gets 0.
        const auto offset = static_cast<std::uint32_t>(out.size());
        const std::uint16_t method = entry.deflate ? 8 : 0;
        // The version a reader needs: 4.5 for ZIP64, otherwise 2.0.
        const std::uint16_t version = p.zip64 ? 45 : 20;

        put32(out, 0x04034b50);
        put16(out, version);
        put16(out, p.flags);
        put16(out, method);
        put16(out, 0);     // time
        put16(out, 0x21);  // date: 1980-01-01
        put_sizes(out, p);
        put16(out, static_cast<std::uint32_t>(entry.name.size()));
        put16(out, static_cast<std::uint32_t>(extra.size()));
        out += entry.name;
        out += extra;
        out += p.payload;

        put32(central, 0x02014b50);
        // The high byte names the system that made the entry, which tells readers how to interpret
        // the external attributes.
        put16(central, (static_cast<std::uint32_t>(entry.made_by_system) << 8) | version);
        put16(central, version);
        put16(central, p.flags);
        put16(central, method);
        put16(central, 0);
        put16(central, 0x21);
        put_sizes(central, p);
        put16(central, static_cast<std::uint32_t>(entry.name.size()));
        put16(central, static_cast<std::uint32_t>(extra.size()));
        put16(central, 0);  // comment
        put16(central, 0);  // disk
        put16(central, 0);  // internal attributes
        put32(central, entry.external_attributes);
        put32(central, offset);
        central += entry.name;
        central += extra;
    }
    // Measured before the directory is appended, so it marks where the directory starts. With no
    // entries it is 0, and the archive is just the 22-byte end record.
    const auto central_offset = static_cast<std::uint32_t>(out.size());
    out += central;
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put32(out, static_cast<std::uint32_t>(central.size()));
    put32(out, central_offset);
    put16(out, 0);
    return out;
}

std::filesystem::path write_zip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    const std::string bytes = make_zip(entries);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!file) throw std::runtime_error("cannot write " + path.string());
    return path;
}

}  // namespace pellix::testing
