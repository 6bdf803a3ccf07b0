// Why a picture was not read or written: one numbered set for every reader
// and writer of pictures, and the one sentence that says each.
#pragma once

// Refusal: why a picture file was refused, or an output not written. The
// palette BMP reader's own reasons come first, then those of the readers of
// every kind (image.h).
enum Refusal {
    PICTURE_OK = 0,
    PICTURE_NOFILE, // cannot be opened: missing, not a regular file
    BMP_SIGNATURE,  // does not begin with "BM"
    BMP_HEADER,     // an info header size of no known version
    BMP_COLOUR16,   // 16, 24 or 32 bits a pixel: colours, not palette indices
    BMP_COLOUR24,
    BMP_COLOUR32,
    BMP_BITS,                // another bit count than 1, 4 or 8
    BMP_BITFIELDS,           // bit-field compression
    BMP_JPEG,                // JPEG compression
    BMP_PNG,                 // PNG compression
    BMP_COMPRESSION,         // any other compression, or RLE that does not fit the bit count
    BMP_WIDTH,               // a negative width
    BMP_TOO_BIG,             // a width or height of 32768 or more
    PICTURE_MEMORY,          // no memory for the picture
    PICTURE_PROTECTED,       // the output is a file its user may not write
    PICTURE_WRITE,           // the output could not be written
    PICTURE_UNREADABLE = 40, // the file could be opened but not read to its end
    PICTURE_KIND,            // none of the kinds the readers of every kind take
    PICTURE_TOO_BIG,         // wider or taller than IMAGE_SIZE_MAX, or no pixels
    PNG_DAMAGED,             // a PNG file whose data is broken or cut short
    JPEG_DAMAGED,            // the same for JPEG
    PNM_DAMAGED,             // the same for PGM, PPM, PBM and PAM
    BMP_DAMAGED,             // a true-colour BMP file cut short or with wrong fields
    JPEG_CMYK,               // a CMYK or YCCK JPEG file
    PNM_KIND,                // a PAM file of more than 4 channels, or a maxval of 0 or over 65535
    PICTURE_SPECIAL,         // the output is a FIFO, a device or a socket, not a file
    PICTURE_EMPTY,           // no pixels to draw from: no rows, or (fine mode) no columns
    PNG_CHUNKS,              // a PNG file of more than 64 MiB of text and other extra chunks
    PICTURE_RULE,            // sizes that break the caller's rules (it says which); not decoded
};

// PictureRead: what a reader says of a picture, with the figures its
// messages need.
struct PictureRead {
    Refusal why = PICTURE_OK;
    int w = 0, h = 0;  // after PICTURE_TOO_BIG and PICTURE_EMPTY: the sizes the file announced
    bool grey = false; // a depth map that took its grey values or luminance as
                       // indices (it was no palette BMP)
    bool colour = false; // such a map was in colour (its luminance taken)
    bool shaped = false; // such a map had transparent pixels (taken as far)
};

// refusal_text: the English sentence saying why, a printf format whose first
// argument (%s) is the file's name; PICTURE_TOO_BIG's also takes the sizes
// announced and the largest read (four %d), PICTURE_EMPTY's the sizes (two). Null for PICTURE_OK
// and PICTURE_WRITE, which the system's own words explain, and PICTURE_SPECIAL, which the writer's
// message explains (report_write), and PICTURE_RULE, whose caller names the rule.
// Marked for translation (N_); translated where it is used.
const char *refusal_text(Refusal why);
