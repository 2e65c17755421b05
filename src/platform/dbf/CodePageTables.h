#pragma once

namespace kavim::dbf::detail {

struct SingleByteTable {
    const char *name;      // "cp850", "cp1252", "mac-roman", ...
    const char16_t *upper; // 128 code points for bytes 0x80..0xFF
};

extern const SingleByteTable kSingleByteTables[];
extern const int kSingleByteTableCount;

} // namespace kavim::dbf::detail
