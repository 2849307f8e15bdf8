// The coins and garage records against the peer-written reference files, and what
// makes a file not hold the record the game expects.
#include "progress/save_records.h"

#include <gtest/gtest.h>

#include "platform/storage/nrbf.h"
#include "platform/storage/nrbf_fixtures.h"

namespace qv {
namespace {

using test::read_nrbf_fixture;

// Holds the record codecs to fixture bytes in both directions, then gives them streams built with
// nrbf_write, spliced together or damaged, to fix what they refuse. A decoder returns an empty
// optional on refusal and puts the reason in the error string when the caller passes one; an
// encoder returns the whole stream as bytes. Each test makes its own input, so the tests share no
// state and can run in any order.
TEST(SaveRecords, CoinsFilesDecodeAndEncodeByteForByte) {
    for (const test::CoinsFixture& f : test::coins_fixtures()) {
        SCOPED_TRACE(f.file);
        const std::vector<uint8_t> bytes = read_nrbf_fixture(f.file);
        std::string error;
        std::optional<RichPepe> r = decode_rich_pepe(bytes, &error);
        ASSERT_TRUE(r.has_value()) << error;
        EXPECT_EQ(r->totalCoins, f.totalCoins);
        EXPECT_EQ(r->tickets, f.tickets);
        EXPECT_EQ(encode_rich_pepe(*r), bytes);
    }
}

TEST(SaveRecords, GarageFilesDecodeAndEncodeByteForByte) {
    for (const test::GarageFixture& f : test::garage_fixtures()) {
        SCOPED_TRACE(f.file);
        std::vector<uint8_t> bytes = read_nrbf_fixture(f.file);
        std::string error;
        std::optional<Harambe> r = decode_harambe(bytes, &error);
        ASSERT_TRUE(r.has_value()) << error;
        EXPECT_EQ(r->boughtCars, f.boughtCars);
        // Vector equality compares the length too, so each garage file has to yield exactly five
        // entries, all false.
        EXPECT_EQ(r->boughtMaps, std::vector<bool>(5, false));
        // The decoder above was given the whole file. Cutting at f.end leaves out whatever follows
        // the record, which the encoder is not expected to reproduce.
        bytes.resize(f.end);
        EXPECT_EQ(encode_harambe(*r), bytes);
    }
}

// Each of these is a well-formed stream that is still not the record asked for.
TEST(SaveRecords, OnlyTheExpectedClassWithItsMembersDecodes) {
    EXPECT_FALSE(decode_harambe(read_nrbf_fixture("coins_1000_10.bin")).has_value());
    std::string error;
    // Here the class name decides the refusal, and the message names both the class found and the
    // one asked for.
    EXPECT_FALSE(decode_rich_pepe(read_nrbf_fixture("garage_12.bin"), &error).has_value());
    EXPECT_EQ(error, "holds a Harambe, not a RichPepe");

    // Builds a RichPepe stream with the members in the order given, so the cases below differ only
    // in their members.
    auto coins_with = [](std::vector<NrbfMember> members) {
        NrbfObject o;
        o.class_name = "RichPepe";
        o.members = std::move(members);
        return decode_rich_pepe(nrbf_write(o));
    };
    // A member the class lacks is ignored, as .NET does.
    std::optional<RichPepe> extra = coins_with({{"gems", NrbfValue::of_int32(9)},
                                                {"tickets", NrbfValue::of_int32(4)},
                                                {"totalCoins", NrbfValue::of_int32(77)}});
    ASSERT_TRUE(extra.has_value());
    // Members are matched by name and not by position: gems comes first and tickets precedes
    // totalCoins, yet 77 and 4 reach their own fields.
    EXPECT_EQ(extra->totalCoins, 77);
    EXPECT_EQ(extra->tickets, 4);
    // A missing or mistyped member would silently zero the player's coins: refuse it.
    EXPECT_FALSE(coins_with({{"totalCoins", NrbfValue::of_int32(77)}}).has_value());
    // 77 would fit an Int32, so it is the declared type that is refused, not the value.
    EXPECT_FALSE(coins_with({{"totalCoins", NrbfValue::scalar(NrbfType::Int64, 77)},
                             {"tickets", NrbfValue::of_int32(4)}}).has_value());

    NrbfObject ns;
    // The class name is compared whole. Both members are present with the right types, and the
    // namespace prefix alone is enough for a refusal.
    ns.class_name = "Game.RichPepe";
    ns.members = {{"totalCoins", NrbfValue::of_int32(1)}, {"tickets", NrbfValue::of_int32(2)}};
    EXPECT_FALSE(decode_rich_pepe(nrbf_write(ns)).has_value());
}

TEST(SaveRecords, NullArraysReadAsEmpty) {
    NrbfObject o;
    o.class_name = "Harambe";
    o.members = {{"boughtCars", NrbfValue::null_array(NrbfType::Boolean)},
                 {"boughtMaps", NrbfValue::of_bool_array({false, false})}};
    std::optional<Harambe> r = decode_harambe(nrbf_write(o));
    ASSERT_TRUE(r.has_value());
    EXPECT_TRUE(r->boughtCars.empty());
    // Two entries here against five in the fixtures: the length comes from the stream, not from a
    // fixed number of maps.
    EXPECT_EQ(r->boughtMaps.size(), 2u);

    // members[0] is boughtCars. A null array still states its element type, and that type is
    // checked although there are no elements to read.
    o.members[0].value = NrbfValue::null_array(NrbfType::Int32);
    EXPECT_FALSE(decode_harambe(nrbf_write(o)).has_value());
}

TEST(SaveRecords, FilesWrittenWithoutMemberTypesDecode) {
    // BinaryFormatter with TypesWhenNeeded (Mono 6.8): ClassWithMembers, raw Int32 values.
    std::vector<uint8_t> bytes = read_nrbf_fixture("coins_1000_10.bin");
    // The first 85 bytes of the fixture supply the start of the stream and the tail replaces all
    // the rest. Another cut would leave the two halves not meeting at a record boundary.
    bytes.resize(85);
    const std::vector<uint8_t> tail = test::from_hex(
        "0301000000085269636850657065020000000a746f74616c436f696e73077469636b657473"
        "020000002a000000070000000b");
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    std::string error;
    std::optional<RichPepe> r = decode_rich_pepe(bytes, &error);
    ASSERT_TRUE(r.has_value()) << error;
    EXPECT_EQ(r->totalCoins, 42);
    EXPECT_EQ(r->tickets, 7);
}

TEST(SaveRecords, DamagedBytesSayWhere) {
    std::vector<uint8_t> bytes = read_nrbf_fixture("garage_10_mixed.bin");
    // A boolean byte of 2 is refused instead of being read as true. The reported offset counts
    // from zero at the start of the stream, just like this index.
    bytes[153] = 2;
    std::string error;
    EXPECT_FALSE(decode_harambe(bytes, &error).has_value());
    EXPECT_EQ(error, "boolean byte other than 0 or 1 at byte 153");
    // The string still holds the previous message; the exact comparison below shows that a new
    // error replaces it and is not appended.
    EXPECT_FALSE(decode_rich_pepe({}, &error).has_value());
    EXPECT_EQ(error, "empty stream at byte 0");
}

}  // namespace
}  // namespace qv
