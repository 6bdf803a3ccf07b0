// Running tavrino-convert as a user does, for the batch tool's tests: its
// exit status, its output and the memory it took; the locales and the
// systems it runs under; the texts its refusals end with.
#pragma once

#include "pictures.h"

#include <string>
#include <sys/resource.h>
#include <sys/types.h>
#include <vector>

struct Ran {
    int status = -1; // exit code, or -1 when it did not exit normally
    std::string out, err;
    long peak_kib = 0; // the most memory it held at once
};

// ENGLISH: the locale of every run that does not ask for another.
inline const std::vector<std::string> ENGLISH = {"LC_ALL=C"};
// RUSSIAN: Russian messages on a system whose only UTF-8 locale is C.UTF-8,
// as a fresh Debian has: LANGUAGE names the language.
inline const std::vector<std::string> RUSSIAN = {"LC_ALL=C.UTF-8", "LANGUAGE=ru"};

// convert_path: the program run: tavrino-convert, with tavrino-convert-full
// beside it, or a copy of it alone.
extern std::string convert_path;

// run: tavrino-convert with args in the current folder; a file size limit in
// bytes when fsize is not 0, with SIGXFSZ ignored so writes fail instead; as
// user uid (group gid) when uid is not 0; with the locale variables cleared
// and then set from env. A run that hangs is killed at 30 s.
Ran run(std::vector<std::string> args, rlim_t fsize = 0, uid_t uid = 0, gid_t gid = 0,
        const std::vector<std::string> &env = ENGLISH);

using Convert = InFolder;

// refusing: the environment of a run on a system that refuses what (see
// refuse.cpp): "tmpfile" or "link"; none for "".
std::vector<std::string> refusing(const std::string &what);

// Message: a failing run of tavrino-convert and the line it must print on
// stderr, in English and in Russian.
struct Message {
    const char *bg, *d;
    int status;
    std::string en, ru;
};

// expect_messages: each case, in both languages, exits with its status and
// prints only its line, on stderr; no stereo.bmp is made.
void expect_messages(const std::vector<Message> &cases);

// listing: the names of a folder's entries, sorted, with the folder's own
// entries marked by a trailing slash.
std::vector<std::string> listing(const std::string &dir);

// The commands a refusal gives for a file of the wrong kind, in English and
// in Russian: the BACKGROUND's makes a texture, the depth map's a grey map.
inline const std::string TEXTURE_CMD =
    "  convert in.png -crop 256x+0+0 +repage -alpha off -colors 256 "
    "-type Palette -compress none BMP3:texture.bmp";
inline const std::string RAMP_CMD =
    "  convert in.png -alpha off -colorspace gray +dither \\( -size 256x1 "
    "gradient:black-white -write mpr:ramp +delete \\) -remap mpr:ramp "
    "-define bmp:format=bmp3 -compress none BMP3:depth.bmp";
inline const std::string MAKE_TEXTURE_EN =
                             "\nA texture of at most 256 colours and 256 pixels across "
                             "can be made from any picture\nwith ImageMagick:\n" +
                             TEXTURE_CMD,
                         MAKE_TEXTURE_RU =
                             "\nУзор не больше чем из 256 цветов и не шире 256 точек можно "
                             "сделать из любой\nкартинки с помощью ImageMagick:\n" +
                             TEXTURE_CMD,
                         MAKE_DEPTH_EN =
                             "\nA depth map with a full 256-entry grey ramp can be made from "
                             "any picture with ImageMagick:\n" +
                             RAMP_CMD,
                         MAKE_DEPTH_RU =
                             "\nКарту глубины с полной шкалой из 256 оттенков серого можно "
                             "сделать из любой\nкартинки с помощью ImageMagick:\n" +
                             RAMP_CMD;
