/*
 * Gives each Refusal its sentence as an untranslated printf format, or null where the caller has
 * to supply the words. The function only picks the string: the caller translates it, then fills in
 * the file's name and, for PICTURE_TOO_BIG and PICTURE_EMPTY, the sizes. A caller must therefore
 * test for null before printing, and must pass arguments that fit the reason.
 */
#include "pictures/refusal.h"

#include "platform/messages.h"

const char *refusal_text(Refusal why) {
    switch (why) {
    case PICTURE_NOFILE:
        return N_("%s: there is no such file, or it is not an ordinary file that can be read");
    case BMP_SIGNATURE:
        return N_("%s: not a BMP file (it does not begin with \"BM\")");
    case BMP_HEADER:
        return N_("%s: a BMP header of unknown size; save it again as a BMP file");
    case BMP_COLOUR16:
        return N_(
            "%s: 16-bit colour BMP files are not supported; save it with 256 colours (8 bits)");
    case BMP_COLOUR24:
        return N_(
            "%s: 24-bit colour BMP files are not supported; save it with 256 colours (8 bits)");
    case BMP_COLOUR32:
        return N_(
            "%s: 32-bit colour BMP files are not supported; save it with 256 colours (8 bits)");
    case BMP_BITS:
        return N_("%s: only 1-, 4- and 8-bit BMP files are supported");
    case BMP_BITFIELDS:
        return N_("%s: bit-field BMP files are not supported; save it with 256 colours (8 bits)");
    case BMP_JPEG:
        return N_("%s: JPEG-compressed BMP files are not supported");
    case BMP_PNG:
        return N_("%s: PNG-compressed BMP files are not supported");
    case BMP_COMPRESSION:
        return N_("%s: this BMP compression is not supported");
    case BMP_WIDTH:
        return N_("%s: the picture's width is negative");
    case BMP_TOO_BIG:
        return N_("%s: pictures of 32768 pixels or more across or down are not supported");
    case PICTURE_MEMORY:
        return N_("%s: not enough memory for the picture");
    case PICTURE_PROTECTED:
        return N_("%s: write-protected, so it was not replaced");
    case PICTURE_UNREADABLE:
        return N_("%s: the file could not be read");
    case PICTURE_KIND:
        return N_("%s: not a picture of a kind this tool reads (PNG, JPEG, PBM, PGM, PPM, PAM or "
                  "BMP)");
    case PICTURE_TOO_BIG:
        // The arguments are numbered so that a translation may put them in another order: the
        // name, the width and height announced, then the largest width and height read. A format
        // that numbers one argument must number them all.
        return N_("%1$s: the picture is %2$d x %3$d pixels; pictures of at most %4$d x %5$d "
                  "pixels are read");
    case PNG_DAMAGED:
        return N_("%s: a damaged PNG file (its data is broken or cut short)");
    case JPEG_DAMAGED:
        return N_("%s: a damaged JPEG file (its data is broken or cut short)");
    case PNM_DAMAGED:
        return N_("%s: a damaged PBM, PGM, PPM or PAM file (its header or data is broken or cut "
                  "short)");
    case BMP_DAMAGED:
        return N_("%s: a damaged BMP file (its header or data is broken or cut short)");
    case JPEG_CMYK:
        return N_("%s: CMYK JPEG files are not supported; save it as an RGB or grey JPEG or PNG "
                  "file");
    case PNM_KIND:
        return N_("%s: only PBM, PGM, PPM and PAM files of 1 to 4 channels and a maxval of 1 to "
                  "65535 are supported");
    case PNG_CHUNKS:
        return N_("%s: a PNG file with more than 64 MiB of text and other extra chunks, more "
                  "than this tool reads; save it again without them");
    case PICTURE_EMPTY:
        // With "a.pgm", 12 and 0 this reads "a.pgm: an empty picture (12 x 0 pixels)" and so on.
        return N_("%1$s: an empty picture (%2$d x %3$d pixels): there is nothing to draw from");
    // Listed rather than left to a default, so that a compiler that checks switches over enums can
    // point out a new Refusal with no sentence here.
    case PICTURE_OK:
    case PICTURE_WRITE:
    case PICTURE_RULE:
    case PICTURE_SPECIAL:
        break;
    }
    // A number outside the enum ends here too.
    return nullptr;
}
