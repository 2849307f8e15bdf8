// Coins and garage records over the NRBF layer. The class and member names are the
// file format: they must match what .NET's BinaryFormatter writes for these classes.
#include "progress/save_records.h"

#include "platform/storage/nrbf.h"

namespace qv {

namespace {

// Turns two plain records into NRBF bytes and back. Encoding fills an NrbfObject and passes it to
// nrbf_write(). Decoding runs nrbf_read() with the class tables, checks the root's class, then
// fetches each member by name and type. A failed step gives an empty result, and the reason goes
// to `error` when the caller supplied one.
constexpr NrbfMemberSpec kRichPepeMembers[] = {
    {"totalCoins", NrbfType::Int32, false},
    {"tickets", NrbfType::Int32, false},
};
constexpr NrbfMemberSpec kHarambeMembers[] = {
    {"boughtCars", NrbfType::Boolean, true},
    {"boughtMaps", NrbfType::Boolean, true},
};
// Both classes go into every read; which of them the root must be is settled afterwards in
// read_class().
constexpr NrbfClassSpec kClasses[] = {
    {"RichPepe", kRichPepeMembers},
    {"Harambe", kHarambeMembers},
};

void set_error(std::string* error, std::string message) {
    if (error) *error = std::move(message);
}

// The root object, if the bytes hold a whole message whose root is `class_name`.
std::optional<NrbfObject> read_class(std::span<const uint8_t> bytes, std::string_view class_name,
                                     std::string* error) {
    NrbfReadResult r = nrbf_read(bytes, kClasses);
    if (!r.ok()) {
        set_error(error, r.error + " at byte " + std::to_string(r.error_offset));
        return std::nullopt;
    }
    // Garage bytes given to decode_rich_pepe() stop here with "holds a Harambe, not a RichPepe".
    if (r.object->class_name != class_name) {
        set_error(error, "holds a " + r.object->class_name + ", not a " + std::string(class_name));
        return std::nullopt;
    }
    return std::move(r.object);
}

std::optional<int32_t> int_member(const NrbfObject& obj, std::string_view name, std::string* error) {
    const NrbfValue* v = obj.find(name);
    // An absent member and one of another type both end up empty, and so share one message.
    std::optional<int32_t> out = v ? v->as_int32() : std::nullopt;
    if (!out) set_error(error, "no Int32 member " + std::string(name));
    return out;
}

std::optional<std::vector<bool>> bool_array_member(const NrbfObject& obj, std::string_view name,
                                                   std::string* error) {
    const NrbfValue* v = obj.find(name);
    // Only a null declared as Boolean counts as an empty list; other nulls go on to the normal
    // array check.
    if (v && v->is_null() && v->type() == NrbfType::Boolean) return std::vector<bool>{};
    std::optional<std::vector<bool>> out = v ? v->as_bool_array() : std::nullopt;
    if (!out) set_error(error, "no Boolean array member " + std::string(name));
    return out;
}

}  // namespace

std::vector<uint8_t> encode_rich_pepe(const RichPepe& record) {
    NrbfObject obj;
    obj.class_name = "RichPepe";
    // These names must equal those in kRichPepeMembers and in decode_rich_pepe(), or a saved file
    // would no longer load.
    obj.members = {{"totalCoins", NrbfValue::of_int32(record.totalCoins)},
                   {"tickets", NrbfValue::of_int32(record.tickets)}};
    return nrbf_write(obj);
}

std::vector<uint8_t> encode_harambe(const Harambe& record) {
    NrbfObject obj;
    obj.class_name = "Harambe";
    obj.members = {{"boughtCars", NrbfValue::of_bool_array(record.boughtCars)},
                   {"boughtMaps", NrbfValue::of_bool_array(record.boughtMaps)}};
    return nrbf_write(obj);
}

std::optional<RichPepe> decode_rich_pepe(std::span<const uint8_t> bytes, std::string* error) {
    std::optional<NrbfObject> obj = read_class(bytes, "RichPepe", error);
    if (!obj) return std::nullopt;
    // Both members are fetched before either is tested, so when both fail `error` names tickets,
    // the later one.
    std::optional<int32_t> coins = int_member(*obj, "totalCoins", error);
    std::optional<int32_t> tickets = int_member(*obj, "tickets", error);
    if (!coins || !tickets) return std::nullopt;
    return RichPepe{*coins, *tickets};
}

std::optional<Harambe> decode_harambe(std::span<const uint8_t> bytes, std::string* error) {
    std::optional<NrbfObject> obj = read_class(bytes, "Harambe", error);
    if (!obj) return std::nullopt;
    std::optional<std::vector<bool>> cars = bool_array_member(*obj, "boughtCars", error);
    std::optional<std::vector<bool>> maps = bool_array_member(*obj, "boughtMaps", error);
    if (!cars || !maps) return std::nullopt;
    // The lists keep the length found in the bytes, so callers must check bounds before indexing.
    return Harambe{std::move(*cars), std::move(*maps)};
}

}  // namespace qv
