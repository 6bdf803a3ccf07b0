// The kinds of picture tavrino-convert reads: what they cost, which the plain
// tool hands to the full one, those it refuses and why, and the ImageMagick
// commands its refusals and warnings give, run as they stand.
#include "convert_run.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

// A picture costs what its headers say it needs, never the rest of its file:
// a picture padded to a 6 GB sparse file costs what it costs unpadded, and a
// tiny RLE file announcing 32767 x 32767 is refused for its width before a
// row of it is decoded.
TEST_F(Convert, PicturesCostWhatTheirHeadersName) {
    save("bg.bmp", random_pic(200, 300, 1));
    save("d.bmp", random_pic(600, 300, 2));
    Ran plain = run({"bg.bmp", "d.bmp"});
    ASSERT_EQ(plain.status, 0);
    Bytes want = load("stereo.bmp");
    for (const char *n : {"bg.bmp", "d.bmp"}) {
        std::filesystem::copy_file(n, std::string("long-") + n);
        std::filesystem::resize_file(std::string("long-") + n, 6000000000);
    }
    for (auto args : {std::vector<std::string>{"long-bg.bmp", "d.bmp"},
                      std::vector<std::string>{"bg.bmp", "long-d.bmp"}}) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        std::filesystem::remove("stereo.bmp");
        Ran r = run(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_LT(r.peak_kib, plain.peak_kib + 4096);
        EXPECT_EQ(load("stereo.bmp"), want);
    }

    {
        // Every row a run of 32895 pixels, so that decoding it would touch
        // all of the 1 GiB it announces. (Freed before the runs: a child's
        // peak counts what it held before it became tavrino-convert.)
        Bytes rle;
        for (int y = 0; y < 32767; ++y) {
            for (int i = 0; i < 129; ++i) rle.insert(rle.end(), {255, 7});
            rle.insert(rle.end(), {0, 0});
        }
        rle.insert(rle.end(), {0, 1});
        Pic huge;
        huge.w = 1, huge.h = 1;
        Bytes h = huge.bytes();
        h.resize(1078);
        auto put32 = [&](size_t o, uint32_t v) {
            for (int i = 0; i < 4; ++i) h[o + i] = uint8_t(v >> (8 * i));
        };
        put32(18, 32767), put32(22, 32767), put32(30, 1), put32(34, uint32_t(rle.size()));
        h.insert(h.end(), rle.begin(), rle.end());
        put32(2, uint32_t(h.size()));
        save("huge.bmp", h);
    }
    save("small.bmp", random_pic(128, 64, 3));
    // Measured again here: a child's peak counts what this process holds
    // when it forks, and a sanitizer keeps freed memory a while.
    Ran again = run({"bg.bmp", "d.bmp"});
    ASSERT_EQ(again.status, 0);
    for (auto args : {std::vector<std::string>{"huge.bmp", "small.bmp"},
                      std::vector<std::string>{"small.bmp", "huge.bmp"}}) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        Ran r = run(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_LT(r.peak_kib, again.peak_kib + 4096);
    }
}

// The plain tool hands every picture but a palette BMP to the full one; where
// that is missing, the palette BMP reader's refusals stand, and the fine mode
// says what it lacks. Palette BMP files need no full tool.
TEST_F(Convert, PlainToolAloneRefusesOtherKinds) {
    if (std::system("convert -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ImageMagick";
    save("bg.bmp", random_pic(130, 10, 1));
    save("d.bmp", random_pic(40, 10, 2));
    ASSERT_EQ(std::system("convert bg.bmp bg.png && convert d.bmp -type TrueColor BMP3:d24.bmp"),
              0);
    // Through the tool as built, beside the full one, both are read.
    Ran both = run({"bg.png", "d24.bmp"});
    EXPECT_EQ(both.status, 0) << both.err;
    std::filesystem::remove("stereo.bmp");
    std::filesystem::create_directory("alone");
    std::filesystem::copy_file(TAVRINO_CONVERT, "alone/tavrino-convert");
    struct Restore {
        ~Restore() { convert_path = TAVRINO_CONVERT; }
    } restore;
    convert_path = std::filesystem::absolute("alone/tavrino-convert");
    expect_messages({
        {"bg.png", "d.bmp", 5,
         "bg.png (the BACKGROUND): not a BMP file (it does not begin with \"BM\")" +
             MAKE_TEXTURE_EN,
         "bg.png (BACKGROUND): это не BMP-файл (он начинается не с \"BM\")" + MAKE_TEXTURE_RU},
        {"bg.bmp", "d24.bmp", 6,
         "d24.bmp (the depth map): 24-bit colour BMP files are not supported; save it with 256 "
         "colours (8 bits)" +
             MAKE_DEPTH_EN,
         "d24.bmp (карта глубины): 24-битные цветные BMP-файлы не поддерживаются; сохраните его с "
         "256 цветами (8 бит)" +
             MAKE_DEPTH_RU},
    });
    for (bool ru : {false, true}) {
        Ran fine = run({"--fine", "bg.bmp", "d.bmp"}, 0, 0, 0, ru ? RUSSIAN : ENGLISH);
        EXPECT_EQ(fine.status, 127);
        EXPECT_EQ(fine.out, "");
        EXPECT_EQ(fine.err, ru ? "tavrino-convert: для точного режима нужна программа "
                                 "tavrino-convert-full, а она не установлена\n"
                               : "tavrino-convert: the fine mode needs tavrino-convert-full, "
                                 "which is not installed\n");
    }
    EXPECT_FALSE(exists("stereo.png"));
    Ran plain = run({"bg.bmp", "d.bmp"});
    EXPECT_EQ(plain.status, 0) << plain.err;
    EXPECT_TRUE(exists("stereo.bmp"));
}

// Pictures of the other kinds that cannot be used: what they are and why,
// with the sizes of one too large; a refused BACKGROUND exits 5, a refused
// depth map 6.
TEST_F(Convert, PictureRefusalsSayWhy) {
    save("bg.bmp", random_pic(130, 10, 1));
    save("d.bmp", random_pic(40, 10, 2));
    auto text = [](const std::string &s) { return Bytes(s.begin(), s.end()); };
    const Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    save("notes.txt", text("a list of pictures\n"));
    Bytes big = png, ihdr = {0, 0, 0, 13, 'I', 'H', 'D', 'R', 0, 0, 0x4e, 0x20, 0, 0, 0, 10, 8, 0};
    big.insert(big.end(), ihdr.begin(), ihdr.end()); // 20000 x 10, grey
    save("big.png", big);
    Bytes cut = png;
    cut.resize(12, 0);
    save("cut.png", cut);
    save("cut.jpg", Bytes{0xff, 0xd8, 0xff, 0xe0, 0, 16, 'J', 'F', 'I', 'F', 0});
    ASSERT_EQ(std::system("convert -size 130x10 xc:red -colorspace CMYK cmyk.jpg"), 0);
    save("zero.pgm", text("P5 4 4 0\n"));
    save("short.pgm", text("P5 40 10 255\n" + std::string(100, 'x')));
    save("huge.pgm", text("P5 40 20000 255\n"));
    expect_messages({
        {"notes.txt", "d.bmp", 5,
         "notes.txt (the BACKGROUND): not a picture of a kind this tool reads (PNG, JPEG, PBM, "
         "PGM, PPM, PAM or BMP)" +
             MAKE_TEXTURE_EN,
         "notes.txt (BACKGROUND): это не изображение тех видов, что читает программа (PNG, JPEG, "
         "PBM, PGM, PPM, PAM или BMP)" +
             MAKE_TEXTURE_RU},
        {"bg.bmp", "notes.txt", 6,
         "notes.txt (the depth map): not a picture of a kind this tool reads (PNG, JPEG, PBM, "
         "PGM, PPM, PAM or BMP)" +
             MAKE_DEPTH_EN,
         "notes.txt (карта глубины): это не изображение тех видов, что читает программа (PNG, "
         "JPEG, PBM, PGM, PPM, PAM или BMP)" +
             MAKE_DEPTH_RU},
        {"big.png", "d.bmp", 5,
         "big.png (the BACKGROUND): the picture is 20000 x 10 pixels; pictures of at most 16384 x "
         "16384 pixels are read",
         "big.png (BACKGROUND): изображение размером 20000 x 10 точек; читаются изображения не "
         "больше 16384 x 16384 точек"},
        {"cut.png", "d.bmp", 5,
         "cut.png (the BACKGROUND): a damaged PNG file (its data is broken or cut short)",
         "cut.png (BACKGROUND): повреждённый PNG-файл (его данные испорчены или обрываются)"},
        {"bg.bmp", "cut.jpg", 6,
         "cut.jpg (the depth map): a damaged JPEG file (its data is broken or cut short)",
         "cut.jpg (карта глубины): повреждённый JPEG-файл (его данные испорчены или обрываются)"},
        {"cmyk.jpg", "d.bmp", 5,
         "cmyk.jpg (the BACKGROUND): CMYK JPEG files are not supported; save it as an RGB or grey "
         "JPEG or PNG file",
         "cmyk.jpg (BACKGROUND): JPEG-файлы CMYK не поддерживаются; сохраните его как цветной "
         "(RGB) или серый JPEG- или PNG-файл"},
        {"bg.bmp", "zero.pgm", 6,
         "zero.pgm (the depth map): only PBM, PGM, PPM and PAM files of 1 to 4 channels and a "
         "maxval of 1 to 65535 are supported",
         "zero.pgm (карта глубины): поддерживаются только файлы PBM, PGM, PPM и PAM с 1–4 "
         "каналами и наибольшим значением (maxval) от 1 до 65535"},
        {"bg.bmp", "short.pgm", 6,
         "short.pgm (the depth map): a damaged PBM, PGM, PPM or PAM file (its header or data is "
         "broken or cut short)",
         "short.pgm (карта глубины): повреждённый файл PBM, PGM, PPM или PAM (его заголовок или "
         "данные испорчены или обрываются)"},
        {"bg.bmp", "huge.pgm", 6,
         "huge.pgm (the depth map): the picture is 40 x 20000 pixels; pictures of at most 16384 x "
         "16384 pixels are read",
         "huge.pgm (карта глубины): изображение размером 40 x 20000 точек; читаются изображения "
         "не больше 16384 x 16384 точек"},
    });
}

// A picture too large is refused from its header: the 4 MB behind it are
// never read.
TEST_F(Convert, TooLargeIsRefusedUnread) {
    if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is missing";
    save("d.bmp", random_pic(40, 10, 2));
    const std::string junk(4 << 20, '\x7f');
    auto text = [](const std::string &s) { return Bytes(s.begin(), s.end()); };
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0,  0, 13, 'I', 'H',
                 'D',  'R', 0,   0,   0x4e, 0x20, 0,    0,    0, 10, 8, 2,  0,   0};
    png.insert(png.end(), junk.begin(), junk.end());
    save("big.png", png);
    save("big.pgm", text("P5 40 20000 255\n" + junk));
    Bytes bmp = text("BM");
    bmp.resize(54, 0);
    bmp[14] = 40, bmp[18] = 0x20, bmp[19] = 0x4e, bmp[22] = 10, bmp[26] = 1, bmp[28] = 24;
    bmp.insert(bmp.end(), junk.begin(), junk.end());
    save("big.bmp", bmp);
    for (const char *name : {"big.png", "big.pgm", "big.bmp"}) {
        std::string cmd =
            std::string("ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 strace -qq -o "
                        "trace.txt -e trace=read ") +
            TAVRINO_CONVERT + " " + name + " d.bmp 2>/dev/null";
        EXPECT_EQ(WEXITSTATUS(std::system(cmd.c_str())), 5) << name;
        std::ifstream f("trace.txt");
        long bytes = 0;
        for (std::string line; std::getline(f, line);)
            if (size_t eq = line.rfind("= "); eq != std::string::npos)
                bytes += std::max(0L, std::atol(line.c_str() + eq + 2));
        EXPECT_LT(bytes, 1L << 20) << name;
    }
}

// The command the warning gives, run as it stands on pictures ImageMagick
// makes, saves 8-bit BMPs whose colour table is the full grey ramp and whose
// indices are the greys; the batch tool then takes them without a warning.
TEST_F(Convert, TheWarningsCommandSavesAGreyRamp) {
    if (std::system("convert -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ImageMagick";
    save("bg.bmp", random_pic(130, 100, 1));
    save("flat.bmp", Pic{200, 100});
    std::string warning = run({"bg.bmp", "flat.bmp"}).err;
    size_t at = warning.find("\n  convert ");
    ASSERT_NE(at, std::string::npos) << warning;
    std::string command = warning.substr(at + 3);
    command.pop_back(); // its line end
    // A soft gradient, a two-colour drawing (which ImageMagick alone would
    // save with 1 bit a pixel) and a colour picture.
    for (const char *make : {"-size 200x100 gradient:black-white",
                             "-size 200x100 xc:black -fill white -draw 'circle 100,50 100,10'",
                             "-size 200x100 xc:'#808080' -fill '#ff0000' -draw 'rectangle 20,20 "
                             "80,80' -fill '#202040' -draw 'rectangle 100,20 180,80'"}) {
        SCOPED_TRACE(make);
        ASSERT_EQ(std::system(("convert " + std::string(make) + " in.png").c_str()), 0);
        std::filesystem::remove("depth.bmp");
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        Bytes b = load("depth.bmp");
        ASSERT_GT(b.size(), 1078u);
        auto u32 = [&](size_t o) {
            return b[o] | b[o + 1] << 8 | b[o + 2] << 16 | uint32_t(b[o + 3]) << 24;
        };
        EXPECT_EQ(b[28], 8);       // bits a pixel
        EXPECT_EQ(u32(30), 0u);    // no compression
        EXPECT_EQ(u32(14), 40u);   // the plain info header
        EXPECT_EQ(u32(10), 1078u); // so 256 colour table entries come before the pixels
        for (int i = 0; i < 256; ++i)
            ASSERT_TRUE(b[54 + 4 * i] == i && b[55 + 4 * i] == i && b[56 + 4 * i] == i) << i;
        // Each index is the grey ImageMagick gives the same picture, within
        // a rounding step.
        FILE *p = popen("convert in.png -colorspace gray -depth 8 gray:-", "r");
        ASSERT_NE(p, nullptr);
        Bytes grey(200 * 100);
        ASSERT_EQ(fread(grey.data(), 1, grey.size(), p), grey.size());
        pclose(p);
        int worst = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x)
                worst = std::max(worst, std::abs(b[1078 + (99 - y) * 200 + x] - grey[y * 200 + x]));
        EXPECT_LE(worst, 1);
        Ran r = run({"bg.bmp", "depth.bmp"});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
    }
    // The plain grey conversion writes a two-colour drawing with 1 bit a
    // pixel: indices 0 and 1, a flat picture, and the warning says so.
    ASSERT_EQ(
        std::system("convert -size 200x100 xc:black -fill white -draw 'rectangle 50,20 150,80' "
                    "in.png && convert in.png -colorspace gray -depth 8 -define "
                    "bmp:format=bmp3 -compress none BMP3:plain.bmp"),
        0);
    EXPECT_EQ(load("plain.bmp")[28], 1);
    Ran r = run({"bg.bmp", "plain.bmp"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("plain.bmp reaches 6 (its largest colour index is 1)"), std::string::npos)
        << r.err;
}

// The commands the refusals give, run as they stand on pictures ImageMagick
// makes (a photo-like one wider than 256, one with transparency, a grey one,
// a two-colour drawing): the texture command's files are palette BMPs at
// most 256 wide that the batch tool takes as BACKGROUND, over a map the grey
// command made from the same picture; that command is the flat-map warning's.
TEST_F(Convert, TheRefusalsCommandsMakeFilesItTakes) {
    if (std::system("convert -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no ImageMagick";
    save("d.bmp", random_pic(40, 10, 2));
    save("bg.bmp", random_pic(130, 10, 1));
    save("odd.gif", Bytes{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0}); // a kind it does not read
    auto command = [](const std::string &err) {
        size_t at = err.find("\n  convert ");
        return at == std::string::npos ? std::string() : err.substr(at + 3, err.size() - at - 4);
    };
    std::string texture = command(run({"odd.gif", "d.bmp"}).err),
                depth = command(run({"bg.bmp", "odd.gif"}).err);
    ASSERT_EQ(texture, TEXTURE_CMD.substr(2));
    ASSERT_EQ(depth, RAMP_CMD.substr(2));
    save("flat.bmp", Pic{40, 10});
    EXPECT_NE(run({"bg.bmp", "flat.bmp"}).err.find(RAMP_CMD + "\n"), std::string::npos);
    for (const char *make : {"-size 600x400 plasma:red-blue -blur 0x2",
                             "-size 300x200 xc:none -fill '#ff000080' "
                             "-draw 'circle 150,100 150,20'",
                             "-size 200x150 gradient:black-white",
                             "-size 140x80 xc:white -fill black -draw 'rectangle 10,10 50,50'"}) {
        SCOPED_TRACE(make);
        ASSERT_EQ(std::system(("convert " + std::string(make) + " in.png").c_str()), 0);
        std::filesystem::remove("texture.bmp");
        std::filesystem::remove("depth.bmp");
        ASSERT_EQ(std::system(texture.c_str()), 0) << texture;
        ASSERT_EQ(std::system(depth.c_str()), 0) << depth;
        Bytes b = load("texture.bmp");
        ASSERT_GT(b.size(), 54u);
        int w = b[18] | b[19] << 8, bits = b[28];
        EXPECT_LE(w, 256);
        EXPECT_TRUE(bits == 1 || bits == 4 || bits == 8) << bits;
        EXPECT_EQ(b[30], 0); // uncompressed
        Ran r = run({"texture.bmp", "depth.bmp"});
        if (w >= 128) {
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_NE(load("stereo.bmp").size(), 0u);
        } else {
            EXPECT_EQ(r.status, 4) << r.err; // narrower than a BACKGROUND may be
        }
    }
}

} // namespace
