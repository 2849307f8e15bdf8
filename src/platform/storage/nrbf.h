// MS-NRBF (.NET binary serialisation) for one flat object: primitive members and
// single-dimension primitive arrays. The reader trusts nothing in the bytes: it never
// recurses, never allocates more than the input can back, and fails whole or not at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

// What the game's own files name as their library; any fixed string works as long as
// the reading and writing sides agree.
inline constexpr std::string_view kNrbfDefaultLibrary =
    "Quorvel, Version=1.0.0.0, Culture=neutral, PublicKeyToken=null";

// The fixed-size primitive types (values are the format's PrimitiveTypeEnum).
// Char, Decimal and String have variable sizes and are not supported.
enum class NrbfType : uint8_t {
    Boolean = 1,
    Byte = 2,
    Double = 6,
    Int16 = 7,
    Int32 = 8,
    Int64 = 9,
    SByte = 10,
    Single = 11,
    TimeSpan = 12,
    DateTime = 13,
    UInt16 = 14,
    UInt32 = 15,
    UInt64 = 16,
};

// Bytes one value of the type takes; 0 for a byte that names no supported type.
size_t nrbf_type_size(uint8_t type);

// A member's value: null, one primitive, or a zero-based single-dimension array of one
// primitive type. Stored as little-endian bits so every type round-trips exactly.
class NrbfValue {
public:
    enum class Shape : uint8_t { Null, Scalar, Array };

    NrbfValue() = default;  // a null Int32 array
    // A null array member; `type` is the element type the member declares.
    static NrbfValue null_array(NrbfType type);
    static NrbfValue scalar(NrbfType type, uint64_t bits);
    // `raw` holds the elements little-endian; its size must be a multiple of the type's.
    static NrbfValue array(NrbfType type, std::vector<uint8_t> raw);
    static NrbfValue of_bool(bool v) { return scalar(NrbfType::Boolean, v ? 1 : 0); }
    static NrbfValue of_int32(int32_t v) { return scalar(NrbfType::Int32, static_cast<uint32_t>(v)); }
    static NrbfValue of_bool_array(const std::vector<bool>& v);
    static NrbfValue of_int32_array(std::span<const int32_t> v);

    Shape shape() const { return shape_; }
    NrbfType type() const { return type_; }
    bool is_null() const { return shape_ == Shape::Null; }
    uint64_t bits() const { return bits_; }                   // Scalar only
    const std::vector<uint8_t>& raw() const { return raw_; }  // Array only
    size_t length() const;                                    // Array only

    // Typed views: empty when the value has another shape or type.
    std::optional<bool> as_bool() const;
    std::optional<int32_t> as_int32() const;
    std::optional<std::vector<bool>> as_bool_array() const;
    std::optional<std::vector<int32_t>> as_int32_array() const;

    bool operator==(const NrbfValue&) const = default;

private:
    Shape shape_ = Shape::Null;
    NrbfType type_ = NrbfType::Int32;
    uint64_t bits_ = 0;
    std::vector<uint8_t> raw_;
};

struct NrbfMember {
    std::string name;
    NrbfValue value;
    bool operator==(const NrbfMember&) const = default;
};

// The root object of a stream: a class of one library with its members in order.
struct NrbfObject {
    std::string class_name;                        // with namespace, if the class has one
    std::string library{kNrbfDefaultLibrary};      // the reader accepts any name
    std::vector<NrbfMember> members;

    const NrbfValue* find(std::string_view member) const;
    bool operator==(const NrbfObject&) const = default;
};

// A class the caller knows. Only needed for streams written without member types
// (FormatterTypeStyle.TypesWhenNeeded), whose values cannot be sized otherwise.
struct NrbfMemberSpec {
    std::string_view name;
    NrbfType type;
    bool array = false;
};
struct NrbfClassSpec {
    std::string_view name;
    std::span<const NrbfMemberSpec> members;
};

struct NrbfReadResult {
    std::optional<NrbfObject> object;  // set on success only
    std::string error;                 // set on failure only
    size_t error_offset = 0;           // where the reader stopped
    size_t end = 0;                    // on success: offset just past MessageEnd

    bool ok() const { return object.has_value(); }
};

// Reads the first message of `bytes`; whatever follows its MessageEnd is ignored.
NrbfReadResult nrbf_read(std::span<const uint8_t> bytes,
                         std::span<const NrbfClassSpec> known = {});

// Writes `obj` the way BinaryFormatter does (members with types, arrays after the
// object, ids 1 = root, 2 = library, 3... = arrays in member order).
std::vector<uint8_t> nrbf_write(const NrbfObject& obj);

}  // namespace qv
