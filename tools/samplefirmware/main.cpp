// Writes the sample firmware image that ships beside the program for trying the firmware
// download with the simulated instruments: 8 KB in Intel HEX, 16 bytes a record, an end record
// last. It is made here, byte by byte, and is no program for any instrument: its first bytes
// say so, the rest is a counting pattern.

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kImageBytes = 8192;
constexpr int kRecordBytes = 16;

std::vector<unsigned char> image()
{
    const std::string notice = "Quorvex sample firmware image, made by the Quorvex build. It is no program for any instrument.";
    std::vector<unsigned char> bytes(kImageBytes);
    for (int i = 0; i < kImageBytes; ++i)
        bytes[i] = static_cast<unsigned char>((i * 7 + i / 256) & 0xFF);
    for (std::size_t i = 0; i < notice.size(); ++i)
        bytes[i] = static_cast<unsigned char>(notice[i]);
    return bytes;
}

std::string record(int type, int offset, const unsigned char* data, int count)
{
    std::vector<unsigned char> bytes = {static_cast<unsigned char>(count), static_cast<unsigned char>(offset >> 8),
                                        static_cast<unsigned char>(offset & 0xFF), static_cast<unsigned char>(type)};
    bytes.insert(bytes.end(), data, data + count);
    unsigned sum = 0;
    for (const unsigned char b : bytes)
        sum += b;
    bytes.push_back(static_cast<unsigned char>((0x100 - (sum & 0xFF)) & 0xFF));
    std::string line = ":";
    char hex[3];
    for (const unsigned char b : bytes) {
        std::snprintf(hex, sizeof hex, "%02X", b);
        line += hex;
    }
    return line + "\r\n";
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: quorvex-sample-firmware FILE.hex\n");
        return 2;
    }
    const std::vector<unsigned char> bytes = image();
    std::string text;
    for (int offset = 0; offset < kImageBytes; offset += kRecordBytes)
        text += record(0, offset, bytes.data() + offset, kRecordBytes);
    text += record(1, 0, nullptr, 0);
    std::FILE* f = std::fopen(argv[1], "wb");
    if (!f) {
        std::perror(argv[1]);
        return 1;
    }
    const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    if (std::fclose(f) != 0 || !ok) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
