// MS-NRBF reader and writer against the peer-written reference files, the other record
// forms BinaryFormatter can produce for flat classes, and damaged or hostile input.
#include "platform/storage/nrbf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "platform/storage/nrbf_fixtures.h"

namespace qv {
namespace {

using test::from_hex;
using test::read_nrbf_fixture;

// Offset 85 is therefore where the class record begins, and the damage table below counts on that.
constexpr size_t kHeaderAndLibrary = 85;  // bytes 0-84 are the same in every fixture

NrbfObject coins_object(int32_t coins, int32_t tickets) {
    NrbfObject o;
    o.class_name = "RichPepe";
    o.members = {{"totalCoins", NrbfValue::of_int32(coins)}, {"tickets", NrbfValue::of_int32(tickets)}};
    return o;
}

// The fixtures hold five maps, all false, so the tests on them pass 5 and vary the cars alone.
NrbfObject garage_object(const std::vector<bool>& cars, size_t maps) {
    NrbfObject o;
    o.class_name = "Harambe";
    o.members = {{"boughtCars", NrbfValue::of_bool_array(cars)},
                 {"boughtMaps", NrbfValue::of_bool_array(std::vector<bool>(maps, false))}};
    return o;
}

// The header and library of the fixtures followed by `tail_hex`.
std::vector<uint8_t> with_fixture_prefix(const std::string& tail_hex) {
    // The prefix is the same in every fixture, so any of them would serve. The cut drops the class
    // record and all that follows, and the tail must supply those records and the MessageEnd.
    std::vector<uint8_t> bytes = read_nrbf_fixture("coins_1000_10.bin");
    bytes.resize(kHeaderAndLibrary);
    std::vector<uint8_t> tail = from_hex(tail_hex);
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

// [SECTION] The reference files

TEST(NrbfFixtures, ReadEveryCoinsFile) {
    for (const test::CoinsFixture& f : test::coins_fixtures()) {
        SCOPED_TRACE(f.file);
        const std::vector<uint8_t> bytes = read_nrbf_fixture(f.file);
        // An int32 takes four bytes whatever its value, so 0 and 2147483647 give files of equal
        // length.
        ASSERT_EQ(bytes.size(), 139u);
        NrbfReadResult r = nrbf_read(bytes);
        ASSERT_TRUE(r.ok()) << r.error << " at " << r.error_offset;
        EXPECT_EQ(r.end, 139u);
        EXPECT_EQ(*r.object, coins_object(f.totalCoins, f.tickets));
        EXPECT_EQ(r.object->library, kNrbfDefaultLibrary);
    }
}

TEST(NrbfFixtures, ReadEveryGarageFileStoppingAtTheFirstMessageEnd) {
    for (const test::GarageFixture& f : test::garage_fixtures()) {
        SCOPED_TRACE(f.file);
        const std::vector<uint8_t> bytes = read_nrbf_fixture(f.file);
        // Checks the fixture itself first, so that a changed file is not taken for a reader error.
        ASSERT_EQ(bytes.size(), f.size);
        NrbfReadResult r = nrbf_read(bytes);
        ASSERT_TRUE(r.ok()) << r.error << " at " << r.error_offset;
        // For the overwritten file this is 178 of 180 bytes: the reader succeeds and leaves the
        // two stale bytes alone.
        EXPECT_EQ(r.end, f.end);
        EXPECT_EQ(*r.object, garage_object(f.boughtCars, 5));
        EXPECT_EQ(r.object->find("boughtCars")->as_bool_array(), f.boughtCars);
    }
}

TEST(NrbfFixtures, WriterIsByteIdentical) {
    for (const test::CoinsFixture& f : test::coins_fixtures()) {
        SCOPED_TRACE(f.file);
        // Comparing bytes is stricter than a round trip, which would pass if the reader and the
        // writer shared the same mistake.
        EXPECT_EQ(nrbf_write(coins_object(f.totalCoins, f.tickets)), read_nrbf_fixture(f.file));
    }
    for (const test::GarageFixture& f : test::garage_fixtures()) {
        SCOPED_TRACE(f.file);
        std::vector<uint8_t> expected = read_nrbf_fixture(f.file);
        expected.resize(f.end);  // the stale tail is not ours to write
        EXPECT_EQ(nrbf_write(garage_object(f.boughtCars, 5)), expected);
    }
}

// [SECTION] Other forms BinaryFormatter writes for these classes (Mono 6.8 output)

TEST(NrbfForms, WithoutMemberTypesNeedsTheKnownClass) {
    // FormatterTypeStyle.TypesWhenNeeded: ClassWithMembers, values untyped.
    const std::vector<uint8_t> coins = with_fixture_prefix(
        "0301000000085269636850657065020000000a746f74616c436f696e73077469636b657473"
        "02000000e80300000a0000000b");
    // The first array reads as 0f (array of primitives), id 3, length 3, type 01 (Boolean) and
    // elements 01 00 01. The second has id 4 and two false elements.
    const std::vector<uint8_t> garage = with_fixture_prefix(
        "030100000007486172616d6265020000000a626f75676874436172730a626f756768744d617073"
        "02000000090300000009040000000f0300000003000000010100010f04000000020000000100000b");
    // These specs supply the types that the record leaves out. The third field marks an array, so
    // the value is a reference to follow and not a flag stored inline.
    const NrbfMemberSpec coins_members[] = {{"totalCoins", NrbfType::Int32}, {"tickets", NrbfType::Int32}};
    const NrbfMemberSpec garage_members[] = {{"boughtCars", NrbfType::Boolean, true},
                                             {"boughtMaps", NrbfType::Boolean, true}};
    const NrbfClassSpec known[] = {{"RichPepe", coins_members}, {"Harambe", garage_members}};

    NrbfReadResult c = nrbf_read(coins, known);
    ASSERT_TRUE(c.ok()) << c.error;
    EXPECT_EQ(*c.object, coins_object(1000, 10));
    NrbfReadResult g = nrbf_read(garage, known);
    ASSERT_TRUE(g.ok()) << g.error;
    EXPECT_EQ(g.object->find("boughtCars")->as_bool_array(), (std::vector<bool>{1, 0, 1}));
    EXPECT_EQ(g.object->find("boughtMaps")->as_bool_array(), (std::vector<bool>{0, 0}));

    EXPECT_FALSE(nrbf_read(coins).ok());  // sizes unknown without the class
    // The class name matches but the member names are those of the garage, so a spec must not be
    // applied by class name alone.
    const NrbfClassSpec other[] = {{"RichPepe", garage_members}};
    EXPECT_FALSE(nrbf_read(coins, other).ok());  // names the class lacks
}

TEST(NrbfForms, NullAndSharedArrays) {
    // boughtCars = null; boughtMaps = {false, true}
    NrbfReadResult n = nrbf_read(with_fixture_prefix(
        "050100000007486172616d6265020000000a626f75676874436172730a626f756768744d617073"
        "07070101020000000a09030000000f03000000020000000100010b"));
    // The first member holds 0a, a null record, where a reference would stand; the second holds 09
    // and id 3, whose array follows the object.
    ASSERT_TRUE(n.ok()) << n.error;
    EXPECT_TRUE(n.object->find("boughtCars")->is_null());
    // A null array has no elements to tell its type, so the type comes from the member's
    // declaration. The writer needs it to put the member back.
    EXPECT_EQ(n.object->find("boughtCars")->type(), NrbfType::Boolean);
    EXPECT_EQ(n.object->find("boughtMaps")->as_bool_array(), (std::vector<bool>{0, 1}));
    // The writer puts the null back the same way.
    EXPECT_EQ(nrbf_read(nrbf_write(*n.object)).object, n.object);

    // boughtMaps = boughtCars: both members reference array 3.
    NrbfReadResult s = nrbf_read(with_fixture_prefix(
        "050100000007486172616d6265020000000a626f75676874436172730a626f756768744d617073"
        "0707010102000000090300000009030000000f03000000020000000101010b"));
    // The stream stores the elements once, and each member must still present the full array.
    ASSERT_TRUE(s.ok()) << s.error;
    EXPECT_EQ(s.object->find("boughtCars")->as_bool_array(), (std::vector<bool>{1, 1}));
    EXPECT_EQ(s.object->find("boughtMaps")->as_bool_array(), (std::vector<bool>{1, 1}));
}

TEST(NrbfForms, BinaryArrayOfOneDimensionReadsLikeTheSinglePrimitiveForm) {
    // garage_10_mixed with both arrays as BinaryArray: Single, then SingleOffset with bound 0.
    const std::string head =
        "050100000007486172616d6265020000000a626f75676874436172730a626f756768744d617073"
        "070701010200000009030000000904000000";
    // After 07 and the id come the array kind, the rank, the length and the element type. The
    // first array is kind 00, rank 1, length 10; the second is kind 03, which adds a lower bound,
    // here 0, after its length of 5.
    NrbfReadResult r = nrbf_read(with_fixture_prefix(
        head + "07030000000001000000" "0a000000" "0001" "01000101000000000001" +
        "07040000000301000000" "05000000" "00000000" "0001" "0000000000" "0b"));
    ASSERT_TRUE(r.ok()) << r.error << " at " << r.error_offset;
    EXPECT_EQ(*r.object, garage_object({1, 0, 1, 1, 0, 0, 0, 0, 0, 1}, 5));

    // Each row spoils the first array alone, and the second is in the plain form, so a refusal
    // comes from the row's own change. The rank 2 row declares 10 by 1, so its element count still
    // fits and the rank itself has to be refused.
    const struct {
        const char* name;
        std::string arrays;
    } bad[] = {
        {"rank 2", "07030000000002000000" "0a000000" "01000000" "0001" "01000101000000000001"},
        {"jagged", "07030000000101000000" "0a000000" "0001" "01000101000000000001"},
        {"lower bound 1", "07030000000301000000" "0a000000" "01000000" "0001" "01000101000000000001"},
        {"object elements", "07030000000001000000" "0a000000" "0200" "01000101000000000001"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(nrbf_read(with_fixture_prefix(
            head + c.arrays + "0f040000000500000001" "0000000000" "0b")).ok());
    }
}

TEST(NrbfForms, EveryFixedSizePrimitiveRoundTrips) {
    NrbfObject o;
    o.class_name = "Ns.Everything";
    // A library other than the default has to survive the round trip, as does the dotted class
    // name.
    o.library = "Other, Version=2.0.0.0, Culture=neutral, PublicKeyToken=null";
    // scalar() takes raw bits, not a converted number: 0x80 as SByte is -128, 0x3F800000 is 1.0f,
    // and 36000000000 ticks of 100 ns make one hour. Values with the top bit set expose a sign
    // extension or a cut to a narrower type.
    o.members = {
        {"b", NrbfValue::of_bool(true)},
        {"u8", NrbfValue::scalar(NrbfType::Byte, 0xFE)},
        {"i8", NrbfValue::scalar(NrbfType::SByte, 0x80)},
        {"i16", NrbfValue::scalar(NrbfType::Int16, 0x8001)},
        {"u16", NrbfValue::scalar(NrbfType::UInt16, 0xFFFF)},
        {"i32", NrbfValue::of_int32(-123456789)},
        {"u32", NrbfValue::scalar(NrbfType::UInt32, 0xDEADBEEF)},
        {"i64", NrbfValue::scalar(NrbfType::Int64, 0x8000000000000001ull)},
        {"u64", NrbfValue::scalar(NrbfType::UInt64, ~0ull)},
        {"f32", NrbfValue::scalar(NrbfType::Single, 0x3F800000)},
        {"f64", NrbfValue::scalar(NrbfType::Double, 0x400921FB54442D18ull)},
        {"span", NrbfValue::scalar(NrbfType::TimeSpan, 36000000000ull)},
        {"date", NrbfValue::scalar(NrbfType::DateTime, 0x48D5F1A5F2B4C000ull)},
        {"ints", NrbfValue::of_int32_array(std::vector<int32_t>{-1, 0, 2147483647})},
        {"none", NrbfValue::null_array(NrbfType::Int64)},
        {"flags", NrbfValue::of_bool_array({true, false})},
    };
    NrbfReadResult r = nrbf_read(nrbf_write(o));
    ASSERT_TRUE(r.ok()) << r.error << " at " << r.error_offset;
    EXPECT_EQ(*r.object, o);
    EXPECT_EQ(r.object->find("ints")->as_int32_array(), (std::vector<int32_t>{-1, 0, 2147483647}));
    EXPECT_EQ(r.object->find("i32")->as_int32(), -123456789);
    EXPECT_EQ(r.object->find("i32")->as_bool(), std::nullopt);  // typed views do not convert
    EXPECT_EQ(r.object->find("b")->as_int32(), std::nullopt);
}

// [SECTION] Damaged and hostile input

struct Edit {
    // Edits are applied in turn, so an offset counts in the bytes as the row's earlier edits left
    // them.
    size_t offset;
    std::string hex;  // bytes written over the file from `offset`, or inserted there
    // Inserting lengthens the file and shifts what follows; overwriting keeps the length, so later
    // records stay at their known offsets.
    bool insert = false;
};

// One corrupted copy of a fixture and the exact message the reader must give for it. Rewording a
// message in the reader breaks its row here.
struct Damage {
    const char* name;
    const char* fixture;
    std::vector<Edit> edits;
    const char* error;  // so each case fails for its own reason
};

TEST(NrbfHostile, EachDamageIsRejected) {
    // In coins_0_0.bin the object id is at 86, the member count at 99, the member types from 122,
    // the primitive types from 124, the library id at 126 and MessageEnd at 138. In
    // garage_10_mixed.bin the references start at 132 and 137, the first array at 142 with its
    // length at 147 and its elements from 152, the second array at 162 with its id at 163, and
    // MessageEnd is at 177.
    const Damage damages[] = {
        {"not a header first", "coins_0_0.bin", {{0, "0c"}}, "stream does not start with a header"},
        {"format version 2", "coins_0_0.bin", {{9, "02"}}, "unsupported format version"},
        {"root id 0", "coins_0_0.bin", {{1, "00"}}, "root id 0"},
        {"library name longer than the file", "coins_0_0.bin", {{22, "ffffffff07"}},
         "declared length runs past the end of the stream"},
        {"string length past 31 bits", "coins_0_0.bin", {{22, "ffffffff7f"}},
         "string length out of range"},
        {"unknown record type", "coins_0_0.bin", {{85, "11"}}, "unknown record type 17"},
        {"second header", "coins_0_0.bin", {{138, "00", true}}, "second stream header"},
        {"system class record", "coins_0_0.bin", {{85, "04"}}, "unsupported class record 4"},
        {"class that is not the root", "coins_0_0.bin", {{86, "07"}},
         "class record is not the root object"},
        {"member count negative", "coins_0_0.bin", {{99, "ffffffff"}}, "member count out of range"},
        {"member count past the file", "coins_0_0.bin", {{99, "ffffff7f"}},
         "member count out of range"},
        {"string member", "coins_0_0.bin", {{122, "01"}}, "unsupported member type 1"},
        {"class member", "coins_0_0.bin", {{122, "04"}}, "unsupported member type 4"},
        {"Char member", "coins_0_0.bin", {{124, "03"}}, "unsupported primitive type 3"},
        {"Decimal member", "coins_0_0.bin", {{124, "05"}}, "unsupported primitive type 5"},
        {"unknown library", "coins_0_0.bin", {{126, "05"}}, "class names an unknown library"},
        // Two Boolean members, the first one's byte 2, then MessageEnd.
        {"boolean member 2", "coins_0_0.bin", {{124, "0101" "02000000" "0200" "0b"}},
         "boolean byte other than 0 or 1"},
        {"no message end", "coins_0_0.bin", {{138, "0f"}}, "unexpected end of stream"},
        {"boolean element 2", "garage_10_mixed.bin", {{153, "02"}},
         "boolean byte other than 0 or 1"},
        {"boolean element ff", "garage_10_mixed.bin", {{172, "ff"}},
         "boolean byte other than 0 or 1"},
        {"array length negative", "garage_10_mixed.bin", {{147, "ffffffff"}},
         "negative array length"},
        {"array length past the file", "garage_10_mixed.bin", {{147, "ffffff7f"}},
         "array length runs past the end of the stream"},
        {"Int32 array where Boolean declared", "garage_empty.bin", {{151, "08"}},
         "array type differs from its member"},
        {"reference to a missing array", "garage_10_mixed.bin", {{133, "07"}},
         "reference to a missing array"},
        {"reference to the object itself", "garage_10_mixed.bin", {{133, "01"}},
         "reference to a missing array"},
        {"reference to id 0", "garage_10_mixed.bin", {{133, "00"}}, "reference to id 0"},
        {"array id used twice", "garage_10_mixed.bin", {{163, "03"}}, "object id used twice"},
        {"array without a reference", "garage_10_mixed.bin", {{138, "03"}},
         "array 4 is not referenced"},
        {"array member written inline", "garage_10_mixed.bin", {{132, "0f"}},
         "array member is neither a reference nor null"},
        {"member record outside an object", "garage_10_mixed.bin", {{177, "08"}},
         "record 8 outside an object"},
        {"second class record", "garage_10_mixed.bin", {{162, "05"}}, "more than one class record"},
    };
    // Lengths come in two codings. A string length holds 7 bits per byte: ffffffff07 is
    // 2147483647, the largest 31-bit value, and ffffffff7f goes beyond it. Counts are
    // little-endian int32: ffffffff is -1 and ffffff7f is 2147483647. Such numbers must be refused
    // against the bytes that remain, before anything of that size is allocated.
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.name);
        std::vector<uint8_t> bytes = read_nrbf_fixture(d.fixture);
        ASSERT_FALSE(bytes.empty());
        for (const Edit& e : d.edits) {
            const std::vector<uint8_t> patch = from_hex(e.hex);
            if (e.insert) {
                const auto at = bytes.begin() + static_cast<ptrdiff_t>(e.offset);
                bytes.insert(at, patch.begin(), patch.end());
            } else {
                // An overwrite has to fit inside the file, or memcpy would write past the vector.
                // Lengthening the file takes an insert.
                ASSERT_LE(e.offset + patch.size(), bytes.size());
                std::memcpy(bytes.data() + e.offset, patch.data(), patch.size());
            }
        }
        NrbfReadResult r = nrbf_read(bytes);
        EXPECT_FALSE(r.ok());
        // A failure hands back no partly filled object, so a caller cannot take half a record for
        // a whole one.
        EXPECT_FALSE(r.object.has_value());
        EXPECT_EQ(r.error, d.error);
    }
    // Empty input has no fixture to edit, so it is checked apart from the table.
    EXPECT_EQ(nrbf_read({}).error, "empty stream");
}

// Streams our own writer can make but a reader must still refuse.
TEST(NrbfHostile, WellFormedButRefused) {
    // The writer puts out both members under one name. Reading must refuse that, because a lookup
    // by name could not tell them apart.
    NrbfObject twice = coins_object(1, 2);
    twice.members[1].name = "totalCoins";
    EXPECT_FALSE(nrbf_read(nrbf_write(twice)).ok());

    NrbfObject wide;
    wide.class_name = "Wide";
    // 4096 members is the largest count accepted. Testing both sides of the limit catches an
    // off-by-one in either direction.
    for (int i = 0; i < 4096; ++i)
        wide.members.push_back({"m" + std::to_string(i), NrbfValue::of_bool(i & 1)});
    EXPECT_TRUE(nrbf_read(nrbf_write(wide)).ok());
    wide.members.push_back({"one_too_many", NrbfValue::of_bool(false)});
    EXPECT_FALSE(nrbf_read(nrbf_write(wide)).ok());

    // Members sharing one 1000-element array: two copies are fine, three would let a
    // stream ask for more than twice its size (and many more references for gigabytes).
    auto sharing = [](int members) {
        // Writes class record 05 with id 1, the one-letter name 58 and the member count. The count
        // is pasted in as a single hex digit, so members must stay between 1 and 9.
        std::string hex = "0501000000" "0158" "0" + std::to_string(members) + "000000";
        // Each name is a length of 1 and a letter from 61 upwards, so the members are called a, b
        // and c.
        for (int i = 0; i < members; ++i) hex += "016" + std::to_string(1 + i);
        // Two type lists follow the names: first 07 (primitive array) for each member, then 01
        // (Boolean) for each. They are separate runs, not pairs, hence the separate loops.
        for (int i = 0; i < members; ++i) hex += "07";
        for (int i = 0; i < members; ++i) hex += "01";
        hex += "02000000";
        // Each member spends five bytes on a reference to array 3, so the expanded size grows by
        // 1000 elements while the stream hardly grows.
        for (int i = 0; i < members; ++i) hex += "0903000000";
        // e8030000 is 1000 in little-endian order, and 2000 hex zeros make 1000 false elements.
        hex += "0f03000000" "e8030000" "01" + std::string(2000, '0') + "0b";
        return nrbf_read(with_fixture_prefix(hex));
    };
    NrbfReadResult two = sharing(2);
    ASSERT_TRUE(two.ok()) << two.error;
    EXPECT_EQ(two.object->find("b")->length(), 1000u);
    // The stream with two members is 1129 bytes, so 2000 elements stay under twice its size, 2258.
    // With three it is 1138 bytes, and 3000 elements exceed 2276.
    EXPECT_EQ(sharing(3).error, "shared arrays expand past twice the stream");
}

TEST(NrbfHostile, EveryTruncationFails) {
    for (const std::string& name : test::all_nrbf_fixture_names()) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> bytes = read_nrbf_fixture(name);
        // Cuts stop short of the first MessageEnd. Losing stale bytes behind it is no damage, and
        // such a file still reads.
        const size_t end = nrbf_read(bytes).end;
        // If the whole file failed to read, end could be 0 and the loop below would pass without
        // testing a single cut.
        ASSERT_GT(end, 0u);
        for (size_t cut = 0; cut < end; ++cut) {
            NrbfReadResult r = nrbf_read(std::span(bytes).first(cut));
            ASSERT_FALSE(r.ok()) << "cut at " << cut;
            // The offset may equal cut, which is where the data ran out, but must not point past
            // the bytes given.
            EXPECT_LE(r.error_offset, cut);
        }
    }
}

// Whatever a damaged file reads as, it is a whole object: writing it and reading that
// back gives the same object, and nothing past the input was used.
TEST(NrbfHostile, RandomBitFlipsGiveWholeObjectsOrErrors) {
    // mt19937 gives the same sequence everywhere for a given seed, so the round number in a
    // failure message is enough to find the input again.
    std::mt19937 rng(20240611);
    for (const std::string& name : test::all_nrbf_fixture_names()) {
        SCOPED_TRACE(name);
        const std::vector<uint8_t> original = read_nrbf_fixture(name);
        ASSERT_FALSE(original.empty());
        size_t accepted = 0;
        for (int round = 0; round < 3000; ++round) {
            std::vector<uint8_t> bytes = original;
            const int flips = 1 + static_cast<int>(rng() % 4);
            for (int i = 0; i < flips; ++i) {
                // Picks a bit of the whole file: bit 1000 is bit 0 of byte 125. The same bit can
                // come up twice and flip back, so a round may leave the file unchanged.
                const size_t bit = rng() % (bytes.size() * 8);
                bytes[bit / 8] ^= static_cast<uint8_t>(1u << (bit % 8));
            }
            NrbfReadResult r = nrbf_read(bytes);
            // Success and an empty message must go together, so callers may test either one.
            ASSERT_EQ(r.ok(), r.error.empty()) << "round " << round;
            if (!r.ok()) continue;
            ++accepted;
            ASSERT_LE(r.end, bytes.size());
            // Comparing after a second pass shows that what was accepted is complete enough to
            // save: a missing type or a dangling reference would fail to write or come back
            // different.
            NrbfReadResult again = nrbf_read(nrbf_write(*r.object));
            ASSERT_TRUE(again.ok()) << again.error << " round " << round;
            ASSERT_EQ(*again.object, *r.object) << "round " << round;
        }
        // Flips in the values and names still read; most others must not.
        EXPECT_GT(accepted, 0u);
        // Together with the check above, this catches a reader that rejects everything and one
        // that lets every change through.
        EXPECT_LT(accepted, 3000u);
    }
}

}  // namespace
}  // namespace qv
