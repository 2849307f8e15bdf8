// Fuzz target for the MS-NRBF reader: any input either fails with a message or gives a
// whole object that survives a write and a second read unchanged.
#include <cstdio>
#include <cstdlib>

#include "platform/storage/nrbf.h"

namespace {

constexpr qv::NrbfMemberSpec kRichPepe[] = {
    {"totalCoins", qv::NrbfType::Int32, false},
    {"tickets", qv::NrbfType::Int32, false},
};
constexpr qv::NrbfMemberSpec kHarambe[] = {
    {"boughtCars", qv::NrbfType::Boolean, true},
    {"boughtMaps", qv::NrbfType::Boolean, true},
};
constexpr qv::NrbfClassSpec kKnown[] = {{"RichPepe", kRichPepe}, {"Harambe", kHarambe}};

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "nrbf_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const qv::NrbfReadResult r = qv::nrbf_read({data, size}, kKnown);
    if (!r.ok()) {
        if (r.error.empty()) broken("failed read without a message");
        if (r.error_offset > size) broken("error offset past the input");
        return 0;
    }
    if (!r.error.empty()) broken("object and error both set");
    if (r.end == 0 || r.end > size) broken("end outside the input");
    const qv::NrbfReadResult again = qv::nrbf_read(qv::nrbf_write(*r.object), kKnown);
    if (!again.ok()) broken("written object does not read back");
    if (!(*again.object == *r.object)) broken("written object reads back different");
    return 0;
}
