// The BMP reader on hand-made files, one per header version, pixel format,
// RLE escape and refusal; and the output writing.
#include "pictures.h"

#include "platform/platform.h"
#include "pictures/bmp.h"
#include "stereo/viewer.h"
#include "ui/graph.h"

#include <cstring>

namespace {

using Bmp = InFolder;
using Rows = std::vector<Bytes>; // picture rows, the top one first

// The padding brings a row up to a multiple of 4 bytes: 129 leaves 1 over, so 3 are added to make
// 132, while 128 and 1024 need none.
TEST(BmpPadding, FourWidths) {
    EXPECT_EQ(bmp_todiv(128), 0);
    EXPECT_EQ(bmp_todiv(129), 3);
    EXPECT_EQ(bmp_todiv(130), 2);
    EXPECT_EQ(bmp_todiv(131), 1);
    EXPECT_EQ(bmp_todiv(1024), 0);
    EXPECT_EQ(bmp_todiv(1023), 1);
    EXPECT_EQ(bmp_todiv(1022), 2);
}

// Hand: a file laid out field by field as its header version has them.
struct Hand {
    uint32_t hs = 40; // info header size
    int w = 0, h = 0; // h < 0: top-down
    int bits = 8;
    uint32_t comp = 0;
    int entries = 4;  // colour table entries written (3 bytes each for hs 12)
    long used = -1;   // colours-used field; -1: entries
    Bytes data;       // pixel data as it lies in the file
    long offset = -1; // data offset field; -1: right after the table
    int gap = 0;      // bytes between the table and the data
    char sig[2] = {'B', 'M'};

    // Builds the file front to back: a zeroed header, the fields, the colour table, the gap, then
    // the data. Nothing is checked for sense, so the same code makes the files that must be
    // refused.
    Bytes bytes() const {
        int ent = hs == 12 ? 3 : 4;
        Bytes b(14 + hs, 0);
        auto put = [&](size_t o, uint32_t v, int n) {
            // Little-endian, and whatever falls past the end of the header is dropped. A 16-byte
            // header therefore ends at byte 30 and simply lacks the later fields instead of
            // overwriting the table.
            for (int i = 0; i < n && o + i < b.size(); ++i) b[o + i] = uint8_t(v >> (8 * i));
        };
        // Where the pixel data will really begin. With a 40-byte header, 4 entries and no gap that
        // is 14 + 40 + 16 = 70.
        size_t tab = 14 + hs, at = tab + size_t(entries) * ent + size_t(gap);
        b[0] = uint8_t(sig[0]), b[1] = uint8_t(sig[1]);
        put(10, offset < 0 ? uint32_t(at) : uint32_t(offset), 4);
        put(14, hs, 4);
        // The 12-byte header holds width and height in 16 bits each and has no compression,
        // resolution or colours-used field, so comp and used have no effect here.
        if (hs == 12) {
            put(18, uint32_t(w), 2), put(20, uint32_t(h), 2), put(22, 1, 2), put(24, bits, 2);
        } else {
            put(18, uint32_t(w), 4), put(22, uint32_t(h), 4), put(26, 1, 2), put(28, bits, 2);
            // The two resolutions differ by one so that OutputHeaderCopiesWhatTheBackgroundHas can
            // tell them apart.
            put(30, comp, 4), put(38, 2835, 4), put(42, 2836, 4),
                put(46, uint32_t(used < 0 ? entries : used), 4);
            put(50, 3, 4);
        }
        for (int i = 0; i < entries; ++i)
            for (int c = 0; c < ent; ++c) b.push_back(colour(i, c));
        // Filler that no expected row contains, so a reader that ignores the offset field and
        // starts in the gap gives wrong pixels.
        b.insert(b.end(), size_t(gap), 0xEE);
        b.insert(b.end(), data.begin(), data.end());
        // The file size goes in last, because b has its full length only now.
        put(2, uint32_t(b.size()), 4);
        return b;
    }
    // Byte c of table entry i, cut to 8 bits. Entry 0 is 1, 2, 3, 4 and entry 1 is 59, 89, 119,
    // 149, so the channels differ, and an entry that was read is not mistaken for one left at
    // zero.
    static uint8_t colour(int i, int c) { return uint8_t(i * (c + 2) * 29 + c + 1); }
};

// rows_of: the picture bmp_read made, top row first.
Rows rows_of(const Picture &k) {
    // bmp_row counts from the top whichever way the file was stored. Each row is cut at gor, which
    // leaves the padding out of the comparison.
    Rows r;
    for (int y = 0; y < k.vert; ++y) r.emplace_back(bmp_row(k, y), bmp_row(k, y) + k.gor);
    return r;
}

struct Case {
    const char *name;
    Hand f;
    Rows want;
};

// 8-bit 3 x 2: top row 1 2 3, bottom row 4 5 6, bottom row first in the file.
const Bytes px8 = {4, 5, 6, 0, 1, 2, 3, 0};
const Rows rows8 = {{1, 2, 3}, {4, 5, 6}};

// The 3 x 2 picture of px8 under a header of hs bytes. Each row is 3 pixels and 1 byte of padding.
Hand h8(uint32_t hs, int entries = 4) {
    Hand f;
    f.hs = hs, f.w = 3, f.h = 2, f.entries = entries, f.data = px8;
    return f;
}
// Pixel values in these cases may exceed the 4 table entries written: the rows compare indices,
// not colours, and an index without an entry is still accepted.
Hand rle8(Bytes d, int w = 4, int h = 3) {
    Hand f;
    f.w = w, f.h = h, f.comp = 1, f.data = std::move(d);
    return f;
}
// Always 5 x 2, with the 16 colours that a 4-bit pixel can name. The odd width makes a row end in
// the middle of a byte.
Hand rle4(Bytes d) {
    Hand f;
    f.w = 5, f.h = 2, f.bits = 4, f.comp = 2, f.entries = 16, f.data = std::move(d);
    return f;
}

class Read : public Bmp, public ::testing::WithParamInterface<Case> {};

TEST_P(Read, RowsAndColours) {
    const Case &c = GetParam();
    save("a.bmp", c.f.bytes());
    Picture k;
    ASSERT_EQ(bmp_read("a.bmp", &k), PICTURE_OK);
    EXPECT_EQ(rows_of(k), c.want);
    int ent = c.f.hs == 12 ? 3 : 4;
    for (int i = 0; i < 256; ++i)
        for (int ch = 0; ch < 4; ++ch) {
            // Entries beyond the file's table must be zero, and so must the fourth byte when the
            // table has 3 bytes an entry. For os2_1x_12_short_table no field gives the number of
            // colours, yet entry 5 and up must be zero, so pixel data must not be taken for
            // colours.
            int want = i < c.f.entries && ch < ent ? Hand::colour(i, ch) : 0;
            ASSERT_EQ(k.pal[i][ch], want) << "entry " << i << " byte " << ch;
        }
    // The todiv bytes after the last pixel of each decoded row are zero too, for packed and
    // compressed sources alike.
    for (int y = 0; y < k.vert; ++y)
        for (int p = 0; p < k.todiv; ++p) ASSERT_EQ(bmp_row(k, y)[k.gor + p], 0);
}

// Takes the file by value and returns the changed copy, so that a case can be written as one
// expression: a good base and the one thing that differs.
Hand with(Hand f, const std::function<void(Hand &)> &change) {
    change(f);
    return f;
}

// An offset of 0, past the end or inside the header is unusable, and the data is then found right
// after the table; a plausible one is followed, as over the 6-byte gap. In short_data the file
// holds 4 5 6 0 1 2, so the bottom row is whole and the last pixel of the top row reads as 0.
INSTANTIATE_TEST_SUITE_P(
    Headers, Read,
    ::testing::Values(
        Case{"os2_1x_12", h8(12, 256), rows8}, Case{"os2_1x_12_short_table", h8(12, 5), rows8},
        Case{"os2_2x_16", h8(16), rows8}, Case{"os2_2x_20", h8(20), rows8},
        Case{"os2_2x_64", h8(64), rows8}, Case{"info_40", h8(40), rows8},
        Case{"info_52", h8(52), rows8}, Case{"info_56", h8(56), rows8},
        Case{"info_108", h8(108), rows8}, Case{"info_124", h8(124), rows8},
        Case{"table_256", h8(40, 256), rows8},
        Case{"table_0_is_256", with(h8(40, 256), [](Hand &f) { f.used = 0; }), rows8},
        Case{"top_down", with(h8(40), [](Hand &f) { f.h = -2, f.data = {1, 2, 3, 0, 4, 5, 6, 0}; }),
             rows8},
        Case{"offset_0", with(h8(40), [](Hand &f) { f.offset = 0; }), rows8},
        Case{"offset_past_end", with(h8(40), [](Hand &f) { f.offset = 100000; }), rows8},
        Case{"offset_in_header", with(h8(124), [](Hand &f) { f.offset = 20; }), rows8},
        Case{"offset_after_a_gap",
             with(h8(40), [](Hand &f) { f.gap = 6, f.offset = 14 + 40 + 16 + 6; }), rows8},
        Case{"bytes_after_the_pixels",
             with(h8(40), [](Hand &f) { f.data.push_back(9), f.data.push_back(9); }), rows8},
        Case{"short_data", with(h8(40), [](Hand &f) { f.data.resize(6); }), {{1, 2, 0}, {4, 5, 6}}},
        Case{"bits_1",
             with(h8(40, 2),
                  [](Hand &f) {
                      // The highest bit is the leftmost pixel. Ten pixels take 2 bytes, padded to
                      // 4: 10110000 01 gives 1 0 1 1 0 0 0 0 0 1, the bottom row.
                      f.w = 10, f.bits = 1,
                      f.data = {0b10110000, 0b01000000, 0, 0, 0b01010101, 0b11000000, 0, 0};
                  }),
             {{0, 1, 0, 1, 0, 1, 0, 1, 1, 1}, {1, 0, 1, 1, 0, 0, 0, 0, 0, 1}}},
        Case{"bits_4",
             with(h8(40, 16),
                  [](Hand &f) {
                      // The high half of a byte comes first: AB CD E0 is 10 11 12 13 14, and the
                      // last half byte is filler. Three bytes are padded to 4.
                      f.w = 5, f.bits = 4, f.data = {0xAB, 0xCD, 0xE0, 0, 0x12, 0x34, 0x50, 0};
                  }),
             {{1, 2, 3, 4, 5}, {10, 11, 12, 13, 14}}},
        Case{"bits_4_os2_1x",
             with(h8(12, 16),
                  [](Hand &f) {
                      f.w = 3, f.bits = 4, f.data = {0x12, 0x30, 0, 0, 0x45, 0x60, 0, 0};
                  }),
             {{4, 5, 6}, {1, 2, 3}}}),
    [](const auto &i) { return std::string(i.param.name); });

// A width of 0 is a picture with rows and no columns, in every layout.
INSTANTIATE_TEST_SUITE_P(
    NoColumns, Read,
    ::testing::Values(
        Case{"width_0", with(h8(40), [](Hand &f) { f.w = 0, f.data = {}; }), {{}, {}}},
        Case{"width_0_os2_1x", with(h8(12), [](Hand &f) { f.w = 0; }), {{}, {}}},
        Case{"width_0_top_down", with(h8(124), [](Hand &f) { f.w = 0, f.h = -3; }), {{}, {}, {}}},
        Case{"width_0_bits_4", with(h8(40, 16), [](Hand &f) { f.w = 0, f.bits = 4; }), {{}, {}}},
        Case{"width_0_rle8", rle8({2, 5, 0, 0, 0, 1}, 0, 2), {{}, {}}}),
    [](const auto &i) { return std::string(i.param.name); });

// A pair is a count and a value; a count of 0 makes it an escape: 0 ends the line, 1 ends the
// bitmap, 2 moves right and up by the next two bytes, and 3 or more gives that many literal
// pixels, padded to an even number of bytes. Rows fill from the bottom unless the height is
// negative. In rle8_delta, 0 2 1 1 goes to column 1 of the middle row, where 2 4 writes 4 4.
// Pixels never written stay 0, what falls outside the picture is dropped, and data that stops
// early still gives a picture.
INSTANTIATE_TEST_SUITE_P(
    Rle, Read,
    ::testing::Values(
        Case{"rle8_runs_end_of_line_end_of_bitmap",
             rle8({3, 7, 0, 0, 2, 9, 0, 0, 4, 1, 0, 1}),
             {{1, 1, 1, 1}, {9, 9, 0, 0}, {7, 7, 7, 0}}},
        Case{"rle8_absolute_odd_padded",
             rle8({0, 3, 5, 6, 7, 0, 1, 8, 0, 1}),
             {{0, 0, 0, 0}, {0, 0, 0, 0}, {5, 6, 7, 8}}},
        Case{"rle8_delta",
             rle8({0, 2, 1, 1, 2, 4, 0, 1}),
             {{0, 0, 0, 0}, {0, 4, 4, 0}, {0, 0, 0, 0}}},
        Case{"rle8_run_past_row_end_clipped",
             rle8({6, 3, 0, 0, 1, 2, 0, 1}),
             {{0, 0, 0, 0}, {2, 0, 0, 0}, {3, 3, 3, 3}}},
        Case{"rle8_absolute_past_row_end_clipped",
             rle8({0, 5, 1, 2, 3, 4, 5, 0, 0, 0, 1, 6, 0, 1}),
             {{0, 0, 0, 0}, {6, 0, 0, 0}, {1, 2, 3, 4}}},
        Case{"rle8_delta_past_the_picture",
             rle8({0, 2, 0, 5, 4, 9, 0, 1}),
             {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}},
        Case{"rle8_lines_past_the_picture",
             rle8({1, 1, 0, 0, 1, 2, 0, 0, 1, 3, 0, 0, 1, 4, 0, 0, 1, 5}),
             {{3, 0, 0, 0}, {2, 0, 0, 0}, {1, 0, 0, 0}}},
        Case{"rle8_no_end_of_bitmap", rle8({2, 5}), {{0, 0, 0, 0}, {0, 0, 0, 0}, {5, 5, 0, 0}}},
        Case{"rle8_cut_inside_absolute",
             rle8({0, 4, 8, 9}),
             {{0, 0, 0, 0}, {0, 0, 0, 0}, {8, 9, 0, 0}}},
        Case{"rle8_top_down",
             with(rle8({1, 1, 0, 0, 1, 2, 0, 1}), [](Hand &f) { f.h = -3; }),
             {{1, 0, 0, 0}, {2, 0, 0, 0}, {0, 0, 0, 0}}},
        Case{"rle4_runs", rle4({5, 0x12, 0, 0, 3, 0x34, 0, 1}), {{3, 4, 3, 0, 0}, {1, 2, 1, 2, 1}}},
        Case{"rle4_absolute_padded",
             rle4({0, 5, 0x12, 0x34, 0x50, 0, 0, 0, 2, 0x99, 0, 1}),
             {{9, 9, 0, 0, 0}, {1, 2, 3, 4, 5}}},
        Case{"rle4_absolute_even",
             rle4({0, 3, 0x56, 0x70, 1, 0x80, 0, 1}),
             {{0, 0, 0, 0, 0}, {5, 6, 7, 8, 0}}},
        Case{"rle4_delta", rle4({0, 2, 2, 1, 2, 0xAB, 0, 1}), {{0, 0, 10, 11, 0}, {0, 0, 0, 0, 0}}},
        Case{"rle4_run_past_row_end", rle4({7, 0x12, 0, 1}), {{0, 0, 0, 0, 0}, {1, 2, 1, 2, 1}}}),
    [](const auto &i) { return std::string(i.param.name); });

struct NotRead {
    const char *name;
    Hand f;
    Refusal why;
};

class Refused : public Bmp, public ::testing::WithParamInterface<NotRead> {};

TEST_P(Refused, WithItsReason) {
    const NotRead &c = GetParam();
    save("a.bmp", c.f.bytes());
    Picture k;
    EXPECT_EQ(bmp_read("a.bmp", &k), c.why);
    // A refused file leaves no rows behind, so rows tells a caller whether there is a picture to
    // use.
    EXPECT_EQ(k.rows, nullptr);
}

// Where a file has several faults the reason depends on which counts first. JPEG and PNG are named
// although their bit count is 0, but 32 bits with bitfields is reported as 32-bit colour.
// Compression 3 means bitfields under a 40-byte header and Huffman under the 64-byte one. The
// largest side taken is 32767. The last height is the lowest 32-bit integer, whose sign cannot be
// turned within 32 bits.
INSTANTIATE_TEST_SUITE_P(
    Table, Refused,
    ::testing::Values(
        NotRead{"signature", with(h8(40), [](Hand &f) { f.sig[0] = 'M', f.sig[1] = 'B'; }),
                BMP_SIGNATURE},
        NotRead{"header_8", h8(8), BMP_HEADER}, NotRead{"header_100", h8(100), BMP_HEADER},
        NotRead{"header_0", h8(0), BMP_HEADER},
        NotRead{"bits_16", with(h8(40), [](Hand &f) { f.bits = 16; }), BMP_COLOUR16},
        NotRead{"bits_24", with(h8(40), [](Hand &f) { f.bits = 24; }), BMP_COLOUR24},
        NotRead{"bits_24_os2_1x", with(h8(12), [](Hand &f) { f.bits = 24; }), BMP_COLOUR24},
        NotRead{"bits_32", with(h8(124), [](Hand &f) { f.bits = 32, f.comp = 3; }), BMP_COLOUR32},
        NotRead{"bits_2", with(h8(40), [](Hand &f) { f.bits = 2; }), BMP_BITS},
        NotRead{"bitfields", with(h8(40), [](Hand &f) { f.comp = 3; }), BMP_BITFIELDS},
        NotRead{"alpha_bitfields", with(h8(56), [](Hand &f) { f.comp = 6; }), BMP_BITFIELDS},
        NotRead{"jpeg", with(h8(124), [](Hand &f) { f.comp = 4, f.bits = 0; }), BMP_JPEG},
        NotRead{"png", with(h8(124), [](Hand &f) { f.comp = 5, f.bits = 0; }), BMP_PNG},
        NotRead{"os2_huffman", with(h8(64), [](Hand &f) { f.comp = 3, f.bits = 1; }),
                BMP_COMPRESSION},
        NotRead{"rle8_in_4_bits", with(h8(40), [](Hand &f) { f.comp = 1, f.bits = 4; }),
                BMP_COMPRESSION},
        NotRead{"rle4_in_8_bits", with(h8(40), [](Hand &f) { f.comp = 2; }), BMP_COMPRESSION},
        NotRead{"compression_9", with(h8(40), [](Hand &f) { f.comp = 9; }), BMP_COMPRESSION},
        NotRead{"width_negative", with(h8(40), [](Hand &f) { f.w = -3; }), BMP_WIDTH},
        NotRead{"width_minus_1_top_down", with(h8(40), [](Hand &f) { f.w = -1, f.h = -2; }),
                BMP_WIDTH},
        NotRead{"width_32768", with(h8(40), [](Hand &f) { f.w = 32768; }), BMP_TOO_BIG},
        NotRead{"height_32768", with(h8(40), [](Hand &f) { f.h = 32768; }), BMP_TOO_BIG},
        NotRead{"height_minus_32768", with(h8(40), [](Hand &f) { f.h = -32768; }), BMP_TOO_BIG},
        NotRead{"height_32768_os2_1x", with(h8(12), [](Hand &f) { f.h = 32768; }), BMP_TOO_BIG},
        NotRead{"height_huge", with(h8(40), [](Hand &f) { f.h = -0x7FFFFFFF - 1; }), BMP_TOO_BIG}),
    [](const auto &i) { return std::string(i.param.name); });

TEST_F(Bmp, FilesThatAreNoPictures) {
    save("empty.bmp", Bytes{});
    // The signature is right but the file ends before the header size, so the header is what gets
    // refused.
    save("bm.bmp", Bytes{'B', 'M'});
    Bytes whole = h8(40).bytes();
    save("cut.bmp", Bytes(whole.begin(), whole.begin() + 18)); // cut before the width: 0 bits
    Picture k;
    EXPECT_EQ(bmp_read("none.bmp", &k), PICTURE_NOFILE);
    EXPECT_EQ(bmp_read("empty.bmp", &k), BMP_SIGNATURE);
    EXPECT_EQ(bmp_read("bm.bmp", &k), BMP_HEADER);
    EXPECT_EQ(bmp_read("cut.bmp", &k), BMP_BITS);
    // A directory can carry a picture's name; it counts as no file.
    std::filesystem::create_directory("dir.bmp");
    EXPECT_EQ(bmp_read("dir.bmp", &k), PICTURE_NOFILE);
}

// The common layout is used where it lies in the file, and decodes exactly
// as the old reading found it: rows from the end, table at 54.
TEST_F(Bmp, CommonLayoutAsBefore) {
    // The widths cover all four remainders by 4, and so each amount of padding from 0 to 3.
    for (int w : {1, 2, 3, 4, 5, 127, 128, 129, 130, 131, 256, 1024})
        for (int h : {1, 2, 7}) {
            Bytes b = random_pic(w, h, unsigned(w * 7 + h)).bytes();
            save("a.bmp", b);
            Picture k;
            ASSERT_EQ(bmp_read("a.bmp", &k), PICTURE_OK);
            ASSERT_EQ(k.gor, w);
            ASSERT_EQ(k.vert, h);
            // 1078 is 14 + 40 + 256 * 4, the end of a full table. Equal pointers prove that the
            // rows were not copied, so they live only as long as the buffer in k.file.
            EXPECT_EQ(k.rows, k.file.get() + 1078) << "read in place";
            EXPECT_EQ(std::memcmp(k.pal, b.data() + 54, 1024), 0);
            long stride = (w + 3) / 4 * 4;
            // Row 0 is the last stride of the file and row y begins y + 1 strides before its end.
            // For a width of 129 the stride is 132.
            for (int y = 0; y < h; ++y)
                ASSERT_EQ(Bytes(bmp_row(k, y), bmp_row(k, y) + w),
                          Bytes(b.end() - (y + 1) * stride, b.end() - (y + 1) * stride + w));
        }
}

// A picture announced far larger than its file costs no more than the rows used.
TEST_F(Bmp, HugeAnnouncedPictureInATinyFile) {
    // Both sides are at the limit, about a gigabyte of pixels, while the file has 14 + 40 + 16 + 4
    // = 74 bytes. The negative height puts the run of three sevens in row 0, and the last row,
    // never reached by the data, must still read as 0.
    Hand f = rle8({3, 7, 0, 1}, 32767, -32767);
    save("a.bmp", f.bytes());
    Picture k;
    ASSERT_EQ(bmp_read("a.bmp", &k), PICTURE_OK);
    EXPECT_EQ(bmp_row(k, 0)[2], 7);
    EXPECT_EQ(bmp_row(k, 32766)[0], 0);
}

TEST_F(Bmp, PaletteLoadsTheDecodedTable) {
    save("a.bmp", h8(40, 16).bytes());
    initgraph(false);
    // Stale values, so that entries 16 and up pass only if bmp_palette sets them to zero rather
    // than skipping them.
    std::memset(dac, 9, sizeof dac);
    Picture k;
    ASSERT_EQ(bmp_read("a.bmp", &k), PICTURE_OK);
    bmp_palette(k);
    for (int i = 0; i < 256; ++i) {
        // The file's order is blue, green, red and the dac's is red, green, blue, with 6 bits
        // each. Entry 1 has 119 in byte 2, so its red is 119 >> 2 = 29.
        EXPECT_EQ(dac[i][0], i < 16 ? Hand::colour(i, 2) >> 2 : 0) << i;
        EXPECT_EQ(dac[i][1], i < 16 ? Hand::colour(i, 1) >> 2 : 0) << i;
        EXPECT_EQ(dac[i][2], i < 16 ? Hand::colour(i, 0) >> 2 : 0) << i;
    }
}

// The header fields the output copies: from a header that has them, or 0.
TEST_F(Bmp, OutputHeaderCopiesWhatTheBackgroundHas) {
    // The 12 and 16-byte headers end before byte 38, where the resolutions start; the 40 and
    // 124-byte ones reach past byte 50.
    for (uint32_t hs : {12u, 16u, 40u, 124u}) {
        Bytes b = h8(hs).bytes();
        // These four bytes belong to the 14-byte file header, which every version has, so they are
        // copied for all four sizes.
        b[6] = 0x11, b[7] = 0x22, b[8] = 0x33, b[9] = 0x44;
        save("a.bmp", b);
        Picture k;
        ASSERT_EQ(bmp_read("a.bmp", &k), PICTURE_OK);
        uint8_t z[ZAGLVK_SIZE];
        bmp_header(k, 5, 3, z);
        auto u32 = [&](size_t o) {
            return uint32_t(z[o] | z[o + 1] << 8 | z[o + 2] << 16 | z[o + 3] << 24);
        };
        EXPECT_EQ(u32(6), 0x44332211u) << hs;
        EXPECT_EQ(u32(38), hs >= 40 ? 2835u : 0u) << hs;
        EXPECT_EQ(u32(42), hs >= 40 ? 2836u : 0u) << hs;
        EXPECT_EQ(u32(50), hs >= 40 ? 3u : 0u) << hs;
        // The output is 5 x 3: each row is padded to 8 bytes, 24 in all, after 1078 bytes of
        // header and table.
        EXPECT_EQ(u32(2), 1078u + 24) << hs;
        // The output always announces a full table, though this background has only 4 entries; the
        // rest of k.pal is zero.
        EXPECT_EQ(u32(46), 256u);
        EXPECT_EQ(std::memcmp(z + 54, k.pal, 1024), 0);
    }
}

// The rows written, top first, for a test's callback.
std::vector<Bytes> rows_out;
// Gives bmp_write the row it asks for by number. The pointer stays good because rows_out does not
// change during the write.
const uint8_t *row_out(int y) {
    return rows_out[y].data();
}

TEST_F(Bmp, WrittenRowsReadBackTheSame) {
    Picture bg_picture;
    save("bg.bmp", random_pic(4, 1, 1));
    ASSERT_EQ(bmp_read("bg.bmp", &bg_picture), PICTURE_OK);
    for (int w : {1024, 1023, 1022, 1021, 128, 129, 130, 131}) {
        // The outer remainder turns 4 into 0 for widths that need no padding: 1024 gives 0 and
        // 1021 gives 3.
        int h = 5, pad = (4 - w % 4) % 4;
        rows_out.clear();
        // Seeded with the width, so each run of the test writes the same pixels.
        std::mt19937 g(w);
        for (int y = 0; y < h; ++y) {
            Bytes r(w);
            for (uint8_t &v : r) v = uint8_t(g());
            rows_out.push_back(r);
        }
        uint8_t zaglvk[ZAGLVK_SIZE];
        bmp_header(bg_picture, w, h, zaglvk);
        ASSERT_EQ(bmp_write("stereo.bmp", zaglvk, w, h, row_out), PICTURE_OK);
        Bytes b = load("stereo.bmp");
        // Each pass replaces the file of the pass before. At width 128 it shrinks from 6198 bytes
        // to 1718, so the exact size also shows that nothing of the longer file remains.
        ASSERT_EQ(b.size(), size_t(1078 + h * (w + pad))) << w;
        Picture k;
        ASSERT_EQ(bmp_read("stereo.bmp", &k), PICTURE_OK);
        EXPECT_EQ(k.gor, w);
        EXPECT_EQ(k.vert, h);
        EXPECT_EQ(rows_of(k), rows_out) << w;
        // Row y from the top is number h - y in the file, so its padding is the last pad bytes
        // before 1078 + (h - y) * (w + pad).
        for (int y = 0; y < h; ++y)
            for (int i = 0; i < pad; ++i) EXPECT_EQ(b[1078 + (h - y) * (w + pad) - pad + i], 0);
        for (auto &e : std::filesystem::directory_iterator("."))
            EXPECT_TRUE(e.path().filename() == "stereo.bmp" || e.path().filename() == "bg.bmp")
                << "no temporary file left";
    }
}

} // namespace
