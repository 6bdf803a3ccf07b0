#include "dialogs/texts.h"

#include "platform/messages.h"
#include "stereo/bmp.h"
#include "ui/cp866text.h"

namespace {

constexpr Cp866 t_errl1_1{u8"Нельзя произвести трансформацию,"};
constexpr Cp866 t_errl1_2{u8"так как сумма горизонтальных"};
constexpr Cp866 t_errl1_3{u8"размеров исходнго 'объема'"};
constexpr Cp866 t_errl1_4{u8"и BACKGROUNDа превышает 1024..."};
constexpr Cp866 t_errl2_1{u8"так как вертикальный размер"};
constexpr Cp866 t_errl2_2{u8"исходного 'объема' больше,"};
constexpr Cp866 t_errl2_3{u8"чем BACKGROUND..."};
constexpr Cp866 t_errl3_1{u8"так как горизонтальный размер"};
constexpr Cp866 t_errl3_2{u8"BACKGROUNDа превышает 256..."};
constexpr Cp866 t_errl4_2{u8"BACKGROUNDа ниже 128..."};
constexpr Cp866 t_errl5{u8"Не могу открыть файл..."};

} // namespace

// The error box lines, CP866.
const char *errl1_1 = t_errl1_1.s, *errl1_2 = t_errl1_2.s, *errl1_3 = t_errl1_3.s,
           *errl1_4 = t_errl1_4.s;
const char *errl2_1 = t_errl2_1.s, *errl2_2 = t_errl2_2.s, *errl2_3 = t_errl2_3.s;
const char *errl3_1 = t_errl3_1.s, *errl3_2 = t_errl3_2.s;
const char *errl4_1 = t_errl3_1.s, *errl4_2 = t_errl4_2.s;
const char *errl5 = t_errl5.s;

const char *const *error_lines(int code) {
    static const char *const table[5][4] = {
        {errl1_1, errl1_2, errl1_3, errl1_4}, {errl1_1, errl2_1, errl2_2, errl2_3},
        {errl1_1, errl3_1, errl3_2, nullptr}, {errl1_1, errl4_1, errl4_2, nullptr},
        {nullptr, errl5, nullptr, nullptr},
    };
    return code >= 1 && code <= 5 ? table[code - 1] : nullptr;
}

const char *otkaz_text(int why) {
    switch (why) {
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
    case BMP_MEMORY:
        return N_("%s: not enough memory for the picture");
    case BMP_PROTECTED:
        return N_("%s: write-protected, so it was not replaced");
    default:
        return nullptr;
    }
}
