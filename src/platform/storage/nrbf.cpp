// MS-NRBF reader and writer for one flat object (see nrbf.h). The reader is a single
// loop over records with every length checked against the bytes left; it must never
// hand back part of an object.
#include "platform/storage/nrbf.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace qv {

namespace {

// [SECTION] Format constants

enum Record : uint8_t {
    // Six of these kinds drive the reader's main loop: 3, 5, 7, 11, 12 and 15. Kinds 9 and 10 are
    // accepted just as the value of an array member, and 0 just as the first byte. The others are
    // named so that a refusal can say what was found.
    kHeader = 0,
    kClassWithId = 1,
    kSystemClassWithMembers = 2,
    kClassWithMembers = 3,
    kSystemClassWithMembersAndTypes = 4,
    kClassWithMembersAndTypes = 5,
    kBinaryObjectString = 6,
    kBinaryArray = 7,
    kMemberPrimitiveTyped = 8,
    kMemberReference = 9,
    kObjectNull = 10,
    kMessageEnd = 11,
    kBinaryLibrary = 12,
    kArraySinglePrimitive = 15,
};

enum BinaryType : uint8_t {
    kBtPrimitive = 0,
    kBtPrimitiveArray = 7,
};

// Both kinds are one-dimensional when the rank is 1; the offset kind also carries a lower bound
// after the length.
enum BinaryArrayType : uint8_t {
    kBaSingle = 0,
    kBaSingleOffset = 3,
};

// The ids nrbf_write gives out. The reader does not expect these numbers: it takes the root id
// from the header and accepts other nonzero ids.
constexpr int32_t kRootId = 1;
constexpr int32_t kLibraryId = 2;
constexpr int32_t kFirstArrayId = 3;
// Real classes have a handful of members; the cap keeps hostile streams cheap.
constexpr int32_t kMaxMembers = 4096;

// [SECTION] Byte cursor

class Cursor {
public:
    // Keeps a view, so the bytes must outlive the cursor and every span that take() hands out.
    explicit Cursor(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    size_t pos() const { return pos_; }
    // Cannot wrap below zero, because each read compares its size with left() before it moves
    // pos_.
    size_t left() const { return bytes_.size() - pos_; }
    const std::string& error() const { return error_; }
    size_t error_pos() const { return error_pos_; }

    bool fail(std::string message) { return fail_at(pos_, std::move(message)); }

    // The first failure wins: a later one leaves message and offset alone. The constant false lets
    // a caller report and leave in one return statement.
    bool fail_at(size_t pos, std::string message) {
        if (error_.empty()) {
            error_ = std::move(message);
            error_pos_ = pos;
        }
        return false;
    }

    bool u8(uint8_t& out) {
        if (left() < 1) return fail("unexpected end of stream");
        out = bytes_[pos_++];
        return true;
    }

    // Assembles a little-endian number of at most 8 bytes: 2C 01 00 00 gives 0x2C + (0x01 << 8) =
    // 300. On a short stream neither `out` nor the position changes.
    bool bits(size_t size, uint64_t& out) {
        if (left() < size) return fail("unexpected end of stream");
        out = 0;
        for (size_t i = 0; i < size; ++i) out |= uint64_t{bytes_[pos_ + i]} << (8 * i);
        pos_ += size;
        return true;
    }

    bool i32(int32_t& out) {
        uint64_t b = 0;
        if (!bits(4, b)) return false;
        // Going through uint32_t keeps the bit pattern, so FF FF FF FF becomes -1.
        out = static_cast<int32_t>(static_cast<uint32_t>(b));
        return true;
    }

    bool take(size_t size, std::span<const uint8_t>& out) {
        // Comparing with what is left, rather than adding size to pos_, keeps a huge size from
        // overflowing the check.
        if (left() < size) return fail("declared length runs past the end of the stream");
        out = bytes_.subspan(pos_, size);
        pos_ += size;
        return true;
    }

    // LengthPrefixedString: 7-bit groups, at most 5 bytes, at most INT32_MAX.
    bool string(std::string& out) {
        // Low groups come first, and the high bit of a byte says another follows: AC 02 is 0x2C +
        // (2 << 7) = 44 + 256 = 300.
        uint32_t length = 0;
        for (int i = 0;; ++i) {
            uint8_t b = 0;
            if (!u8(b)) return false;
            // The fifth byte supplies bits 28 and up, so a value above 7 would pass bit 30 and
            // exceed INT32_MAX. A continuation bit here is also above 7, which ends the loop by
            // the fifth byte and keeps the shift at 28 or less.
            if (i == 4 && b > 0x07) return fail("string length out of range");
            length |= uint32_t{b & 0x7Fu} << (7 * i);
            if (!(b & 0x80)) break;
        }
        std::span<const uint8_t> body;
        // Checks the length against the stream before the string allocates, so a few bytes cannot
        // claim a giant name.
        if (!take(length, body)) return false;
        out.assign(reinterpret_cast<const char*>(body.data()), body.size());
        return true;
    }

private:
    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
    std::string error_;
    size_t error_pos_ = 0;
};

bool is_supported(uint8_t type) { return nrbf_type_size(type) != 0; }

std::string type_name(uint8_t type) { return "primitive type " + std::to_string(type); }

// [SECTION] Reader state

// A member as read from the class record, before references are resolved.
struct PendingMember {
    std::string name;
    // The type records set this to Scalar or Array; member_value turns an Array back into Null
    // when the stream holds a null there.
    NrbfValue::Shape shape = NrbfValue::Shape::Null;
    NrbfType type = NrbfType::Int32;  // scalar type, or the declared element type
    uint64_t bits = 0;
    int32_t ref = 0;  // Array shape: the id of the array record
};

struct PendingArray {
    NrbfType type = NrbfType::Int32;
    std::vector<uint8_t> raw;
    // Set when a member takes the array; finish() refuses the stream if one stays false.
    bool referenced = false;
};

class Reader {
public:
    // Both spans are kept as views and must stay valid until run() returns.
    Reader(std::span<const uint8_t> bytes, std::span<const NrbfClassSpec> known)
        : in_(bytes), known_(known), input_size_(bytes.size()) {}

    // Runs once per Reader, since success moves object_ out. Partly filled state stays in the
    // Reader on failure, so the caller sees either a complete object or an error with its offset.
    NrbfReadResult run() {
        NrbfReadResult result;
        if (parse()) {
            result.object = std::move(object_);
            result.end = in_.pos();
        } else {
            result.error = in_.error();
            result.error_offset = in_.error_pos();
        }
        return result;
    }

private:
    bool parse() {
        if (in_.left() == 0) return in_.fail("empty stream");
        if (!header()) return false;
        // Each turn consumes at least the record byte, so the loop ends with the input at the
        // latest. A library must come before the class that names it, but arrays may stand before
        // or after the class because references are resolved in finish().
        for (;;) {
            uint8_t record = 0;
            if (!in_.u8(record)) return false;
            switch (record) {
            case kBinaryLibrary:
                if (!library()) return false;
                break;
            case kClassWithMembersAndTypes:
                if (!class_record(true)) return false;
                break;
            case kClassWithMembers:
                if (!class_record(false)) return false;
                break;
            case kArraySinglePrimitive:
                if (!array_single_primitive()) return false;
                break;
            case kBinaryArray:
                if (!binary_array()) return false;
                break;
            case kMessageEnd:
                return finish();
            default:
                return fail_at_record(record);
            }
        }
    }

    bool fail_at_record(uint8_t record) {
        switch (record) {
        case kHeader: return in_.fail("second stream header");
        case kClassWithId:
        case kSystemClassWithMembers:
        case kSystemClassWithMembersAndTypes:
            return in_.fail("unsupported class record " + std::to_string(record));
        case kBinaryObjectString:
        case kMemberPrimitiveTyped:
        case kMemberReference:
        case kObjectNull:
            return in_.fail("record " + std::to_string(record) + " outside an object");
        default: return in_.fail("unknown record type " + std::to_string(record));
        }
    }

    bool header() {
        uint8_t record = 0;
        int32_t header_id = 0, major = 0, minor = 0;
        if (!in_.u8(record)) return false;
        if (record != kHeader) return in_.fail("stream does not start with a header");
        // The order is fixed by the format. The header id is read to move past it, and any value
        // is accepted.
        if (!in_.i32(root_id_) || !in_.i32(header_id) || !in_.i32(major) || !in_.i32(minor))
            return false;
        if (major != 1 || minor != 0) return in_.fail("unsupported format version");
        if (root_id_ == 0) return in_.fail("root id 0");
        return true;
    }

    bool library() {
        int32_t id = 0;
        std::string name;
        if (!in_.i32(id) || !in_.string(name)) return false;
        if (id == 0) return in_.fail("library id 0");
        // emplace leaves an existing entry alone and reports it, so a repeated id is an error and
        // not a silent replacement.
        if (!libraries_.emplace(id, std::move(name)).second) return in_.fail("library id used twice");
        return true;
    }

    // The class and both array records claim ids from this one set, so an array cannot reuse the
    // root's id or another array's. array_body relies on this for a fresh map entry.
    bool claim_object_id(int32_t id) {
        if (id == 0) return in_.fail("object id 0");
        if (!object_ids_.insert(id).second) return in_.fail("object id used twice");
        return true;
    }

    const NrbfMemberSpec* find_spec(const NrbfClassSpec& spec, std::string_view member) const {
        for (const NrbfMemberSpec& m : spec.members)
            if (m.name == member) return &m;
        return nullptr;
    }

    // ClassWithMembersAndTypes (typed) or ClassWithMembers (typed = false, needs a spec).
    bool class_record(bool typed) {
        if (have_class_) return in_.fail("more than one class record");
        have_class_ = true;
        int32_t id = 0, count = 0;
        if (!in_.i32(id) || !in_.string(object_.class_name) || !in_.i32(count)) return false;
        if (!claim_object_id(id)) return false;
        // There is one class record per stream, so it has to be the object the header points to.
        if (id != root_id_) return in_.fail("class record is not the root object");
        // Each member needs at least a length byte for its name.
        if (count < 0 || count > kMaxMembers || static_cast<size_t>(count) > in_.left())
            return in_.fail("member count out of range");

        // The count has passed both the fixed cap and the bytes left, so this allocation is
        // bounded by the input.
        members_.resize(static_cast<size_t>(count));
        for (PendingMember& m : members_)
            if (!in_.string(m.name)) return false;
        // Lookups by name return the first match, so a second member of the same name would be
        // hidden from callers.
        if (!unique_names()) return false;

        // Record 5 stores the types between the names and the library id. Record 3 goes straight
        // to the library id, so its types come from the caller's spec and consume no bytes.
        if (typed) {
            if (!member_types()) return false;
        } else if (!member_types_from_spec()) {
            return false;
        }

        int32_t library_id = 0;
        if (!in_.i32(library_id)) return false;
        auto lib = libraries_.find(library_id);
        if (lib == libraries_.end()) return in_.fail("class names an unknown library");
        object_.library = lib->second;

        // Values carry no size of their own. They can be split only by the types found above, in
        // member order, so one wrong type would shift every value after it.
        for (PendingMember& m : members_)
            if (!member_value(m)) return false;
        return true;
    }

    bool unique_names() {
        // Sorts views of the names and not members_ itself, whose order must still match the types
        // and values to come. Equal names end up side by side, which avoids comparing every pair.
        std::vector<std::string_view> names;
        names.reserve(members_.size());
        for (const PendingMember& m : members_) names.push_back(m.name);
        std::sort(names.begin(), names.end());
        if (std::adjacent_find(names.begin(), names.end()) != names.end())
            return in_.fail("member name used twice");
        return true;
    }

    // MemberTypeInfo: one BinaryTypeEnum per member, then the extra info of each.
    bool member_types() {
        // Two passes, because the format lists the kind of every member before the first primitive
        // type. An Int32 scalar followed by a Boolean array reads 00 07 08 01.
        for (PendingMember& m : members_) {
            uint8_t bt = 0;
            if (!in_.u8(bt)) return false;
            if (bt == kBtPrimitive) m.shape = NrbfValue::Shape::Scalar;
            else if (bt == kBtPrimitiveArray) m.shape = NrbfValue::Shape::Array;
            else return in_.fail("unsupported member type " + std::to_string(bt));
        }
        for (PendingMember& m : members_) {
            uint8_t pt = 0;
            if (!in_.u8(pt)) return false;
            if (!is_supported(pt)) return in_.fail("unsupported " + type_name(pt));
            m.type = static_cast<NrbfType>(pt);
        }
        return true;
    }

    bool member_types_from_spec() {
        const NrbfClassSpec* spec = nullptr;
        for (const NrbfClassSpec& s : known_)
            if (s.name == object_.class_name) spec = &s;
        if (!spec) return in_.fail("class without member types is not a known class");
        for (PendingMember& m : members_) {
            // Looks up by the name in the stream, so the spec may list its members in another
            // order. A spec member absent from the stream is not reported here.
            const NrbfMemberSpec* ms = find_spec(*spec, m.name);
            if (!ms) return in_.fail("member without type is not in the known class");
            m.shape = ms->array ? NrbfValue::Shape::Array : NrbfValue::Shape::Scalar;
            m.type = ms->type;
        }
        return true;
    }

    bool member_value(PendingMember& m) {
        if (m.shape == NrbfValue::Shape::Scalar) {
            if (!in_.bits(nrbf_type_size(static_cast<uint8_t>(m.type)), m.bits)) return false;
            // Scalars sit inline. The position has already moved past the byte, so the error
            // offset steps back one to point at it.
            if (m.type == NrbfType::Boolean && m.bits > 1)
                return in_.fail_at(in_.pos() - 1, "boolean byte other than 0 or 1");
            return true;
        }
        uint8_t record = 0;
        if (!in_.u8(record)) return false;
        // Changes the shape but keeps m.type, so the null still knows its declared element type.
        if (record == kObjectNull) {
            m.shape = NrbfValue::Shape::Null;
            return true;
        }
        if (record != kMemberReference) return in_.fail("array member is neither a reference nor null");
        // The array may come later in the stream, so the id is just stored here and looked up in
        // finish().
        if (!in_.i32(m.ref)) return false;
        if (m.ref == 0) return in_.fail("reference to id 0");
        return true;
    }

    // Element bytes of a primitive array, checked before anything is allocated.
    bool array_body(int32_t id, int32_t length, uint8_t pt) {
        // Must come first: an unsupported type has size 0, which would be the divisor below.
        if (!is_supported(pt)) return in_.fail("unsupported array " + type_name(pt));
        if (length < 0) return in_.fail("negative array length");
        const size_t size = nrbf_type_size(pt);
        // Dividing the bytes left avoids an overflow in length * size. With 10 bytes left and
        // 4-byte elements the limit is 2, so a length of 3 is refused.
        if (static_cast<size_t>(length) > in_.left() / size)
            return in_.fail("array length runs past the end of the stream");
        std::span<const uint8_t> body;
        if (!in_.take(static_cast<size_t>(length) * size, body)) return false;
        if (pt == static_cast<uint8_t>(NrbfType::Boolean)) {
            // Offset of the first element in the whole stream, so that an error names the exact
            // bad byte.
            const size_t first = in_.pos() - body.size();
            for (size_t i = 0; i < body.size(); ++i)
                if (body[i] > 1) return in_.fail_at(first + i, "boolean byte other than 0 or 1");
        }
        PendingArray& a = arrays_[id];
        a.type = static_cast<NrbfType>(pt);
        a.raw.assign(body.begin(), body.end());
        return true;
    }

    bool array_single_primitive() {
        int32_t id = 0, length = 0;
        uint8_t pt = 0;
        if (!in_.i32(id) || !in_.i32(length) || !in_.u8(pt)) return false;
        if (!claim_object_id(id)) return false;
        return array_body(id, length, pt);
    }

    // A BinaryArray is accepted only where it means the same as ArraySinglePrimitive.
    bool binary_array() {
        int32_t id = 0, rank = 0, length = 0;
        uint8_t array_type = 0, bt = 0, pt = 0;
        if (!in_.i32(id) || !in_.u8(array_type) || !in_.i32(rank)) return false;
        if (!claim_object_id(id)) return false;
        // Shape and rank are settled before the lengths are read, because a higher rank would put
        // more than one length here and the fields after it would be misread.
        if (array_type != kBaSingle && array_type != kBaSingleOffset)
            return in_.fail("unsupported array shape " + std::to_string(array_type));
        if (rank != 1) return in_.fail("array rank other than 1");
        if (!in_.i32(length)) return false;
        if (array_type == kBaSingleOffset) {
            int32_t lower = 0;
            if (!in_.i32(lower)) return false;
            if (lower != 0) return in_.fail("array lower bound other than 0");
        }
        if (!in_.u8(bt)) return false;
        // The byte after this one is a primitive type just for primitive elements; other kinds
        // carry different extra information.
        if (bt != kBtPrimitive) return in_.fail("array of non-primitive elements");
        if (!in_.u8(pt)) return false;
        return array_body(id, length, pt);
    }

    bool finish() {
        if (!have_class_) return in_.fail("stream holds no class record");
        // Members may share an array, and each gets its own copy: bound what the copies
        // can add up to, or a few bytes of references could ask for gigabytes.
        size_t copied = 0;
        // Adds up the copies before making any. In a 1000-byte stream, a 900-byte array used by
        // two members totals 1800 and passes; used by three it totals 2700, over the limit of
        // 2000. References to absent arrays add nothing here and fail in the loop below.
        for (const PendingMember& m : members_) {
            if (m.shape != NrbfValue::Shape::Array) continue;
            auto a = arrays_.find(m.ref);
            if (a != arrays_.end()) copied += a->second.raw.size();
        }
        if (copied > 2 * input_size_) return in_.fail("shared arrays expand past twice the stream");
        object_.members.reserve(members_.size());
        for (PendingMember& m : members_) {
            NrbfMember out{std::move(m.name), {}};
            if (m.shape == NrbfValue::Shape::Scalar) {
                out.value = NrbfValue::scalar(m.type, m.bits);
            } else if (m.shape == NrbfValue::Shape::Null) {
                out.value = NrbfValue::null_array(m.type);
            } else {
                auto a = arrays_.find(m.ref);
                if (a == arrays_.end()) return in_.fail("reference to a missing array");
                // Types must match exactly, even at equal size: a UInt32 array does not satisfy an
                // Int32 member.
                if (a->second.type != m.type) return in_.fail("array type differs from its member");
                a->second.referenced = true;
                // Two members may share one array; copy so each owns its value.
                out.value = NrbfValue::array(m.type, a->second.raw);
            }
            object_.members.push_back(std::move(out));
        }
        // An array no member uses would be lost without notice, so it fails the read. The map is
        // ordered, so the lowest such id is named.
        for (const auto& [id, a] : arrays_)
            if (!a.referenced) return in_.fail("array " + std::to_string(id) + " is not referenced");
        return true;
    }

    Cursor in_;
    std::span<const NrbfClassSpec> known_;
    size_t input_size_ = 0;
    int32_t root_id_ = 0;
    bool have_class_ = false;
    // Library ids are kept apart from object ids, so a library and an array may carry the same
    // number.
    std::map<int32_t, std::string> libraries_;
    std::set<int32_t> object_ids_;
    std::map<int32_t, PendingArray> arrays_;
    std::vector<PendingMember> members_;
    NrbfObject object_;
};

// [SECTION] Writer helpers

void put_u8(std::vector<uint8_t>& out, uint8_t v) { out.push_back(v); }

// The inverse of Cursor::bits: the lowest byte goes first, and bytes of `v` beyond `size` are
// dropped.
void put_bits(std::vector<uint8_t>& out, uint64_t v, size_t size) {
    for (size_t i = 0; i < size; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void put_i32(std::vector<uint8_t>& out, int32_t v) { put_bits(out, static_cast<uint32_t>(v), 4); }

void put_string(std::vector<uint8_t>& out, std::string_view s) {
    auto length = static_cast<uint32_t>(s.size());
    // The body runs at least once, so an empty string still writes its length byte 0. A length of
    // 300 writes 0x2C with the high bit set, AC, then 02.
    do {
        uint8_t b = length & 0x7F;
        length >>= 7;
        if (length) b |= 0x80;
        out.push_back(b);
    } while (length);
    out.insert(out.end(), s.begin(), s.end());
}

}  // namespace

// [SECTION] NrbfValue

size_t nrbf_type_size(uint8_t type) {
    // Values outside the enum, such as 3 or 200, match no case and reach the 0 below, which is how
    // is_supported() tells them apart.
    switch (static_cast<NrbfType>(type)) {
    case NrbfType::Boolean:
    case NrbfType::Byte:
    case NrbfType::SByte: return 1;
    case NrbfType::Int16:
    case NrbfType::UInt16: return 2;
    case NrbfType::Int32:
    case NrbfType::UInt32:
    case NrbfType::Single: return 4;
    case NrbfType::Int64:
    case NrbfType::UInt64:
    case NrbfType::Double:
    case NrbfType::TimeSpan:
    case NrbfType::DateTime: return 8;
    }
    return 0;
}

// bits_ and raw_ stay at their defaults, so two nulls of the same type compare equal.
NrbfValue NrbfValue::null_array(NrbfType type) {
    NrbfValue v;
    v.type_ = type;
    return v;
}

NrbfValue NrbfValue::scalar(NrbfType type, uint64_t bits) {
    NrbfValue v;
    v.shape_ = Shape::Scalar;
    v.type_ = type;
    const size_t size = nrbf_type_size(static_cast<uint8_t>(type));
    // Equality compares bits_ directly, so the value is brought to one form: a Boolean given 2 is
    // stored as 1, and an Int16 given 0x12345 as 0x2345. Eight-byte types skip the mask, since a
    // shift by 64 is undefined.
    if (type == NrbfType::Boolean) v.bits_ = bits != 0;
    else v.bits_ = size >= 8 ? bits : bits & ((uint64_t{1} << (8 * size)) - 1);
    return v;
}

// Takes the bytes as they are, without the clean-up scalar() does, so equality between arrays is
// byte for byte.
NrbfValue NrbfValue::array(NrbfType type, std::vector<uint8_t> raw) {
    NrbfValue v;
    v.shape_ = Shape::Array;
    v.type_ = type;
    v.raw_ = std::move(raw);
    return v;
}

NrbfValue NrbfValue::of_bool_array(const std::vector<bool>& values) {
    std::vector<uint8_t> raw(values.size());
    for (size_t i = 0; i < values.size(); ++i) raw[i] = values[i] ? 1 : 0;
    return array(NrbfType::Boolean, std::move(raw));
}

NrbfValue NrbfValue::of_int32_array(std::span<const int32_t> values) {
    std::vector<uint8_t> raw;
    raw.reserve(values.size() * 4);
    for (int32_t v : values) put_i32(raw, v);
    return array(NrbfType::Int32, std::move(raw));
}

size_t NrbfValue::length() const {
    // Null gives 0 just as an empty array does; is_null() tells them apart.
    return shape_ == Shape::Array ? raw_.size() / nrbf_type_size(static_cast<uint8_t>(type_)) : 0;
}

std::optional<bool> NrbfValue::as_bool() const {
    if (shape_ != Shape::Scalar || type_ != NrbfType::Boolean) return std::nullopt;
    return bits_ != 0;
}

std::optional<int32_t> NrbfValue::as_int32() const {
    // No conversion between types: an Int16 or UInt32 scalar gives nothing, even when its value
    // would fit.
    if (shape_ != Shape::Scalar || type_ != NrbfType::Int32) return std::nullopt;
    return static_cast<int32_t>(static_cast<uint32_t>(bits_));
}

std::optional<std::vector<bool>> NrbfValue::as_bool_array() const {
    if (shape_ != Shape::Array || type_ != NrbfType::Boolean) return std::nullopt;
    std::vector<bool> out(raw_.size());
    for (size_t i = 0; i < raw_.size(); ++i) out[i] = raw_[i] != 0;
    return out;
}

std::optional<std::vector<int32_t>> NrbfValue::as_int32_array() const {
    if (shape_ != Shape::Array || type_ != NrbfType::Int32) return std::nullopt;
    std::vector<int32_t> out(raw_.size() / 4);
    for (size_t i = 0; i < out.size(); ++i) {
        uint32_t u = 0;
        // Builds each element from its bytes, so the result does not depend on the machine's byte
        // order: 2C 01 00 00 at offset 4 becomes element 1 with value 300.
        for (size_t b = 0; b < 4; ++b) u |= uint32_t{raw_[4 * i + b]} << (8 * b);
        out[i] = static_cast<int32_t>(u);
    }
    return out;
}

// Returns a pointer into `members`, which adding or removing members may invalidate; null when no
// name matches.
const NrbfValue* NrbfObject::find(std::string_view member) const {
    for (const NrbfMember& m : members)
        if (m.name == member) return &m.value;
    return nullptr;
}

// [SECTION] Entry points

NrbfReadResult nrbf_read(std::span<const uint8_t> bytes, std::span<const NrbfClassSpec> known) {
    // The result owns copies of its strings and array bytes, so the caller may release both inputs
    // afterwards.
    return Reader(bytes, known).run();
}

// Checks nothing about the object. For nrbf_read to accept the output, member names must be
// distinct and within its member cap, and array bytes must fit their type.
std::vector<uint8_t> nrbf_write(const NrbfObject& obj) {
    std::vector<uint8_t> out;
    out.reserve(128 + obj.class_name.size() + obj.library.size());

    put_u8(out, kHeader);
    put_i32(out, kRootId);
    put_i32(out, -1);  // HeaderId: no remoting headers
    // Major 1 and minor 0, the one version header() accepts.
    put_i32(out, 1);
    put_i32(out, 0);

    // Goes before the class, because class_record looks the library up as soon as it reads the id.
    put_u8(out, kBinaryLibrary);
    put_i32(out, kLibraryId);
    put_string(out, obj.library);

    put_u8(out, kClassWithMembersAndTypes);
    put_i32(out, kRootId);
    put_string(out, obj.class_name);
    put_i32(out, static_cast<int32_t>(obj.members.size()));
    for (const NrbfMember& m : obj.members) put_string(out, m.name);
    // A null is declared as an array too, so its element type is written below and survives a
    // round trip.
    for (const NrbfMember& m : obj.members)
        put_u8(out, m.value.shape() == NrbfValue::Shape::Scalar ? kBtPrimitive : kBtPrimitiveArray);
    for (const NrbfMember& m : obj.members) put_u8(out, static_cast<uint8_t>(m.value.type()));
    put_i32(out, kLibraryId);

    // Ids go to real arrays alone. For members array, null, array the references are 3 and 4, and
    // the null uses no number.
    int32_t next_id = kFirstArrayId;
    for (const NrbfMember& m : obj.members) {
        const size_t size = nrbf_type_size(static_cast<uint8_t>(m.value.type()));
        switch (m.value.shape()) {
        case NrbfValue::Shape::Scalar: put_bits(out, m.value.bits(), size); break;
        case NrbfValue::Shape::Null: put_u8(out, kObjectNull); break;
        case NrbfValue::Shape::Array:
            put_u8(out, kMemberReference);
            put_i32(out, next_id++);
            break;
        }
    }

    // Arrays follow the object, in member order, as BinaryFormatter writes them.
    next_id = kFirstArrayId;
    // Must use the same order and the same filter as the loop above; otherwise an array record
    // would get an id that belongs to another member's reference.
    for (const NrbfMember& m : obj.members) {
        if (m.value.shape() != NrbfValue::Shape::Array) continue;
        put_u8(out, kArraySinglePrimitive);
        put_i32(out, next_id++);
        put_i32(out, static_cast<int32_t>(m.value.length()));
        put_u8(out, static_cast<uint8_t>(m.value.type()));
        // The elements are already little-endian, so they are copied unchanged.
        out.insert(out.end(), m.value.raw().begin(), m.value.raw().end());
    }

    // The reader resolves references and succeeds just on reaching this byte.
    put_u8(out, kMessageEnd);
    return out;
}

}  // namespace qv
